// A host driving background scans over a generated folder tree through the exports; the image slot is looked at inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/norvex.h"
#include "support/engine_internals.h"
#include "norvex/norvex.h"
#include "support/log_capture.h"
#include "support/record_bytes.h"
#include "support/temp_folder.h"
#include "support/tlv_items.h"

using namespace norvex;

namespace {

namespace fs = std::filesystem;
using record_bytes::Ascii;
using record_bytes::Bytes;
using record_bytes::Item;
using record_bytes::Join;
using record_bytes::Le32;
using record_bytes::Utf16Le;
using Text = std::basic_string<NORVEX_CHAR>;

// ---- the keyword 机密 ("classified") and the texts holding it, in each encoding ----
const Bytes kKeywordGbk = {0xBB, 0xFA, 0xC3, 0xDC};
const Text kKeyword = {0x673A, 0x5BC6};
const Text kDraftWord = {0x8349, 0x7A3F};   // 草稿, the exclude keyword

Text Wide(const std::string& ascii) { return Text(ascii.begin(), ascii.end()); }
Text PathText(const fs::path& path) { return TempFolder::Text(path); }

// "alpha 机密 one" as UTF-8, GBK and UTF-16LE with a byte order mark.
const Text kSentence = Wide("alpha ") + kKeyword + Wide(" one");
const Bytes kSentenceUtf8 = Join({Ascii("alpha "), {0xE6, 0x9C, 0xBA, 0xE5, 0xAF, 0x86}, Ascii(" one")});
const Bytes kSentenceGbk = Join({Ascii("alpha "), kKeywordGbk, Ascii(" one")});
const Bytes kSentenceUtf16 = Join({{0xFF, 0xFE}, Utf16Le(kSentence)});

// ---- result records as the host receives them ----
// The record of a file with one unmarked hit of the keyword: "MatchText" is UTF-16
// (type 13) when the hit was found in decoded text, the GBK bytes (type 11) in raw data.
Bytes ExpectedRecord(const Text& file_path, bool wide_match, const Text& content) {
    const Bytes match_text = wide_match ? Item("MatchText", 13, Utf16Le(kKeyword)) : Item("MatchText", 11, kKeywordGbk);
    const Bytes entry = Join({Item("Keyword", 11, kKeywordGbk), match_text, Item("PageIndex", 11, Ascii("0")),
                              Item("Content", 13, Utf16Le(content))});
    return Join({Item("Result", 8, Le32(1)), Item("Flag", 3, Le32(0)), Item("FilePath", 13, Utf16Le(file_path)),
                 Item("MatchInfo", 14, Item("MatchInfo", 12, entry))});
}

// The record of a file that could not be read: "Result" 1, "Flag" 2, no hits.
Bytes UnreadableRecord(const Text& file_path) {
    return Join({Item("Result", 8, Le32(1)), Item("Flag", 3, Le32(2)), Item("FilePath", 13, Utf16Le(file_path))});
}

// The value of the record's "FilePath" item, or empty when it has none.
Text FilePathOf(const Bytes& record) {
    for (const TlvItem& item : TlvItems(record.data(), record.size())) {
        if (item.name != "FilePath") continue;
        Text path;
        for (size_t i = 0; i + 1 < item.value.size(); i += 2) {
            path.push_back(static_cast<NORVEX_CHAR>(item.value[i] | item.value[i + 1] << 8));
        }
        return path;
    }
    return Text();
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sets a file's last-write time to noon of a day in local time.
void SetLocalDate(const fs::path& path, int year, int month, int day) {
    std::tm date = {};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_hour = 12;
    date.tm_isdst = -1;
    const auto wanted = std::chrono::system_clock::from_time_t(std::mktime(&date));
    const auto offset = wanted - std::chrono::system_clock::now();
    fs::last_write_time(path, fs::file_time_type::clock::now() +
                                  std::chrono::duration_cast<fs::file_time_type::duration>(offset));
}

// Waits for a condition the engine must reach; false after a minute.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// One handle with its callbacks; everything the engine reports is kept.
class ScanHost {
public:
    ScanHost(const fs::path& base, const char* temp_name, uint32_t flag, int32_t max_records)
        : temp_name_(Wide(temp_name)), base_(PathText(base)) {
        EXPECT_EQ(Norvex_MakeHandle(&handle_), 1);
        ScanConfig config = {};
        config.m_cbSize = sizeof(ScanConfig);
        config.m_pszBaseFolder = base_.c_str();
        config.m_pszTempName = temp_name_.c_str();
        config.Flag = flag;
        config.m_nMaxRecords = max_records;
        config.m_pContext = this;
        config.m_pfnResult = &ScanHost::OnResult;
        config.m_pfnPause = &ScanHost::OnPause;
        config.m_pfnStop = &ScanHost::OnStop;
        config.m_pfnProgress = &ScanHost::OnProgress;
        EXPECT_EQ(Norvex_Initilize(handle_, &config), 1);
    }
    ~ScanHost() {
        Norvex_StopScan(handle_);
        Norvex_Uninitialize(handle_);
        Norvex_FreeHandle(handle_);
    }
    ScanHost(const ScanHost&) = delete;
    ScanHost& operator=(const ScanHost&) = delete;

    NORVEX_HANDLE handle() const { return handle_; }
    std::vector<Bytes> records() {
        std::lock_guard<std::mutex> hold(lock_);
        return records_;
    }
    std::vector<std::pair<Text, int>> progress() {
        std::lock_guard<std::mutex> hold(lock_);
        return progress_;
    }

    std::atomic<bool> pause{false};
    std::atomic<bool> stop{false};
    std::atomic<int> pause_questions{0};

private:
    static ScanHost& Of(void* context) { return *static_cast<ScanHost*>(context); }
    static int NORVEX_CALL OnResult(void* context, int kind, const unsigned char* data, unsigned int length) {
        EXPECT_EQ(kind, NORVEX_RESULT_RECORD);
        std::lock_guard<std::mutex> hold(Of(context).lock_);
        Of(context).records_.emplace_back(data, data + length);
        return 1;
    }
    static int NORVEX_CALL OnProgress(void* context, const NORVEX_CHAR* path, int percent, int scale) {
        EXPECT_EQ(scale, 100);
        std::lock_guard<std::mutex> hold(Of(context).lock_);
        Of(context).progress_.emplace_back(path, percent);
        return 1;
    }
    static int NORVEX_CALL OnPause(void* context) {
        if (!Of(context).pause.load()) return 0;
        Of(context).pause_questions.fetch_add(1);
        return 1;
    }
    static int NORVEX_CALL OnStop(void* context) { return Of(context).stop.load() ? 1 : 0; }

    NORVEX_HANDLE handle_ = nullptr;
    Text temp_name_;
    Text base_;
    std::mutex lock_;
    std::vector<Bytes> records_;
    std::vector<std::pair<Text, int>> progress_;
};

// The generated tree: what must be delivered, and how many files the scan reads.
struct Tree {
    std::vector<Text> scan_paths;     // in the order given to the engine
    std::map<Text, Bytes> expected;   // file path -> exact record
    int scanned = 0;                  // files of a wanted type that pass every filter
    int unreadable = 0;               // of the expected ones, those delivered as unreadable
};

// Below `work`: the folder tree "tree", a folder reached through a link, a single
// file and a path that does not exist, each one scan path.
Tree MakeTree(const fs::path& work) {
    const fs::path root = work / "tree";
    Tree tree;
    auto delivered = [&](const fs::path& path, const Bytes& bytes, bool wide_match, const Text& content) {
        WriteFile(path, bytes);
        tree.expected[PathText(path)] = ExpectedRecord(PathText(path), wide_match, content);
        ++tree.scanned;
    };
    auto scanned_only = [&](const fs::path& path, const Bytes& bytes) {
        WriteFile(path, bytes);
        ++tree.scanned;
    };
    // Found in each text encoding, in nested folders, as raw data and by file name.
    delivered(root / "utf8.txt", kSentenceUtf8, true, kSentence);
    delivered(root / "gbk.txt", kSentenceGbk, true, kSentence);
    delivered(root / "utf16.txt", kSentenceUtf16, true, kSentence);
    delivered(root / "sub" / "deeper" / "page.html", Join({Ascii("<p>"), kSentenceUtf8, Ascii("</p>")}), true,
              Wide("p") + kSentence + Wide("/p"));
    delivered(root / "sub" / "data.xml", Join({Ascii("<a>"), kSentenceUtf8, Ascii("</a>")}), true,
              Wide("a") + kSentence + Wide("/a"));
    delivered(root / "sub" / "notes.log", kSentenceGbk, false, kSentence);
    delivered(root / "settings.cfg", kSentenceGbk, false, kSentence);   // any type, read raw
    const Text named = kKeyword + Wide("-name.txt");
    delivered(root / fs::path(named), Ascii("nothing to see"), true, named);
    // Read, but not delivered: no keyword, an exclude keyword, routes that find nothing yet.
    scanned_only(root / "clean.txt", Ascii("plain words"));
    scanned_only(root / "draft.txt", Join({kSentenceUtf8, {0xE8, 0x8D, 0x89, 0xE7, 0xA8, 0xBF}}));
    scanned_only(root / "photo.jpg", kSentenceGbk);
    // An archive that does not open is delivered as unreadable.
    WriteFile(root / "bundle.zip", kSentenceGbk);
    tree.expected[PathText(root / "bundle.zip")] = UnreadableRecord(PathText(root / "bundle.zip"));
    ++tree.scanned;
    ++tree.unreadable;
    // Never read: filtered by type, size, date, name, folder or exclude path.
    WriteFile(root / "tool.exe", kSentenceGbk);
    WriteFile(root / fs::path(kKeyword + Wide("-empty.txt")), {});
    WriteFile(root / "old.txt", kSentenceGbk);
    SetLocalDate(root / "old.txt", 2019, 5, 1);
    WriteFile(root / "~$report.txt", kSentenceGbk);
    for (const char* folder : {"~tmp", ".git", "$RECYCLE.BIN", "private", "privateer", "Program Files (x86)"}) {
        WriteFile(root / folder / "hidden.txt", kSentenceGbk);
    }
    // A link back to the root must not make the walk go round.
    std::error_code ignored;
    fs::create_directory_symlink(root, root / "loop", ignored);
    tree.scan_paths.push_back(PathText(root));

    // A scan path that is a link to a folder is walked all the same.
    std::error_code link_error;
    fs::create_directories(work / "elsewhere");
    fs::create_directory_symlink(work / "elsewhere", work / "linked", link_error);
    if (!link_error) {
        WriteFile(work / "elsewhere" / "inside.txt", kSentenceUtf8);
        const Text inside = PathText(work / "linked" / "inside.txt");
        tree.expected[inside] = ExpectedRecord(inside, true, kSentence);
        ++tree.scanned;
        tree.scan_paths.push_back(PathText(work / "linked"));
    }
    // A single file as scan path takes the file step; a missing path does nothing.
    delivered(work / "single.txt", kSentenceGbk, true, kSentence);
    tree.scan_paths.push_back(PathText(work / "single.txt"));
    tree.scan_paths.push_back(PathText(work / "missing"));
    return tree;
}

std::map<Text, Bytes> ByPath(const std::vector<Bytes>& records) {
    std::map<Text, Bytes> by_path;
    for (const Bytes& record : records) {
        EXPECT_TRUE(by_path.emplace(FilePathOf(record), record).second) << "delivered twice";
    }
    return by_path;
}

Text Summary(int scanned, int hits, int encrypted) {
    // 检查完成，已检查文件数：%d，命中文件数：%d，加密文件数：%d
    const Text done = {0x68C0, 0x67E5, 0x5B8C, 0x6210, 0xFF0C, 0x5DF2, 0x68C0, 0x67E5, 0x6587, 0x4EF6, 0x6570, 0xFF1A};
    const Text found = {0xFF0C, 0x547D, 0x4E2D, 0x6587, 0x4EF6, 0x6570, 0xFF1A};
    const Text locked = {0xFF0C, 0x52A0, 0x5BC6, 0x6587, 0x4EF6, 0x6570, 0xFF1A};
    return done + Wide(std::to_string(scanned)) + found + Wide(std::to_string(hits)) + locked +
           Wide(std::to_string(encrypted));
}

void Configure(ScanHost& host, const fs::path& root, const Tree& tree) {
    EXPECT_EQ(Norvex_SetKeyword(host.handle(), kKeyword.c_str()), 1);
    EXPECT_EQ(Norvex_SetExcludeKeyword(host.handle(), kDraftWord.c_str()), 1);
    EXPECT_EQ(Norvex_SetExcludePath(host.handle(), PathText(root / "private").c_str()), 1);
    EXPECT_EQ(Norvex_SetDateTime(host.handle(), "2020-01-01 00:00:00", "2099-12-31 23:59:59"), 1);
    for (const Text& path : tree.scan_paths) EXPECT_EQ(Norvex_SetScanPath(host.handle(), path.c_str()), 1);
}

// Three hosts scan the same tree at once, so the scan threads' fixed lead and
// linger times are waited for only once.
TEST(BackgroundScanTest, QueueModeRecordLimitAndPauseThenStop) {
    TempFolder work;
    ASSERT_TRUE(work.ok());
    const fs::path root = work.path() / "tree";
    const Tree tree = MakeTree(work.path());

    const uint32_t all_types = NORVEX_FLAG_DEFAULT | NORVEX_FLAG_ALL_FILE_TYPES | NORVEX_FLAG_DATE_WINDOW;
    ScanHost queued(work.path(), "Queued", all_types | NORVEX_FLAG_QUEUE_MODE, 0);
    ScanHost limited(work.path(), "Limited", all_types, 2);
    ScanHost paused(work.path(), "Paused", all_types, 0);
    for (ScanHost* host : {&queued, &limited, &paused}) Configure(*host, root, tree);
    paused.pause = true;

    EXPECT_EQ(Norvex_IsScaning(queued.handle()), 0);
    for (ScanHost* host : {&queued, &limited, &paused}) {
        ASSERT_EQ(Norvex_StartScan(host->handle()), 1);
        EXPECT_EQ(Norvex_IsScaning(host->handle()), 1);
    }

    // Every gate waits 100 ms between questions and four threads ask, so 300
    // questions mean the walker's 5 s lead is over and it too is held.
    ASSERT_TRUE(WaitFor([&] { return paused.pause_questions.load() >= 300; }));
    EXPECT_TRUE(paused.records().empty());
    EXPECT_TRUE(paused.progress().empty());
    paused.stop = true;   // a stop asked during the pause ends the pause and the scan

    ASSERT_TRUE(WaitFor([&] { return Norvex_IsScaning(queued.handle()) == 0; }));
    ASSERT_TRUE(WaitFor([&] { return Norvex_IsScaning(limited.handle()) == 0; }));
    ASSERT_TRUE(WaitFor([&] { return Norvex_IsScaning(paused.handle()) == 0; }));
    for (ScanHost* host : {&queued, &limited, &paused}) EXPECT_EQ(Norvex_StopScan(host->handle()), 1);

    // Queue mode: every wanted file delivered exactly as expected, nothing else.
    const std::map<Text, Bytes> delivered = ByPath(queued.records());
    for (const auto& [path, record] : tree.expected) {
        const auto found = delivered.find(path);
        ASSERT_NE(found, delivered.end()) << "not delivered: " << fs::path(path).string();
        EXPECT_EQ(found->second, record) << fs::path(path).string();
    }
    EXPECT_EQ(delivered.size(), tree.expected.size());

    const std::vector<std::pair<Text, int>> progress = queued.progress();
    ASSERT_FALSE(progress.empty());
    // Each scan path from 1 to 98 percent in turn, its files in between, then the summary.
    size_t at = 0;
    for (const Text& path : tree.scan_paths) {
        while (at < progress.size() && progress[at] != std::make_pair(path, 1)) ++at;
        ASSERT_LT(at, progress.size()) << "no start for " << fs::path(path).string();
        while (at < progress.size() && progress[at] != std::make_pair(path, 98)) ++at;
        ASSERT_LT(at, progress.size()) << "no end for " << fs::path(path).string();
    }
    EXPECT_EQ(at, progress.size() - 2);
    EXPECT_EQ(progress.front(), std::make_pair(tree.scan_paths.front(), 1));
    EXPECT_EQ(progress.back(),
              std::make_pair(Summary(tree.scanned, static_cast<int>(tree.expected.size()) - tree.unreadable,
                                     tree.unreadable),
                             100));

    // The record limit stops the scan after two deliveries.
    const std::vector<Bytes> limited_records = limited.records();
    ASSERT_EQ(limited_records.size(), 2u);
    for (const Bytes& record : limited_records) EXPECT_EQ(tree.expected.count(FilePathOf(record)), 1u);

    EXPECT_TRUE(paused.records().empty());
}

int NORVEX_CALL ThrowingResult(void*, int, const unsigned char*, unsigned int) { throw std::bad_alloc(); }

// A host that forgets StopScan: a second initialisation is refused while threads run,
// and uninitialisation waits for them before it releases what they use. A failure on a
// scan thread is logged and ends that thread, never the host process.
TEST(BackgroundScanTest, RunningThreadsKeepTheirContexts) {
    TempFolder work;
    ASSERT_TRUE(work.ok());
    WriteFile(work.path() / "hit.txt", Ascii("a secret"));
    const Text file = PathText(work.path() / "hit.txt");
    const Text base = PathText(work.path());
    const Text temp_name = Wide("Running");
    NORVEX_HANDLE handle = nullptr;
    ASSERT_EQ(Norvex_MakeHandle(&handle), 1);
    ScanConfig config = {};
    config.m_cbSize = sizeof(ScanConfig);
    config.m_pszBaseFolder = base.c_str();
    config.m_pszTempName = temp_name.c_str();
    config.m_pfnResult = &ThrowingResult;
    ASSERT_EQ(Norvex_Initilize(handle, &config), 1);
    ASSERT_EQ(Norvex_SetKeyword(handle, Wide("secret").c_str()), 1);

    LogCapture capture;
    ASSERT_EQ(Norvex_StartScan(handle), 1);
    EXPECT_EQ(Norvex_Initilize(handle, &config), 0);
    EXPECT_EQ(capture.Count("Scan running, Initialize refused!\n"), 1u);

    // The parse threads still work on the contexts they had: the pushed file is
    // scanned, and its delivery throws inside one of them.
    ASSERT_EQ(Norvex_PushFile(handle, file.c_str(), file.c_str(), 0), 1);
    ASSERT_TRUE(WaitFor([&] { return capture.Contains("Exception caught!\n"); }));
    const std::vector<std::string> strings = capture.strings();
    const auto caught = std::find(strings.begin(), strings.end(), "Exception caught!\n");
    ASSERT_NE(caught, strings.begin());
    EXPECT_NE((caught - 1)->find("] ParseThreadFunc : "), std::string::npos);

    // Parse threads run until stopped, so uninitialisation finds them running.
    EXPECT_EQ(Norvex_Uninitialize(handle), 1);
    EXPECT_EQ(capture.Count("Scan running, waiting for its threads!\n"), 1u);
    EXPECT_EQ(Norvex_IsScaning(handle), 0);
    EXPECT_EQ(Norvex_FreeHandle(handle), 1);
}

// Holds a parse thread inside the scan of an image: the pause query answers
// "paused" while the image slot is taken.
struct ImageHold {
    CNorvex* engine = nullptr;
    std::atomic<bool> hold{true};
    static int NORVEX_CALL Pause(void* context) {
        const ImageHold& self = *static_cast<ImageHold*>(context);
        return self.hold.load() && Internals(*self.engine).image_slot().load() == 1 ? 1 : 0;
    }
};

// The parse threads of a finished walk stay for pushed files, so a new start may find
// one of them holding the image slot: the start must leave it held, and no second
// image may go into work meanwhile.
TEST(BackgroundScanTest, AStartLeavesTheImageSlotOfARunningThread) {
    TempFolder work;
    ASSERT_TRUE(work.ok());
    WriteFile(work.path() / "a.jpg", Ascii("x"));
    WriteFile(work.path() / "b.jpg", Ascii("x"));
    const Text first = PathText(work.path() / "a.jpg");
    const Text second = PathText(work.path() / "b.jpg");
    const Text base = PathText(work.path());
    const Text temp_name = Wide("Images");
    ImageHold hold;
    NORVEX_HANDLE handle = nullptr;
    ASSERT_EQ(Norvex_MakeHandle(&handle), 1);
    hold.engine = reinterpret_cast<CNorvex*>(handle);
    ScanConfig config = {};
    config.m_cbSize = sizeof(ScanConfig);
    config.m_pszBaseFolder = base.c_str();
    config.m_pszTempName = temp_name.c_str();
    config.m_pContext = &hold;
    config.m_pfnPause = &ImageHold::Pause;
    ASSERT_EQ(Norvex_Initilize(handle, &config), 1);

    ASSERT_EQ(Norvex_StartScan(handle), 1);
    ASSERT_EQ(Norvex_PushFile(handle, first.c_str(), first.c_str(), 0), 1);
    ASSERT_TRUE(WaitFor([&] { return Norvex_QueueCount(handle) == 0 && Internals(*hold.engine).image_slot().load() == 1; }));
    ASSERT_EQ(Norvex_StartScan(handle), 1);
    EXPECT_EQ(Internals(*hold.engine).image_slot().load(), 1u);
    ASSERT_EQ(Norvex_PushFile(handle, second.c_str(), second.c_str(), 0), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Norvex_QueueCount(handle), 1);

    hold.hold = false;
    EXPECT_TRUE(WaitFor([&] { return Norvex_QueueCount(handle) == 0; }));
    EXPECT_EQ(Norvex_StopScan(handle), 1);
    EXPECT_EQ(Internals(*hold.engine).image_slot().load(), 0u);
    EXPECT_EQ(Norvex_Uninitialize(handle), 1);
    EXPECT_EQ(Norvex_FreeHandle(handle), 1);
}

TEST(BackgroundScanTest, StartBeforeInitializeAndNullHandlesAreRefused) {
    NORVEX_HANDLE handle = nullptr;
    ASSERT_EQ(Norvex_MakeHandle(&handle), 1);
    {
        LogCapture capture;
        EXPECT_EQ(Norvex_StartScan(handle), 0);
        EXPECT_EQ(capture.Count("Initialize Failed!\n"), 1u);
    }
    EXPECT_EQ(Norvex_IsScaning(handle), 0);
    EXPECT_EQ(Norvex_StopScan(handle), 1);
    EXPECT_EQ(Norvex_WaitAllThreadIdle(handle), 1);
    EXPECT_EQ(Norvex_FreeHandle(handle), 1);

    EXPECT_EQ(Norvex_StartScan(nullptr), 0);
    EXPECT_EQ(Norvex_StopScan(nullptr), 0);
    EXPECT_EQ(Norvex_IsScaning(nullptr), 0);
    EXPECT_EQ(Norvex_WaitAllThreadIdle(nullptr), 0);
    const Text name = Wide("a.doc");
    EXPECT_EQ(Norvex_ScanPath(nullptr, name.c_str()), 0);
    EXPECT_EQ(Norvex_ParseFile(nullptr, name.c_str(), name.c_str(), 0), 0);
    EXPECT_EQ(Norvex_SetFileType(nullptr, name.c_str()), 0);
    EXPECT_EQ(Norvex_MatchDocFile(nullptr, name.c_str()), 0);
    EXPECT_EQ(Norvex_MatchImgFile(nullptr, name.c_str()), 0);
    EXPECT_EQ(Norvex_MatchZipFile(nullptr, name.c_str()), 0);
}

}  // namespace
