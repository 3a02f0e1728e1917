// Tests of the foundation exports as a host uses them: handles, configuration, list setters, pushing files, null handles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "norvex/norvex.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

using namespace norvex;

// The host's own spelling of a UTF-16 literal.
#if defined(_WIN32)
#define W(s) L##s
#else
// The prefix is pasted onto the token itself, so the argument must be a string literal and not a
// variable; wchar_t is 16 bits wide on Windows, char16_t serves elsewhere.
#define W(s) u##s
#endif

namespace {

using Text = std::basic_string<NORVEX_CHAR>;

// Gives each test a fresh temporary folder and a handle that is already initialised, without a
// result callback. A test may initialise or uninitialise the handle again, but must not free it,
// because TearDown still expects both of its calls to return 1.
class ApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here skips the test body, yet TearDown still runs, with handle_ null if
        // no handle was made.
        ASSERT_TRUE(base_.ok());
        ASSERT_EQ(Norvex_MakeHandle(&handle_), 1);
        ASSERT_NE(handle_, nullptr);
        // Kept in a member because the configuration holds a bare pointer into it; a local string
        // would be gone once SetUp returns.
        base_text_ = base_.text();
        ScanConfig config{};
        // Norvex_Initilize returns 0 unless this matches the record size it expects.
        config.m_cbSize = sizeof(ScanConfig);
        config.m_pszBaseFolder = base_text_.c_str();
        config.m_pszTempName = W("Api");
        ASSERT_EQ(Norvex_Initilize(handle_, &config), 1);
    }
    void TearDown() override {
        // Also reached after a test has uninitialised the handle itself, so a repeated call has to
        // return 1 as well.
        EXPECT_EQ(Norvex_Uninitialize(handle_), 1);
        EXPECT_EQ(Norvex_FreeHandle(handle_), 1);
    }

    // The item messages the engine logs while a list export hands it its items.
    static std::vector<std::string> ItemMessages(const LogCapture& capture, const std::string& prefix) {
        std::vector<std::string> items;
        for (const std::string& s : capture.strings()) {
            // rfind with position 0 tests for a prefix without searching further. The extra 1
            // drops the closing newline: "DocFileType = doc\n" has 18 characters, the prefix 14,
            // so 3 remain, "doc".
            if (s.rfind(prefix, 0) == 0) items.push_back(s.substr(prefix.size(), s.size() - prefix.size() - 1));
        }
        return items;
    }

    TempFolder base_;
    Text base_text_;
    NORVEX_HANDLE handle_ = nullptr;
};

// The fixture's handle is live during Norvex_Uninit, and TearDown then still needs it to be
// accepted.
TEST_F(ApiTest, InitAndUninitTakeNoHandleAndReturnOne) {
    EXPECT_EQ(Norvex_Init(), 1);
    EXPECT_EQ(Norvex_Uninit(), 1);
}

// Separators are '|', ';' and ',', which may be mixed in one list. Empty pieces vanish: ";a,,b;"
// splits into "", "a", "", "b", "" and leaves "a" and "b". Blanks around an item belong to it.
TEST_F(ApiTest, ListsAreSplitAtEverySeparatorAndKeepTheirBlanks) {
    const struct {
        const NORVEX_CHAR* list;
        std::vector<std::string> items;
    } cases[] = {
        {W("doc|docx"), {"doc", "docx"}},
        {W(";a,,b;"), {"a", "b"}},
        {W(" a | b"), {" a ", " b"}},
        {W(""), {}},
        {W("doc|docx;pdf,"), {"doc", "docx", "pdf"}},
        {W("|||"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items.size());
        // A new capture per row makes strings[0] and strings[1] the header and the raw list of
        // this very call.
        LogCapture capture;
        EXPECT_EQ(Norvex_SetDocFileType(handle_, c.list), 1);
        EXPECT_EQ(ItemMessages(capture, "DocFileType = "), c.items);
        const std::vector<std::string> strings = capture.strings();
        // Guards the indexing below. It holds for the empty list too, which is logged although it
        // yields no items.
        ASSERT_GE(strings.size(), 2u);
        EXPECT_NE(strings[0].find("[I] [Norvex.dll] [NorvexDll,"), std::string::npos);
        EXPECT_NE(strings[0].find("] Norvex_SetDocFileType : "), std::string::npos);
        EXPECT_EQ(strings[1].rfind("FileType = ", 0), 0u);
    }
}

// A host that sets NORVEX_FLAG_BAR_KEYWORD_LISTS may use ',' and ';' inside keywords.
TEST_F(ApiTest, KeywordListsSplitOnlyAtBarsAndLineBreaksWhenAsked) {
    const std::filesystem::path file = base_.path() / "prices.txt";
    std::ofstream(file) << "alpha costs 1,5; nothing else";
    const struct {
        uint32_t extra_flag;
        const NORVEX_CHAR* keywords;
        int found;
    } cases[] = {
        {0, W("gamma,alpha"), 1},                            // split at ',': alpha matches
        {NORVEX_FLAG_BAR_KEYWORD_LISTS, W("gamma,alpha"), 0},
        {NORVEX_FLAG_BAR_KEYWORD_LISTS, W("gamma|1,5;"), 1},
        {NORVEX_FLAG_BAR_KEYWORD_LISTS, W("gamma\nalpha"), 1},
        {NORVEX_FLAG_BAR_KEYWORD_LISTS, W("gamma\r\n2,5"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        ScanConfig config{};
        config.m_cbSize = sizeof(ScanConfig);
        config.m_pszBaseFolder = base_text_.c_str();
        config.m_pszTempName = W("Api");
        config.Flag = NORVEX_FLAG_DEFAULT | c.extra_flag;
        ASSERT_EQ(Norvex_Uninitialize(handle_), 1);
        ASSERT_EQ(Norvex_Initilize(handle_, &config), 1);
        Norvex_SetKeyword(handle_, nullptr);
        Norvex_SetKeyword(handle_, c.keywords);
        EXPECT_EQ(Norvex_ParseFile(handle_, TempFolder::Text(file).c_str(), W("prices.txt"), 0), c.found);
    }
}

TEST_F(ApiTest, EachListExportLogsItsOwnMessageAndANullListOnlyClears) {
    const struct {
        // The calling convention is part of the pointer type and has to agree with the exports.
        int (NORVEX_CALL* set)(NORVEX_HANDLE, const NORVEX_CHAR*);
        const char* name;
        const char* message;
    } exports[] = {
        {Norvex_SetScanPath, "Norvex_SetScanPath", "Path = x|y\n"},
        {Norvex_SetDocFileType, "Norvex_SetDocFileType", "FileType = x|y\n"},
        {Norvex_SetImgFileType, "Norvex_SetImgFileType", "FileType = x|y\n"},
        {Norvex_SetZipFileType, "Norvex_SetZipFileType", "FileType = x|y\n"},
        {Norvex_SetKeyword, "Norvex_SetKeyword", "Keyword = x|y\n"},
        {Norvex_SetExcludeKeyword, "Norvex_SetExcludeKeyword", "Keyword = x|y\n"},
        {Norvex_SetExcludePath, "Norvex_SetExcludePath", "FilePath = x|y\n"},
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.name);
        LogCapture capture;
        EXPECT_EQ(e.set(handle_, W("x|y")), 1);
        const std::vector<std::string> strings = capture.strings();
        ASSERT_GE(strings.size(), 2u);
        // Several exports share one message text, so the header has to tell them apart; the
        // delimiters on both sides make the whole name match.
        EXPECT_NE(strings[0].find(std::string("] ") + e.name + " : "), std::string::npos);
        EXPECT_EQ(strings[1], e.message);
        // Without this the messages of the first call would still be there and the emptiness check
        // for the null list would fail.
        capture.Clear();
        EXPECT_EQ(e.set(handle_, nullptr), 1);
        EXPECT_TRUE(capture.strings().empty());
    }
}

// The queue counts of the three kinds each report the full 100, although the five names differ in
// extension and one has none: they give the total, not a share.
TEST_F(ApiTest, PushedFilesFillTheQueueUpToOneHundred) {
    EXPECT_EQ(Norvex_QueueCount(handle_), 0);
    const Text names[] = {W("/d/a.docx"), W("/d/b.zip"), W("/d/c.png"), W("/d/d.cfg"), W("/d/noext")};
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(Norvex_PushFile(handle_, names[i % 5].c_str(), W("/reported"), static_cast<uint32_t>(i)), 1);
    }
    EXPECT_EQ(Norvex_PushFile(handle_, W("/d/one-more.txt"), W("/r"), 0), 0);
    EXPECT_EQ(Norvex_QueueCount(handle_), 100);
    EXPECT_EQ(Norvex_DocQueueCount(handle_), 100);
    EXPECT_EQ(Norvex_ImgQueueCount(handle_), 100);
    EXPECT_EQ(Norvex_ZipQueueCount(handle_), 100);

    LogCapture capture;
    // The queue is still full, so a result of 0 alone would not show why the push failed; the two
    // logged messages tie it to the null arguments.
    EXPECT_EQ(Norvex_PushFile(handle_, nullptr, W("/r"), 0), 0);
    EXPECT_EQ(Norvex_PushFile(handle_, W("/d/a.txt"), nullptr, 0), 0);
    EXPECT_EQ(capture.Count("Invalid Parameter!\n"), 2u);

    // Uninitialising drops what was queued.
    EXPECT_EQ(Norvex_Uninitialize(handle_), 1);
    EXPECT_EQ(Norvex_QueueCount(handle_), 0);
}

TEST_F(ApiTest, DateWindowAcceptsNullTexts) {
    EXPECT_EQ(Norvex_SetDateTime(handle_, "2020-01-01 00:00:00", nullptr), 1);
    EXPECT_EQ(Norvex_SetDateTime(handle_, nullptr, nullptr), 1);
}

TEST_F(ApiTest, InitilizeRejectsARecordOfAnotherSize) {
    ScanConfig config{};
    // Yields a size that differs from the real one on every platform: 96 normally, 100 where the
    // record itself has 96 bytes.
    config.m_cbSize = 96 + (sizeof(ScanConfig) == 96 ? 4 : 0);
    config.m_pszTempName = W("Api");
    LogCapture capture;
    EXPECT_EQ(Norvex_Initilize(handle_, &config), 0);
    EXPECT_EQ(Norvex_Initilize(handle_, nullptr), 0);
    EXPECT_EQ(capture.Count("Invalid Parameter!\n"), 2u);
}

// Stands in for a host callback that fails, so that reporting a match raises an exception inside
// the export.
int NORVEX_CALL ThrowingResult(void*, int, const unsigned char*, unsigned int) { throw std::bad_alloc(); }

// Nothing is thrown into the host: a failure inside an export is logged under its
// name and the export returns 0; the handle stays usable.
TEST_F(ApiTest, AnExceptionInsideAnExportIsCaught) {
    // Initialises the fixture's handle a second time, which is how the throwing callback gets
    // installed.
    ScanConfig config{};
    config.m_cbSize = sizeof(ScanConfig);
    config.m_pszBaseFolder = base_text_.c_str();
    config.m_pszTempName = W("Api");
    config.m_pfnResult = &ThrowingResult;
    ASSERT_EQ(Norvex_Initilize(handle_, &config), 1);
    ASSERT_EQ(Norvex_SetKeyword(handle_, W("secret")), 1);
    const std::filesystem::path file = base_.path() / "hit.txt";
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
    // file closed before it is parsed.
    std::ofstream(file) << "a secret";

    // Started after the setup calls, whose own messages would upset the exact count of two below.
    LogCapture capture;
    EXPECT_EQ(Norvex_ParseFile(handle_, TempFolder::Text(file).c_str(), W("hit.txt"), 0), 0);
    const std::vector<std::string> strings = capture.strings();
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_NE(strings[0].find("[E] [Norvex.dll] [NorvexDll,"), std::string::npos);
    EXPECT_NE(strings[0].find("] Norvex_ParseFile : "), std::string::npos);
    EXPECT_EQ(strings[1], "Exception caught!\n");
    EXPECT_EQ(Norvex_QueueCount(handle_), 0);
}

TEST(ApiNullHandleTest, MakeHandleWithoutAPlaceForTheHandleIsRefused) {
    LogCapture capture;
    EXPECT_EQ(Norvex_MakeHandle(nullptr), 0);
    EXPECT_EQ(capture.Count("Invalid Parameter!\n"), 1u);
}

// A null handle, a handle already freed and a pointer that never was a handle are
// refused alike by every export, a second Norvex_FreeHandle included.
TEST(ApiNullHandleTest, EveryExportRejectsANullFreedOrUnknownHandle) {
    // Some of the lambdas below capture this by reference, so it must outlive the table.
    const Text name = W("a.doc");
    const struct {
        const char* name;
        std::function<int(NORVEX_HANDLE)> call;
    } exports[] = {
        {"Norvex_FreeHandle", [](NORVEX_HANDLE h) { return Norvex_FreeHandle(h); }},
        {"Norvex_Initilize", [](NORVEX_HANDLE h) {
             // The size is set correctly on purpose: a wrong one is refused with the same message
             // and would hide whether the handle was checked.
             ScanConfig config{};
             config.m_cbSize = sizeof(ScanConfig);
             return Norvex_Initilize(h, &config);
         }},
        {"Norvex_Uninitialize", [](NORVEX_HANDLE h) { return Norvex_Uninitialize(h); }},
        {"Norvex_SetScanPath", [](NORVEX_HANDLE h) { return Norvex_SetScanPath(h, W("a")); }},
        {"Norvex_SetDocFileType", [](NORVEX_HANDLE h) { return Norvex_SetDocFileType(h, W("a")); }},
        {"Norvex_SetImgFileType", [](NORVEX_HANDLE h) { return Norvex_SetImgFileType(h, nullptr); }},
        {"Norvex_SetZipFileType", [](NORVEX_HANDLE h) { return Norvex_SetZipFileType(h, W("a")); }},
        {"Norvex_SetKeyword", [](NORVEX_HANDLE h) { return Norvex_SetKeyword(h, W("a")); }},
        {"Norvex_SetExcludeKeyword", [](NORVEX_HANDLE h) { return Norvex_SetExcludeKeyword(h, nullptr); }},
        {"Norvex_SetExcludePath", [](NORVEX_HANDLE h) { return Norvex_SetExcludePath(h, W("a")); }},
        {"Norvex_SetDateTime", [](NORVEX_HANDLE h) { return Norvex_SetDateTime(h, "a", "b"); }},
        {"Norvex_PushFile", [](NORVEX_HANDLE h) { return Norvex_PushFile(h, W("/a.txt"), W("/a.txt"), 0); }},
        {"Norvex_DocQueueCount", [](NORVEX_HANDLE h) { return Norvex_DocQueueCount(h); }},
        {"Norvex_ImgQueueCount", [](NORVEX_HANDLE h) { return Norvex_ImgQueueCount(h); }},
        {"Norvex_ZipQueueCount", [](NORVEX_HANDLE h) { return Norvex_ZipQueueCount(h); }},
        {"Norvex_QueueCount", [](NORVEX_HANDLE h) { return Norvex_QueueCount(h); }},
        {"Norvex_StartScan", [](NORVEX_HANDLE h) { return Norvex_StartScan(h); }},
        {"Norvex_StopScan", [](NORVEX_HANDLE h) { return Norvex_StopScan(h); }},
        {"Norvex_IsScaning", [](NORVEX_HANDLE h) { return Norvex_IsScaning(h); }},
        {"Norvex_WaitAllThreadIdle", [](NORVEX_HANDLE h) { return Norvex_WaitAllThreadIdle(h); }},
        {"Norvex_ScanPath", [&](NORVEX_HANDLE h) { return Norvex_ScanPath(h, name.c_str()); }},
        {"Norvex_ParseFile", [&](NORVEX_HANDLE h) { return Norvex_ParseFile(h, name.c_str(), name.c_str(), 0); }},
        {"Norvex_SetFileType", [&](NORVEX_HANDLE h) { return Norvex_SetFileType(h, name.c_str()); }},
        {"Norvex_MatchDocFile", [&](NORVEX_HANDLE h) { return Norvex_MatchDocFile(h, name.c_str()); }},
        {"Norvex_MatchImgFile", [&](NORVEX_HANDLE h) { return Norvex_MatchImgFile(h, name.c_str()); }},
        {"Norvex_MatchZipFile", [&](NORVEX_HANDLE h) { return Norvex_MatchZipFile(h, name.c_str()); }},
    };
    NORVEX_HANDLE freed = nullptr;
    ASSERT_EQ(Norvex_MakeHandle(&freed), 1);
    // The handle is passed by value, so the variable keeps the stale value. No handle is made
    // after this, since a new one might reuse the address.
    ASSERT_EQ(Norvex_FreeHandle(freed), 1);
    int not_a_handle = 0;
    const struct {
        const char* kind;
        NORVEX_HANDLE handle;
    } handles[] = {{"null", nullptr}, {"freed", freed}, {"unknown", reinterpret_cast<NORVEX_HANDLE>(&not_a_handle)}};
    // regex_match must cover the whole header, so nothing may follow " : ". The number may vary;
    // group 1 captures the export's name.
    const std::regex prefix(R"(\[E\] \[Norvex\.dll\] \[NorvexDll,[0-9]+\] ([A-Za-z_]+) : )");
    for (const auto& h : handles) {
        for (const auto& e : exports) {
            SCOPED_TRACE(std::string(h.kind) + " " + e.name);
            LogCapture capture;
            // For the queue counts 0 is also an ordinary answer, so the log checks below are what
            // prove the refusal.
            EXPECT_EQ(e.call(h.handle), 0);
            const std::vector<std::string> strings = capture.strings();
            ASSERT_EQ(strings.size(), 2u);
            std::smatch match;
            ASSERT_TRUE(std::regex_match(strings[0], match, prefix)) << strings[0];
            EXPECT_EQ(match[1], e.name);
            EXPECT_EQ(strings[1], "Invalid Parameter!\n");
        }
    }
}

// A call that cannot do its work reports 0, never success.
TEST_F(ApiTest, WalksAndPushesThatCannotRunReturnZero) {
    NORVEX_HANDLE fresh = nullptr;
    ASSERT_EQ(Norvex_MakeHandle(&fresh), 1);
    const Text missing = base_text_ + W("/missing");
    const struct {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"walk of a missing folder", [&] { return Norvex_ScanPath(handle_, missing.c_str()); }},
        {"empty pushed paths", [&] { return Norvex_PushFile(handle_, W(""), W(""), 0); }},
        {"walk before initialisation", [&] { return Norvex_ScanPath(fresh, base_text_.c_str()); }},
        {"push before initialisation", [&] { return Norvex_PushFile(fresh, W("/d/a.txt"), W("/d/a.txt"), 0); }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(Norvex_QueueCount(handle_), 0);
    EXPECT_EQ(Norvex_ScanPath(handle_, base_text_.c_str()), 1);
    EXPECT_EQ(Norvex_FreeHandle(fresh), 1);
}

// A keyword longer than 1024 characters is refused with an E line; the others of its list stay.
TEST_F(ApiTest, OverlongKeywordsAreRefused) {
    const std::filesystem::path file = base_.path() / "note.txt";
    const std::string accepted(1024, 'k');
    std::ofstream(file) << "x " << accepted << " y" << std::string(1025, 'z');
    const Text path = base_.text() + W("/note.txt");
    const Text keywords = Text(1025, W('z')) + W("|") + Text(1024, W('k'));
    LogCapture capture;
    EXPECT_EQ(Norvex_SetKeyword(handle_, keywords.c_str()), 1);
    EXPECT_EQ(capture.Count("Keyword of 1025 characters refused"), 1u);
    EXPECT_EQ(Norvex_ParseFile(handle_, path.c_str(), path.c_str(), 0), 1);
    Norvex_SetKeyword(handle_, nullptr);
    EXPECT_EQ(Norvex_SetKeyword(handle_, Text(1025, W('z')).c_str()), 1);
    EXPECT_EQ(Norvex_ParseFile(handle_, path.c_str(), path.c_str(), 0), 0);
}

}  // namespace
