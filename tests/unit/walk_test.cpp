// Tests of the exclusion rules, the date window, the folder walk with its filters, the counting walk and walk progress.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/engine_fixture.h"
#include "support/tlv_items.h"

using namespace norvex;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// Writes a path with '\' standing for the native separator.
nxstring Native(const char* text) {
    nxstring path;
    for (const char* p = text; *p != 0; ++p) path.push_back(*p == '\\' ? kPathSeparator : static_cast<nxchar>(*p));
    return path;
}

class WalkTest : public EngineFixture {
protected:
    // The "FilePath" of every delivered record, in delivery order.
    std::vector<nxstring> DeliveredPaths() {
        std::vector<nxstring> paths;
        for (const Bytes& record : delivered_) {
            for (const TlvItem& item : TlvItems(record.data(), record.size())) {
                if (item.name != "FilePath") continue;
                nxstring path;
                for (size_t i = 0; i + 1 < item.value.size(); i += 2) {
                    path.push_back(static_cast<nxchar>(item.value[i] | item.value[i + 1] << 8));
                }
                paths.push_back(path);
            }
        }
        return paths;
    }
    nxstring InFiles(const std::string& name) { return TempFolder::Text(files_ / name); }
};

TEST_F(WalkTest, ExclusionRules) {
    InitEngine(NORVEX_FLAG_DEFAULT);
    engine_.SetExcludePath(Native("\\d\\Data\\").c_str());
    const struct {
        const char* path;
        int excluded;
    } cases[] = {
        {"\\d\\Data", 1},
        {"\\d\\Data\\x", 1},
        {"\\d\\DataOld", 1},                 // a plain prefix test
        {"\\D\\DATA\\x", 1},                 // letter case ignored
        {"\\d\\Dat", 0},
        {"\\e\\Program Files (x86)\\app", 1},
        {"\\e\\program files\\app", 1},
        {"\\e\\ProgramFiles\\app", 0},
        {"\\e\\u\\AppData\\Local\\Temp\\x.txt", 1},
        {"\\e\\LocalTemp\\x.txt", 0},
        {"\\e\\Microsoft\\VisualStudio\\x", 1},
        {"\\e\\x\\Tencent Files\\y", 1},
        {"\\e\\x\\Templates", 1},
        {"\\e\\x\\.git", 1},
        {"\\e\\x\\~tmp", 1},
        {"\\e\\x\\$RECYCLE.BIN", 1},
        {"\\e\\x\\~$report.docx", 1},
        {"\\e\\.hidden\\report.docx", 0},    // only the last part's first character counts
        {"\\e\\x\\report.docx", 0},
        {"\\e\\x\\", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(engine_.IsExcludedPath(Native(c.path).c_str()), c.excluded) << c.path;
    EXPECT_EQ(engine_.IsExcludedPath(nullptr), 1);
    // The temporary root and what lies below it, with or without its separator.
    EXPECT_EQ(engine_.IsExcludedPath(Internals(engine_).folders().temp_root.c_str()), 1);
    EXPECT_EQ(engine_.IsExcludedPath((Internals(engine_).folders().temp_root + kPathSeparator + NX("out.txt")).c_str()), 1);
}

TEST_F(WalkTest, DateWindowComparesLocalTimeText) {
    InitEngine(NORVEX_FLAG_DEFAULT);
    const platform::LocalTime last_second = {2020, 12, 31, 23, 59, 59};
    const struct {
        uint32_t flag;
        const char* start;
        const char* end;
        int inside;
    } cases[] = {
        {NORVEX_FLAG_DATE_WINDOW, "2020-01-01 00:00:00", "2020-12-31 23:59:59", 1},   // bounds are inclusive
        {NORVEX_FLAG_DATE_WINDOW, "2020-01-01 00:00:00", "2020-12-31", 0},            // text comparison
        {NORVEX_FLAG_DATE_WINDOW, "2021-01-01 00:00:00", "", 0},
        {NORVEX_FLAG_DATE_WINDOW, "", "2021", 1},
        {NORVEX_FLAG_DATE_WINDOW, "", "", 1},
        {0, "2030-01-01 00:00:00", "2031-01-01 00:00:00", 1},                        // window off
    };
    for (const auto& c : cases) {
        Internals(engine_).settings().flag = c.flag;
        engine_.SetDateTime(c.start, c.end);
        EXPECT_EQ(engine_.InDateWindow(last_second), c.inside) << c.start << " .. " << c.end;
    }
}

// The synchronous walk delivers as it goes, skips by name, folder, size and type, and
// does not follow links.
TEST_F(WalkTest, ScanPathWalksAndFilters) {
    InitEngine(NORVEX_FLAG_DEFAULT | NORVEX_FLAG_DATE_WINDOW);
    Internals(engine_).settings().bytes_find = 1000;   // the big files are read one block only
    engine_.SetDateTime("2020-01-01 00:00:00", "");
    Write("a.txt", "secret");
    Write("sub/deep/b.log", "secret");
    Write("~$c.txt", "secret");
    Write(".git/d.txt", "secret");
    Write("~tmp/e.txt", "secret");
    Write("f.exe", "secret");                 // not a wanted type
    Write("g.txt", "nothing");
    Write("secret-empty.txt", "");            // would match by name, but empty files are skipped
    Write("secret-largest.log", "");
    fs::resize_file(files_ / "secret-largest.log", 524287999);
    Write("secret-too-big.log", "");
    fs::resize_file(files_ / "secret-too-big.log", 524288000);
    Write("old.txt", "secret");
    fs::last_write_time(files_ / "old.txt", fs::file_time_type::clock::now() - std::chrono::hours(24 * 366 * 12));
    std::error_code ignored;
    fs::create_directory_symlink(files_, files_ / "loop", ignored);
    fs::create_symlink(files_ / "a.txt", files_ / "link.txt", ignored);

    EXPECT_EQ(Norvex_ScanPath(handle_, FilesFolder().c_str()), 1);
    const std::vector<nxstring> expected = {InFiles("a.txt"), InFiles("secret-largest.log"),
                                            TempFolder::Text(files_ / "sub" / "deep" / "b.log")};
    EXPECT_EQ(DeliveredPaths(), expected);
    EXPECT_EQ(Internals(engine_).counters().scanned.load(), 4);   // a, g, secret-largest, b
    EXPECT_EQ(Internals(engine_).counters().hits.load(), 3);

    // An excluded folder is not walked at all.
    engine_.SetExcludePath(FilesFolder().c_str());
    EXPECT_EQ(Norvex_ScanPath(handle_, FilesFolder().c_str()), 0);
    EXPECT_EQ(Norvex_ScanPath(handle_, NX("")), 0);
}

// With a full queue the walk waits for a parse thread to take an entry; a stop abandons the file.
TEST_F(WalkTest, QueueModeWaitsWhileTheQueueIsFull) {
    InitEngine(NORVEX_FLAG_DEFAULT | NORVEX_FLAG_QUEUE_MODE);
    for (int i = 0; i < 102; ++i) Write("f" + std::to_string(1000 + i) + ".txt", "x");
    std::atomic<bool> done{false};
    std::thread walk([&] {
        engine_.ScanFolder(context(), record_, FilesFolder());
        done = true;
    });
    auto wait_until = [](auto condition) {
        for (int i = 0; i < 6000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    };
    ASSERT_TRUE(wait_until([&] { return Internals(engine_).queue().Count() == 100; }));
    EXPECT_FALSE(done.load());
    QueueEntry entry;
    ASSERT_EQ(Internals(engine_).queue().PopFirst(kQueueMaskAny, entry), 1);
    EXPECT_EQ(entry.path, InFiles("f1000.txt"));
    EXPECT_EQ(entry.reported_path, entry.path);
    EXPECT_EQ(entry.value, 0u);
    EXPECT_EQ(entry.type, static_cast<uint32_t>(QUEUE_DOCUMENT));
    // The 101st entry goes in; the walk then waits for room for the 102nd until stopped.
    ASSERT_TRUE(wait_until([&] { return Internals(engine_).queue().Count() == 100; }));
    engine_.RequestStop();
    walk.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(Internals(engine_).queue().Count(), 100u);
    EXPECT_EQ(Internals(engine_).counters().scanned.load(), 0);
}

TEST_F(WalkTest, CountingWalkCountsEntriesAndSkipsHiddenFolders) {
    InitEngine(NORVEX_FLAG_DEFAULT);
    Write("a.txt", "x");
    Write("~$b.docx", "x");        // counted, though the walk never scans it
    Write("empty.txt", "");
    Write("one/c.bin", "x");
    Write("one/two/d.bin", "x");
    Write(".git/e.txt", "x");      // hidden folders are neither walked nor counted
    Write("~tmp/f.txt", "x");
    Write("$RECYCLE.BIN/g.txt", "x");
    std::error_code link_error;
    fs::create_directory_symlink(files_, files_ / "loop", link_error);   // counted as an entry, not entered
    int32_t files = 0;
    int32_t folders = 0;
    EXPECT_EQ(engine_.CountFolder(FilesFolder(), files, folders), 1);
    EXPECT_EQ(files, link_error ? 5 : 6);
    EXPECT_EQ(folders, 2);
    engine_.SetExcludePath(FilesFolder().c_str());
    EXPECT_EQ(engine_.CountFolder(FilesFolder(), files, folders), 0);
}

#if !defined(_WIN32)
// An entry swapped for a link between the listing and its opening, to a file or
// folder outside the scan path that holds a keyword: nothing of it is delivered.
TEST_F(WalkTest, EntrySwappedForALinkAfterTheListingIsNeverFollowed) {
    InitEngine(NORVEX_FLAG_DEFAULT);
    const fs::path outside = work_.path() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "shadow.txt") << "root:secret-password";
    const struct {
        const char* name;     // the entry the hook swaps when the walk opens it
        const char* target;   // what the link points to
    } cases[] = {
        {"a.txt", "shadow.txt"},
        {"sub", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(files_);
        Write("a.txt", "nothing here");
        Write("sub/b.txt", "nothing here");
        delivered_.clear();
        const fs::path entry = files_ / c.name, moved = work_.path() / "moved";
        const fs::path target = outside / c.target;
        int swaps = 0;
        platform::SetEntryHookForTesting([&](const nxstring& name) {
            if (name != TempFolder::Text(c.name) || swaps++ != 0) return;
            fs::remove_all(moved);
            fs::rename(entry, moved);
            fs::create_symlink(target, entry);
        });
        EXPECT_EQ(Norvex_ScanPath(reinterpret_cast<NORVEX_HANDLE>(&engine_), FilesFolder().c_str()), 1);
        platform::SetEntryHookForTesting(nullptr);
        EXPECT_EQ(swaps, 1);   // the walk did reach the entry after listing it
        EXPECT_EQ(DeliveredPaths(), std::vector<nxstring>{});
    }
}

// In queue mode the parse thread reads the file the walk opened, even when its path was
// swapped for a link while the file waited in the queue.
TEST_F(WalkTest, QueuedFileSwappedForALinkIsReadAsTheWalkOpenedIt) {
    InitEngine(NORVEX_FLAG_DEFAULT | NORVEX_FLAG_QUEUE_MODE);
    const fs::path outside = work_.path() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "shadow.txt") << "root:secret-password";
    Write("a.txt", "nothing here");
    const nxstring own = Write("b.txt", "a secret of its own");   // shows the queue was read
    const auto handle = reinterpret_cast<NORVEX_HANDLE>(&engine_);
    ASSERT_EQ(Norvex_ScanPath(handle, FilesFolder().c_str()), 1);
    ASSERT_EQ(Norvex_QueueCount(handle), 2);
    fs::rename(files_ / "a.txt", work_.path() / "moved");
    fs::create_symlink(outside / "shadow.txt", files_ / "a.txt");

    ASSERT_EQ(Norvex_StartScan(handle), 1);   // no scan paths: the parse threads take the queue
    for (int i = 0; i < 1000 && Norvex_QueueCount(handle) != 0; ++i) std::this_thread::sleep_for(10ms);
    Norvex_WaitAllThreadIdle(handle);
    Norvex_StopScan(handle);
    EXPECT_EQ(DeliveredPaths(), std::vector<nxstring>{own});
}

// A file deeper than PATH_MAX bytes of path is walked and read like any other.
TEST_F(WalkTest, PathsLongerThanThePathLimitAreWalked) {
    InitEngine(NORVEX_FLAG_DEFAULT);
    const std::string name(200, 'd');
    int folder = open(files_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    nxstring expected = FilesFolder();
    for (int depth = 0; depth < 25; ++depth) {   // 25 * 201 bytes: beyond the 4096 of PATH_MAX
        ASSERT_EQ(mkdirat(folder, name.c_str(), 0700), 0);
        const int sub = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        ASSERT_GE(sub, 0);
        folder = sub;
        expected += kPathSeparator + TempFolder::Text(name);
    }
    const int file = openat(folder, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "secret", 6), 6);
    close(file);
    close(folder);
    expected += kPathSeparator + TempFolder::Text("deep.txt");
    ASSERT_GT(expected.size(), 4096u);

    EXPECT_EQ(Norvex_ScanPath(reinterpret_cast<NORVEX_HANDLE>(&engine_), FilesFolder().c_str()), 1);
    EXPECT_EQ(DeliveredPaths(), std::vector<nxstring>{expected});
    // Too deep for removal by path: emptied by descriptor.
    EXPECT_EQ(platform::DeleteFolderTree(FilesFolder(), nullptr), 0);
}
#endif

#if !defined(_WIN32)
// Files and folders of mode 0 cannot be opened; root, who could, reads them on this thread
// with the file-system rights of an unprivileged user.
class WithoutOverrideRights {
public:
    WithoutOverrideRights() {
        if (geteuid() != 0) return;
        setfsgid(65534);
        setfsuid(65534);
    }
    ~WithoutOverrideRights() {
        if (geteuid() != 0) return;
        setfsuid(0);
        setfsgid(0);
    }
};

// The records of paths that could not be opened: "Result" 0, "Flag" 4, "FilePath", "Unreadable".
std::vector<nxstring> UnreadablePaths(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<nxstring> paths;
    for (const auto& record : records) {
        const std::vector<TlvItem> items = TlvItems(record.data(), record.size());
        if (items.size() != 4 || items[3].name != "Unreadable" || items[3].value.empty()) continue;
        EXPECT_EQ(items[0].name, "Result");
        EXPECT_EQ(items[0].value, (std::vector<uint8_t>{0, 0, 0, 0}));
        EXPECT_EQ(items[1].name, "Flag");
        EXPECT_EQ(items[1].value, (std::vector<uint8_t>{NORVEX_RESULT_UNREADABLE, 0, 0, 0}));
        nxstring path;
        for (size_t i = 0; i + 1 < items[2].value.size(); i += 2) {
            path.push_back(static_cast<nxchar>(items[2].value[i] | items[2].value[i + 1] << 8));
        }
        paths.push_back(path);
    }
    return paths;
}

// A host that asks for it gets a record for each folder and file that could not be opened,
// and the walk goes on with the rest; other hosts see the walk as before.
TEST_F(WalkTest, UnreadablePathsAreReportedOnlyWhenAsked) {
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        delivered_.clear();
        InitEngine(NORVEX_FLAG_DEFAULT | (asked ? NORVEX_FLAG_REPORT_UNREADABLE : 0));
        Write("a.txt", "secret");
        Write("locked.txt", "secret");
        Write("closed/b.txt", "secret");
        Write("later/c.txt", "secret");
        fs::permissions(work_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(files_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(files_ / "later", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(files_ / "later" / "c.txt", fs::perms::owner_all | fs::perms::others_read);
        fs::permissions(files_ / "a.txt", fs::perms::owner_all | fs::perms::others_read);
        fs::permissions(files_ / "locked.txt", fs::perms::none);
        fs::permissions(files_ / "closed", fs::perms::none);
        {
            WithoutOverrideRights unprivileged;
            EXPECT_EQ(Norvex_ScanPath(handle_, FilesFolder().c_str()), 1);
            // A single file is reported the same way.
            EXPECT_EQ(Norvex_ParseFile(handle_, InFiles("locked.txt").c_str(), InFiles("locked.txt").c_str(), 0), 0);
        }
        fs::permissions(files_ / "closed", fs::perms::owner_all);
        std::vector<nxstring> expected;
        if (asked) expected = {InFiles("locked.txt"), InFiles("closed"), InFiles("locked.txt")};
        std::vector<nxstring> unreadable = UnreadablePaths(delivered_);
        std::sort(unreadable.begin(), unreadable.end() - (unreadable.empty() ? 0 : 1));
        std::sort(expected.begin(), expected.end() - (expected.empty() ? 0 : 1));
        EXPECT_EQ(unreadable, expected);
        EXPECT_EQ(delivered_.size(), expected.size() + 2);   // a.txt and later/c.txt are still found
    }
}

// Norvex_ParseFile reads a file of a type no route knows only when the host asks for it.
TEST_F(WalkTest, ParseFileReadsAnyTypeWhenAsked) {
    const struct {
        uint32_t flag;
        const char* name;
        int found;
    } cases[] = {
        {NORVEX_FLAG_DEFAULT, "Makefile", 0},
        {NORVEX_FLAG_DEFAULT, "notes.unknown", 0},
        {NORVEX_FLAG_DEFAULT | NORVEX_FLAG_PARSE_ANY_TYPE, "Makefile", 1},
        {NORVEX_FLAG_DEFAULT | NORVEX_FLAG_PARSE_ANY_TYPE, "notes.unknown", 1},
        {NORVEX_FLAG_DEFAULT | NORVEX_FLAG_PARSE_ANY_TYPE, "plain.txt", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitEngine(c.flag);
        const nxstring path = Write(c.name, "the secret plan");
        EXPECT_EQ(Norvex_ParseFile(handle_, path.c_str(), path.c_str(), 0), c.found);
    }
}
#endif

class ProgressTest : public WalkTest {
protected:
    void SetUp() override {
        InitEngine(NORVEX_FLAG_DEFAULT);
        Internals(engine_).callbacks().on_progress = &ProgressTest::OnProgress;
        Internals(engine_).callbacks().context = this;
        scan_path_ = std::make_unique<CNorvexPath>(&engine_, NX("root"));
        Internals(engine_).progress().scan_path = scan_path_.get();
    }
    static int NORVEX_CALL OnProgress(void* context, const NORVEX_CHAR*, int percent, int scale) {
        EXPECT_EQ(scale, 100);
        static_cast<ProgressTest*>(context)->percents_.push_back(percent);
        return 1;
    }
    std::unique_ptr<CNorvexPath> scan_path_;
    std::vector<int> percents_;
};

TEST_F(ProgressTest, CountedPathsReportTheirShare) {
    scan_path_->file_count = 200;
    scan_path_->visited_count = 49;
    scan_path_->count_state = 2;
    engine_.ReportWalkProgress(NX("x"));
    EXPECT_EQ(scan_path_->visited_count.load(), 50);
    Internals(engine_).progress().estimated_percent = 40;      // never below the estimate
    engine_.ReportWalkProgress(NX("x"));
    scan_path_->visited_count = 300;      // files added after counting: at most 100
    engine_.ReportWalkProgress(NX("x"));
    scan_path_->file_count = 0;           // nothing counted: the estimate
    engine_.ReportWalkProgress(NX("x"));
    EXPECT_EQ(percents_, (std::vector<int>{25, 40, 100, 40}));
}

TEST_F(ProgressTest, UncountedPathsStepTheEstimateOncePerMinute) {
    Internals(engine_).progress().estimated_percent = 7;
    Internals(engine_).progress().estimate_tick = platform::TickCount();
    engine_.ReportWalkProgress(NX("x"));
    Internals(engine_).progress().estimate_tick = platform::TickCount() - 60001;
    engine_.ReportWalkProgress(NX("x"));
    engine_.ReportWalkProgress(NX("x"));
    EXPECT_EQ(percents_, (std::vector<int>{7, 8, 8}));
    Internals(engine_).progress().scan_path = nullptr;   // a walk without a scan path reports nothing
    engine_.ReportWalkProgress(NX("x"));
    EXPECT_EQ(percents_.size(), 3u);
}

}  // namespace
