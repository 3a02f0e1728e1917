// Tests of the file queue, the file record reset and hit counts, and the worker context buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/scan_records.h"

using namespace norvex;

namespace {

// Names repeat after ten, so 0, 10 and 20 all give "f0". Filling the queue with them also shows
// that duplicate paths are accepted as separate entries.
nxstring Name(int i) { return NX("f") + nxstring(1, static_cast<nxchar>(NX('0') + i % 10)); }

TEST(FileQueueTest, HoldsAtMostOneHundredEntries) {
    CNorvexList queue;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(queue.Push(Name(i), Name(i), 0, QUEUE_DOCUMENT), 1);
    // A full queue refuses the push with 0 and keeps its count, rather than dropping an old entry
    // or waiting for room.
    EXPECT_EQ(queue.Push(NX("extra"), NX("extra"), 0, QUEUE_DOCUMENT), 0);
    EXPECT_EQ(queue.Count(), 100u);
    QueueEntry entry;
    ASSERT_EQ(queue.PopFirst(kQueueMaskAny, entry), 1);
    // One pop frees one place, so the push that was refused above now succeeds.
    EXPECT_EQ(queue.Push(NX("extra"), NX("extra"), 0, QUEUE_DOCUMENT), 1);
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(queue.PopFirst(kQueueMaskAny, entry), 0);
}

TEST(FileQueueTest, PopTakesTheOldestEntryTheMaskAllows) {
    // The mask is a set of type bits. An entry it excludes is passed over, not removed: without
    // images the first pop skips img1 and returns doc. Mask 0 allows no type.
    const struct {
        uint32_t mask;
        std::vector<std::string> expected;   // paths in pop order until nothing matches
    } cases[] = {
        {kQueueMaskAny, {"img1", "doc", "img2", "zip", "other"}},
        {kQueueMaskNoImages, {"doc", "zip", "other"}},
        {QUEUE_IMAGE, {"img1", "img2"}},
        {QUEUE_ARCHIVE | QUEUE_OTHER, {"zip", "other"}},
        {0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << std::hex << c.mask);
        // Each mask gets a freshly filled queue, since pops from an earlier row would change what
        // is left.
        CNorvexList queue;
        queue.Push(NX("img1"), NX("r-img1"), 1, QUEUE_IMAGE);
        queue.Push(NX("doc"), NX("r-doc"), 2, QUEUE_DOCUMENT);
        queue.Push(NX("img2"), NX("r-img2"), 3, QUEUE_IMAGE);
        queue.Push(NX("zip"), NX("r-zip"), 4, QUEUE_ARCHIVE);
        queue.Push(NX("other"), NX("r-other"), 5, QUEUE_OTHER);
        std::vector<std::string> popped;
        QueueEntry entry;
        while (queue.PopFirst(c.mask, entry) == 1) {
            std::string path(entry.path.begin(), entry.path.end());
            // The reported path must travel with its own entry even when entries before it are
            // skipped and stay queued.
            EXPECT_EQ(entry.reported_path, NX("r-") + entry.path);
            popped.push_back(path);
        }
        EXPECT_EQ(popped, c.expected);
        // Skipped entries remain in the queue: the mask without images pops three of five and
        // leaves two.
        EXPECT_EQ(queue.Count(), 5u - c.expected.size());
    }
}

TEST(FileQueueTest, PopWithNothingEligibleLeavesTheOutValuesAlone) {
    CNorvexList queue;
    queue.Push(NX("img"), NX("img"), 7, QUEUE_IMAGE);
    // These values match nothing in the queue, so any write by the failing pop would show.
    QueueEntry entry{NX("keep"), NX("keep-r"), 42, 99};
    EXPECT_EQ(queue.PopFirst(kQueueMaskNoImages, entry), 0);
    EXPECT_EQ(entry.path, NX("keep"));
    EXPECT_EQ(entry.reported_path, NX("keep-r"));
    EXPECT_EQ(entry.value, 42u);
    EXPECT_EQ(entry.type, 99u);
    // The same entry comes out under a wider mask, which proves that the failed pop did not
    // consume it.
    ASSERT_EQ(queue.PopFirst(kQueueMaskAny, entry), 1);
    EXPECT_EQ(entry.path, NX("img"));
    EXPECT_EQ(entry.value, 7u);
    EXPECT_EQ(entry.type, static_cast<uint32_t>(QUEUE_IMAGE));
}

// The queue's event: a waiter wakes on an added entry or a wake call, also one
// that came between reading the change count and waiting; pops and refused
// pushes are no change.
TEST(FileQueueTest, WaitForChangeEndsOnAnAddedEntryOrAWake) {
    constexpr uint32_t kForever = 600000;   // a waiter that is not woken would hold the test this long
    const std::function<void(CNorvexList&)> changes[] = {
        [](CNorvexList& queue) { EXPECT_EQ(queue.Push(NX("p"), NX("p"), 0, QUEUE_IMAGE), 1); },
        [](CNorvexList& queue) { queue.Wake(); },
    };
    for (const auto& change : changes) {
        CNorvexList queue;
        // The count is read before the waiter starts. A change that slips in before the waiter
        // blocks then differs from this value and ends the wait at once.
        const uint64_t seen = queue.Changes();
        auto waiter = std::async(std::launch::async, [&] { queue.WaitForChange(seen, kForever); });
        // The pause makes it likely that the waiter is already blocked when the change comes. The
        // test holds in either order, so it does not depend on this timing.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        change(queue);
        // The limit is far below kForever, so a lost wake-up fails here instead of passing when
        // the wait times out.
        ASSERT_EQ(waiter.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_NE(queue.Changes(), seen);

        const uint64_t before_change = queue.Changes();
        change(queue);
        queue.WaitForChange(before_change, kForever);   // the change came first: no wait at all
    }

    CNorvexList queue;
    for (int i = 0; i < 100; ++i) queue.Push(Name(i), Name(i), 0, QUEUE_DOCUMENT);
    // The count is taken with the queue full, so the next push is certain to be refused. Neither
    // that push nor the pop after it may move the count.
    const uint64_t full = queue.Changes();
    EXPECT_EQ(queue.Push(NX("late"), NX("late"), 0, QUEUE_DOCUMENT), 0);
    QueueEntry entry;
    EXPECT_EQ(queue.PopFirst(kQueueMaskAny, entry), 1);
    EXPECT_EQ(queue.Changes(), full);
    queue.WaitForChange(full, 10);   // ends by its time limit
    EXPECT_EQ(queue.Changes(), full);
}

TEST(FileQueueTest, ConcurrentProducersAndConsumersLoseNothing) {
    // Four producers push 500 entries each, 2000 in total, through a queue of 100 places. Both the
    // full and the empty case are therefore likely to occur while threads compete.
    CNorvexList queue;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                while (queue.Push(NX("p"), NX("p"), 0, QUEUE_DOCUMENT) == 0) std::this_thread::yield();
            }
        });
        threads.emplace_back([&] {
            QueueEntry entry;
            // Consumers share one total instead of taking 500 each, so a fast one may take more.
            // If an entry were lost, the total would never reach 2000 and this loop would not end.
            while (taken.load() < 2000) {
                if (queue.PopFirst(kQueueMaskAny, entry) == 1) ++taken;
                else std::this_thread::yield();
            }
        });
    }
    // The threads use the queue and the counter by reference, so they must be joined before the
    // final checks and before those locals go away.
    for (auto& thread : threads) thread.join();
    // An entry handed out twice would push the total past 2000 or leave entries behind, so the
    // total and the empty queue are checked together.
    EXPECT_EQ(taken.load(), 2000);
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(FileRecordTest, ResetLeavesOnlyResultZeroAndKeepsBuffers) {
    CFileInfo record;
    record.value = 1;
    record.state = STATE_FOUND | STATE_FINISHED;
    record.page_index = 5;
    record.picture_output = 1;
    record.reported_path = NX("/x/y");
    record.keyword_hits["secret"] = 3;
    const uint32_t one = 1;
    record.result.Set("Result", TLV_NUMBER, 4, &one);
    // The value is UTF-16 "ab" with zero bytes inside, which is why its length of 4 is passed
    // explicitly.
    record.result.Append("FilePath", TLV_WIDE, 4, "a\0b\0");
    record.match_list.Append("MatchInfo", TLV_ENTRY, 3, "abc");
    // The capacity is read after an append, so there is a real buffer whose survival can be
    // checked.
    const size_t match_capacity = record.match_list.capacity();

    record.Reset();
    EXPECT_EQ(record.state, static_cast<uint32_t>(STATE_INITIAL));
    EXPECT_FALSE(record.Stopped());
    EXPECT_EQ(record.value, 0u);
    EXPECT_EQ(record.page_index, 0);
    EXPECT_EQ(record.picture_output, 0u);
    EXPECT_TRUE(record.reported_path.empty());
    EXPECT_TRUE(record.keyword_hits.empty());
    EXPECT_EQ(record.match_list.size(), 0u);
    EXPECT_EQ(record.match_list.capacity(), match_capacity);
    // The 18 bytes are the single Result item: 1 + 6 + 1 + 4 + 4 + 2. The FilePath item added
    // above is gone.
    ASSERT_EQ(record.result.size(), 18u);
    CTransTLVS::Item item;
    ASSERT_TRUE(record.result.Find("Result", &item));
    EXPECT_EQ(item.offset, 0u);
    EXPECT_EQ(item.type, TLV_NUMBER);
    EXPECT_EQ(item.value[0], 0);
}

TEST(FileRecordTest, HitCountIgnoresCaseAndTakesTheFirstKeyInOrder) {
    CFileInfo record;
    EXPECT_EQ(record.HitCount("secret"), 0);
    // Both spellings match "secret" when case is ignored. Capital E sorts before small e, so the
    // lookup returns 5, neither the 2 stored here nor the sum 7.
    record.keyword_hits["Secret"] = 2;
    record.keyword_hits["SECRET"] = 5;   // sorts before "Secret"
    record.keyword_hits["other"] = 1;
    EXPECT_EQ(record.HitCount("secret"), 5);
    EXPECT_EQ(record.HitCount("OTHER"), 1);
    // The whole key must match; a prefix of it counts as no hit.
    EXPECT_EQ(record.HitCount("secre"), 0);
}

TEST(ThreadContextTest, StartsIdleFinishedWithAZeroedWorkerBuffer) {
    CThreadContext context;
    EXPECT_EQ(context.idle.load(), 1u);
    EXPECT_EQ(context.finished.load(), 1u);
    EXPECT_EQ(context.thread_id.load(), 0u);
    EXPECT_EQ(context.thread, nullptr);
    ASSERT_NE(context.buffer, nullptr);
    // 0x100400 is 1 MiB plus 1024 bytes. The check is fatal because the scan below relies on this
    // size for its end pointer.
    ASSERT_EQ(context.buffer_size, 0x100400u);
    EXPECT_TRUE(std::all_of(context.buffer, context.buffer + context.buffer_size, [](uint8_t b) { return b == 0; }));
    // Releasing clears the pointer and the size together, so the size never describes a buffer
    // that is gone.
    context.ReleaseBuffer();
    EXPECT_EQ(context.buffer, nullptr);
    EXPECT_EQ(context.buffer_size, 0u);
}

}  // namespace
