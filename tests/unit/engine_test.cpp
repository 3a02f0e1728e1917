// Tests of the engine object: configuration record, working folders, safe deletes, WinPE test, stop and pause, delivery, type tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "filetypes/extension_lists.h"
#include "engine/norvex.h"
#include "routes/conversion_steps.h"
#include "support/engine_internals.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "text/convert.h"

using namespace norvex;

namespace fs = std::filesystem;

namespace {

// Takes the engine object through its life: initialising from a host's record, making and deleting
// working folders, answering stop and pause, delivering records and sorting files by extension.
// The tests work on real temporary folders and look at or set the engine's inner state through
// Internals, so single parts can be tried without a whole scan. Initialize comes first where
// folders or parse contexts are needed, and Uninitialize undoes it; the callback tests set the
// host's functions directly instead. LogCapture holds the log as separate strings, which some
// tests compare by position.
void WriteFile(const fs::path& path, const std::string& content = "old") {
    std::ofstream(path, std::ios::binary) << content;
}

// Returns false where links cannot be made, which lets the callers skip the link checks instead of
// failing.
bool MakeDirectoryLink(const fs::path& target, const fs::path& link) {
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
    return !error;
}

// The record keeps bare pointers to both strings, so the caller must keep the base text alive as
// long as the record; this is why the tests hold it in a named variable and pass no temporary. The
// fields not set here are zero.
ScanConfig MakeConfig(const nxstring& base, const nxchar* temp_name) {
    ScanConfig config{};
    config.m_cbSize = sizeof(ScanConfig);
    config.m_pszBaseFolder = base.c_str();
    config.m_pszTempName = temp_name;
    return config;
}

// Gives each test a new folder and a new engine. The engine is declared last and so destroyed
// first, while its folder still exists.
class EngineTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(folder_.ok()); }

    fs::path Base() const { return folder_.path(); }
    nxstring BaseText() const { return folder_.text(); }
    static nxstring Text(const fs::path& path) { return TempFolder::Text(path); }

    TempFolder folder_;
    CNorvex engine_;
};

TEST_F(EngineTest, RecordOfWrongSizeOrWithoutTemporaryNameIsRejected) {
    const nxstring base = BaseText();
    // The size must match exactly, as both smaller and larger values are refused, and the name
    // must be present and hold no path separator, which could lead out of the base folder.
    const struct {
        uint32_t size;
        const nxchar* temp_name;
    } cases[] = {
        {static_cast<uint32_t>(sizeof(ScanConfig)) - 1, NX("T")},
        {static_cast<uint32_t>(sizeof(ScanConfig)) + 4, NX("T")},
        {95, NX("T")},
        {100, NX("T")},
        {0, NX("T")},
        {static_cast<uint32_t>(sizeof(ScanConfig)), nullptr},
        {static_cast<uint32_t>(sizeof(ScanConfig)), NX("a/b")},
        {static_cast<uint32_t>(sizeof(ScanConfig)), NX("..") NX("/x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        ScanConfig config = MakeConfig(base, c.temp_name);
        config.m_cbSize = c.size;
        // These values differ from the defaults, so the checks below would notice if any of a
        // refused record had been copied.
        config.Flag = 0x80;
        config.m_nMaxRecords = 5;
        LogCapture capture;
        EXPECT_EQ(engine_.Initialize(&config), 0);
        EXPECT_TRUE(capture.Contains("Invalid Parameter!\n"));
        EXPECT_TRUE(capture.Contains("[E] [Norvex.dll] [norvex,"));
        EXPECT_EQ(engine_.flag(), CNorvex::kDefaultFlag);
        EXPECT_EQ(Internals(engine_).settings().max_records, 0);
        EXPECT_FALSE(engine_.initialized());
    }
    LogCapture capture;
    EXPECT_EQ(engine_.Initialize(nullptr), 0);
    // String 0 is the opening line of Initialize and string 1 the prefix of the error, so the
    // message itself is string 2.
    EXPECT_EQ(capture.strings().at(2), "Invalid Parameter!\n");
    // None of the refused calls, the one without a record included, may have made a folder.
    EXPECT_TRUE(fs::is_empty(Base()));
}

// Initialize runs three times with no Uninitialize between, so the same handle may take its own
// temporary root again.
TEST_F(EngineTest, FlagZeroKeepsTheDefaultAndOtherValuesReplaceIt) {
    const nxstring base = BaseText();
    ScanConfig config = MakeConfig(base, NX("Scan1"));
    ASSERT_EQ(engine_.Initialize(&config), 1);
    EXPECT_EQ(engine_.flag(), 0x0003C380u);
    config.Flag = 0x80;
    ASSERT_EQ(engine_.Initialize(&config), 1);
    EXPECT_EQ(engine_.flag(), 0x80u);
    config.Flag = 0;
    ASSERT_EQ(engine_.Initialize(&config), 1);
    // Zero means "leave as it is" and not "back to the default": the 0x80 of the second call
    // stays.
    EXPECT_EQ(engine_.flag(), 0x80u);
}

TEST_F(EngineTest, InitializeCopiesTheRecordAndLogsItsValues) {
    const nxstring base = BaseText();
    ScanConfig config = MakeConfig(base, NX("Scan1"));
    config.Flag = 0x1234;
    // 0x100000002 is 4294967298, whose low 32 bits are 2, the value expected in the log below.
    config.m_nMaxFileSize = 0x100000002LL;   // logged as its low 32 bits
    config.m_nMinFileSize = -1;
    // Too large for 32 bits, so it shows that this field is both stored and logged in full.
    config.m_nBytesFind = 5000000000LL;
    config.m_nMaxRecords = 7;
    config.m_nMaxMatchedTimes = 8;
    config.m_nMaxContentSummary = 9;
    config.m_nTurnAngle = -90;
    LogCapture capture;
    ASSERT_EQ(engine_.Initialize(&config), 1);
    EXPECT_EQ(Internals(engine_).settings().bytes_find, 5000000000LL);
    EXPECT_EQ(Internals(engine_).settings().turn_angle, -90);
    const std::vector<std::string> strings = capture.strings();
    // One opening line and eight pairs of prefix and message make the 17 strings that the
    // following lines index.
    ASSERT_GE(strings.size(), 17u);
    EXPECT_EQ(strings[0].rfind("[T] [Norvex.dll] [norvex,", 0), 0u);
    EXPECT_NE(strings[0].find("] CNorvex::Initialize : ++++++++\n"), std::string::npos);
    const std::vector<std::string> values(strings.begin() + 1, strings.begin() + 17);
    // The even entries are the prefixes, which are compared with themselves and so always match;
    // only the eight messages are really checked, along with their order.
    EXPECT_EQ(values, (std::vector<std::string>{
                          values[0], "Flag = 0x00001234\n", values[2], "m_nMaxFileSize = 2\n",
                          values[4], "m_nMinFileSize = -1\n", values[6], "m_nBytesFind = 5000000000\n",
                          values[8], "m_nMaxRecords = 7\n", values[10], "m_nMaxMatchedTimes = 8\n",
                          values[12], "m_nMaxContentSummary = 9\n", values[14], "m_nTurnAngle = -90\n"}));
    EXPECT_NE(strings.back().find("] CNorvex::Initialize : --------\n"), std::string::npos);
}

TEST_F(EngineTest, WorkingFoldersAreMadeFreshAndExcluded) {
    const fs::path temp_root = Base() / "~NXScan1";
    // Leaves behind what an earlier run might have left, with nested folders, so that emptying the
    // root has to go below the first level.
    fs::create_directories(temp_root / "old" / "deeper");
    WriteFile(temp_root / "leftover.txt");
    WriteFile(temp_root / "old" / "deeper" / "file.bin");

    const nxstring base = BaseText() + kPathSeparator;   // one trailing separator is not doubled
    ScanConfig config = MakeConfig(base, NX("Scan1"));
    ASSERT_EQ(engine_.Initialize(&config), 1);
    EXPECT_TRUE(engine_.initialized());
    // The base is kept just as the host wrote it, with its separator; only the paths joined to it
    // must come out without a second one.
    EXPECT_EQ(Internals(engine_).folders().base, base);
    EXPECT_EQ(Internals(engine_).folders().temp_root, Text(temp_root));
    EXPECT_EQ(Internals(engine_).folders().extract_root, Text(temp_root / "~NXEXTRACTTEMP"));
    EXPECT_EQ(Internals(engine_).folders().companion, Text(Base() / "~NXTMP"));
    // Zero because the host named a base folder itself.
    EXPECT_EQ(Internals(engine_).folders().default_base, 0);
    EXPECT_FALSE(fs::exists(temp_root / "leftover.txt"));
    EXPECT_FALSE(fs::exists(temp_root / "old"));
    EXPECT_TRUE(fs::is_directory(temp_root / "~NXEXTRACTTEMP"));
    // Initialize works out the companion path but does not make the folder.
    EXPECT_FALSE(fs::exists(Base() / "~NXTMP"));
#if !defined(_WIN32)
    for (const fs::path& made : {temp_root, temp_root / "~NXEXTRACTTEMP"}) {
        struct stat info {};
        ASSERT_EQ(stat(made.c_str(), &info), 0);
        // The mask keeps the permission bits, and 0700 lets the owner alone read, write and enter,
        // since extracted contents will lie here.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
#endif

    // Initialize adds three paths of its own, so that a scan does not walk the system folder, its
    // own working files or the folder of the program.
    ASSERT_EQ(Internals(engine_).lists().exclude_paths.size(), 3u);
    EXPECT_EQ(Internals(engine_).lists().exclude_paths[0], platform::WindowsFolder());
    EXPECT_EQ(Internals(engine_).lists().exclude_paths[1], Text(temp_root));
    const nxstring executable = platform::ExecutablePath();
    // The "+ 1" keeps the separator: the path is cut just after the last one, leaving the folder
    // and not the program's name.
    EXPECT_EQ(Internals(engine_).lists().exclude_paths[2], executable.substr(0, executable.rfind(kPathSeparator) + 1));
    EXPECT_EQ(Internals(engine_).lists().exclude_paths[2].back(), kPathSeparator);
    engine_.SetExcludePath(NX("/data"));
    // The host's own paths come after the three of the engine, so they add to these and do not
    // replace them.
    EXPECT_EQ(Internals(engine_).lists().exclude_paths.back(), NX("/data"));

    ASSERT_NE(Internals(engine_).parse_contexts(), nullptr);
    for (int i = 0; i < CNorvex::kParseThreadCount; ++i) {
        EXPECT_EQ(Internals(engine_).parse_contexts()[i].engine, &engine_);
        // All contexts share the one queue of the engine and differ by thread index; they exist
        // from Initialize until Uninitialize.
        EXPECT_EQ(Internals(engine_).parse_contexts()[i].queue, &Internals(engine_).queue());
        EXPECT_EQ(Internals(engine_).parse_contexts()[i].thread_index, i);
    }
    EXPECT_EQ(CNorvex::kParseThreadCount, 3);

    EXPECT_EQ(engine_.Uninitialize(), 1);
    EXPECT_FALSE(fs::exists(temp_root));
    EXPECT_TRUE(fs::is_directory(Base()));   // a host's base folder stays
    EXPECT_TRUE(Internals(engine_).lists().exclude_paths.empty());
    EXPECT_EQ(Internals(engine_).parse_contexts(), nullptr);
    EXPECT_FALSE(engine_.initialized());
}

// The engine is never initialised here, so Uninitialize must also cope with a handle that has no
// working folders and no contexts.
TEST_F(EngineTest, UninitializeEmptiesHostListsButKeepsDateWindowAndExcludeKeywords) {
    engine_.SetScanPath(NX("/a"));
    engine_.SetDocFileType(NX("doc"));
    engine_.SetImgFileType(NX("png"));
    engine_.SetZipFileType(NX("zip"));
    engine_.SetExcludeKeyword(NX("draft"));
    engine_.SetDateTime("2020-01-01", nullptr);
    // Leaves an item waiting and a hit counted, to show that work from one scan does not leak into
    // the next.
    Internals(engine_).queue().Push(NX("f"), NX("f"), 0, QUEUE_DOCUMENT);
    Internals(engine_).counters().hits = 4;
    engine_.Uninitialize();
    EXPECT_TRUE(Internals(engine_).lists().scan_paths.empty());
    EXPECT_TRUE(Internals(engine_).lists().doc_types.empty());
    EXPECT_TRUE(Internals(engine_).lists().img_types.empty());
    EXPECT_TRUE(Internals(engine_).lists().zip_types.empty());
    EXPECT_EQ(Internals(engine_).queue().Count(), 0u);
    EXPECT_EQ(Internals(engine_).counters().hits.load(), 0);
    EXPECT_EQ(engine_.keywords().exclude_w().size(), 1u);
    EXPECT_EQ(Internals(engine_).lists().date_start, "2020-01-01");
    // No end date was given, and it reads as an empty string.
    EXPECT_EQ(Internals(engine_).lists().date_end, "");
    // Uninitialize leaves the stop flag set, which Initialize has to clear before another scan.
    EXPECT_EQ(Internals(engine_).stop().load(), 1u);
}

TEST_F(EngineTest, InitializeAfterUninitializeStartsWithoutTheStopRequest) {
    const nxstring base = BaseText();
    ScanConfig config = MakeConfig(base, NX("S"));
    ASSERT_EQ(engine_.Initialize(&config), 1);
    engine_.Uninitialize();
    ASSERT_EQ(engine_.IsStopScan(), 1);
    ASSERT_EQ(engine_.Initialize(&config), 1);
    EXPECT_EQ(engine_.IsStopScan(), 0);
    // The stop request lives in a flag and in an event, and both must be cleared. Wait(0) only
    // asks for the state and does not block.
    EXPECT_FALSE(Internals(engine_).stop_event().Wait(0));
}

// The base folder must exist already: Initialize makes the root inside it but not the missing
// parent.
TEST_F(EngineTest, MissingBaseFolderFailsWithTheCreateDirectoryMessage) {
    const nxstring base = Text(Base() / "missing");
    ScanConfig config = MakeConfig(base, NX("Scan1"));
    config.Flag = 0x80;
    LogCapture capture;
    EXPECT_EQ(engine_.Initialize(&config), 0);
    EXPECT_FALSE(engine_.initialized());
    EXPECT_EQ(engine_.flag(), 0x80u);   // values copied before the failure stay
    const std::string root = (Base() / "missing" / "~NXScan1").string();
    // Makes the same attempt directly to learn the error number of this platform, so that the
    // expected message need not hold a fixed one.
    const int missing_parent = platform::CreateFolder(Text(Base() / "missing" / "~NXScan1"));
    EXPECT_NE(missing_parent, 0);
    EXPECT_TRUE(capture.Contains("CreateDirectory(" + root + ") Failed, Error " + std::to_string(missing_parent) + ".\n"));
    // The closing line is logged on the failing path too, so that the opening and closing lines
    // stay paired.
    EXPECT_NE(capture.strings().back().find("CNorvex::Initialize : --------"), std::string::npos);
}

// The state of the first, good call must not outlive the failed one, or a host could scan with
// folders that do not belong to its last record.
TEST_F(EngineTest, FailedSecondInitializationLeavesTheEngineUninitialised) {
    const nxstring good = BaseText();
    ScanConfig config = MakeConfig(good, NX("Scan1"));
    ASSERT_EQ(engine_.Initialize(&config), 1);
    const nxstring missing = Text(Base() / "missing");
    config.m_pszBaseFolder = missing.c_str();
    EXPECT_EQ(engine_.Initialize(&config), 0);
    EXPECT_FALSE(engine_.initialized());
}

TEST_F(EngineTest, TemporaryRootThatIsALinkIsReplacedWithoutTouchingItsTarget) {
    TempFolder outside;
    WriteFile(outside.path() / "precious.txt");
    // Puts the link exactly where Initialize expects its root; emptying the root through it would
    // delete the file outside.
    if (!MakeDirectoryLink(outside.path(), Base() / "~NXScan1")) GTEST_SKIP() << "no symbolic links here";
    const nxstring base = BaseText();
    ScanConfig config = MakeConfig(base, NX("Scan1"));
    ASSERT_EQ(engine_.Initialize(&config), 1);
    EXPECT_TRUE(fs::exists(outside.path() / "precious.txt"));
    // The link itself is removed and a real folder made in its place.
    EXPECT_FALSE(fs::is_symlink(Base() / "~NXScan1"));
    EXPECT_TRUE(fs::is_directory(Base() / "~NXScan1" / "~NXEXTRACTTEMP"));
    engine_.Uninitialize();
    // Uninitialize deletes the root as well, so the target is checked a second time.
    EXPECT_TRUE(fs::exists(outside.path() / "precious.txt"));
}

// Two handles with the same temporary name: the second is refused while the first
// uses the root, and the first one's working files are kept.
TEST_F(EngineTest, SecondUserOfATemporaryRootIsRefusedAndLosesNothing) {
    const nxstring base = BaseText();
    ScanConfig config = MakeConfig(base, NX("Shared"));
    ASSERT_EQ(engine_.Initialize(&config), 1);
    // Lies in the extraction folder, which a successful Initialize would have emptied.
    const fs::path working = Base() / "~NXShared" / "~NXEXTRACTTEMP" / "in-use.txt";
    WriteFile(working);

    LogCapture log;
    {
        CNorvex second;
        EXPECT_EQ(second.Initialize(&config), 0);
        EXPECT_FALSE(second.initialized());
        EXPECT_EQ(log.Count("in use by another handle, Initialize refused!\n"), 1u) << log.text();
        // Even when told to clean up, the refused handle must leave the root alone, as it belongs
        // to the first. The block also ends the life of this handle before the file is checked.
        second.Uninitialize();
    }
    EXPECT_TRUE(fs::exists(working));

    engine_.Uninitialize();
    EXPECT_FALSE(fs::exists(Base() / "~NXShared"));
    CNorvex next;
    EXPECT_EQ(next.Initialize(&config), 1);   // free again once the first has stopped
}

#if !defined(_WIN32)
// A default base folder another user made first: the handle works in this user's own base folder.
TEST(DefaultBaseTest, ForeignDefaultBaseFallsBackToTheUsersOwnFolder) {
    const fs::path shared(platform::DefaultBaseFolder());
    // Only root can give a folder to another owner, which is how the test makes a folder that is
    // not ours.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
    std::error_code error;
    // An existing default base may be in real use, so the test does not touch it.
    if (fs::exists(shared, error)) GTEST_SKIP() << "the default base folder is in use here";
    ASSERT_TRUE(fs::create_directory(shared));
    ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
    {
        LogCapture log;
        CNorvex engine;
        // The base folder stays null here, which makes the engine choose the default base and
        // notice its owner.
        ScanConfig config{};
        config.m_cbSize = sizeof(ScanConfig);
        config.m_pszTempName = NX("Fallback");
        EXPECT_EQ(engine.Initialize(&config), 1);
        EXPECT_EQ(Internals(engine).folders().base, platform::UserBaseFolder());
        EXPECT_EQ(log.Count("is not ours, using "), 1u) << log.text();
        EXPECT_TRUE(fs::is_directory(fs::path(Internals(engine).folders().extract_root)));
        engine.Uninitialize();
        // A base that the engine made for itself goes away with Uninitialize, unlike the folder
        // given by a host.
        EXPECT_FALSE(fs::exists(fs::path(platform::UserBaseFolder())));
    }
    // Runs after the block, when the engine is gone; the error argument keeps a failed removal
    // from throwing.
    fs::remove(shared, error);
}
#endif

// CreateWorkingFolder returns 0 when the folder can be used, kErrorUnsafeFolder for something of
// that name which is not acceptable, and otherwise the error of the platform.
TEST_F(EngineTest, WorkingFolderIsOnlyAcceptedWhenItIsOursAndReal) {
    const fs::path fresh = Base() / "fresh";
    EXPECT_EQ(CreateWorkingFolder(Text(fresh)), 0);
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_EQ(CreateWorkingFolder(Text(fresh)), 0);   // our own existing folder is fine

    WriteFile(Base() / "plain-file");
    EXPECT_EQ(CreateWorkingFolder(Text(Base() / "plain-file")), kErrorUnsafeFolder);

    TempFolder outside;
    if (MakeDirectoryLink(outside.path(), Base() / "link")) {
        // The link leads to a real folder of ours and is refused all the same, as it is the path
        // itself that counts and not its target.
        EXPECT_EQ(CreateWorkingFolder(Text(Base() / "link")), kErrorUnsafeFolder);
    }
#if !defined(_WIN32)
    if (geteuid() == 0) {
        const fs::path foreign = Base() / "foreign";
        fs::create_directory(foreign);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_EQ(CreateWorkingFolder(Text(foreign)), kErrorUnsafeFolder);
    }
#endif
    const nxstring no_parent = Text(Base() / "no" / "parent");
    // The platform's error is passed on unchanged. The next line rules out that both calls agree
    // merely by returning 0.
    EXPECT_EQ(CreateWorkingFolder(no_parent), platform::CreateFolder(no_parent));
    EXPECT_NE(CreateWorkingFolder(no_parent), 0);
}

TEST(DeleteFolderContentsTest, EmptiesTheTreeButNeverFollowsLinks) {
    TempFolder folder, outside;
    ASSERT_TRUE(folder.ok() && outside.ok());
    const fs::path root = folder.path();
    fs::create_directories(root / "sub" / "deeper");
    // A folder and a file whose names begin with a dot are both made, because only the folder is
    // spared.
    fs::create_directories(root / ".keep");
    WriteFile(root / "a.txt");
    WriteFile(root / ".hidden-file");
    WriteFile(root / "sub" / "deeper" / "b.txt");
    WriteFile(root / ".keep" / "c.txt");
    WriteFile(outside.path() / "precious.txt");
    // One link sits inside a sub-folder and one in the top folder, so both the recursion and the
    // first level meet a link.
    const bool links = MakeDirectoryLink(outside.path(), root / "sub" / "to-outside");
    if (links) fs::create_symlink(outside.path() / "precious.txt", root / "file-link");

    EXPECT_EQ(DeleteFolderContents(TempFolder::Text(root)), 1);
    std::vector<std::string> left;
    // The iterator does not follow links to folders by default, so a link left behind would show
    // up as one entry.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        left.push_back(fs::relative(entry.path(), root).generic_string());
    }
    // The order of a folder listing is not fixed, so it is sorted before the comparison.
    std::sort(left.begin(), left.end());
    // A sub-folder whose name begins with "." is left alone.
    EXPECT_EQ(left, (std::vector<std::string>{".keep", ".keep/c.txt"}));
    // The links are gone from the list above, but the file they led to must still be there.
    EXPECT_TRUE(fs::exists(outside.path() / "precious.txt"));

    // A link given as the folder itself is not followed either.
    if (links) {
        MakeDirectoryLink(outside.path(), root / "top-link");
        EXPECT_EQ(DeleteFolderContents(TempFolder::Text(root / "top-link")), 1);
        EXPECT_TRUE(fs::exists(outside.path() / "precious.txt"));
    }
    // A folder that does not exist counts as already empty and gives 1.
    EXPECT_EQ(DeleteFolderContents(TempFolder::Text(root / "missing")), 1);
}

bool NoFile(const nxstring&) { return false; }
bool AnyFile(const nxstring&) { return true; }
nxstring g_probed;
// The probe is a plain function pointer and cannot carry state, so the path it was asked for is
// kept in a global.
bool RecordProbe(const nxstring& path) {
    g_probed = path;
    return false;
}

TEST(WinPETest, WxpeTreeOrPecmdFileMarksAPreinstallationEnvironment) {
    const nxstring sep(1, kPathSeparator);
    // The folder must be WXPE directly below a drive of one letter, in upper or lower case: "XX:"
    // and a path without a drive do not match. Failing that, the answer of the probe decides, as
    // the two Windows rows show.
    const struct {
        nxstring system_folder;
        bool (*probe)(const nxstring&);
        int expected;
    } cases[] = {
        {NX("X:") + sep + NX("WXPE") + sep + NX("system32"), NoFile, 1},
        {NX("d:") + sep + NX("wxpe") + sep + NX("System32"), NoFile, 1},
        {NX("X:") + sep + NX("WXPE"), NoFile, 1},   // the probe name follows the separator
        {NX("C:") + sep + NX("Windows") + sep + NX("system32"), NoFile, 0},
        {NX("C:") + sep + NX("Windows") + sep + NX("system32"), AnyFile, 1},
        {NX("XX:") + sep + NX("WXPE") + sep + NX("system32"), NoFile, 0},
        {sep + NX("WXPE") + sep, NoFile, 0},
        {nxstring(), NoFile, 0},
    };
    for (const auto& c : cases) {
        // Copies character by character, which is enough for a trace because the paths are plain
        // ASCII.
        SCOPED_TRACE(std::string(c.system_folder.begin(), c.system_folder.end()));
        EXPECT_EQ(IsWinPEAt(c.system_folder, c.probe), c.expected);
    }
    EXPECT_EQ(IsWinPEAt(NX("C:") + sep + NX("sys") + sep, RecordProbe), 0);
    // The folder already ended with a separator, and the file name is joined without a second one.
    EXPECT_EQ(g_probed, NX("C:") + sep + NX("sys") + sep + NX("PECMD.EXE"));
    EXPECT_EQ(IsWinPE(), 0);   // this machine is no preinstallation environment
}

// Host callbacks driven by counters the test sets.
struct HostState {
    int pause_answers = 0;   // the pause query answers 1 this many times, then 0
    int stop_after = -1;     // the stop query answers 1 from its n-th call on (-1: never)
    int pause_calls = 0;
    int stop_calls = 0;
    std::vector<std::vector<uint8_t>> records;
    int result_answer = 1;
};

int NORVEX_CALL OnPause(void* context) {
    auto* host = static_cast<HostState*>(context);
    ++host->pause_calls;
    // With pause_answers at 3, calls 1 to 3 answer 1 and call 4 answers 0. The call is counted
    // before the comparison.
    return host->pause_calls <= host->pause_answers ? 1 : 0;
}

int NORVEX_CALL OnStop(void* context) {
    auto* host = static_cast<HostState*>(context);
    ++host->stop_calls;
    // With stop_after at 2, the first call answers 0 and the later ones 1; a negative value turns
    // the answer off.
    return host->stop_after >= 0 && host->stop_calls >= host->stop_after ? 1 : 0;
}

int NORVEX_CALL OnResult(void* context, int kind, const unsigned char* data, unsigned int length) {
    auto* host = static_cast<HostState*>(context);
    EXPECT_EQ(kind, 2);
    // Copies the bytes, so that the test can look at them after the engine has finished with its
    // buffer.
    host->records.emplace_back(data, data + length);
    return host->result_answer;
}

int NORVEX_CALL OnProgress(void* context, const NORVEX_CHAR* path, int percent, int scale) {
    auto* host = static_cast<HostState*>(context);
    // Packs the call into three bytes in the same list as the results: the first character of the
    // path, the percentage and the scale. This only works for values below 256.
    host->records.push_back({static_cast<uint8_t>(path[0]), static_cast<uint8_t>(percent), static_cast<uint8_t>(scale)});
    // An unusual answer, so the test can tell that the engine hands it back and does not make up
    // its own.
    return 5;
}

class CallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine holds the address of host_. The tests therefore reset the state by assigning
        // to it, which keeps this address valid.
        Internals(engine_).callbacks().context = &host_;
        Internals(engine_).callbacks().on_pause = OnPause;
        Internals(engine_).callbacks().on_stop = OnStop;
        Internals(engine_).callbacks().on_result = OnResult;
        Internals(engine_).callbacks().on_progress = OnProgress;
    }
    HostState host_;
    CNorvex engine_;
};

TEST_F(CallbackTest, StopCheckAsksTheHostUntilTheFlagIsSet) {
    host_.stop_after = 2;
    EXPECT_EQ(engine_.IsStopScan(), 0);
    EXPECT_EQ(engine_.IsStopScan(), 1);
    // The answer of the host is remembered in the flag, so one yes stops the scan for good.
    EXPECT_EQ(Internals(engine_).stop().load(), 1u);
    EXPECT_EQ(engine_.IsStopScan(), 1);
    EXPECT_EQ(host_.stop_calls, 2);   // a set flag answers without asking
    Internals(engine_).callbacks().on_stop = nullptr;
    Internals(engine_).stop() = 0;
    // With no callback and the flag cleared by hand, nothing asks for a stop.
    EXPECT_EQ(engine_.IsStopScan(), 0);
}

TEST_F(CallbackTest, PauseGateWaitsUntilThePauseEndsOrAStop) {
    host_.pause_answers = 0;
    engine_.WaitWhilePaused();
    EXPECT_EQ(host_.pause_calls, 1);
    // When the scan is not paused, the gate opens after a single question and does not ask about a
    // stop.
    EXPECT_EQ(host_.stop_calls, 0);

    host_ = HostState{};
    host_.pause_answers = 3;   // paused at the first question and after two 100 ms steps
    engine_.WaitWhilePaused();
    EXPECT_EQ(host_.pause_calls, 4);
    // Each of the three "paused" answers is followed by one stop question, and the fourth pause
    // question ends the wait.
    EXPECT_EQ(host_.stop_calls, 3);
    EXPECT_EQ(Internals(engine_).stop().load(), 0u);

    host_ = HostState{};
    host_.pause_answers = 1000;
    host_.stop_after = 2;   // the host stops while paused
    engine_.WaitWhilePaused();
    // The stop ends the wait although the host would have said "paused" many more times, so a
    // paused scan can still be stopped.
    EXPECT_EQ(Internals(engine_).stop().load(), 1u);
    EXPECT_EQ(host_.stop_calls, 2);

    host_ = HostState{};
    // Resetting the host does not touch the engine, whose stop flag is still 1 from the step
    // before.
    host_.pause_answers = 1000;   // already stopped: the gate opens at once
    engine_.WaitWhilePaused();
    EXPECT_EQ(host_.pause_calls, 1);
    EXPECT_EQ(host_.stop_calls, 0);

    Internals(engine_).callbacks().on_pause = nullptr;
    // Without a pause callback the gate must return by itself; a wait here would hang the test.
    engine_.WaitWhilePaused();
}

TEST_F(CallbackTest, RecordLimitRefusesTheThirdRecordAndStopsTheScan) {
    Internals(engine_).settings().max_records = 2;
    CFileInfo record;
    record.reported_path = NX("/a");
    EXPECT_EQ(engine_.SendResultRecord(record), 1);
    // The answer of the host comes back unchanged, whatever its value.
    host_.result_answer = 7;
    EXPECT_EQ(engine_.SendResultRecord(record), 7);
    // Reaching the limit does not stop the scan yet; it is the next record, the third, that does.
    EXPECT_EQ(Internals(engine_).stop().load(), 0u);
    EXPECT_EQ(engine_.SendResultRecord(record), 0);
    // The refused record never reaches the host, and the 0 above is the engine's own answer.
    EXPECT_EQ(host_.records.size(), 2u);
    EXPECT_EQ(Internals(engine_).stop().load(), 1u);
    // The event is raised together with the flag, so a thread waiting on it wakes too.
    EXPECT_TRUE(Internals(engine_).stop_event().Wait(0));
    EXPECT_EQ(Internals(engine_).delivered_records(), 2);
}

TEST_F(CallbackTest, DeliveredRecordCarriesFilePathAndMatchListOnlyWhenThereAreHits) {
    CFileInfo record;
    record.reported_path = NX("ab");
    EXPECT_EQ(engine_.SendResultRecord(record), 1);
    // An entry is a length byte and the name, a type byte, a four-byte size with the low byte
    // first, the payload, and two zero bytes that the size does not count. FilePath has size 4 for
    // "ab" at two bytes a character; Result has a four-byte zero.
    const std::vector<uint8_t> no_hits = {6, 'R', 'e', 's', 'u', 'l', 't', 8, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          8, 'F', 'i', 'l', 'e', 'P', 'a', 't', 'h', 13, 4, 0, 0, 0,
                                          'a', 0, 'b', 0, 0, 0};
    EXPECT_EQ(host_.records.at(0), no_hits);

    record.Reset();
    // Reset empties the record for the next file, so the path is set again.
    record.reported_path = NX("ab");
    record.match_list.Append("MatchInfo", TLV_ENTRY, 1, "k");
    EXPECT_EQ(engine_.SendResultRecord(record), 1);
    std::vector<uint8_t> with_hits = no_hits;
    // The match list is an entry that holds entries. Its size of 18 is the whole inner entry: 10
    // bytes of name with length, 1 of type, 4 of size, the "k" and 2 zero bytes. The last two
    // zeros close the outer entry.
    const std::vector<uint8_t> match = {9, 'M', 'a', 't', 'c', 'h', 'I', 'n', 'f', 'o', 14, 18, 0, 0, 0,
                                        9, 'M', 'a', 't', 'c', 'h', 'I', 'n', 'f', 'o', 12, 1, 0, 0, 0,
                                        'k', 0, 0, 0, 0};
    // The list comes after the path, and the bytes before it are the same as in a record without
    // hits.
    with_hits.insert(with_hits.end(), match.begin(), match.end());
    EXPECT_EQ(host_.records.at(1), with_hits);

    Internals(engine_).callbacks().on_result = nullptr;
    // A record that no one can receive gives 0, the same answer as one past the limit.
    EXPECT_EQ(engine_.SendResultRecord(record), 0);
}

TEST_F(CallbackTest, ProgressGoesToTheHostWithScaleHundred) {
    EXPECT_EQ(engine_.ReportProgress(NX("p"), 25), 5);
    EXPECT_EQ(host_.records.at(0), (std::vector<uint8_t>{'p', 25, 100}));
    Internals(engine_).callbacks().on_progress = nullptr;
    // Without a callback the engine answers 0 itself.
    EXPECT_EQ(engine_.ReportProgress(NX("p"), 25), 0);
}

TEST(ExtensionListTest, ListsAndExtensionRule) {
    EXPECT_EQ(kDocumentExtensions.count, 54u);   // the 27 of the hosts and 27 formats beyond them
    EXPECT_EQ(kImageExtensions.count, 11u);
    EXPECT_EQ(kArchiveExtensions.count, 47u);    // the 42 of the hosts and xz, txz, zst, tzst, lz4
    EXPECT_EQ(kMailExtensions.count, 3u);
    EXPECT_EQ(kExecutableExtensions.count, 17u);
    EXPECT_EQ(kVideoExtensions.count, 30u);
    EXPECT_EQ(kAudioExtensions.count, 62u);
    // The extension keeps its case here; ignoring case is left to InList, as the DOCX check
    // further down shows.
    EXPECT_EQ(ExtensionOf(NX("report.DOCX")), NX("DOCX"));
    EXPECT_EQ(ExtensionOf(NX("archive.tar.gz")), NX("gz"));
    EXPECT_EQ(ExtensionOf(NX("README")), NX(""));
    // Only the final component has an extension: folders and a display path's archive lend none.
    const struct {
        const nxchar* path;
        const nxchar* ext;
    } components[] = {
        {NX("/src/v1.2/README"), NX("")},     {NX("C:\\v1.2\\README"), NX("")},
        {NX("/in/a.zip|README"), NX("")},     {NX("/in/a.zip|docs/plan.txt"), NX("txt")},
        {NX("/etc/conf.d/x.cfg"), NX("cfg")}, {NX("/in/a.zip|b.tar.gz"), NX("gz")},
    };
    for (const auto& c : components) EXPECT_EQ(ExtensionOf(c.path), nxstring(c.ext)) << WideToUtf8(c.path);
    EXPECT_EQ(InList(kDocumentExtensions, ExtensionOf(NX("report.DOCX"))), 1);
    EXPECT_EQ(InList(kDocumentExtensions, NX("ODS")), 1);
    EXPECT_EQ(InList(kArchiveExtensions, NX("gz")), 1);
    EXPECT_EQ(InList(kImageExtensions, NX("dxf")), 1);
    EXPECT_EQ(InList(kAudioExtensions, NX("asx")), 1);
    EXPECT_EQ(InList(kDocumentExtensions, NX("")), 0);
    // The whole extension must match: "docxx" and "do" come close to real entries but are neither
    // cut nor completed.
    EXPECT_EQ(InList(kDocumentExtensions, NX("docxx")), 0);
    EXPECT_EQ(InList(kDocumentExtensions, NX("do")), 0);
}

TEST(TypeTestsTest, FlagSelectsBuiltInOrHostLists) {
    CNorvex engine;
    engine.SetDocFileType(NX("cfg"));
    engine.SetImgFileType(NX("raw"));
    engine.SetZipFileType(NX("pak"));
    // Two extensions are put in two lists each: "cfg" for documents and archives, "pak" for
    // archives and images. The result then shows which list is asked first.
    engine.SetZipFileType(NX("cfg"));   // a document type first, then archive, then image
    engine.SetImgFileType(NX("pak"));
    const struct {
        uint32_t flag;
        const nxchar* path;
        uint32_t expected;
    } cases[] = {
        // The default Flag selects the three built-in lists: the host's lists have no effect.
        {CNorvex::kDefaultFlag, NX("/d/report.DOCX"), QUEUE_DOCUMENT},
        {CNorvex::kDefaultFlag, NX("/d/a.tar.gz"), QUEUE_ARCHIVE},
        {CNorvex::kDefaultFlag, NX("/d/scan.JPG"), QUEUE_IMAGE},
        {CNorvex::kDefaultFlag, NX("/d/x.cfg"), QUEUE_OTHER},
        {CNorvex::kDefaultFlag, NX("/d/noext"), QUEUE_OTHER},
        // Without those bits the host's lists decide.
        {0x80, NX("/d/x.CFG"), QUEUE_DOCUMENT},
        {0x80, NX("/d/x.pak"), QUEUE_ARCHIVE},
        {0x80, NX("/d/x.raw"), QUEUE_IMAGE},
        {0x80, NX("/d/report.docx"), QUEUE_OTHER},
        // The all-types bit selects every built-in list.
        {0x2000, NX("/d/report.docx"), QUEUE_DOCUMENT},
        {0x2000, NX("/d/x.cfg"), QUEUE_OTHER},
        // Each kind's own bit selects only its list.
        {0x8000, NX("/d/x.png"), QUEUE_IMAGE},
        {0x8000, NX("/d/x.cfg"), QUEUE_DOCUMENT},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        // Sets the flag directly, with no Initialize, so that a value is tried as it stands and
        // the host's lists stay in place.
        Internals(engine).settings().flag = c.flag;
        EXPECT_EQ(engine.ClassifyQueueType(c.path), c.expected);
    }
    // The walk tests images before archives and wants other files only with the all-types bit.
    Internals(engine).settings().flag = 0x80;
    // ClassifyQueueType calls the same file an archive under this flag, so the two methods must
    // not be swapped for each other.
    EXPECT_EQ(engine.WalkedFileType(NX("/d/x.pak")), uint32_t{QUEUE_IMAGE});
    // Zero means that the walk does not want the file: "docx" is in no list of this host, and the
    // all-types bit is not set.
    EXPECT_EQ(engine.WalkedFileType(NX("/d/report.docx")), 0u);
    Internals(engine).settings().flag = 0x2000;
    EXPECT_EQ(engine.WalkedFileType(NX("/d/x.cfg")), uint32_t{QUEUE_OTHER});
    EXPECT_EQ(engine.IsOtherScannable(NX("a.cfg")), 1);
    // Programs, video and audio are left out of the other files, and the case of the extension
    // does not matter.
    EXPECT_EQ(engine.IsOtherScannable(NX("a.EXE")), 0);
    EXPECT_EQ(engine.IsOtherScannable(NX("a.mp4")), 0);
    EXPECT_EQ(engine.IsOtherScannable(NX("a.wav")), 0);
    EXPECT_EQ(engine.IsOtherScannable(NX("README")), 1);          // no extension: in no list
    EXPECT_EQ(engine.IsOtherScannable(NX("/src/v1.2/README")), 1);
    EXPECT_EQ(engine.WalkedFileType(NX("/src/v1.2/README")), uint32_t{QUEUE_OTHER});
    // The folder looks like a video by its name, but only the last component counts, so the file
    // in it is still wanted.
    EXPECT_EQ(engine.WalkedFileType(NX("/src/v1.mp4/README")), uint32_t{QUEUE_OTHER});
}

TEST(HostListsTest, SettersAppendInOrderIgnoreEmptyAndClearOnNull) {
    CNorvex engine;
    // Set up before the first setter, so the positions counted below start with that call.
    LogCapture capture;
    engine.SetDocFileType(NX("doc"));
    engine.SetDocFileType(NX(""));
    engine.SetDocFileType(NX("doc"));
    engine.SetZipFileType(NX("zip"));
    engine.SetScanPath(NX("/data"));
    engine.SetScanPath(NX(""));
    engine.SetExcludePath(NX("/skip"));
    engine.SetImgFileType(NX("png"));
    // The empty string is not stored, while the second "doc" is: duplicates are kept.
    EXPECT_EQ(Internals(engine).lists().doc_types, (std::vector<nxstring>{NX("doc"), NX("doc")}));
    EXPECT_EQ(Internals(engine).lists().zip_types, (std::vector<nxstring>{NX("zip")}));
    ASSERT_EQ(Internals(engine).lists().scan_paths.size(), 1u);
    EXPECT_EQ(Internals(engine).lists().scan_paths[0]->path, NX("/data"));
    // A scan path is stored as an object that points back to its engine and starts with its counts
    // at zero.
    EXPECT_EQ(Internals(engine).lists().scan_paths[0]->engine, &engine);
    EXPECT_EQ(Internals(engine).lists().scan_paths[0]->file_count, 0);
    EXPECT_EQ(Internals(engine).lists().scan_paths[0]->count_state.load(), 0u);
    const std::vector<std::string> strings = capture.strings();
    std::vector<std::string> messages;
    // The strings alternate between prefix and message, so the messages are at the odd places. The
    // list below holds no line for the "zip" call, as that setter logs nothing, while an empty
    // value is logged although it is not stored.
    for (size_t i = 1; i < strings.size(); i += 2) messages.push_back(strings[i]);
    EXPECT_EQ(messages, (std::vector<std::string>{"DocFileType = doc\n", "DocFileType = \n", "DocFileType = doc\n",
                                                  "Folder = /data\n", "Folder = \n", "ExcludePath = /skip\n",
                                                  "ImgFileType = png\n"}));
    EXPECT_NE(strings[0].find("] CNorvex::SetDocFileType : "), std::string::npos);

    capture.Clear();
    // Null is the way to clear a list, in contrast to the empty string, which changes nothing.
    engine.SetDocFileType(nullptr);
    engine.SetScanPath(nullptr);
    engine.SetExcludePath(nullptr);
    engine.SetImgFileType(nullptr);
    engine.SetZipFileType(nullptr);
    EXPECT_TRUE(Internals(engine).lists().doc_types.empty() && Internals(engine).lists().scan_paths.empty() && Internals(engine).lists().exclude_paths.empty() &&
                Internals(engine).lists().img_types.empty() && Internals(engine).lists().zip_types.empty());
    // Clearing is silent, so after the Clear above nothing may have been captured.
    EXPECT_TRUE(capture.strings().empty());
}

}  // namespace
