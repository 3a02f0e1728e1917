// Tests of the portable platform services: wildcard matching, events, threads, system values.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "support/temp_folder.h"

using namespace norvex;

namespace {

// Exercises the portable calls with inputs whose results are known in advance. Wildcard patterns
// run from a table, and a ten-byte file written with the standard library is read back through
// InputFile. Events are tested alone and then serve the thread test: RecordThreadId fills a
// ThreadProbe on the new thread and signals it, and the test waits for that signal before
// comparing ids.
TEST(WildcardTest, Table) {
    const struct {
        const nxchar* pattern;
        const nxchar* name;
        bool matches;
    } cases[] = {
        {NX("*"), NX("anything.txt"), true},
        {NX("*"), NX(""), true},
        {NX("*.txt"), NX("Report.TXT"), true},
        {NX("*.txt"), NX("report.txt.bak"), false},
        {NX("~NXPDF0000001ATXT*.TXT"), NX("~nxpdf0000001atxt3.txt"), true},
        {NX("~NXPDF0000001ATXT*.TXT"), NX("~NXPDF0000001BTXT3.TXT"), false},
        {NX("IMG*.*"), NX("IMG0001.bmp"), true},
        {NX("IMG*.*"), NX("IMG0001"), true},   // ".*" also stands for no extension
        {NX("*.*"), NX("README"), true},
        {NX("a?c"), NX("abc"), true},
        {NX("a?c"), NX("ac"), false},
        {NX("a*b*c"), NX("aXbYbZc"), true},
        {NX("a*b*c"), NX("aXbYbZ"), false},
        {NX("*ab"), NX("aab"), true},
        {NX("机*"), NX("机密.doc"), true},
        {NX("机*"), NX("密机.doc"), false},
        {NX(""), NX(""), true},
        {NX(""), NX("a"), false},
    };
    // The loop variable must stay a reference: the index in the message comes from its address
    // within the array.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.matches)
            << "pattern index " << (&c - cases);
    }
}

TEST(InputFileTest, ReadsSeeksAndCloses) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::filesystem::path path = folder.path() / "data";
    // The temporary stream is destroyed at the end of this statement, so the ten bytes are flushed
    // and the file closed before Open.
    std::ofstream(path, std::ios::binary) << "0123456789";
    platform::InputFile file;
    ASSERT_EQ(file.Open(TempFolder::Text(path)), 0);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 10);
    char buffer[16] = {};
    EXPECT_TRUE(file.Seek(6));
    // From offset 6, 10 - 6 = 4 bytes remain, so a request for 16 returns 4. The next read gives 0
    // for the end, and a read after Close gives -1.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Read(buffer, 1), -1);
}

TEST(EventTest, AutoResetReleasesOneWaitManualResetStays) {
    platform::Event automatic(false);
    EXPECT_FALSE(automatic.Wait(0));
    automatic.Set();
    EXPECT_TRUE(automatic.Wait(0));
    // The successful wait above used up the signal, so this one runs into its time limit.
    EXPECT_FALSE(automatic.Wait(1));

    platform::Event manual(true);
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(platform::Event::kInfinite));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));
}

struct ThreadProbe {
    std::atomic<uint32_t> seen_id{0};
    platform::Event done{true};
};

uint32_t RecordThreadId(void* argument) {
    ThreadProbe* probe = static_cast<ThreadProbe*>(argument);
    // The id is stored before the event is set, so a waiter that sees the signal also sees the id.
    probe->seen_id = platform::CurrentThreadId();
    probe->done.Set();
    return 0;
}

TEST(ThreadTest, StartRunsTheFunctionAndKnowsItsId) {
    for (platform::ThreadPriority priority :
         {platform::ThreadPriority::Normal, platform::ThreadPriority::Highest}) {
        // The probe sits outside the inner block because the new thread still uses it after the
        // Thread object is gone.
        ThreadProbe probe;
        uint32_t id = 0;
        {
            platform::Thread thread;
            ASSERT_EQ(thread.Start(RecordThreadId, &probe, priority), 0);
            id = thread.id();
        }  // the handle may go before the thread ends
        ASSERT_TRUE(probe.done.Wait(platform::Event::kInfinite));
        EXPECT_NE(id, 0u);
        EXPECT_EQ(probe.seen_id.load(), id);
        EXPECT_NE(id, platform::CurrentThreadId());
    }
}

TEST(SystemTest, ProcessorCountIsPositive) { EXPECT_GE(platform::ProcessorCount(), 1); }

}  // namespace
