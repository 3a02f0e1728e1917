// Shared memory channel: object creation and joining, the ring layout byte by byte, lock, event and lifetime, checked from a second process.
#include "ocr/share_mem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "companion_clients/ocr_process.h"
#include "companion_clients/process_func.h"
#include "engine/norvex.h"
#include "support/engine_internals.h"
#include "protocol/ocr_channel.h"
#include "support/channel_ring.h"
#include "support/child_processes.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "text/convert.h"

using namespace norvex;

namespace fs = std::filesystem;
using namespace test_processes;

namespace {

// Exercises the shared memory ring that carries length-prefixed messages between an engine and a
// second process, with the named mutex, event and mapping behind it. The fixture gives a test its
// own channel name, writes through CShareMem and looks at the outcome through ChannelRing or a
// reader process that dumps the mapping. The layout tests build the expected image by hand, so
// that a stray byte anywhere shows. Others settle who creates, joins, replaces and removes the
// objects, and what a failed open logs. Once a test body has ended, no object of its channel may
// remain in /dev/shm.
constexpr uint32_t kCapacity = CShareMem::kCapacity;

// Reads a 32-bit field in the machine's own byte order. The memcpy keeps this valid at any
// alignment; the image must hold at least offset + 4 bytes.
uint32_t Word(const std::string& image, size_t offset) {
    uint32_t value;
    memcpy(&value, image.data() + offset, sizeof value);
    return value;
}

// Index of the first byte where two images differ, for readable failures.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
    // The sizes are compared first because this form of std::mismatch reads as many bytes from the
    // second image as the first one has. With "abcd" and "abXd" the answer is "byte 2"; equal
    // images give "none". The tests stream this behind a plain true/false check, so a failure
    // prints one position instead of two whole mappings.
    if (actual.size() != expected.size()) return "sizes " + std::to_string(actual.size()) + " and " +
                                                  std::to_string(expected.size());
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
    return mismatch.first == actual.end() ? "none" : "byte " + std::to_string(mismatch.first - actual.begin());
}

class ShareMemTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        // The process id separates test programs running at the same time, the counter separates
        // the tests of one program. Without both, a test could join a channel that another one
        // still holds.
        channel_ = "NXTEST_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        SetChannelNameForTesting(Utf8ToWide(channel_));
    }
    void TearDown() override {
        // This runs after the test body's locals are destroyed, so channels and rings declared
        // there have closed already and a remaining entry is a leak. The listing below searches
        // for channel_, which still holds the test's name although the engine's name has just been
        // reset.
        SetChannelNameForTesting(nxstring());
        // Every holder has closed: no object of this channel is left behind.
        EXPECT_EQ(ShmEntries(), std::vector<std::string>{});
        EXPECT_TRUE(ChildrenOf(getpid()).empty());
    }

    std::vector<std::string> ShmEntries() const {
        std::vector<std::string> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator("/dev/shm")) {
            const std::string name = entry.path().filename().string();
            if (name.find(channel_) != std::string::npos) entries.push_back(name);
        }
        // Directory order is unspecified, and callers compare with literal lists. Upper case sorts
        // before lower case, hence the order FILEMAP_, MUTEX_, sem.EVENT_ in those lists.
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    std::string Path(const std::string& name) const { return (temp_.path() / name).string(); }

    // Runs the channel reader to its end as a second process.
    void RunReader(const std::vector<std::string>& arguments) const {
        // The channel name goes first, as a switch, followed by the mode word and its arguments.
        // The assertion below leaves only this helper: after a failed run the calling test
        // continues, and its own checks on the output file have to notice.
        CommandLine command(Utf8ToWide(NX_CHANNEL_READER));
        command.AddSwitch(Utf8ToWide(channel_));
        for (const std::string& argument : arguments) command.AddPath(Utf8ToWide(argument));
        ASSERT_EQ(CreateDebugProcessW(command, 120000), 1);
    }

    // The whole shared memory as another process sees it.
    std::string Dump() const {
        // A new file name for every dump keeps a failed reader run from passing off an earlier
        // image as the current one. The counter is mutable so that const helpers can dump.
        const std::string out = Path("dump" + std::to_string(dumps_++));
        RunReader({"dump", out});
        return ReadWhole(out);
    }

    static std::unique_ptr<CShareMem> OpenEngineChannel() { return std::unique_ptr<CShareMem>(FileMapOpen()); }

    // Holds the channel mutex around the whole write, so that another process taking the mutex
    // sees either no message or a complete one with its fields updated. The result of Lock is
    // dropped; tests that care about it, such as the abandoned mutex one, call Lock themselves.
    static int WriteLocked(CShareMem& channel, const std::string& payload) {
        channel.Lock();
        const int result = channel.Write(payload.data(), static_cast<uint32_t>(payload.size()));
        channel.Unlock();
        return result;
    }

    std::string channel_;
    mutable int dumps_ = 0;
    TempFolder temp_;
    LogCapture log_;
};

// An empty test name brings back the built-in names in place of the one SetUp installed. Only the
// strings are computed here and nothing is opened, so a channel in real use on the machine is not
// disturbed.
TEST_F(ShareMemTest, ProductionObjectNames) {
    SetChannelNameForTesting(nxstring());
    EXPECT_EQ(WideToUtf8(ChannelObjectName(ChannelObject::Event)), "EVENT_OCRCTRL_MEMORY_FILE_NAME");
    EXPECT_EQ(WideToUtf8(ChannelObjectName(ChannelObject::Mutex)), "MUTEX_OCRCTRL_MEMORY_FILE_NAME");
    EXPECT_EQ(WideToUtf8(ChannelObjectName(ChannelObject::Mapping)), "FILEMAP_OCRCTRL_MEMORY_FILE_NAME");
}

// With the umask at 0 the mode 0600 must come from the creating code itself. The umask belongs to
// the whole process and is therefore restored right after the open. The fresh image has to be zero
// everywhere except for the capacity field, which also means that both offsets and the used count
// start at 0.
TEST_F(ShareMemTest, FirstOpenerCreatesOwnerOnlyObjectsAndZeroedRing) {
    const mode_t previous = umask(0);  // a permissive umask must not widen the objects' access
    auto channel = OpenEngineChannel();
    umask(previous);
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->IsOpen());
    EXPECT_EQ(channel->capacity(), kCapacity);
    EXPECT_TRUE(log_.strings().empty()) << log_.text();

    const std::vector<std::string> expected = {"FILEMAP_" + channel_, "MUTEX_" + channel_, "sem.EVENT_" + channel_};
    EXPECT_EQ(ShmEntries(), expected);
    for (const std::string& name : expected) {
        struct stat status {};
        ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
        EXPECT_EQ(status.st_uid, geteuid()) << name;
    }

    std::string zeroed(CShareMem::kMappingSize, '\0');
    memcpy(&zeroed[CShareMem::kCapacityField], &kCapacity, sizeof kCapacity);
    const std::string image = Dump();
    EXPECT_TRUE(image == zeroed) << FirstDifference(image, zeroed);
}

// A second opener must not initialise the ring again. The queued message takes 8 header bytes and
// 14 payload bytes, so the used field must still read 22 afterwards; an opener that cleared the
// memory would leave 0.
TEST_F(ShareMemTest, SecondEngineJoinsWithoutTouchingTheMemory) {
    auto channel = OpenEngineChannel();
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(WriteLocked(*channel, "queued request"), 1);
    const std::string before = Dump();

    RunReader({"engine", Path("engine.out")});
    EXPECT_EQ(ReadWhole(Path("engine.out")), "1");
    const std::string after = Dump();
    EXPECT_TRUE(after == before) << FirstDifference(after, before);
    EXPECT_EQ(Word(after, CShareMem::kUsedField), 8u + 14u);
}

TEST_F(ShareMemTest, RingWritesByteByByte) {
    auto channel = OpenEngineChannel();
    ASSERT_NE(channel, nullptr);
    ChannelRing ring;
    ASSERT_TRUE(ring.Open());
    // Fill the data area with noise so that every byte a write touches shows.
    std::mt19937 random(7);
    for (uint32_t i = 0; i < kCapacity; ++i) ring.data()[i] = static_cast<uint8_t>(random());

    struct Case {
        const char* what;
        uint32_t write_offset;
        uint32_t used;
        uint32_t length;
        int result;
        uint32_t next_offset;
    };
    // The used field alone decides whether a message fits. In the two "twelve free" rows, 8 + 4
    // bytes fill the rest exactly and 8 + 5 are refused, although the read offset 77 and write
    // offset 100 taken by themselves would suggest far more room. The other rows place the end of
    // the data area inside or next to the header or the payload. Ten bytes written from kCapacity
    // - 12 put 8 header and 4 payload bytes before the end and 6 after it, so the next offset is
    // 6. A write that ends exactly at the capacity leaves 0, not kCapacity.
    const Case cases[] = {
        {"empty payload: header only", 0, 0, 0, 1, 8},
        {"twelve free, four bytes: exact fill", 100, kCapacity - 12, 4, 1, 112},
        {"twelve free, five bytes: refused", 100, kCapacity - 12, 5, 0, 100},
        {"header split by the wrap", kCapacity - 3, 0, 10, 1, 18 - 3},
        {"header ends at the capacity", kCapacity - 8, 0, 5, 1, 5},
        {"payload split by the wrap", kCapacity - 12, 0, 10, 1, 6},
        {"write ends at the capacity", kCapacity - 18, 0, 10, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ring.mutex.Lock();
        ring.SetField(CShareMem::kReadOffsetField, 77);  // the reader's; must stay as it is
        ring.SetField(CShareMem::kWriteOffsetField, c.write_offset);
        ring.SetField(CShareMem::kUsedField, c.used);
        ring.mutex.Unlock();
        const std::string before = Dump();

        std::string payload(c.length, '\0');
        for (uint32_t i = 0; i < c.length; ++i) payload[i] = static_cast<char>(0xA0 + i);
        EXPECT_EQ(WriteLocked(*channel, payload), c.result);

        // A refused write must change nothing, so its expected image is simply the one taken
        // before. For an accepted write the message is four zero bytes, the payload length and the
        // payload, each byte placed modulo the capacity. Since the complete images are compared,
        // this also proves that the read offset and the noise around the message stay untouched.
        std::string expected = before;
        if (c.result == 1) {
            std::string message(8, '\0');
            memcpy(&message[4], &c.length, sizeof c.length);
            message += payload;
            for (size_t i = 0; i < message.size(); ++i) {
                expected[CShareMem::kDataOffset + (c.write_offset + i) % kCapacity] = message[i];
            }
            const uint32_t used = c.used + static_cast<uint32_t>(message.size());
            memcpy(&expected[CShareMem::kWriteOffsetField], &c.next_offset, 4);
            memcpy(&expected[CShareMem::kUsedField], &used, 4);
        }
        const std::string after = Dump();
        EXPECT_TRUE(after == expected) << FirstDifference(after, expected);
        EXPECT_EQ(Word(after, CShareMem::kWriteOffsetField), c.next_offset);
    }
}

// The header lies in memory that other processes can write, so Write has to check its fields
// before using them. Each refused row breaks one bound: a capacity of 0 or beyond the mapping, a
// write offset not below the capacity, or a used count above it. The mapping must then be
// unchanged to the last byte. The final row shows that the check is not too strict, as a data area
// reaching the very end of the mapping is accepted.
TEST_F(ShareMemTest, CorruptHeaderNeverMovesAWriteOutsideTheMapping) {
    auto channel = OpenEngineChannel();
    ASSERT_NE(channel, nullptr);
    ChannelRing ring;
    ASSERT_TRUE(ring.Open());
    constexpr uint32_t kLargest = CShareMem::kMappingSize - CShareMem::kDataOffset;  // data area up to the end
    struct Case {
        const char* what;
        uint32_t capacity, write_offset, used;
        int result;
    };
    const Case cases[] = {
        {"capacity 0", 0, 0, 0, 0},
        {"capacity past the mapping", kLargest + 1, 0, 0, 0},
        {"capacity far past the mapping", 0xFFFFFFFF, 0xFFFFFFF0, 0, 0},
        {"write offset at the capacity", kCapacity, kCapacity, 0, 0},
        {"write offset past the mapping", kCapacity, 0x7FFFFFFF, 0, 0},
        {"used above the capacity", kCapacity, 0, 0xFFFFFFFF, 0},
        // The largest valid data area ends exactly at the end of the mapping.
        {"last byte of the mapping", kLargest, kLargest - 3, 0, 1},
    };
    const std::string payload = "payload";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ring.mutex.Lock();
        ring.SetField(CShareMem::kCapacityField, c.capacity);
        ring.SetField(CShareMem::kWriteOffsetField, c.write_offset);
        ring.SetField(CShareMem::kUsedField, c.used);
        // The marker bytes make the three zero header bytes of the accepted row visible at the end
        // of the mapping. That row writes 8 + 7 = 15 bytes from kLargest - 3: three end the
        // mapping and twelve go to the start, so the write offset becomes 12 and the used count
        // 15.
        memset(ring.view + CShareMem::kMappingSize - 3, 0xEE, 3);
        const std::string before(reinterpret_cast<const char*>(ring.view), CShareMem::kMappingSize);
        ring.mutex.Unlock();

        EXPECT_EQ(WriteLocked(*channel, payload), c.result);
        const std::string after(reinterpret_cast<const char*>(ring.view), CShareMem::kMappingSize);
        if (c.result == 0) {
            EXPECT_TRUE(after == before) << FirstDifference(after, before);
        } else {
            // Three header bytes end the mapping, the rest starts the data area.
            EXPECT_EQ(after.substr(CShareMem::kMappingSize - 3), std::string(3, '\0'));
            EXPECT_EQ(after.substr(CShareMem::kDataOffset, 12), std::string("\0\7\0\0\0payload", 12));
            EXPECT_EQ(Word(after, CShareMem::kWriteOffsetField), 8u + 7u - 3u);
            EXPECT_EQ(Word(after, CShareMem::kUsedField), 8u + 7u);
        }
    }
}

TEST_F(ShareMemTest, ReaderTakesWrappedMessagesAndSignalsOnce) {
    auto channel = OpenEngineChannel();
    ASSERT_NE(channel, nullptr);
    ChannelRing ring;
    ASSERT_TRUE(ring.Open());
    // Equal offsets with a used count of 0 describe an empty ring; the count is what tells it from
    // a full one, where the offsets are equal too. Five bytes of the first header end the data
    // area and three start it. The messages take 8, 26 and 3008 bytes, so both offsets end at 3042
    // - 5 = 3037.
    ring.mutex.Lock();  // start 5 bytes before the end: the first header wraps
    ring.SetField(CShareMem::kReadOffsetField, kCapacity - 5);
    ring.SetField(CShareMem::kWriteOffsetField, kCapacity - 5);
    ring.mutex.Unlock();

    const std::vector<std::string> payloads = {"", "C:/scan/page 1.bmp", std::string(3000, 'x')};
    std::string expected;
    for (const std::string& payload : payloads) {
        ASSERT_EQ(WriteLocked(*channel, payload), 1);
        std::string header(8, '\0');
        const uint32_t length = static_cast<uint32_t>(payload.size());
        memcpy(&header[4], &length, 4);
        expected += header + payload;
    }
    RunReader({"take", Path("taken"), "3"});
    EXPECT_EQ(ReadWhole(Path("taken")), expected);
    EXPECT_EQ(ring.Field(CShareMem::kUsedField), 0u);
    EXPECT_EQ(ring.Field(CShareMem::kReadOffsetField), ring.Field(CShareMem::kWriteOffsetField));
    // Three signals, but an auto-reset event holds at most one.
    EXPECT_TRUE(ring.event.Wait(0));
    EXPECT_FALSE(ring.event.Wait(0));
}

TEST_F(ShareMemTest, WriterWaitsForTheReadersSignal) {
    auto channel = OpenEngineChannel();
    ASSERT_NE(channel, nullptr);
    // The reader may take the request before or after the writer begins to wait. Both orders work
    // because the event keeps a signal until a wait consumes it. The wait below has no time limit,
    // so only that signal lets the test go on.
    std::thread reader([this] { RunReader({"take", Path("taken"), "1"}); });
    ASSERT_EQ(WriteLocked(*channel, "request"), 1);
    channel->WaitEvent(kInfiniteTimeout);  // returns once the reader has taken the request
    reader.join();
    EXPECT_EQ(ReadWhole(Path("taken")), std::string("\0\0\0\0\7\0\0\0request", 15));
}

TEST_F(ShareMemTest, EventTimesOutAndSignalsOnce) {
    auto channel = OpenEngineChannel();
    ASSERT_NE(channel, nullptr);
    channel->WaitEvent(20);  // nobody signals: the wait ends by its time-out
    ChannelRing ring;
    ASSERT_TRUE(ring.Open());
    // A wait that timed out must not leave the event set. After the two signals that follow, one
    // wait succeeds and the next fails, because a second signal on an event already set adds
    // nothing.
    EXPECT_FALSE(ring.event.Wait(0));
    channel->SignalEvent();
    channel->SignalEvent();
    EXPECT_TRUE(ring.event.Wait(0));
    EXPECT_FALSE(ring.event.Wait(0));
}

// Close drops this holder's access, not the shared content: capacity reads 0, writes return 0 and
// the image stays the same. The second ring matters here, since closing the last holder would
// remove the objects and the reopened ring would be empty. After reopening, "kept" and "more" take
// 12 bytes each, so the used count goes from 12 to 24.
TEST_F(ShareMemTest, CloseRefusesWritesAndOpenRejoins) {
    auto channel = OpenEngineChannel();
    ASSERT_NE(channel, nullptr);
    ChannelRing ring;  // keeps the objects alive across the close
    ASSERT_TRUE(ring.Open());
    ASSERT_EQ(WriteLocked(*channel, "kept"), 1);
    const std::string before = Dump();

    channel->Close();
    EXPECT_FALSE(channel->IsOpen());
    EXPECT_EQ(channel->capacity(), 0u);
    EXPECT_EQ(WriteLocked(*channel, "dropped"), 0);
    const std::string after = Dump();
    EXPECT_TRUE(after == before) << FirstDifference(after, before);

    EXPECT_EQ(channel->Open(), 1);  // reuses the mutex, joins the memory as it is
    EXPECT_EQ(ring.Field(CShareMem::kUsedField), 8u + 4u);
    EXPECT_EQ(WriteLocked(*channel, "more"), 1);
    EXPECT_EQ(ring.Field(CShareMem::kUsedField), 2 * (8u + 4u));
}

// A 0 from Lock here does not mean that the mutex was missed. The caller owns it, must unlock it
// and may write, as the accepted message of 8 + 5 bytes shows. The next Lock returns 1, so the
// abandoned state is reported once and then cleared.
TEST_F(ShareMemTest, ReaderDyingWithTheMutexLeavesItAbandoned) {
    auto channel = OpenEngineChannel();
    ASSERT_NE(channel, nullptr);
    RunReader({"die-holding"});
    EXPECT_EQ(channel->Lock(), 0);  // abandoned: owned now, reported as 0
    EXPECT_EQ(channel->Write("after", 5), 1);
    channel->Unlock();
    EXPECT_EQ(channel->Lock(), 1);
    channel->Unlock();
    EXPECT_EQ(Word(Dump(), CShareMem::kUsedField), 8u + 5u);
}

TEST_F(ShareMemTest, LastHolderRemovesObjectsAndNextOpenerStartsAfresh) {
    auto channel = OpenEngineChannel();
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(WriteLocked(*channel, "gone with the channel"), 1);
    // The reset has to come before the next open. Assigning the new channel directly would open it
    // while the old one still held the objects, so it would join the old ring with its queued
    // message instead of starting an empty one.
    channel.reset();
    EXPECT_EQ(ShmEntries(), std::vector<std::string>{});

    channel = OpenEngineChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(Word(Dump(), CShareMem::kUsedField), 0u);
}

// Initialises `engine` with a temporary root named `temp_name` below `base`.
void InitializeEngine(CNorvex& engine, const TempFolder& base, const nxchar* temp_name) {
    ScanConfig config{};
    config.m_cbSize = sizeof(ScanConfig);
    // The text is kept in a local because the config only stores a pointer to it, which has to
    // stay valid until Initialize returns.
    const nxstring base_text = base.text();
    config.m_pszBaseFolder = base_text.c_str();
    config.m_pszTempName = temp_name;
    ASSERT_EQ(engine.Initialize(&config), 1);
}

// The /dev/shm entries of the channel `channel`.
std::vector<std::string> ChannelEntries(const nxstring& channel) {
    std::vector<std::string> entries;
    const std::string name = WideToUtf8(channel);
    for (const fs::directory_entry& entry : fs::directory_iterator("/dev/shm")) {
        const std::string file = entry.path().filename().string();
        // The channel name must end the file name, because the object kind stands in front of it.
        // Matching the end also keeps a channel ending in "1" apart from one ending in "10". The
        // size test comes first, as the subtraction would wrap around for a shorter file name.
        if (file.size() >= name.size() && file.compare(file.size() - name.size(), name.size(), name) == 0) {
            entries.push_back(file);
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// An engine opens no channel when it is made; each of its recognisers has one named after the
// engine's temporary root, so two engines never share one, and what an ended companion left of
// those channels is removed when an engine initialises on that root.
TEST_F(ShareMemTest, EngineChannelsAreNamedAfterItsTemporaryRootAndLeftoversAreRemoved) {
    // Declared before the engines so that the folder is removed only after both have been
    // destroyed.
    TempFolder base;
    CNorvex first, second;
    EXPECT_EQ(ShmEntries(), std::vector<std::string>{});
    InitializeEngine(first, base, NX("One"));
    InitializeEngine(second, base, NX("Two"));
    const nxstring channel = Internals(first).recognizers().ChannelName(0);
    EXPECT_NE(channel, Internals(second).recognizers().ChannelName(0));
    EXPECT_NE(channel, Internals(first).recognizers().ChannelName(1));
    EXPECT_EQ(channel, OcrChannelName(Internals(first).folders().temp_root, 0));

    // A companion that ended without closing its channel (here a child process) leaves it.
    const pid_t child = fork();
    if (child == 0) {
        // The child leaves through _exit while the channel object is still in scope, so its
        // destructor does not run and the three objects stay behind. This also keeps the child
        // from running the rest of the test and the fixture's clean-up a second time.
        CShareMem left(channel);
        _exit(left.Open() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<std::string> left = ChannelEntries(channel);
    ASSERT_EQ(left.size(), 3u);
    for (const std::string& name : left) {
        struct stat mode {};
        ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &mode), 0);
        EXPECT_EQ(mode.st_mode & 07777, 0600u) << name;
    }
    // Only a new initialisation on the same root can tell that the leftovers are its own, because
    // the channel name is derived from that root. The engine is therefore ended and started again
    // under the name "One", after which no entry may be left.
    first.Uninitialize();
    InitializeEngine(first, base, NX("One"));
    EXPECT_EQ(ChannelEntries(channel), std::vector<std::string>{});
}

TEST_F(ShareMemTest, FirstOpenersRacingEachOtherShareOneChannel) {
    // Several processes open the channel at the same moment while none of its
    // objects exists: all must end up with the same three objects.
    constexpr int kOpeners = 8;
    const std::string go = Path("go"), release = Path("release");
    std::vector<std::string> done;
    for (int i = 0; i < kOpeners; ++i) done.push_back(Path("done" + std::to_string(i)));
    // However the test ends, the openers are released and waited for.
    struct Openers {
        std::string release;
        std::vector<std::thread> threads;
        // Creating the release file lets the reader processes end, and the joins wait for them. As
        // a destructor this also happens when an assertion returns early, where destroying a
        // joinable thread would terminate the program. The threads use go and release by
        // reference, so both are declared before this object and outlive it.
        ~Openers() {
            std::ofstream(release).close();
            for (std::thread& thread : threads) thread.join();
        }
    } openers{release, {}};
    for (const std::string& path : done) {
        openers.threads.emplace_back([this, &go, &release, path] { RunReader({"race", go, path, release}); });
    }
    std::ofstream(go).close();
    for (const std::string& path : done) EXPECT_TRUE(WaitUntil([&path] { return FileExists(path); })) << path;

    // Every opener still holds the channel; each queued its own name in it.
    EXPECT_EQ(ShmEntries(), (std::vector<std::string>{"FILEMAP_" + channel_, "MUTEX_" + channel_,
                                                      "sem.EVENT_" + channel_}));
    ChannelRing ring;
    ASSERT_TRUE(ring.Open());
    std::vector<std::string> queued;
    ring.mutex.Lock();
    const uint32_t used = ring.Field(CShareMem::kUsedField);
    // The ring was new and nothing has been taken from it, so the messages lie back to back from
    // offset 0 and the used count marks their end. Had two openers each set up the ring or made
    // separate objects, some names would be missing here.
    for (uint32_t offset = 0; offset + CShareMem::kMessageHeaderSize <= used;) {
        uint32_t header[2];
        ring.CopyOut(offset, sizeof header, reinterpret_cast<uint8_t*>(header));
        std::string payload(header[1], '\0');
        ring.CopyOut(offset + CShareMem::kMessageHeaderSize, header[1], reinterpret_cast<uint8_t*>(&payload[0]));
        queued.push_back(payload);
        offset += CShareMem::kMessageHeaderSize + header[1];
    }
    ring.mutex.Unlock();
    // The openers queue in any order, so the names are sorted before the comparison. The list done
    // is not sorted and matches only because its indices have one digit; with more than ten
    // openers "done10" would sort before "done2" and it would need sorting as well.
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, done);
    for (const std::string& path : done) EXPECT_EQ(ReadWhole(path), "1") << path;
}

// Entries in /dev/shm alone do not make a channel live. No running process holds these, so the
// opener must replace them instead of joining, and the used count reads 0 although a message had
// been queued.
TEST_F(ShareMemTest, ObjectsOfEndedProcessesAreReplaced) {
    RunReader({"vanish"});  // opened, queued a message, ended without closing
    EXPECT_EQ(ShmEntries().size(), 3u);
    auto channel = OpenEngineChannel();
    ASSERT_NE(channel, nullptr);
    const std::string image = Dump();
    EXPECT_EQ(Word(image, CShareMem::kUsedField), 0u);
    EXPECT_EQ(Word(image, CShareMem::kCapacityField), kCapacity);
}

TEST_F(ShareMemTest, OpenFailuresAreLoggedAndGiveNoChannel) {
    struct Case {
        const char* blocked;  // an entry in /dev/shm that is not an object of ours
        const char* message;
    };
    const Case cases[] = {
        {"sem.EVENT_", "CreateEvent Failed, Error 21.\n"},
        {"MUTEX_", "CreateMutex Failed, Error 21.\n"},
        {"FILEMAP_", "CreateFileMapping Failed, Error 21.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const fs::path blocked = fs::path("/dev/shm") / (c.blocked + channel_);
        fs::create_directory(blocked);  // opening a folder fails with EISDIR (21)
        ChannelRing holder;             // holds the mutex from this thread
        holder.mutex.OpenOrCreate(ChannelObjectName(ChannelObject::Mutex), holder.security);
        // Cleared after the holder's own open, which also fails in the MUTEX_ row and must not mix
        // its output with the lines checked below. Each log line arrives as a prefix string and a
        // text string, so index 2 is the prefix of the second line, the one that ends in "Open
        // Failed!".
        log_.Clear();
        EXPECT_EQ(FileMapOpen(), nullptr);
        EXPECT_TRUE(log_.Contains(c.message)) << log_.text();
        EXPECT_TRUE(log_.Contains("Open Failed!\n")) << log_.text();
        EXPECT_TRUE(log_.strings().size() >= 4 && log_.strings()[2].rfind("[F] [Norvex.dll] [ShareMemEx,", 0) == 0)
            << log_.text();
        // The failed open released the mutex: another thread gets it at once.
        if (holder.mutex.IsOpen()) {
            // The check runs on another thread because the mutex belongs to a thread: if the
            // failed open had kept it, this thread might be let in again as its owner. In the
            // MUTEX_ row the holder could not open the mutex either, so there is nothing to check.
            auto other = std::async(std::launch::async, [&holder] {
                const bool acquired = holder.mutex.Lock() == platform::NamedMutex::LockResult::Acquired;
                holder.mutex.Unlock();
                return acquired;
            });
            ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
            EXPECT_TRUE(other.get());
        }
        holder.mutex.Close();
        fs::remove(blocked);
    }
    log_.Clear();
    // A slash is not allowed inside the name of such an object, so the first one, the event,
    // already fails with EINVAL (22).
    SetChannelNameForTesting(NX("bad/name"));
    EXPECT_EQ(FileMapOpen(), nullptr);
    EXPECT_TRUE(log_.Contains("CreateEvent Failed, Error 22.\n")) << log_.text();
}

// Another holder keeps the mutex of the channel name in use: an engine, which names its
// channels after its own temporary root, is made and initialised without waiting for it.
TEST_F(ShareMemTest, MutexKeptByAnotherHolderDoesNotHoldUpAnEngine) {
    ChannelRing holder;
    ASSERT_EQ(holder.mutex.OpenOrCreate(ChannelObjectName(ChannelObject::Mutex), holder.security), 0);
    std::promise<void> locked, release;
    // The mutex is locked on a thread of its own, which must also be the one to unlock it. The
    // promise makes sure that it is held before the engine is made. The check inside the block
    // does not end the test on failure, so the keeper is still released and joined.
    std::thread keeper([&] {
        holder.mutex.Lock();
        locked.set_value();
        release.get_future().wait();
        holder.mutex.Unlock();
    });
    locked.get_future().wait();
    {
        CNorvex engine;
        TempFolder base;
        InitializeEngine(engine, base, NX("Busy"));
        EXPECT_EQ(log_.Count("Timed Out, channel unavailable.\n"), 0u) << log_.text();
    }
    release.set_value();
    keeper.join();
    holder.mutex.Close();
}

TEST_F(ShareMemTest, ObjectsOfAnotherUserAreNeverJoined) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
    const char* names[] = {"sem.EVENT_", "MUTEX_", "FILEMAP_"};
    const char* messages[] = {"CreateEvent Failed, Error 13.\n", "CreateMutex Failed, Error 13.\n",
                              "CreateFileMapping Failed, Error 13.\n"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(messages[i]);
        // Another account's object of that name, open to everybody and held by nobody.
        const std::string squatted = std::string("/dev/shm/") + names[i] + channel_;
        std::ofstream(squatted) << std::string(CShareMem::kMappingSize, '\0');
        ASSERT_EQ(chown(squatted.c_str(), 65534, 65534), 0);
        // The mode is set explicitly because the umask limits what the file was created with. With
        // access open to everybody, only the foreign owner is left as a reason to refuse, reported
        // as EACCES (13). The owner read afterwards shows that the object was not replaced by one
        // of this user.
        ASSERT_EQ(chmod(squatted.c_str(), 0666), 0);
        log_.Clear();
        EXPECT_EQ(FileMapOpen(), nullptr);
        EXPECT_TRUE(log_.Contains(messages[i])) << log_.text();
        struct stat status {};
        EXPECT_EQ(stat(squatted.c_str(), &status), 0);  // neither joined nor removed
        EXPECT_EQ(status.st_uid, 65534u);
        fs::remove(squatted);
    }
}

TEST_F(ShareMemTest, MappingThatCannotBeMappedIsLogged) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime needs more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer runtime needs more address space than the limit leaves";
#endif
#endif
    // The failure is provoked in the reader process, so its tight address space does not affect
    // this program. Error 12 is ENOMEM. The object exists by then and only mapping it fails, which
    // must still give the general "Open Failed!" line.
    RunReader({"small-space", Path("small.log")});
    const std::string log = ReadWhole(Path("small.log"));
    EXPECT_NE(log.find("] CShareMem::Open : \nMapViewOfFile Failed, Error 12.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Open Failed!\n"), std::string::npos) << log;
}

}  // namespace
