// Tests of the Win32 platform layer: listings, attributes, owner-only folders, files, folders of the system, threads, command lines.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>

// windows.h maps DeleteFile to DeleteFileW; the platform function keeps its name.
#undef DeleteFile

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/command_line.h"
#include "platform/win32/security.h"
#include "support/temp_folder.h"
#include "support/win32_security.h"
#include "text/convert.h"

using namespace norvex;

namespace {

using namespace win32_security;

// gtest builds a new fixture object for each test, so temp_ is made anew as well. The suites below
// are aliases of this class: they share its helpers but report under names of their own.
class Win32Folder : public ::testing::Test {
protected:
    nxstring Path(const nxstring& name) const { return temp_.text() + L"\\" + name; }
    // The ASSERT macros return from the function they stand in, so this must return void. A
    // failure here ends only the helper; the calling test goes on.
    void MakeFile(const nxstring& name, const std::string& content) const {
        // Share mode 0 keeps others from opening the file while this handle is open, so it must be
        // closed before a test reads the file.
        HANDLE file = CreateFileW(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        // Closed before the count is checked, so that a short write does not leave the handle
        // open.
        CloseHandle(file);
        ASSERT_EQ(written, content.size());
    }

    TempFolder temp_;
};

// Sorted, so that a comparison does not depend on the order in which the system lists the entries.
std::vector<nxstring> Names(const std::vector<platform::DirectoryEntry>& entries) {
    std::vector<nxstring> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

// The comparison is exact, letter case included. The pointer leads into the caller's vector and is
// good only until that vector is filled again; null means no such name.
const platform::DirectoryEntry* Find(const std::vector<platform::DirectoryEntry>& entries,
                                     const nxstring& name) {
    for (const auto& entry : entries) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

using ListingWin32Only = Win32Folder;

TEST_F(ListingWin32Only, PatternIgnoresCaseAndEntriesCarryTheirStatus) {
    MakeFile(L"b.txt", "12345");
    MakeFile(L"A.TXT", "");
    MakeFile(L"c.doc", "x");
    MakeFile(L"机密.txt", "y");
    ASSERT_TRUE(CreateDirectoryW(Path(L"Sub.txt").c_str(), nullptr));

    std::vector<platform::DirectoryEntry> entries;
    ASSERT_EQ(platform::ListDirectory(temp_.text(), L"*.TXT", entries), 0);
    // Sorting goes by code unit: 'A' (65), 'S' (83), 'b' (98), then the Chinese name. The folder
    // Sub.txt matches like a file; only c.doc is left out.
    EXPECT_EQ(Names(entries), (std::vector<nxstring>{L"A.TXT", L"Sub.txt", L"b.txt", L"机密.txt"}));
    const platform::DirectoryEntry* b = Find(entries, L"b.txt");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->status.size, 5);
    EXPECT_TRUE(b->status.is_regular);
    EXPECT_FALSE(b->status.is_symlink);
    EXPECT_TRUE(Find(entries, L"Sub.txt")->status.is_directory);
    EXPECT_FALSE(Find(entries, L"Sub.txt")->status.is_regular);

    // "*" lists "." and ".." as well, as FindFirstFileW does.
    ASSERT_EQ(platform::ListDirectory(temp_.text() + L"\\", L"*", entries), 0);
    // Five entries made above plus "." and "..". The folder was passed with a closing backslash
    // this time, which must make no difference.
    EXPECT_EQ(Names(entries).size(), 7u);
    EXPECT_NE(Find(entries, L"."), nullptr);
    EXPECT_NE(Find(entries, L".."), nullptr);

    // Nothing matching in an existing folder is an empty listing; a missing folder an error.
    EXPECT_EQ(platform::ListDirectory(temp_.text(), L"*.pdf", entries), 0);
    // The vector still held seven entries from the listing before, so this also shows that old
    // results are dropped.
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(platform::ListDirectory(Path(L"missing"), L"*", entries), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(entries.empty());
}

TEST(SecurityWin32Only, OwnerOnlyDescriptorGrantsTheUserSystemAndAdministratorsAlone) {
    struct Case {
        DWORD access;
        DWORD inheritance;
    };
    // One mask without inheritance, and one that files and subfolders take on, to show that both
    // arguments reach the entries.
    for (const Case& c : {Case{0x1F0001, 0}, Case{GENERIC_ALL, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE}}) {
        platform::win32::OwnerOnlySecurity security;
        platform::SecurityStep step = platform::SecurityStep::AllocateSid;
        ASSERT_EQ(security.Build(c.access, c.inheritance, step), 0u);
        ASSERT_NE(security.attributes(), nullptr);
        EXPECT_EQ(security.attributes()->nLength, sizeof(SECURITY_ATTRIBUTES));
        EXPECT_FALSE(security.attributes()->bInheritHandle);
        const AccessList list = ReadAccessList(security.attributes()->lpSecurityDescriptor);
        EXPECT_TRUE(list.is_protected);  // a folder takes nothing on from its parent
        EXPECT_EQ(list.trustees, OwnerOnlyTrustees());  // and nobody else: no Everyone
        // One entry for each of the three accounts, carrying the mask as it was passed:
        // GENERIC_ALL is expected back unmapped, not as file rights.
        EXPECT_EQ(list.masks, std::vector<ACCESS_MASK>(3, c.access));
        EXPECT_EQ(list.inheritance, std::vector<BYTE>(3, static_cast<BYTE>(c.inheritance)));
    }
}

// An access list of allowing entries (account, rights, entry flags) and, first, entries that deny.
struct Entry {
    // The SID as raw bytes. It is held by value, so an Entry does not depend on the buffer it was
    // filled from.
    std::vector<BYTE> account;
    ACCESS_MASK rights;
    // Inheritance flags of the entry; 0 means it applies to the object itself and is not passed
    // on.
    BYTE flags;
    bool deny;
};
// Builds the list in a byte buffer that the caller must keep alive while it uses the PACL. The
// SIDs are copied into the list, which holds no pointers, so the vector can be moved or copied
// freely.
std::vector<BYTE> AccessListOf(const std::vector<Entry>& entries) {
    // Ample room: a SID takes at most 68 bytes and an entry 8 more, so three entries, the longest
    // case below, need at most 8 + 3 * 76 = 236 bytes.
    std::vector<BYTE> list(1024);
    PACL acl = reinterpret_cast<PACL>(list.data());
    InitializeAcl(acl, static_cast<DWORD>(list.size()), ACL_REVISION);
    // Entries are appended in the order given and Windows evaluates them in that order, so the
    // caller has to put denials first.
    for (const Entry& entry : entries) {
        PSID account = const_cast<BYTE*>(entry.account.data());
        if (entry.deny) {
            AddAccessDeniedAceEx(acl, ACL_REVISION, entry.flags, entry.rights, account);
        } else {
            AddAccessAllowedAceEx(acl, ACL_REVISION, entry.flags, entry.rights, account);
        }
    }
    return list;
}

// Who may own a program's file or folder and be granted changes to it; other accounts may
// read and run it, and add entries to its folders, but change nothing of it.
TEST(SecurityWin32Only, ProgramSecurityIsOutOfOthersReach) {
    std::vector<platform::win32::Sid> trusted;
    ASSERT_EQ(platform::win32::TrustedAccounts(trusted), 0u);
    ASSERT_EQ(trusted.size(), 4u);
    const std::vector<BYTE> user = TokenUserSid(), system = WellKnown(WinLocalSystemSid),
                            administrators = WellKnown(WinBuiltinAdministratorsSid), everyone = WellKnown(WinWorldSid),
                            users = WellKnown(WinBuiltinUsersSid), authenticated = WellKnown(WinAuthenticatedUserSid);
    // Taken by position: the test relies on TrustedAccounts putting this account fourth. The size
    // check above keeps the index in range.
    const std::vector<BYTE>& installer = trusted[3];
    const Entry full_user{user, FILE_ALL_ACCESS, 0, false}, full_system{system, FILE_ALL_ACCESS, 0, false};
    const Entry everyone_runs{everyone, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, 0, false};
    // INHERIT_ONLY_ACE makes an entry count for children alone. Even GENERIC_ALL in such an entry
    // gives no right on the folder itself, which is why that case is accepted.
    const BYTE children = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE;
    const struct {
        const char* what;
        std::vector<BYTE> owner;
        std::vector<Entry> entries;
        // is_folder decides what a bit means. FILE_WRITE_DATA and FILE_ADD_FILE are the same bit,
        // as are FILE_APPEND_DATA and FILE_ADD_SUBDIRECTORY: granted to others they rule out a
        // file, but in a folder they only add entries.
        bool is_folder, out_of_reach;
    } cases[] = {
        {"the user's own file", user, {full_user, full_system, everyone_runs}, false, true},
        {"a folder of the installer", installer, {{installer, FILE_ALL_ACCESS, 0, false}, everyone_runs}, true, true},
        {"a folder of the administrators", administrators, {{administrators, GENERIC_ALL, 0, false}}, true, true},
        {"owned by everyone", everyone, {full_user}, false, false},
        {"owned by the users group", users, {full_user}, true, false},
        {"a file others may write", user, {full_user, {authenticated, FILE_WRITE_DATA, 0, false}}, false, false},
        {"a file others may append to", user, {full_user, {users, FILE_APPEND_DATA, 0, false}}, false, false},
        {"a file others may delete", user, {full_user, {everyone, DELETE, 0, false}}, false, false},
        {"a file whose list others may change", user, {{users, WRITE_DAC, 0, false}}, false, false},
        {"a file others may take over", user, {{users, WRITE_OWNER, 0, false}}, false, false},
        {"a file others have generic write on", user, {{users, GENERIC_WRITE, 0, false}}, false, false},
        {"a folder others may delete entries of", user, {full_user, {users, FILE_DELETE_CHILD, 0, false}}, true, false},
        {"a folder others have every right on", user, {{users, GENERIC_ALL, 0, false}}, true, false},
        {"a folder others may add entries to", user,
         {full_user, {authenticated, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY, 0, false}}, true, true},
        {"rights for the children only", user, {full_user, {authenticated, GENERIC_ALL, children, false}}, true, true},
        {"a denial is not counted on", user, {{everyone, DELETE, 0, true}, {everyone, DELETE, 0, false}}, false, false},
        {"a denial alone", user, {full_user, {everyone, FILE_ALL_ACCESS, 0, true}}, false, true},
    };
    // The two denial cases belong together. Windows would let the earlier denial of DELETE win
    // over the later grant, yet the grant alone must lead to refusal; a denial without a grant
    // gives nobody anything and is accepted.
    for (const auto& c : cases) {
        std::vector<BYTE> list = AccessListOf(c.entries);
        EXPECT_EQ(platform::win32::IsOutOfOthersReach(const_cast<BYTE*>(c.owner.data()),
                                                      reinterpret_cast<PACL>(list.data()), c.is_folder, trusted),
                  c.out_of_reach)
            << c.what;
    }
    // No access list at all gives everyone every right.
    EXPECT_FALSE(platform::win32::IsOutOfOthersReach(const_cast<BYTE*>(user.data()), nullptr, false, trusted));
}

// Under Wine the security of a file maps to its POSIX owner and mode: a program in the test's
// folder (on the prefix's drive, whose folders are the user's own and closed to others) is
// accepted until it is opened to everyone. The build tree itself may lie below a sticky
// world-writable folder such as /tmp, which Wine shows as open to all, so it is not the example.
TEST_F(ListingWin32Only, ProgramsOpenToOthersAreRefused) {
    // Two bytes do not make a loadable program, so the results below turn on the file's security
    // and not on its content.
    MakeFile(L"Kavrin.dll", "MZ");
    const nxstring program = Path(L"Kavrin.dll");
    nxstring resolved;
    EXPECT_EQ(platform::CheckTrustedProgram(program, resolved), 0);
    EXPECT_EQ(resolved, program);
    std::vector<BYTE> everyone = WellKnown(WinWorldSid);
    // The user keeps full access, so the entry for everyone is what must cause the refusal.
    std::vector<BYTE> list =
        AccessListOf({{TokenUserSid(), FILE_ALL_ACCESS, 0, false}, {everyone, FILE_ALL_ACCESS, 0, false}});
    // Only the access list is replaced. The owner stays the same, so the refusal cannot come from
    // a change of owner.
    ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(program.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, reinterpret_cast<PACL>(list.data()), nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(platform::CheckTrustedProgram(program, resolved), ERROR_ACCESS_DENIED);
    EXPECT_EQ(platform::CheckTrustedProgram(Path(L"missing.dll"), resolved), ERROR_FILE_NOT_FOUND);
}

// The steps build on each other: the folder made first is the one created again, hidden, checked
// and removed.
TEST_F(ListingWin32Only, FoldersAreCreatedOnceAndHiddenOnRequest) {
    ASSERT_EQ(platform::CreateFolder(Path(L"work")), 0);
    EXPECT_TRUE(platform::GetFileStatus(Path(L"work")).is_directory);
    EXPECT_EQ(platform::CreateFolder(Path(L"work")), platform::kErrorAlreadyExists);
    // The parent "no" does not exist. Only the last part of a path is created, never the folders
    // above it.
    EXPECT_EQ(platform::CreateFolder(Path(L"no\\such")), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(platform::SetHidden(Path(L"work")), 0);
    EXPECT_TRUE(GetFileAttributesW(Path(L"work").c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(platform::SetHidden(Path(L"gone")), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(platform::IsOwnedRealDirectory(Path(L"work")));
    EXPECT_EQ(platform::RemoveFolder(Path(L"work")), 0);
    EXPECT_FALSE(platform::GetFileStatus(Path(L"work")).exists);
    EXPECT_FALSE(platform::IsOwnedRealDirectory(Path(L"work")));
}

TEST_F(ListingWin32Only, ReadOnlyFileIsDeletedOnceItsAttributesAreNormal) {
    MakeFile(L"locked.txt", "x");
    ASSERT_TRUE(SetFileAttributesW(Path(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_FALSE(platform::IsOwnedRealDirectory(Path(L"locked.txt")));
    // Windows refuses to delete a read-only file, so this has to come before the deletion.
    EXPECT_EQ(platform::SetNormalAttributes(Path(L"locked.txt")), 0);
    // GetFileAttributesW returns a value with all bits set when it fails, so a missing file would
    // fail this check too.
    EXPECT_EQ(GetFileAttributesW(Path(L"locked.txt").c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
    EXPECT_EQ(platform::DeleteFile(Path(L"locked.txt")), 0);
    EXPECT_FALSE(platform::GetFileStatus(Path(L"locked.txt")).exists);
    EXPECT_EQ(platform::DeleteFile(Path(L"locked.txt")), ERROR_FILE_NOT_FOUND);
}

using InputFileWin32Only = Win32Folder;

TEST_F(InputFileWin32Only, RefusesWhatIsNotADiskFile) {
    // One object serves all three attempts: a refused Open must leave it closed and fit for
    // another try.
    platform::InputFile file;
    // Devices could block or never end: only disk files are opened.
    EXPECT_NE(file.Open(L"NUL"), 0);
    EXPECT_FALSE(file.IsOpen());
    // A folder. The exact error code is left open; it just has to be refused.
    EXPECT_NE(file.Open(temp_.text()), 0);
    EXPECT_EQ(file.Open(Path(L"missing")), ERROR_FILE_NOT_FOUND);
}

using FileTimeWin32Only = Win32Folder;

TEST_F(FileTimeWin32Only, LastWriteIsTheLocalTimeOfTheFileTime) {
    MakeFile(L"dated", "x");
    // 2021-03-04 23:06:07 UTC, as FILETIME (100 ns steps since 1601).
    const time_t seconds = 1614899167;
    ULARGE_INTEGER ticks;
    // 11644473600 is the number of seconds from 1601 to 1970. Here 1614899167 + 11644473600 =
    // 13259372767 seconds, or 132593727670000000 steps. The cast comes first so that the sum and
    // product are unsigned 64-bit.
    ticks.QuadPart = (static_cast<ULONGLONG>(seconds) + 11644473600ULL) * 10000000ULL;
    FILETIME written{ticks.LowPart, ticks.HighPart};
    // FILE_WRITE_ATTRIBUTES is the right SetFileTime needs; the content is not touched.
    HANDLE file = CreateFileW(Path(L"dated").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The null pointers leave the creation and last access times as they are.
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);

    // The C runtime's own local time of the same instant.
    const tm* local = localtime(&seconds);
    ASSERT_NE(local, nullptr);
    const platform::LocalTime& t = platform::GetFileStatus(Path(L"dated")).last_write;
    // tm counts years from 1900 and months from 0, so March is 2 + 1. The instant is close to
    // midnight UTC: at UTC+8 it is already 5 March, 07:06:07, so there a time left in UTC would
    // differ in the day as well.
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour,
                                local->tm_min, local->tm_sec}));
}

TEST(FoldersWin32Only, SystemFoldersAndThisProgram) {
    wchar_t buffer[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(buffer, MAX_PATH), 0u);
    // Copied, because the buffer is used again for the system folder.
    const nxstring windows = buffer;
    EXPECT_EQ(platform::WindowsFolder(), windows + L"\\");
    ASSERT_GT(GetSystemDirectoryW(buffer, MAX_PATH), 0u);
    // Without a closing backslash, unlike WindowsFolder; callers that append a name must know the
    // difference.
    EXPECT_EQ(platform::SystemFolder(), nxstring(buffer));
    // The first three characters are the drive's root: "C:\Windows" gives "C:\", hence
    // "C:\~NXFileTemp".
    EXPECT_EQ(platform::DefaultBaseFolder(), windows.substr(0, 3) + L"~NXFileTemp");

    const nxstring executable = platform::ExecutablePath();
    // The name of the built test program; renaming the target means changing it here.
    const nxstring suffix = L"\\platform_win32_test.exe";
    // Fatal, because the subtraction in the next check would wrap around if the path were shorter
    // than the suffix.
    ASSERT_GT(executable.size(), suffix.size());
    EXPECT_TRUE(EqualsNoCase(executable.substr(executable.size() - suffix.size()), suffix));
    // Linked statically into this test, the library's folder is the program's.
    EXPECT_EQ(platform::LibraryFolder(), executable.substr(0, executable.rfind(L'\\') + 1));
}

TEST(CodePageWin32Only, AnsiIsTheActiveCodePageOfTheSuite) {
    // The suite runs with GBK as the system's ANSI code page.
    EXPECT_EQ(platform::AnsiCodePage(), GetACP());
    EXPECT_EQ(platform::AnsiCodePage(), 936u);
    nxstring wide;
    // Four bytes, two for each character in GBK, become two wide characters.
    ASSERT_TRUE(platform::MultiByteToWide(platform::CodePage::Ansi, "\xBB\xFA\xC3\xDC", wide));
    EXPECT_EQ(wide, L"机密");
    std::string narrow;
    ASSERT_TRUE(platform::WideToMultiByte(platform::CodePage::Utf8, L"机密", narrow));
    EXPECT_EQ(narrow, "\xE6\x9C\xBA\xE5\xAF\x86");
    // The Thai letter U+0E01 has no place in GBK. The conversion still succeeds and puts '?' in
    // its stead, so success does not mean that nothing was lost.
    ASSERT_TRUE(platform::WideToMultiByte(platform::CodePage::Ansi, L"a\u0E01b", narrow));
    EXPECT_EQ(narrow, "a?b");
}

// Runs on the new thread. GetCurrentThread yields a pseudo handle that stands for whichever thread
// calls it, so the priority has to be read here and not in the test.
uint32_t RecordPriority(void* argument) {
    *static_cast<int*>(argument) = GetThreadPriority(GetCurrentThread());
    return 0;
}

TEST(ThreadWin32Only, ThreadRunsAtTheRequestedPriority) {
    for (const auto& c : {std::make_pair(platform::ThreadPriority::Highest, THREAD_PRIORITY_HIGHEST),
                          std::make_pair(platform::ThreadPriority::Normal, THREAD_PRIORITY_NORMAL)}) {
        // A value that is no real priority: if the thread never stored one, the comparison at the
        // end fails.
        int seen = THREAD_PRIORITY_ERROR_RETURN;
        {
            platform::Thread thread;
            ASSERT_EQ(thread.Start(RecordPriority, &seen, c.first), 0);
            HANDLE handle = OpenThread(SYNCHRONIZE, FALSE, thread.id());
            ASSERT_NE(handle, nullptr);
            // Returns once the thread has ended, so its write to seen is complete before the value
            // is compared. The limit of 60 seconds keeps a stuck thread from hanging the suite.
            EXPECT_EQ(WaitForSingleObject(handle, 60000), WAIT_OBJECT_0);
            CloseHandle(handle);
        }
        EXPECT_EQ(seen, c.second);
    }
}

// What CommandLineToArgvW makes of a joined command line.
std::vector<nxstring> SplitBack(const nxstring& line) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(line.c_str(), &count);
    // Copied first: the pointers and the strings lie in the one block that LocalFree releases.
    std::vector<nxstring> result(arguments, arguments + count);
    LocalFree(arguments);
    return result;
}

TEST(CommandLineWin32Only, ArgumentsSplitBackUnchanged) {
    // Each argument tests a quoting rule. An empty one must appear as "" or it would vanish.
    // Backslashes count only before a quote: the two in back\\"quote become four, and a fifth
    // escapes the quote. A backslash at the end of a quoted argument must be doubled, or it would
    // escape the closing quote.
    const std::vector<nxstring> command = {
        L"C:\\Program Files\\Suite\\Kavrin.dll",
        L"/xunzipdocx",
        L"C:\\a b\\report.docx",
        L"",
        L"say \"hi\"",
        L"trailing\\",
        L"trailing space\\",
        L"\\\\server\\share\\x y",
        L"back\\\\\"quote",
        L"tab\tand\nnewline",
        L"机密 文件.txt",
        L"\"",
    };
    nxstring line;
    ASSERT_TRUE(platform::win32::JoinCommandLine(command, line));
    // The program's path takes 33 characters, 35 with its quotes; a space and "/x" make 38. The
    // option that follows has no blanks and goes unquoted.
    EXPECT_EQ(line.substr(0, 38), L"\"C:\\Program Files\\Suite\\Kavrin.dll\" /x");
    EXPECT_EQ(SplitBack(line), command);

    // In the program's name a quote ends the name and cannot be escaped, so such a command has to
    // be refused. The same quote in a later argument is fine, as above.
    EXPECT_FALSE(platform::win32::JoinCommandLine({L"C:\\bad\"name.exe"}, line));
    // Without a first element there is no program to run.
    EXPECT_FALSE(platform::win32::JoinCommandLine({}, line));
}

}  // namespace
