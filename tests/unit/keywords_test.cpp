// Tests of the keyword and exclude keyword sets, set through the exports and read from the engine, and of their compiled form.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/norvex.h"
#include "support/log_capture.h"

using namespace norvex;

namespace {

// Each test runs on a handle of its own: it sets lists through the exported functions and then
// reads the engine behind the handle directly. Keyword maps carry the value 1 and exclude maps the
// value 0, and every list exists in wide, ANSI and UTF-8 form.
class KeywordsTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on to use a handle
    // that was not made.
    void SetUp() override { ASSERT_EQ(Norvex_MakeHandle(&handle_), 1); }
    void TearDown() override { Norvex_FreeHandle(handle_); }

    // Relies on the handle being the address of the CNorvex object itself. If the exports ever
    // wrap the engine in something else, this cast has to change with them.
    CNorvex& engine() { return *reinterpret_cast<CNorvex*>(handle_); }

    // Returns the keys in map order, which is ascending, so expected lists must be written sorted.
    // It also checks the mapped value of each entry. EXPECT is required here, as the ASSERT macros
    // cannot be used in a function that returns a value.
    template <typename Key>
    static std::vector<Key> Keys(const std::map<Key, int>& set, int value) {
        std::vector<Key> keys;
        for (const auto& [key, mapped] : set) {
            EXPECT_EQ(mapped, value);
            keys.push_back(key);
        }
        return keys;
    }
    std::vector<nxstring> Wide() { return Keys(engine().keywords().keywords_w(), 1); }
    std::vector<std::string> Ansi() { return Keys(engine().keywords().keywords_a(), 1); }
    std::vector<std::string> Utf8() { return Keys(engine().keywords().keywords_u(), 1); }

    // Starting from null gives TearDown a defined value even when SetUp fails.
    NORVEX_HANDLE handle_ = nullptr;
};

TEST_F(KeywordsTest, ListsAddUpAndAreKeptOncePerKeywordAndCase) {
    EXPECT_EQ(Norvex_SetKeyword(handle_, NX("a|b")), 1);
    EXPECT_EQ(Norvex_SetKeyword(handle_, NX("c")), 1);
    EXPECT_EQ(Ansi(), (std::vector<std::string>{"a", "b", "c"}));
    // Three different separators in one list. Of its four pieces, "a" and "b" are already stored,
    // so the set grows from three entries to five.
    EXPECT_EQ(Norvex_SetKeyword(handle_, NX("b;Secret,SECRET|a")), 1);
    // Upper case sorts before lower case, hence "SECRET" before "Secret" before "a". Spellings
    // that differ only in case are separate entries.
    const std::vector<std::string> expected = {"SECRET", "Secret", "a", "b", "c"};
    EXPECT_EQ(Ansi(), expected);
    EXPECT_EQ(Utf8(), expected);
    EXPECT_EQ(Wide(), (std::vector<nxstring>{NX("SECRET"), NX("Secret"), NX("a"), NX("b"), NX("c")}));

    // A null list clears all three forms and still reports success.
    EXPECT_EQ(Norvex_SetKeyword(handle_, nullptr), 1);
    EXPECT_TRUE(engine().keywords().keywords_a().empty());
    EXPECT_TRUE(engine().keywords().keywords_w().empty());
    EXPECT_TRUE(engine().keywords().keywords_u().empty());
}

TEST_F(KeywordsTest, ExportLogsTheListAndTheEngineEachKeyword) {
    LogCapture capture;
    Norvex_SetKeyword(handle_, NX("a|b"));
    Norvex_SetExcludeKeyword(handle_, NX("x"));
    Norvex_SetKeyword(handle_, nullptr);   // a clear logs nothing
    const std::vector<std::string> strings = capture.strings();
    // Each message arrives as two strings, prefix and text. The first call gives one message from
    // the export and one for each of its two keywords, six strings in all; the second gives two
    // messages, four strings.
    ASSERT_EQ(strings.size(), 10u);
    // The searched text stops before the line number, so moving code in the logging source does
    // not break the test.
    EXPECT_NE(strings[0].find("[I] [Norvex.dll] [NorvexDll,"), std::string::npos);
    EXPECT_NE(strings[0].find("] Norvex_SetKeyword : "), std::string::npos);
    EXPECT_EQ(strings[1], "Keyword = a|b\n");
    EXPECT_NE(strings[2].find("[I] [Norvex.dll] [norvex,"), std::string::npos);
    EXPECT_NE(strings[2].find("] CNorvex::SetKeyword : "), std::string::npos);
    EXPECT_EQ(strings[3], "Keywords = a\n");
    EXPECT_EQ(strings[5], "Keywords = b\n");
    EXPECT_NE(strings[6].find("] Norvex_SetExcludeKeyword : "), std::string::npos);
    EXPECT_EQ(strings[7], "Keyword = x\n");
    EXPECT_NE(strings[8].find("] CNorvex::SetExcludeKeyword : "), std::string::npos);
    EXPECT_EQ(strings[9], "Keywords = x\n");
}

TEST_F(KeywordsTest, EmptyKeywordIsLoggedButNotStored) {
    LogCapture capture;
    // Goes straight to the engine, past the list splitting of the export. The call succeeds and
    // logs an empty text, yet no entry is added.
    EXPECT_EQ(engine().SetKeyword(NX("")), 1);
    EXPECT_EQ(engine().SetExcludeKeyword(NX("")), 1);
    const std::vector<std::string> strings = capture.strings();
    ASSERT_EQ(strings.size(), 4u);
    EXPECT_EQ(strings[1], "Keywords = \n");
    EXPECT_EQ(strings[3], "Keywords = \n");
    EXPECT_TRUE(engine().keywords().keywords_w().empty());
    EXPECT_TRUE(engine().keywords().keywords_a().empty());
    EXPECT_TRUE(engine().keywords().exclude_u().empty());
}

TEST_F(KeywordsTest, KeywordInBothListsCarriesEachListsValue) {
    Norvex_SetKeyword(handle_, NX("secret"));
    Norvex_SetExcludeKeyword(handle_, NX("secret|draft"));
    // The same word is held separately by both lists, with 1 here and 0 in the exclude maps, so
    // adding it to one does not change its value in the other.
    EXPECT_EQ(engine().keywords().keywords_a().at("secret"), 1);
    EXPECT_EQ(engine().keywords().keywords_w().at(NX("secret")), 1);
    EXPECT_EQ(engine().keywords().keywords_u().at("secret"), 1);
    EXPECT_EQ(Keys(engine().keywords().exclude_a(), 0), (std::vector<std::string>{"draft", "secret"}));
    EXPECT_EQ(Keys(engine().keywords().exclude_w(), 0), (std::vector<nxstring>{NX("draft"), NX("secret")}));
    EXPECT_EQ(Keys(engine().keywords().exclude_u(), 0), (std::vector<std::string>{"draft", "secret"}));

    // Clearing one list leaves the other.
    Norvex_SetExcludeKeyword(handle_, nullptr);
    EXPECT_TRUE(engine().keywords().exclude_w().empty());
    EXPECT_EQ(Ansi(), (std::vector<std::string>{"secret"}));
}

TEST_F(KeywordsTest, UninitializeEmptiesKeywordsAndKeepsExcludeKeywords) {
    Norvex_SetKeyword(handle_, NX("a|b"));
    Norvex_SetExcludeKeyword(handle_, NX("x|y"));
    EXPECT_EQ(Norvex_Uninitialize(handle_), 1);
    EXPECT_TRUE(engine().keywords().keywords_w().empty());
    EXPECT_TRUE(engine().keywords().keywords_a().empty());
    EXPECT_TRUE(engine().keywords().keywords_u().empty());
    // Code that goes on using a handle after Norvex_Uninitialize still has its exclude keywords in
    // force. Only a null exclude list removes them.
    EXPECT_EQ(engine().keywords().exclude_w().size(), 2u);
    EXPECT_EQ(engine().keywords().exclude_a().size(), 2u);
    EXPECT_EQ(engine().keywords().exclude_u().size(), 2u);
}

TEST_F(KeywordsTest, NarrowFormsAreAnsiCodePageAndUtf8) {
    // U+673A U+5BC6 (a classification mark) and U+0E01, which code page 936 cannot represent.
    const nxchar mark[] = {0x673A, 0x5BC6, 0};
    const nxchar thai[] = {u'x', 0x0E01, u'y', 0};
    Norvex_SetKeyword(handle_, mark);
    Norvex_SetKeyword(handle_, thai);
    // The character without an ANSI form turns into a question mark. "x?y" comes first because 'x'
    // (0x78) sorts below the byte 0xBB.
    EXPECT_EQ(Ansi(), (std::vector<std::string>{"x?y", "\xBB\xFA\xC3\xDC"}));
    // UTF-8 loses nothing: the same three-character word keeps U+0E01 as three bytes, and the
    // two-character mark takes six.
    EXPECT_EQ(Utf8(), (std::vector<std::string>{"x\xE0\xB8\x81y", "\xE6\x9C\xBA\xE5\xAF\x86"}));
    EXPECT_EQ(Wide(), (std::vector<nxstring>{thai, mark}));
}

TEST_F(KeywordsTest, CompiledSetsAreSharedUntilAListChanges) {
    Norvex_SetKeyword(handle_, NX("a|b"));
    const std::shared_ptr<const CompiledKeywords> first = engine().keywords().Compiled();
    // Comparing shared pointers compares addresses, so this proves that no second set was built,
    // not merely that an equal one was.
    EXPECT_EQ(engine().keywords().Compiled(), first);
    EXPECT_EQ(first->keywords_a().ansi, (std::vector<std::string>{"a", "b"}));

    Norvex_SetExcludeKeyword(handle_, NX("x"));
    const std::shared_ptr<const CompiledKeywords> second = engine().keywords().Compiled();
    // A change to either list gives a new compiled object. `first` is still held here, so its
    // address cannot be reused and the inequality is reliable.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->exclude_u().ansi, (std::vector<std::string>{"x"}));
    EXPECT_EQ(second->exclude_w().values, (std::vector<int>{0}));
    EXPECT_TRUE(first->exclude_u().empty());   // a scan holding the old sets keeps them unchanged

    Norvex_SetKeyword(handle_, nullptr);
    EXPECT_TRUE(engine().keywords().Compiled()->keywords_w().empty());
}

TEST_F(KeywordsTest, ScanThreadsCompilingAtOnceShareOneCompiledForm) {
    Norvex_SetKeyword(handle_, NX("secret|draft"));
    // Sized before the threads start, so each one writes to its own element and the vector never
    // reallocates under them.
    std::vector<std::shared_ptr<const CompiledKeywords>> seen(4);
    std::vector<std::thread> threads;
    for (auto& compiled : seen) threads.emplace_back([&] { compiled = engine().keywords().Compiled(); });
    // All writes to `seen` are finished after the joins, so the comparisons below need no lock.
    for (std::thread& thread : threads) thread.join();
    for (const auto& compiled : seen) EXPECT_EQ(compiled, seen[0]);
    EXPECT_EQ(seen[0]->keywords_u().size(), 2u);
}

}  // namespace
