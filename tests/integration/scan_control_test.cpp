// A host stopping, reconfiguring and feeding a scan while it runs: stops from callbacks, refused setters, concurrent single-file scans, dropped and unreadable files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "norvex/norvex.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/tlv_items.h"

using namespace norvex;

namespace {

namespace fs = std::filesystem;
using Text = std::basic_string<NORVEX_CHAR>;
using Bytes = std::vector<uint8_t>;

Text Wide(const std::string& ascii) { return Text(ascii.begin(), ascii.end()); }

// Waits for a condition the engine must reach; false after a minute.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The UTF-16 "FilePath" of a record as ASCII.
std::string FilePathOf(const Bytes& record) {
    for (const TlvItem& item : TlvItems(record.data(), record.size())) {
        if (item.name != "FilePath") continue;
        std::string path;
        for (size_t i = 0; i + 1 < item.value.size(); i += 2) path.push_back(static_cast<char>(item.value[i]));
        return path;
    }
    return std::string();
}

// One initialised handle whose callbacks a test may replace; delivered records are kept.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.ok());
        ASSERT_EQ(Norvex_MakeHandle(&handle_), 1);
        base_ = work_.text();
        config_.m_cbSize = sizeof(ScanConfig);
        config_.m_pszBaseFolder = base_.c_str();
        config_.m_pszTempName = temp_name_.c_str();
        config_.m_pContext = this;
        config_.m_pfnResult = &ControlTest::OnResult;
        config_.m_pfnPause = &ControlTest::OnPause;
    }
    void TearDown() override {
        EXPECT_EQ(Norvex_StopScan(handle_), 1);
        EXPECT_EQ(Norvex_Uninitialize(handle_), 1);
        EXPECT_EQ(Norvex_FreeHandle(handle_), 1);
    }
    void Initialize() {
        ASSERT_EQ(Norvex_Initilize(handle_, &config_), 1);
        ASSERT_EQ(Norvex_SetKeyword(handle_, Wide("secret").c_str()), 1);
    }
    Text Write(const std::string& name, const std::string& text) {
        const fs::path path = work_.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return TempFolder::Text(path);
    }
    std::vector<std::string> DeliveredPaths() {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<std::string> paths;
        for (const Bytes& record : records_) paths.push_back(FilePathOf(record));
        return paths;
    }

    TempFolder work_;
    Text base_;
    Text temp_name_ = Wide("Control");
    ScanConfig config_{};
    NORVEX_HANDLE handle_ = nullptr;
    std::atomic<bool> paused_{false};
    // Runs inside the result callback before the record is kept; empty for none.
    std::function<void(const Bytes& record)> on_result_;

private:
    static ControlTest& Of(void* context) { return *static_cast<ControlTest*>(context); }
    static int NORVEX_CALL OnResult(void* context, int, const unsigned char* data, unsigned int length) {
        const Bytes record(data, data + length);
        if (Of(context).on_result_) Of(context).on_result_(record);
        std::lock_guard<std::mutex> hold(Of(context).lock_);
        Of(context).records_.push_back(record);
        return 1;
    }
    static int NORVEX_CALL OnPause(void* context) { return Of(context).paused_.load() ? 1 : 0; }

    std::mutex lock_;
    std::vector<Bytes> records_;
};

// A stop asked from the result callback runs on a scan thread: it sets the stop state
// and returns instead of waiting for its own thread, and the host's stop waits for the rest.
TEST_F(ControlTest, StopFromTheResultCallbackReturns) {
    Initialize();
    std::atomic<int> stop_result{-1};
    on_result_ = [&](const Bytes&) { stop_result.store(Norvex_StopScan(handle_)); };
    const Text hit = Write("hit.txt", "a secret");
    ASSERT_EQ(Norvex_StartScan(handle_), 1);
    ASSERT_EQ(Norvex_PushFile(handle_, hit.c_str(), hit.c_str(), 0), 1);
    ASSERT_TRUE(WaitFor([&] { return stop_result.load() != -1; }));
    EXPECT_EQ(stop_result.load(), 1);
    EXPECT_EQ(Norvex_StopScan(handle_), 1);
    EXPECT_EQ(Norvex_IsScaning(handle_), 0);
    EXPECT_EQ(DeliveredPaths().size(), 1u);
}

// The walk reads the host's lists and owns its progress: while it runs (held here by the
// pause callback, so it cannot end on its own) the exports that change them or walk beside
// it are refused with one log line; the keyword sets take effect at once. After the stop
// every one of them works again.
TEST_F(ControlTest, ListSettersAndScanPathAreRefusedWhileTheWalkRuns) {
    Initialize();
    const Text folder = work_.text();
    const struct {
        const char* name;
        std::function<int()> call;
    } refused[] = {
        {"Norvex_ScanPath", [&] { return Norvex_ScanPath(handle_, folder.c_str()); }},
        {"Norvex_SetScanPath", [&] { return Norvex_SetScanPath(handle_, folder.c_str()); }},
        {"Norvex_SetScanPath", [&] { return Norvex_SetScanPath(handle_, nullptr); }},
        {"Norvex_SetDocFileType", [&] { return Norvex_SetDocFileType(handle_, Wide("abc").c_str()); }},
        {"Norvex_SetImgFileType", [&] { return Norvex_SetImgFileType(handle_, Wide("abc").c_str()); }},
        {"Norvex_SetZipFileType", [&] { return Norvex_SetZipFileType(handle_, Wide("abc").c_str()); }},
        {"Norvex_SetExcludePath", [&] { return Norvex_SetExcludePath(handle_, folder.c_str()); }},
        {"Norvex_SetDateTime", [&] { return Norvex_SetDateTime(handle_, "2020-01-01 00:00:00", nullptr); }},
        {"Norvex_SetFileType", [&] { return Norvex_SetFileType(handle_, Wide("a.doc").c_str()); }},
    };
    paused_ = true;
    {
        // Each scan thread first starts its Office parsers, logging as it goes; the calls below
        // wait for the walker and the three parse threads to be done with that, so that no
        // thread's line falls between the two strings of an export's line.
        LogCapture starting;
        ASSERT_EQ(Norvex_StartScan(handle_), 1);
        ASSERT_TRUE(WaitFor([&] { return starting.Count("CParsePPT::Init : --------") == 4; }));
    }
    for (const auto& e : refused) {
        SCOPED_TRACE(e.name);
        LogCapture capture;
        EXPECT_EQ(e.call(), 0);
        EXPECT_TRUE(capture.HasMessage("W", "NorvexDll", e.name, "Scan running, refused!\n"));
        EXPECT_EQ(capture.Count("Scan running, refused!\n"), 1u);
    }
    EXPECT_EQ(Norvex_SetKeyword(handle_, Wide("other").c_str()), 1);
    EXPECT_EQ(Norvex_SetExcludeKeyword(handle_, Wide("draft").c_str()), 1);

    EXPECT_EQ(Norvex_StopScan(handle_), 1);
    for (const auto& e : refused) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(), 1);
    }
}

// Keyword changes from the host while the parse threads scan: a change and the matcher's
// compilation exclude each other, and the set last given holds for the next file.
TEST_F(ControlTest, KeywordChangesDuringAScanTakeEffectForTheNextFile) {
    Initialize();
    ASSERT_EQ(Norvex_StartScan(handle_), 1);
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; !done.load(); ++i) {
            Norvex_SetKeyword(handle_, Wide("word" + std::to_string(i % 50)).c_str());
            if (i % 10 == 0) Norvex_SetKeyword(handle_, nullptr);
            Norvex_SetExcludeKeyword(handle_, i % 7 == 0 ? nullptr : Wide("draft").c_str());
        }
    });
    for (int i = 0; i < 20; ++i) {
        const Text file = Write("churn" + std::to_string(i) + ".txt", "secret word1 word2 draft");
        ASSERT_TRUE(WaitFor([&] { return Norvex_PushFile(handle_, file.c_str(), file.c_str(), 0) == 1; }));
    }
    ASSERT_TRUE(WaitFor([&] { return Norvex_QueueCount(handle_) == 0; }));
    done = true;
    changer.join();
    EXPECT_EQ(Norvex_WaitAllThreadIdle(handle_), 1);

    ASSERT_EQ(Norvex_SetKeyword(handle_, nullptr), 1);
    ASSERT_EQ(Norvex_SetExcludeKeyword(handle_, nullptr), 1);
    ASSERT_EQ(Norvex_SetKeyword(handle_, Wide("fresh").c_str()), 1);
    const size_t before = DeliveredPaths().size();
    const Text fresh = Write("fresh.txt", "a fresh word");
    ASSERT_EQ(Norvex_PushFile(handle_, fresh.c_str(), Wide("fresh.txt").c_str(), 0), 1);
    ASSERT_TRUE(WaitFor([&] { return DeliveredPaths().size() == before + 1; }));
    EXPECT_EQ(DeliveredPaths().back(), "fresh.txt");
}

// Two host threads scan single files on one handle. The first call's result callback is
// the hook: it starts the second call on another thread and gives it a generous while to
// run. The second call must wait for the first to return, so the first record stays intact
// and the second is delivered after the first callback ended.
TEST_F(ControlTest, ParseFileCallsOfOneHandleTakeTurns) {
    Initialize();
    const Text first = Write("first.txt", "first secret");
    const Text second = Write("second.txt", "second secret");
    std::mutex lock;
    std::condition_variable changed;
    bool second_done = false;
    std::atomic<bool> in_first{false};
    std::atomic<bool> overlapped{false};
    std::thread other;
    int second_result = -1;
    on_result_ = [&](const Bytes& record) {
        if (FilePathOf(record) != "first") {
            if (in_first.load()) overlapped = true;
            return;
        }
        in_first = true;
        other = std::thread([&] {
            const int result = Norvex_ParseFile(handle_, second.c_str(), Wide("second").c_str(), 0);
            std::lock_guard<std::mutex> hold(lock);
            second_result = result;
            second_done = true;
            changed.notify_all();
        });
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, std::chrono::milliseconds(500), [&] { return second_done; });
        EXPECT_FALSE(second_done);
        EXPECT_EQ(FilePathOf(record), "first");
        in_first = false;
    };
    EXPECT_EQ(Norvex_ParseFile(handle_, first.c_str(), Wide("first").c_str(), 0), 1);
    ASSERT_TRUE(other.joinable());
    other.join();
    EXPECT_EQ(second_result, 1);
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(DeliveredPaths(), (std::vector<std::string>{"first", "second"}));
}

// Every wait of the scan threads wakes on the stop, so a stop of a running scan (the walker
// in its start-up wait, the parse threads idle) no longer sits out the parse threads' old
// fixed 3 s wait. The bound is far above what the stop needs on a loaded machine.
TEST_F(ControlTest, StopReturnsWithoutFixedWaits) {
    Initialize();
    const Text hit = Write("hit.txt", "a secret");
    ASSERT_EQ(Norvex_StartScan(handle_), 1);
    ASSERT_EQ(Norvex_PushFile(handle_, hit.c_str(), hit.c_str(), 0), 1);
    ASSERT_TRUE(WaitFor([&] { return DeliveredPaths().size() == 1; }));
    ASSERT_EQ(Norvex_IsScaning(handle_), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Norvex_StopScan(handle_), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(Norvex_IsScaning(handle_), 0);
}

// Files handed over with the delete bit and dropped from the queue unscanned are deleted
// as their scan would have deleted them, by a stop or by uninitialisation; others stay.
TEST_F(ControlTest, DroppedHandedOverFilesAreDeleted) {
    const struct {
        const char* name;
        int (NORVEX_CALL* drop)(NORVEX_HANDLE);
    } drops[] = {{"Norvex_StopScan", Norvex_StopScan}, {"Norvex_Uninitialize", Norvex_Uninitialize}};
    for (const auto& d : drops) {
        SCOPED_TRACE(d.name);
        Initialize();
        std::vector<Text> handed_over;
        for (int i = 0; i < 3; ++i) handed_over.push_back(Write("copy" + std::to_string(i) + ".txt", "secret"));
        const Text kept = Write("kept.txt", "secret");
        for (const Text& file : handed_over) ASSERT_EQ(Norvex_PushFile(handle_, file.c_str(), file.c_str(), 1), 1);
        ASSERT_EQ(Norvex_PushFile(handle_, kept.c_str(), kept.c_str(), 0), 1);
        EXPECT_EQ(d.drop(handle_), 1);
        EXPECT_EQ(Norvex_QueueCount(handle_), 0);
        for (const Text& file : handed_over) EXPECT_FALSE(fs::exists(fs::path(file)));
        EXPECT_TRUE(fs::exists(fs::path(kept)));
    }
}

// A file that cannot be opened is named in one level-W line, whichever route would read it.
TEST_F(ControlTest, AnUnopenableFileIsLogged) {
    Initialize();
    for (const char* name : {"gone.txt", "gone.zip"}) {
        SCOPED_TRACE(name);
        const fs::path path = work_.path() / name;
        LogCapture capture;
        EXPECT_EQ(Norvex_ParseFile(handle_, TempFolder::Text(path).c_str(), Wide(name).c_str(), 0), 0);
        const std::string line = "Open(" + path.string() + ") Failed, Error ";
        size_t found = 0;
        for (const std::string& s : capture.strings()) found += s.rfind(line, 0) == 0 ? 1 : 0;
        EXPECT_EQ(found, 1u) << capture.text();
        EXPECT_NE(capture.text().find("[W] [Norvex.dll] [norvex,"), std::string::npos);
    }
}

}  // namespace
