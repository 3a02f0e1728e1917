// Tests of the content matcher through its entry points: loose and exact search, marks, limits, exclusion, summaries, file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/norvex.h"
#include "match/matcher.h"
#include "support/engine_internals.h"
#include "support/tlv_items.h"
#include "text/convert.h"

using namespace norvex;

namespace {

// One match entry read back from the match list.
struct Entry {
    // Holds the UTF-8 or ANSI bytes of the "Keyword" field as they stand in the list, so tests
    // compare it with narrow literals even after a UTF-16 search.
    std::string keyword;
    uint8_t match_type = 0;
    // A UTF-16 hit appears here as little-endian byte pairs, so expectations for wide searches go
    // through Utf16Le, while ANSI and UTF-8 hits compare directly.
    std::string match_text;   // raw bytes
    std::string page;
    // Tells a missing "Content" field apart from an empty one, which the summary limit test
    // depends on.
    bool has_content = false;
    nxstring content;
};

// GoogleTest builds a new fixture for each TEST_F, so keywords, settings and the record never leak
// between tests. Within one test they do persist: entries, flags and hit counts pile up in record_
// until Reset, and keywords stay in engine_ until SetKeyword(nullptr).
class MatcherTest : public ::testing::Test {
protected:
    // Clears the mark-only and first-hit bits, so a test that needs either rule has to switch it
    // on before it matches.
    void SetUp() override { Internals(engine_).settings().flag = 0; }

    void Keyword(const nxstring& keyword) { engine_.SetKeyword(keyword.c_str()); }
    void Exclude(const nxstring& keyword) { engine_.SetExcludeKeyword(keyword.c_str()); }

    // Matches the bytes followed by two zero bytes, as every caller pads them.
    int Match(const std::string& bytes, uint32_t mode) {
        // Copying by iterator keeps embedded zero bytes, which the UTF-8 test needs for its text
        // with a zero in the middle.
        buffer_.assign(bytes.begin(), bytes.end());
        buffer_.resize(bytes.size() + 2, 0);
        // The length passed leaves out the two padding bytes. "secret" gives a buffer of 8 bytes
        // and a size of 6, so the terminator lies within the buffer but outside the counted text.
        return engine_.FileDataMatch(buffer_.data(), bytes.size(), record_, mode);
    }
    int MatchWide(const nxstring& text, uint32_t mode = MATCH_UTF16) { return Match(Utf16Le(text), mode); }

    // Writes the low byte first, whatever the byte order of the host: 0x4E2D becomes 2D 4E.
    static std::string Utf16Le(const nxstring& text) {
        std::string bytes;
        for (const nxchar unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    }

    // Unpacks two levels: the match list is a run of "MatchInfo" items, and the value of each is
    // itself a run of fields. The layout is checked on the way, so each test that reads entries
    // also checks their structure. The checks are EXPECT because a fatal ASSERT can't be used in a
    // function that returns a value.
    std::vector<Entry> Entries() const {
        std::vector<Entry> entries;
        for (const TlvItem& item : TlvItems(record_.match_list.data(), record_.match_list.size())) {
            EXPECT_EQ(item.name, "MatchInfo");
            EXPECT_EQ(item.type, TLV_ENTRY);
            Entry entry;
            std::vector<std::string> names;
            for (const TlvItem& field : TlvItems(item.value.data(), item.value.size())) {
                names.push_back(field.name);
                const std::string value(field.value.begin(), field.value.end());
                if (field.name == "Keyword") entry.keyword = value;
                if (field.name == "MatchText") {
                    entry.match_type = field.type;
                    entry.match_text = value;
                }
                if (field.name == "PageIndex") entry.page = value;
                if (field.name == "Content") {
                    entry.has_content = true;
                    // Testing i + 1 keeps the read in bounds: an empty value runs no pass, and an
                    // odd trailing byte is dropped.
                    for (size_t i = 0; i + 1 < value.size(); i += 2) {
                        // The casts to uint8_t come first because a plain char may be signed. A
                        // low byte of 0xA1 would otherwise widen to a negative number and set all
                        // the upper bits of the unit.
                        entry.content += static_cast<nxchar>(static_cast<uint8_t>(value[i]) |
                                                             static_cast<uint8_t>(value[i + 1]) << 8);
                    }
                }
            }
            // Comparing the whole name list fixes the order as well as the set of fields: an
            // extra, repeated or swapped field fails here. "Content" may be absent, but when
            // present it has to come last.
            std::vector<std::string> expected = {"Keyword", "MatchText", "PageIndex"};
            if (entry.has_content) expected.push_back("Content");
            EXPECT_EQ(names, expected);
            entries.push_back(entry);
        }
        return entries;
    }

    std::vector<std::string> MatchTexts() const {
        std::vector<std::string> texts;
        for (const Entry& entry : Entries()) texts.push_back(entry.match_text);
        return texts;
    }

    // The "Flag" item of the result record, or -1 when there is none.
    int64_t ResultFlag() const {
        for (const TlvItem& item : TlvItems(record_.result.data(), record_.result.size())) {
            // Joins two bytes, low byte first, and returns at the first "Flag" item, so -1 can
            // only mean that no such item was written.
            if (item.name == "Flag") return item.value[0] | item.value[1] << 8;
        }
        return -1;
    }

    CNorvex engine_;
    CFileInfo record_;
    std::string buffer_;
};

struct LooseCase {
    const char* text;
    const char* keyword;
    std::vector<std::string> match_texts;
};

const LooseCase kLooseCases[] = {
    {"top   sec\r\nret", "secret", {"sec\r\nret"}},   // blanks and line ends between characters
    {"xab cd", "abc", {"ab c"}},
    {"a-bc", "abc", {}},
    {"  secret", " secret", {}},                      // a hit never begins with a skip character
    {"SECRET and sEcReT", "Secret", {"SECRET", "sEcReT"}},
    {"ssecret", "secret", {"secret"}},                // a failed start moves on by one unit
    {"sec\tret secret", "secret", {"sec\tret", "secret"}},
};

// Runs each case as single bytes and as UTF-16, expecting the same hits from both. The return
// value says whether something matched and is not a hit count: "SECRET and sEcReT" gives two
// entries but still returns 1.
TEST_F(MatcherTest, LooseSearchFoldsCaseAndStepsOverSkipCharacters) {
    for (const LooseCase& c : kLooseCases) {
        for (const uint32_t mode : {MATCH_ANSI, MATCH_UTF16}) {
            // Null empties the keyword list, whereas a further SetKeyword call adds to it. Without
            // this line "secret" from the first row would still be active in the row for " secret"
            // and produce a hit where none is expected.
            engine_.SetKeyword(nullptr);
            record_.Reset();
            Keyword(AsciiToWide(c.keyword));
            std::vector<std::string> expected;
            for (const std::string& text : c.match_texts) {
                expected.push_back(mode == MATCH_ANSI ? text : Utf16Le(AsciiToWide(text.c_str())));
            }
            const int found = mode == MATCH_ANSI ? Match(c.text, mode) : MatchWide(AsciiToWide(c.text));
            EXPECT_EQ(MatchTexts(), expected) << c.text << " / " << c.keyword << " mode " << mode;
            EXPECT_EQ(found, expected.empty() ? 0 : 1);
            EXPECT_EQ(record_.state, expected.empty() ? STATE_INITIAL : STATE_FOUND);
        }
    }
}

// GBK text (keywords in GBK too): a hit and each of its characters begin
// where a character begins, stepping from the start of the text.
const LooseCase kGbkCases[] = {
    {"\xB9\xB7\xC8\xBB\xC3\xDF", "\xB7\xC8\xBB\xC3", {}},              // 啡幻 straddling 狗然眠
    {"\xB9\xB7\xC8\xBB\xC3\xDF", "\xC8\xBB", {"\xC8\xBB"}},           // 然 itself
    {"\xA1\xC3\xDC", "\xC3\xDC", {}},                                  // A1 takes C3 with it
    {"x\xC3\xDC", "\xC3\xDC", {"\xC3\xDC"}},
    {"\x81\x61\x62\x63", "abc", {}},                                     // the lead byte takes the 'a'
    {"\xBB\xFA\xA1\xA1 \xA1\xA1\xC3\xDC", "\xBB\xFA\xC3\xDC", {"\xBB\xFA\xA1\xA1 \xA1\xA1\xC3\xDC"}},  // ideographic spaces
    {"\xBB\xFA\xA1\xA3\xC3\xDC", "\xBB\xFA\xC3\xDC", {}},           // 。 is no skip character
    {"\xA1\xEFsecret", "secret", {"secret"}},                              // after ★
    {"\xA1\xBE\xBB\xFA\xC3\xDC\xA1\xBF", "\xA1\xBE\xBB\xFA\xC3\xDC\xA1\xBF", {"\xA1\xBE\xBB\xFA\xC3\xDC\xA1\xBF"}},  // 【机密】
    {"\xA1\xA1\xBB\xFA", "\xA1\xA1\xBB\xFA", {}},                      // an ideographic space never begins a hit
};

// The stored match text is the raw stretch of the input, skipped characters included, so the row
// with ideographic spaces expects all ten-odd bytes from the first character to the last and not
// just the four bytes of the keyword.
TEST_F(MatcherTest, AnsiSearchStepsThroughGbkCharacters) {
    for (const LooseCase& c : kGbkCases) {
        engine_.SetKeyword(nullptr);
        record_.Reset();
        Keyword(AnsiToWide(c.keyword));
        EXPECT_EQ(Match(c.text, MATCH_ANSI), c.match_texts.empty() ? 0 : 1) << c.text << " / " << c.keyword;
        EXPECT_EQ(MatchTexts(), c.match_texts) << c.text << " / " << c.keyword;
    }
}

// Both 0x3000 and the unit 0xA1A1 count as skip characters in wide text. Each hit keeps the
// skipped unit in its match text, while the keyword field holds the plain "secret".
TEST_F(MatcherTest, WideSearchAlsoStepsOverIdeographicSpaces) {
    Keyword(NX("secret"));
    EXPECT_EQ(MatchWide(NX("sec\x3000ret sec\xA1A1ret")), 1);
    EXPECT_EQ(MatchTexts(), (std::vector<std::string>{Utf16Le(NX("sec\x3000ret")), Utf16Le(NX("sec\xA1A1ret"))}));
    EXPECT_EQ(Entries()[0].match_type, TLV_WIDE);
    EXPECT_EQ(Entries()[0].keyword, "secret");
}

TEST_F(MatcherTest, Utf8SearchIsExactAndEndsAtAZeroByte) {
    Keyword(NX("Secret"));
    EXPECT_EQ(Match("SECRET secret", MATCH_UTF8), 0);
    // The explicit length of 9 keeps the zero byte and what follows it; built from the bare
    // literal, the string would end after "x" and the case would prove nothing.
    EXPECT_EQ(Match(std::string("x\0 Secret", 9), MATCH_UTF8), 0);
    EXPECT_EQ(Match("a Secret, Secret", MATCH_UTF8), 1);
    const std::vector<Entry> entries = Entries();
    // The 0 results above added no entries, so both entries come from the last call, one for each
    // "Secret".
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].match_type, TLV_ANSI);
    EXPECT_EQ(entries[0].match_text, "Secret");
    EXPECT_EQ(entries[0].content, NX("Secret, Secret"));   // from the hit on
    EXPECT_EQ(ResultFlag(), -1);                             // UTF-8 hits leave "Flag" alone
}

// A keyword's own skip characters stand for any run of skip characters in
// the text, none included, in every searcher and for exclude keywords alike;
// "Keyword" stays as the host gave it.
TEST_F(MatcherTest, KeywordBlanksMatchAnyRunOfSkipCharacters) {
    struct BlankCase {
        nxstring keyword;
        nxstring text;
        bool found;
    };
    const BlankCase cases[] = {
        {NX("top secret"), NX("the top secret plan"), true},
        {NX("top secret"), NX("top  secret"), true},
        {NX("top secret"), NX("top\r\nsecret"), true},
        {NX("top secret"), NX("topsecret"), true},
        {NX("top secret"), NX("top-secret"), false},
        {NX("Sheet No."), NX("Sheet\tNo.7"), true},
        {NX("secret "), NX("secret."), true},                                   // a blank at the end asks for nothing
        {NX("\x5185\x90E8 \x8D44\x6599"), NX("\x5185\x90E8\x8D44\x6599"), true},         // 内部 资料
        {NX("\x5185\x90E8\x3000\x8D44\x6599"), NX("\x5185\x90E8 \x3000\x8D44\x6599"), true},
    };
    const auto bytes_in = [](uint32_t mode, const nxstring& text) {
        return mode == MATCH_ANSI ? WideToAnsi(text) : mode == MATCH_UTF8 ? WideToUtf8(text) : Utf16Le(text);
    };
    for (const BlankCase& c : cases) {
        for (const uint32_t mode : {MATCH_ANSI, MATCH_UTF16, MATCH_UTF8}) {
            for (const bool exclude : {false, true}) {
                engine_.SetKeyword(nullptr);
                engine_.SetExcludeKeyword(nullptr);
                record_.Reset();
                exclude ? Exclude(c.keyword) : Keyword(c.keyword);
                const std::string what = WideToUtf8(c.keyword + NX(" / ") + c.text) + " mode " + std::to_string(mode);
                EXPECT_EQ(Match(bytes_in(mode, c.text), mode), c.found ? 1 : 0) << what;
                EXPECT_EQ(record_.state, !c.found ? STATE_INITIAL : exclude ? STATE_EXCLUDED | STATE_FINISHED : STATE_FOUND)
                    << what;
                if (!c.found) continue;
                ASSERT_EQ(Entries().size(), 1u) << what;
                EXPECT_EQ(Entries()[0].keyword, WideToAnsi(c.keyword)) << what;
            }
        }
    }
}

// Each text is searched as GBK bytes and as UTF-16 and must be judged alike. A hit that lacks a
// mark leaves no trace at all: the call returns 0 and no "Flag" item is written, hence -1 and not
// 0.
TEST_F(MatcherTest, MarkOnlyFlagKeepsMarkedHits) {
    struct MarkCase {
        std::string ansi;    // GBK bytes
        nxstring wide;
        bool recorded;
    };
    const MarkCase cases[] = {
        {"[secret]", NX("[secret]"), true},
        {"the secret plan", NX("the secret plan"), false},
        {"\xC3\xDC\xBC\xB6: A\r\nthe secret plan", NX("\x5BC6\x7EA7: A\r\nthe secret plan"), true},   // 密级 earlier
        {"x\n  secret \t\nnext", NX("x\n  secret \t\nnext"), true},                                 // alone on its line
        {"\xA1\xEFsecret plan", NX("\x2605secret plan"), true},                                     // ★ before
        {"a secret\xA1\xBF plan", NX("a secret\x3011 plan"), true},                                 // 】 after
        {"a \xA1\xBFsecret plan", NX("a \x3011secret plan"), false},                                // 】 is no mark before
    };
    Internals(engine_).settings().flag = NORVEX_FLAG_MARK_ONLY;
    Keyword(NX("secret"));
    for (const MarkCase& c : cases) {
        record_.Reset();
        EXPECT_EQ(Match(c.ansi, MATCH_ANSI), c.recorded ? 1 : 0) << c.ansi;
        EXPECT_EQ(ResultFlag(), c.recorded ? 1 : -1) << c.ansi;
        // Without a reset here, the flag left by the ANSI call would answer for the wide call as
        // well.
        record_.Reset();
        EXPECT_EQ(MatchWide(c.wide), c.recorded ? 1 : 0) << c.ansi;
        EXPECT_EQ(ResultFlag(), c.recorded ? 1 : -1) << c.ansi;
    }
}

TEST_F(MatcherTest, UnmarkedHitWritesFlagZeroWithoutTheMarkOnlyFlag) {
    Keyword(NX("secret"));
    EXPECT_EQ(Match("the secret plan", MATCH_ANSI), 1);
    EXPECT_EQ(ResultFlag(), 0);
    // The record is not reset in between, so reading 1 afterwards shows that the later marked hit
    // replaced the stored zero and did not append a second "Flag" item behind it.
    EXPECT_EQ(Match("[secret]", MATCH_ANSI), 1);
    EXPECT_EQ(ResultFlag(), 1);
}

TEST_F(MatcherTest, ExcludeKeywordInUtf16EndsTheCallBeforeAnyKeyword) {
    Keyword(NX("secret"));
    Exclude(NX("draft"));
    // "secret" stands first in the text, yet the single entry is "draft": exclusion is decided by
    // a pass of its own, not by position. An exclusion also returns 1, so callers have to read the
    // state to tell it from an ordinary hit.
    EXPECT_EQ(MatchWide(NX("secret draft"), MATCH_ANSI | MATCH_UTF16 | MATCH_UTF8), 1);
    EXPECT_EQ(record_.state, STATE_EXCLUDED | STATE_FINISHED);
    const std::vector<Entry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].keyword, "draft");
}

TEST_F(MatcherTest, MarkOnlyFlagLeavesExcludeKeywordsToTheUtf8Search) {
    Internals(engine_).settings().flag = NORVEX_FLAG_MARK_ONLY;
    Exclude(NX("draft"));
    // The brackets would be a mark for an ordinary keyword, yet under the mark-only flag the
    // exclude keyword is not found by these two searches.
    EXPECT_EQ(Match("[draft]", MATCH_ANSI | MATCH_UTF16), 0);
    EXPECT_EQ(Match("[draft]", MATCH_ANSI | MATCH_UTF8), 1);
    EXPECT_EQ(record_.state, STATE_EXCLUDED | STATE_FINISHED);
}

TEST_F(MatcherTest, LaterEncodingsAreSearchedOnlyWhileNothingWasFound) {
    Keyword(NX("secret"));
    EXPECT_EQ(MatchWide(NX("secret"), MATCH_ANSI | MATCH_UTF16 | MATCH_UTF8), 1);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].match_type, TLV_WIDE);

    record_.Reset();
    // ANSI and UTF-8 would both match these bytes, and both store TLV_ANSI, so the type can't tell
    // which one ran. The single entry is what shows that the search stopped after one of them.
    EXPECT_EQ(Match("secret", MATCH_ANSI | MATCH_UTF16 | MATCH_UTF8), 1);   // no UTF-16 hit in these bytes
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].match_type, TLV_ANSI);
}

// A positive limit ends the file one entry early, though never before the first: 3 gives two
// entries, 2 and 1 both give one. Zero means no limit, so all five "abc" and the one "xyz" are
// recorded and the finished bit stays clear.
TEST_F(MatcherTest, EntryLimitCountsTheEntryJustAdded) {
    struct LimitCase {
        int32_t max_matched;
        size_t entries;
    };
    for (const LimitCase c : {LimitCase{3, 2}, LimitCase{1, 1}, LimitCase{2, 1}, LimitCase{0, 5}}) {
        Internals(engine_).settings().max_matched_times = c.max_matched;
        engine_.SetKeyword(nullptr);
        Keyword(NX("abc"));
        Keyword(NX("xyz"));   // after the limit no further keyword is searched
        record_.Reset();
        EXPECT_EQ(Match("abc abc abc abc abc xyz", MATCH_ANSI), 1);
        const size_t expected = c.max_matched == 0 ? 6 : c.entries;
        EXPECT_EQ(Entries().size(), expected) << c.max_matched;
        EXPECT_EQ(record_.state, c.max_matched == 0 ? STATE_FOUND : STATE_FOUND | STATE_FINISHED);
    }
}

TEST_F(MatcherTest, FirstHitModeFinishesTheFileOnce) {
    Internals(engine_).settings().flag = NORVEX_FLAG_FIRST_HIT;
    Internals(engine_).settings().max_matched_times = 2;   // both rules end the file at the first hit
    Keyword(NX("abc"));
    EXPECT_EQ(Match("abc abc", MATCH_ANSI), 1);
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_EQ(record_.state, STATE_FOUND | STATE_FINISHED);
}

// Entries are grouped by keyword and not by place in the text: both "alpha" hits come before the
// first "beta". The count lives in the record, so the UTF-8 call sees "alpha" already at 2 and
// adds its third hit without a summary. Hits without a summary still count.
TEST_F(MatcherTest, SummaryLimitCountsPerKeywordAcrossCallsAndEncodings) {
    Internals(engine_).settings().max_content_summary = 1;
    Keyword(NX("alpha"));
    Keyword(NX("beta"));
    EXPECT_EQ(Match("alpha beta alpha beta", MATCH_ANSI), 1);
    EXPECT_EQ(Match("alpha", MATCH_UTF8), 1);
    std::vector<std::pair<std::string, bool>> seen;
    for (const Entry& entry : Entries()) seen.emplace_back(entry.keyword, entry.has_content);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                        {"alpha", true}, {"alpha", false}, {"beta", true}, {"beta", false}, {"alpha", false}}));
    EXPECT_EQ(record_.keyword_hits, (std::map<std::string, int32_t>{{"alpha", 3}, {"beta", 2}}));
}

TEST_F(MatcherTest, SummaryLooksBackTwentyCharactersAndIsCleaned) {
    Keyword(NX("secret"));
    EXPECT_EQ(Match(std::string(30, 'x') + "secret", MATCH_ANSI), 1);
    // Of the thirty leading characters only the nearest twenty are kept, followed by the hit
    // itself.
    EXPECT_EQ(Entries()[0].content, nxstring(20, NX('x')) + NX("secret"));

    record_.Reset();   // fifteen GBK characters: twenty steps back reach the start
    std::string gbk;
    for (int i = 0; i < 15; ++i) gbk += "\xD6\xD0";   // 中
    EXPECT_EQ(Match(gbk + "secret", MATCH_ANSI), 1);
    // Fifteen characters take thirty bytes. Looking back twenty bytes would keep just ten of them,
    // so getting all fifteen shows that the steps are whole characters.
    EXPECT_EQ(Entries()[0].content, nxstring(15, nxchar(0x4E2D)) + NX("secret"));

    record_.Reset();
    EXPECT_EQ(MatchWide(NX("\r\n  <b>'secret'</b> 100%")), 1);
    // Line ends, the leading blanks, angle brackets, quotes and the percent sign are dropped,
    // while the slash and the inner blank stay.
    EXPECT_EQ(Entries()[0].content, NX("bsecret/b 100"));
}

TEST_F(MatcherTest, ByteOrderMarkIsNotPartOfTheText) {
    Internals(engine_).settings().flag = NORVEX_FLAG_MARK_ONLY;   // alone on the first line only without the mark unit
    Keyword(NX("secret"));
    EXPECT_EQ(MatchWide(NX("\xFEFFsecret\nmore")), 1);
    EXPECT_EQ(Entries()[0].content, NX("secret\nmore"));
}

TEST_F(MatcherTest, PageIndexIsWrittenInDecimal) {
    Keyword(NX("secret"));
    Match("secret", MATCH_ANSI);
    record_.page_index = 12;
    Match("secret", MATCH_ANSI);
    ASSERT_EQ(Entries().size(), 2u);
    EXPECT_EQ(Entries()[0].page, "0");
    EXPECT_EQ(Entries()[1].page, "12");
}

// The first hit runs over 302 bytes, but its stored text stops at 250: the "a" and 249 blanks. The
// search resumes there, passes the remaining blanks and finds "aa". Resuming after the full hit
// would leave a single "a" and no second entry.
TEST_F(MatcherTest, SearchGoesOnAfterTheShownPartOfALongHit) {
    Keyword(NX("aa"));
    EXPECT_EQ(Match("a" + std::string(300, ' ') + "aa", MATCH_ANSI), 1);
    const std::vector<std::string> texts = MatchTexts();
    ASSERT_EQ(texts.size(), 2u);   // the second search starts inside the first hit
    EXPECT_EQ(texts[0], "a" + std::string(249, ' '));
    EXPECT_EQ(texts[1], "aa");
}

int NORVEX_CALL AlwaysStop(void*) { return 1; }
// The engine hands back the context pointer untouched, so it has to point at an int that outlives
// the matching call.
int NORVEX_CALL CountPause(void* context) {
    ++*static_cast<int*>(context);
    return 0;
}

TEST_F(MatcherTest, StopQueryEndsMatchingAndSetsTheStopFlag) {
    int pauses = 0;
    Internals(engine_).callbacks().context = &pauses;
    Internals(engine_).callbacks().on_pause = &CountPause;
    Internals(engine_).callbacks().on_stop = &AlwaysStop;
    Keyword(NX("secret"));
    EXPECT_EQ(Match("secret", MATCH_ANSI | MATCH_UTF16 | MATCH_UTF8), 0);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Internals(engine_).stop().load(), 1u);
    // The count reaches 3 although the stop query already answers yes at the first encoding, so
    // the pause gate is still passed for the remaining ones.
    EXPECT_EQ(pauses, 3);   // one pause gate before each encoding
}

TEST_F(MatcherTest, EmptyOrNullTextMatchesNothing) {
    Keyword(NX("secret"));
    EXPECT_EQ(engine_.FileDataMatch(nullptr, 6, record_, MATCH_ANSI), 0);
    EXPECT_EQ(Match("", MATCH_ANSI | MATCH_UTF16 | MATCH_UTF8), 0);
    // Once the byte order mark is taken off, no text remains to search.
    EXPECT_EQ(MatchWide(NX("\xFEFF")), 0);
    EXPECT_EQ(record_.state, STATE_INITIAL);
}

TEST_F(MatcherTest, FileNameMatchSearchesTheFinalComponentOnly) {
    Keyword(NX("secret"));
    Exclude(NX("draft"));   // not consulted for names
    const nxstring folder = nxstring(NX("secret")) + kPathSeparator + NX("x") + kPathSeparator;
    EXPECT_EQ(engine_.FileNameMatch((folder + NX("plain.txt")).c_str(), record_), 0);
    // The name holds two hits, but the file is finished after the first, so a single entry with
    // "SECRET" remains. Case is folded as in the loose search, and the match text is stored as
    // UTF-16.
    EXPECT_EQ(engine_.FileNameMatch((folder + NX("draft-SECRET-secret.txt")).c_str(), record_), 1);
    EXPECT_EQ(record_.state, STATE_FOUND | STATE_FINISHED);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].match_text, Utf16Le(NX("SECRET")));
    EXPECT_EQ(engine_.FileNameMatch(NX("secret.txt"), record_), 1);
    EXPECT_EQ(engine_.FileNameMatch(nullptr, record_), 0);
}

TEST_F(MatcherTest, MatchWideStringMatchesAsUtf16) {
    Keyword(NX("secret"));
    RecordSink sink(engine_, record_);
    EXPECT_EQ(MatchWideString(sink, nullptr), 0);
    EXPECT_EQ(MatchWideString(sink, NX("")), 0);
    EXPECT_EQ(MatchWideString(sink, NX("no hit")), 0);
    EXPECT_EQ(MatchWideString(sink, NX("top secret")), 1);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].match_type, TLV_WIDE);
    Exclude(NX("draft"));
    // The record still carries the earlier hit. The exact comparison below therefore also shows
    // that exclusion replaces the state, since STATE_FOUND is no longer part of it.
    EXPECT_EQ(MatchWideString(sink, NX("a draft")), 1);
    EXPECT_EQ(record_.state, STATE_EXCLUDED | STATE_FINISHED);
}

// A sink that lists the hits it is given and answers stop at the hit `stop_at` (0: never).
class HitList final : public HitSink {
public:
    explicit HitList(size_t stop_at) : stop_at_(stop_at) {}
    HitAnswer OnHit(const KeywordHit& hit, const HitSummary&) override {
        hits.push_back({*hit.keyword, hit.offset, hit.span});
        return hits.size() == stop_at_ ? HitAnswer::kStop : HitAnswer::kGoOn;
    }
    struct Seen {
        std::string keyword;
        size_t offset;
        size_t span;
        bool operator==(const Seen& other) const {
            return keyword == other.keyword && offset == other.offset && span == other.span;
        }
    };
    std::vector<Seen> hits;

private:
    size_t stop_at_;
};

TEST_F(MatcherTest, SearchersReportEachHitToTheSinkUntilItAnswersStop) {
    Keyword(NX("secret"));
    const std::shared_ptr<const CompiledKeywords> compiled = engine_.keywords().Compiled();
    const MatchOptions options = engine_.MatchOptionsNow();
    const std::string text = "a secret, b SECRET, c s e c r e t";   // the spaced one only in loose searches
    const std::string wide = Utf16Le(AsciiToWide(text.c_str()));
    using Seen = HitList::Seen;
    enum class Set { kAnsi, kWide, kUtf8 };
    const struct {
        Set set;
        size_t stop_at;
        std::vector<Seen> expected;
    } cases[] = {
        {Set::kAnsi, 0, {{"secret", 2, 6}, {"secret", 12, 6}, {"secret", 22, 11}}},
        {Set::kAnsi, 2, {{"secret", 2, 6}, {"secret", 12, 6}}},
        {Set::kWide, 0, {{"secret", 2, 6}, {"secret", 12, 6}, {"secret", 22, 11}}},
        {Set::kWide, 1, {{"secret", 2, 6}}},
        {Set::kUtf8, 0, {{"secret", 2, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.set)) + " stop at " + std::to_string(c.stop_at));
        HitList sink(c.stop_at);
        const std::string& bytes = c.set == Set::kWide ? wide : text;
        buffer_.assign(bytes.begin(), bytes.end());
        buffer_.resize(bytes.size() + 2, 0);
        const char* data = buffer_.data();
        int reported = 0;
        switch (c.set) {
            case Set::kAnsi: reported = SearchA(compiled->keywords_a(), options, engine_, data, bytes.size(), sink); break;
            case Set::kWide: reported = SearchW(compiled->keywords_w(), options, engine_, data, bytes.size(), sink); break;
            case Set::kUtf8: reported = SearchU(compiled->keywords_u(), options, engine_, data, bytes.size(), sink); break;
        }
        EXPECT_EQ(reported, 1);
        EXPECT_EQ(sink.hits, c.expected);
    }
}

}  // namespace
