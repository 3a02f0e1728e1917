// Tests of the POSIX services: debug socket, listing, modes, links, FIFOs, file times, folders.
#if !defined(_WIN32)

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"
#include "platform/named_objects.h"
#include "platform/platform.h"
#include "platform/posix/debug_socket.h"
#include "platform/posix/native_path.h"
#include "text/convert.h"

using namespace norvex;

namespace {

// A private debug socket folder of this test program, standing in for the user's one.
class DebugSocketFolder {
public:
    DebugSocketFolder() {
        char name[] = "/tmp/norvex-debug-XXXXXX";   // mkdtemp makes it mode 0700
        if (mkdtemp(name) != nullptr) folder_ = name;
        platform::SetDebugSocketFolderForTesting(folder_);
    }
    ~DebugSocketFolder() {
        platform::SetDebugSocketFolderForTesting(std::string());
        unlink(platform::DebugSocketPath().c_str());
        unlink((folder_ + "/" + platform::kDebugSocketName).c_str());
        rmdir(folder_.c_str());
    }
    const std::string& path() const { return folder_; }

private:
    std::string folder_;
};

// Binds the debug socket the way the viewer does.
class DebugSocketListener {
public:
    DebugSocketListener() : fd_(platform::BindDebugSocket()), error_(fd_ < 0 ? errno : 0) {}
    ~DebugSocketListener() {
        if (fd_ >= 0) close(fd_);
    }
    bool bound() const { return fd_ >= 0; }
    int error() const { return error_; }
    // Next datagram that contains `marker`; empty when none arrives within `timeout_ms`.
    std::string ReceiveWith(const std::string& marker, int timeout_ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        char buffer[4096];
        pollfd wait{fd_, POLLIN, 0};
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) != 1) break;
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0) break;
            std::string text(buffer, static_cast<size_t>(n));
            if (text.find(marker) != std::string::npos) return text;
        }
        return std::string();
    }
    // True when anything at all arrives within `timeout_ms`.
    bool Receives(int timeout_ms) {
        pollfd wait{fd_, POLLIN, 0};
        return poll(&wait, 1, timeout_ms) == 1;
    }

private:
    int fd_ = -1;
    int error_ = 0;
};

TEST(DebugOutputTest, StringArrivesAsOneUtf8Datagram) {
    DebugSocketFolder folder;
    DebugSocketListener listener;
    ASSERT_TRUE(listener.bound()) << std::strerror(listener.error());
    const std::string marker = "marker-" + std::to_string(getpid());
    // Threads of this program may log meanwhile; a string dropped on a full queue is written again.
    std::string received;
    for (int attempt = 0; attempt < 50 && received.empty(); ++attempt) {
        LogMessage(NX("%S 机密【】\n"), marker.c_str());
        received = listener.ReceiveWith(marker, 200);
    }
    EXPECT_EQ(received, marker + " 机密【】\n");
}

// A message's prefix and text arrive as one datagram, even while other threads write theirs.
TEST(DebugOutputTest, EachMessageArrivesWholeWhileThreadsWriteAtOnce) {
    DebugSocketFolder folder;
    DebugSocketListener listener;
    ASSERT_TRUE(listener.bound()) << std::strerror(listener.error());
    const std::string marker = "whole-" + std::to_string(getpid());
    constexpr int kThreads = 4;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &marker] {
            for (int i = 0; i < 20; ++i) {
                platform::DebugOutput(NX("[E] [Norvex.dll] [unit,1] Writer : "));
                LogMessage(NX("%S thread %d message %d\n"), marker.c_str(), t, i);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    int received = 0;
    for (std::string text; !(text = listener.ReceiveWith(marker, 200)).empty(); ++received) {
        EXPECT_EQ(text.rfind("[E] [Norvex.dll] [unit,1] Writer : " + marker + " thread ", 0), 0u) << text;
        EXPECT_EQ(text.find("Writer", 30), std::string::npos) << text;
    }
    EXPECT_GT(received, 0);
}

TEST(DebugOutputTest, ListenerThatNeverReadsDoesNotBlockTheWriter) {
    DebugSocketFolder folder;
    DebugSocketListener listener;
    ASSERT_TRUE(listener.bound());
    // Far more than a socket queue holds: once it is full, strings are dropped.
    const nxstring text(200, u'z');
    for (int i = 0; i < 20000; ++i) platform::DebugOutput(text.c_str());
}

// Another user could have bound a socket in a folder that is not private: nothing is
// sent there, and a viewer refuses it. A second viewer is refused; a stale socket is replaced.
TEST(DebugOutputTest, OnlyTheUsersPrivateFolderCarriesTheOutput) {
    DebugSocketFolder folder;
    {
        DebugSocketListener listener;
        ASSERT_TRUE(listener.bound());
        DebugSocketListener second;
        EXPECT_FALSE(second.bound());
        EXPECT_EQ(second.error(), EADDRINUSE);

        ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
        platform::DebugOutput(NX("keyword list\n"));
        EXPECT_FALSE(listener.Receives(0));   // a send is done when DebugOutput returns
        DebugSocketListener in_open_folder;
        EXPECT_EQ(in_open_folder.error(), EACCES);
        ASSERT_EQ(chmod(folder.path().c_str(), 0700), 0);
    }
    // The socket file of the viewer that ended is still there: the next viewer replaces it.
    DebugSocketListener next;
    EXPECT_TRUE(next.bound()) << std::strerror(next.error());
}

// A fresh folder below the system temporary folder, removed with everything in it.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/norvex-platform-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root_ = name;
    }
    void TearDown() override {
        if (!root_.empty()) {
            ASSERT_EQ(system(("rm -rf '" + root_ + "'").c_str()), 0);
        }
    }
    std::string Path(const std::string& name) const { return root_ + "/" + name; }
    nxstring WidePath(const std::string& name) const { return Utf8ToWide(Path(name)); }
    void WriteFile(const std::string& name, const std::string& content) const {
        const int fd = open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    }

    std::string root_;
};

std::vector<std::string> Names(const std::vector<platform::DirectoryEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(WideToUtf8(entry.name));
    return names;
}

using ListingTest = TempFolder;

TEST_F(ListingTest, PatternIgnoresCaseAndEntriesCarryTheirStatus) {
    WriteFile("b.txt", "12345");
    WriteFile("A.TXT", "");
    WriteFile("c.doc", "x");
    WriteFile("机密.txt", "y");
    ASSERT_EQ(mkdir(Path("Sub.txt").c_str(), 0700), 0);
    ASSERT_EQ(symlink(Path("b.txt").c_str(), Path("link.txt").c_str()), 0);

    std::vector<platform::DirectoryEntry> entries;
    ASSERT_EQ(platform::ListDirectory(Utf8ToWide(root_), NX("*.TXT"), entries), 0);
    EXPECT_EQ(Names(entries),
              (std::vector<std::string>{"A.TXT", "b.txt", "link.txt", "Sub.txt", "机密.txt"}));
    EXPECT_EQ(entries[1].status.size, 5);
    EXPECT_TRUE(entries[1].status.is_regular);
    EXPECT_TRUE(entries[2].status.is_symlink);
    EXPECT_FALSE(entries[2].status.is_regular);
    EXPECT_TRUE(entries[3].status.is_directory);

    ASSERT_EQ(platform::ListDirectory(Utf8ToWide(root_), NX("*"), entries), 0);
    const std::vector<std::string> all = Names(entries);
    EXPECT_EQ(all.size(), 8u);
    EXPECT_NE(std::find(all.begin(), all.end(), "."), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), ".."), all.end());

    EXPECT_EQ(platform::ListDirectory(WidePath("missing"), NX("*"), entries), ENOENT);
    EXPECT_TRUE(entries.empty());
}

TEST_F(ListingTest, NamesThatAreNotUtf8AreListedAsTheyOpen) {
    const std::string gbk_name = "\xBB\xFA\xC3\xDC.txt";   // 机密.txt written in GBK
    WriteFile(gbk_name, "in gbk");
    WriteFile("a\xB7.txt", "lone byte");
    std::vector<platform::DirectoryEntry> entries;
    ASSERT_EQ(platform::ListDirectory(Utf8ToWide(root_), NX("*.txt"), entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    const nxstring escaped = {0xDCBB, 0xDCFA, 0xDCC3, 0xDCDC, u'.', u't', u'x', u't'};
    EXPECT_EQ(entries[0].name, (nxstring{u'a', 0xDCB7, u'.', u't', u'x', u't'}));
    EXPECT_EQ(entries[1].name, escaped);
    const std::vector<std::string> contents = {"lone byte", "in gbk"};
    for (size_t i = 0; i < entries.size(); ++i) {
        const nxstring path = Utf8ToWide(root_) + NX("/") + entries[i].name;
        platform::InputFile file;
        ASSERT_EQ(file.Open(path), 0);
        char buffer[32] = {};
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(file.Read(buffer, sizeof buffer))), contents[i]);
        EXPECT_TRUE(platform::GetFileStatus(path).is_regular);
    }
    EXPECT_EQ(platform::DeleteFile(Utf8ToWide(root_) + NX("/") + escaped), 0);
    EXPECT_NE(access(Path(gbk_name).c_str(), F_OK), 0);
}

TEST(NativePathTest, FileNamesRoundTripAndStrayBytesBecomeEscapes) {
    const struct {
        std::string native;
        nxstring engine;
    } cases[] = {
        {"/tmp/plain.txt", NX("/tmp/plain.txt")},
        {"\xE6\x9C\xBA\xE5\xAF\x86.doc", NX("机密.doc")},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xE6\x9C" "x", {0xDCE6, 0xDC9C, u'x'}},                // cut sequence
        {"\xED\xB2\x80", {0xDCED, 0xDCB2, 0xDC80}},              // an encoded surrogate
        {"\xC0\xAF", {0xDCC0, 0xDCAF}},                          // overlong form
        {"\xF4\x90\x80\x80", {0xDCF4, 0xDC90, 0xDC80, 0xDC80}},  // above U+10FFFF
        {"\xC3\xA9\xB7", {0x00E9, 0xDCB7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.native);
        EXPECT_EQ(platform::EnginePath(c.native.c_str()), c.engine);
        EXPECT_EQ(platform::NativePath(c.engine), c.native);
    }
    // Lone surrogates that no file name decodes to are written as U+FFFD; a zero unit ends the path.
    EXPECT_EQ(platform::NativePath(nxstring{u'a', 0xD800, u'b', 0xDC7F}), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(platform::NativePath(nxstring{u'a', 0, u'b'}), "a");
    EXPECT_EQ(platform::EnginePath(nullptr), nxstring());
}

TEST_F(ListingTest, FoldersAreOwnerOnlyAndExistingOnesAreReported) {
    const mode_t previous = umask(0);
    const int created = platform::CreateFolder(WidePath("work"));
    umask(previous);
    ASSERT_EQ(created, 0);
    struct stat info;
    ASSERT_EQ(stat(Path("work").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(platform::CreateFolder(WidePath("work")), platform::kErrorAlreadyExists);
    EXPECT_EQ(platform::CreateFolder(WidePath("no/such")), ENOENT);
    EXPECT_EQ(platform::SetHidden(WidePath("work")), 0);
    EXPECT_EQ(platform::SetHidden(WidePath("gone")), ENOENT);
    EXPECT_EQ(platform::RemoveFolder(WidePath("work")), 0);
    EXPECT_FALSE(platform::GetFileStatus(WidePath("work")).exists);
}

TEST_F(ListingTest, OwnedRealDirectoryRefusesLinksFilesAndForeignFolders) {
    ASSERT_EQ(mkdir(Path("real").c_str(), 0700), 0);
    ASSERT_EQ(symlink(Path("real").c_str(), Path("link").c_str()), 0);
    WriteFile("file", "x");
    EXPECT_TRUE(platform::IsOwnedRealDirectory(WidePath("real")));
    EXPECT_FALSE(platform::IsOwnedRealDirectory(WidePath("link")));
    EXPECT_FALSE(platform::IsOwnedRealDirectory(WidePath("file")));
    EXPECT_FALSE(platform::IsOwnedRealDirectory(WidePath("missing")));
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(Path("foreign").c_str(), 0700), 0);
        ASSERT_EQ(chown(Path("foreign").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(platform::IsOwnedRealDirectory(WidePath("foreign")));
    } else {
        EXPECT_FALSE(platform::IsOwnedRealDirectory(NX("/")));  // owned by root
    }
}

// An entry of the tree is swapped for a link to an outside folder or file at the
// moment the delete reaches it: the link goes, the outside stays whole.
TEST_F(ListingTest, TreeDeleteIsNeverRedirectedByAnEntrySwappedForALink) {
    const struct {
        const char* name;      // the entry's name, as the hook sees it
        const char* swapped;   // the entry replaced by a link just before it is opened
        const char* target;    // what the link points to
    } cases[] = {
        {"sub", "tree/sub", "outside"},
        {"a.txt", "tree/a.txt", "outside/precious.txt"},
        {"deeper", "tree/sub/deeper", "outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swapped);
        ASSERT_EQ(system(("rm -rf '" + Path("tree") + "' '" + Path("outside") + "' '" + Path("moved") + "'").c_str()), 0);
        ASSERT_EQ(mkdir(Path("outside").c_str(), 0700), 0);
        WriteFile("outside/precious.txt", "keep");
        ASSERT_EQ(mkdir(Path("tree").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(Path("tree/sub").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(Path("tree/sub/deeper").c_str(), 0700), 0);
        WriteFile("tree/a.txt", "x");
        WriteFile("tree/sub/b.txt", "x");
        WriteFile("tree/sub/deeper/c.txt", "x");
        const std::string target = Path(c.target), entry = Path(c.swapped), moved = Path("moved");
        platform::SetEntryHookForTesting([&](const nxstring& name) {
            if (WideToUtf8(name) != c.name) return;
            ASSERT_EQ(rename(entry.c_str(), moved.c_str()), 0);
            ASSERT_EQ(symlink(target.c_str(), entry.c_str()), 0);
        });
        EXPECT_EQ(platform::DeleteFolderTree(WidePath("tree"), nullptr), 0);
        platform::SetEntryHookForTesting(nullptr);
        EXPECT_TRUE(platform::GetFileStatus(WidePath("outside/precious.txt")).is_regular);
        std::vector<platform::DirectoryEntry> entries;
        ASSERT_EQ(platform::ListDirectory(WidePath("tree"), NX("*"), entries), 0);
        EXPECT_EQ(Names(entries), (std::vector<std::string>{".", ".."}));
    }
}

TEST_F(ListingTest, TreeDeleteRefusesALinkOrAForeignFolderAsItsTop) {
    ASSERT_EQ(mkdir(Path("real").c_str(), 0700), 0);
    WriteFile("real/keep.txt", "keep");
    ASSERT_EQ(symlink(Path("real").c_str(), Path("link").c_str()), 0);
    EXPECT_EQ(platform::DeleteFolderTree(WidePath("link"), nullptr), EACCES);
    EXPECT_EQ(platform::DeleteFolderTree(WidePath("real/keep.txt"), nullptr), EACCES);
    EXPECT_EQ(platform::DeleteFolderTree(WidePath("missing"), nullptr), ENOENT);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(Path("real").c_str(), 65534, 65534), 0);
        EXPECT_EQ(platform::DeleteFolderTree(WidePath("real"), nullptr), EACCES);
    }
    EXPECT_TRUE(platform::GetFileStatus(WidePath("real/keep.txt")).is_regular);
}

// A folder on another file system below the tree (a mount point) is left with all it holds.
TEST_F(ListingTest, TreeDeleteNeverCrossesIntoAMount) {
    ASSERT_EQ(mkdir(Path("tree").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Path("tree/mounted").c_str(), 0700), 0);
    WriteFile("tree/plain.txt", "gone");
    if (geteuid() != 0 || mount("tmpfs", Path("tree/mounted").c_str(), "tmpfs", 0, "mode=0700") != 0) {
        GTEST_SKIP() << "mounting needs root and a system that allows it";
    }
    WriteFile("tree/mounted/keep.txt", "keep");
    EXPECT_EQ(platform::DeleteFolderTree(WidePath("tree"), nullptr), 0);
    EXPECT_FALSE(platform::GetFileStatus(WidePath("tree/plain.txt")).exists);
    EXPECT_TRUE(platform::GetFileStatus(WidePath("tree/mounted/keep.txt")).is_regular);
    EXPECT_EQ(umount(Path("tree/mounted").c_str()), 0);
}

TEST_F(ListingTest, DeletingALinkKeepsItsTarget) {
    WriteFile("target", "keep");
    ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
    EXPECT_TRUE(platform::GetFileStatus(WidePath("link")).is_symlink);
    EXPECT_EQ(platform::SetNormalAttributes(WidePath("link")), 0);
    EXPECT_EQ(platform::DeleteFile(WidePath("link")), 0);
    EXPECT_FALSE(platform::GetFileStatus(WidePath("link")).exists);
    EXPECT_TRUE(platform::GetFileStatus(WidePath("target")).is_regular);
    EXPECT_EQ(platform::DeleteFile(WidePath("link")), ENOENT);
}

using InputFileTest = TempFolder;

TEST_F(InputFileTest, RefusesWhatIsNotAFile) {
    platform::InputFile file;
    // A FIFO with no writer would block a plain open for ever.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    EXPECT_NE(file.Open(WidePath("fifo")), 0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_NE(file.Open(Utf8ToWide(root_)), 0);
    EXPECT_EQ(file.Open(WidePath("missing")), ENOENT);
    EXPECT_NE(file.Open(NX("/dev/zero")), 0);
}

// The look before opening: what a process left in /dev/shm under an object's name (the
// mutex or memory itself, the event's "sem." file, a half-made temporary of either) counts; a
// longer name that only begins with it does not.
TEST(NamedObjectTest, ObjectsThatMayExistAreSeenInOneListing) {
    const std::string name = "NxLeftObject" + std::to_string(getpid()) + "_1";
    const std::vector<nxstring> names = {Utf8ToWide("NxOtherObject"), Utf8ToWide(name)};
    const struct {
        const char* prefix;   // of the file made in /dev/shm; null: none made
        const char* suffix;
        bool may_exist;
    } cases[] = {
        {nullptr, nullptr, false},
        {"", "", true},             // the mutex or the memory
        {"sem.", "", true},         // an event's semaphore
        {"", ".new.1.0", true},     // a temporary of a creation cut short
        {"sem.", ".new.1.0", true},
        {"", "0", false},           // "<name>0", another object
    };
    for (const auto& test : cases) {
        const std::string path =
            test.prefix == nullptr ? std::string() : std::string("/dev/shm/") + test.prefix + name + test.suffix;
        SCOPED_TRACE(path);
        if (!path.empty()) {
            const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            close(fd);
        }
        EXPECT_EQ(platform::NamedObjectsMayExist(names), test.may_exist);
        if (!path.empty()) unlink(path.c_str());
    }
}

// What an InputFile opened from `path` reads: `length` bytes from `offset`.
std::string ReadAt(const nxstring& path, int64_t offset, size_t length) {
    platform::InputFile file;
    if (file.Open(path) != 0 || !file.Seek(offset)) return "(not read)";
    std::string text(length, '\0');
    const int64_t got = file.Read(&text[0], length);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

// A pinned file opens by its path even after the path is swapped for a link, each opening with
// a read position of its own and the size the file was opened with; pins nest, and the one
// before comes back when a later one ends. Libraries that take a path are given the descriptor's
// for a walked file only; a file pinned as opened by the host's path keeps its path.
TEST_F(InputFileTest, PinnedFilesOpenByTheirPathWithTheirOwnPositions) {
    WriteFile("outer.txt", "outer file");
    WriteFile("inner.txt", "inner");
    WriteFile("other.txt", "the other file, longer");
    const nxstring outer = WidePath("outer.txt");
    const nxstring inner = WidePath("inner.txt");
    platform::InputFile outer_file;
    ASSERT_EQ(outer_file.Open(outer), 0);
    {
        const platform::PinnedPath pinned(outer, outer_file);
        ASSERT_EQ(rename(Path("outer.txt").c_str(), Path("moved.txt").c_str()), 0);
        ASSERT_EQ(symlink(Path("other.txt").c_str(), Path("outer.txt").c_str()), 0);
        platform::InputFile first;
        platform::InputFile second;
        ASSERT_EQ(first.Open(outer), 0);
        ASSERT_EQ(second.Open(outer), 0);
        EXPECT_EQ(first.Size(), 10);
        char word[5] = {};
        ASSERT_EQ(first.Read(word, 5), 5);
        EXPECT_EQ(std::string(word, 5), "outer");
        ASSERT_EQ(second.Read(word, 5), 5);
        EXPECT_EQ(std::string(word, 5), "outer");   // not moved by the first one's read
        EXPECT_EQ(ReadAt(outer, 6, 4), "file");
        EXPECT_EQ(WideToUtf8(platform::PinnedOpenPath(outer)).rfind("/proc/self/fd/", 0), 0u);
        platform::InputFile inner_file;
        ASSERT_EQ(inner_file.Open(inner), 0);
        {
            const platform::PinnedPath nested(inner, inner_file, platform::PinnedPath::Guard::kOpenedFile);
            EXPECT_EQ(ReadAt(inner, 0, 5), "inner");
            EXPECT_EQ(platform::PinnedOpenPath(inner), inner);
            EXPECT_EQ(ReadAt(outer, 0, 5), "outer");   // the outer pin still holds
        }
        EXPECT_EQ(ReadAt(outer, 0, 5), "outer");
    }
    EXPECT_EQ(ReadAt(outer, 0, 9), "the other");   // unpinned: the path as it stands
}

using FileTimeTest = TempFolder;

// A process killed while publishing a named object leaves its temporary "<name>.new.<pid>.<n>"
// behind; the next opener of that name removes it, and leaves a live process's own alone.
TEST(NamedObjectTest, TemporariesOfDeadMakersAreRemovedAtTheNextOpen) {
    const std::string name = "NxStaleTemporary" + std::to_string(getpid());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);   // reaped: no process has that pid now
    const std::string stale = "/dev/shm/" + name + ".new." + std::to_string(child) + ".0";
    const std::string live = "/dev/shm/" + name + ".new." + std::to_string(getpid()) + ".999";
    for (const std::string& path : {stale, live}) {
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path;
        close(fd);
    }
    {
        platform::NamedMutex mutex;
        platform::ObjectSecurity security;
        ASSERT_EQ(mutex.OpenOrCreate(Utf8ToWide(name), security), 0);
    }
    struct stat status {};
    EXPECT_NE(stat(stale.c_str(), &status), 0);
    EXPECT_EQ(stat(live.c_str(), &status), 0);
    unlink(live.c_str());
}

TEST_F(FileTimeTest, LastWriteIsLocalTime) {
    WriteFile("dated", "x");
    const char* saved = getenv("TZ");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("TZ", "CST-8", 1);  // eight hours east of UTC, no daylight saving
    tzset();
    // 2021-03-04 23:06:07 UTC is 2021-03-05 07:06:07 in that zone.
    const timespec times[2] = {{1614899167, 0}, {1614899167, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("dated").c_str(), times, 0), 0);
    const platform::FileStatus status = platform::GetFileStatus(WidePath("dated"));
    if (saved != nullptr) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    const platform::LocalTime& t = status.last_write;
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{2021, 3, 5, 7, 6, 7}));
}

TEST(FoldersTest, SystemFoldersAndThisProgram) {
    EXPECT_EQ(platform::WindowsFolder(), NX("/usr/"));
    EXPECT_EQ(platform::SystemFolder(), NX("/usr/bin"));
    EXPECT_EQ(platform::DefaultBaseFolder(), NX("/var/tmp/~NXFileTemp"));
    const std::string executable = WideToUtf8(platform::ExecutablePath());
    const std::string suffix = "/platform_posix_test";
    ASSERT_GT(executable.size(), suffix.size());
    EXPECT_EQ(executable.substr(executable.size() - suffix.size()), suffix);
    // Linked statically into this test, the library's folder is the program's.
    char* real = realpath(executable.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string real_path = real;
    free(real);
    EXPECT_EQ(WideToUtf8(platform::LibraryFolder()),
              real_path.substr(0, real_path.rfind('/') + 1));
}

}  // namespace

#endif  // !_WIN32
