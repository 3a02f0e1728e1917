// Randomized comparison of the content matcher with its step-by-step reference implementation.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "match/compiled_keywords.h"
#include "match/hit_cursors.h"
#include "match/skip_free_text.h"
#include "match/text_search.h"
#include "support/matcher_oracle.h"
#include "text/convert.h"

using namespace norvex;

namespace {

using oracle::MatchCase;
using Bytes = std::vector<uint8_t>;

// Pieces of ANSI text: letters in both cases, skip characters, GBK characters
// (one with the trail byte 0xA1), the marks and marker words, summary
// characters the cleaning removes, a zero byte and a lone lead byte.
const std::vector<std::string> kAnsiPieces = {
    "s", "S", "e", "E", "c", "C", "r", "t", "a", "b", " ", "\t", "\r", "\n", "\xA1", "[", "]",
    "\xA1\xEF", "\xA1\xEE", "\xA1\xBE", "\xA1\xBF", "\xA1\xBC", "\xA1\xBD", "\xC3\xDC\xBC\xB6",
    "\xBB\xFA\xC3\xD8", "\xC3\xDC", "\xBC\xB6", "\xBB\xFA", "\xC3\xD8", "\xB0\xA1", "<", "%", "'",
    std::string(1, '\0'), "\x81", "x"};
const std::vector<std::string> kAnsiKeywordPieces = {"s", "S", "e", "E", "c", "t", "a", "b", "\xC3\xDC",
                                                     "\xBB\xFA", "\xB0\xA1", "\xC3\xD8", " ", "\xA1", "\x81"};

const std::vector<uint16_t> kWidePieces = {
    's', 'S', 'e', 'E', 'c', 'r', 't', 'a', ' ', '\t', '\r', '\n', 0x3000, 0xA1A1, '[', ']', 0x2605, 0x2606,
    0x3010, 0x3011, 0x3016, 0x3017, 0x5BC6, 0x7EA7, 0x871C, 0x673A, 0x79D8, 0, '<', '?', 0x4E2D, 0x0161};
const std::vector<uint16_t> kWideKeywordPieces = {'s', 'S', 'e', 'E', 'c', 't', 'a', 0x5BC6, 0x7EA7, 0x4E2D,
                                                  ' ', 0x3000, 0x0141};

class Generator {
public:
    // `many_keywords`: every case sets more keywords than the byte tables serve,
    // so that candidates come from the prefix table's scan.
    explicit Generator(uint32_t seed, bool many_keywords = false) : random_(seed), many_keywords_(many_keywords) {}

    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }
    template <class T>
    const T& Pick(const std::vector<T>& items) { return items[Below(items.size())]; }

    // Skip characters between two keyword characters: none, a few, or more
    // than "MatchText" holds.
    template <class Sequence, class Unit>
    void AddSkipRun(Sequence& text, const std::vector<Unit>& skips) {
        const size_t length = Chance(60) ? 0 : Chance(80) ? 1 + Below(3) : 120 + Below(200);
        for (size_t i = 0; i < length; ++i) text.push_back(Pick(skips));
    }

    // An occurrence of `keyword` with skip runs between its bytes or units
    // and, now and then, a letter in the other case.
    template <class Sequence, class Unit>
    void AddOccurrence(Sequence& text, const Sequence& keyword, const std::vector<Unit>& skips) {
        for (size_t i = 0; i < keyword.size(); ++i) {
            Unit c = static_cast<Unit>(keyword[i]);
            if (Chance(20) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = static_cast<Unit>(c ^ 0x20);
            text.push_back(c);
            if (i + 1 < keyword.size()) AddSkipRun(text, skips);
        }
    }

    // `pieces` pieces; `sparse` texts are mostly filler, so that their hits stay few.
    std::string AnsiText(size_t pieces, bool sparse) {
        static const std::vector<char> kSkips = {' ', '\t', '\r', '\n', '\xA1'};
        std::string text;
        for (size_t i = 0; i < pieces; ++i) {
            if (sparse && !Chance(3)) {
                text += static_cast<char>('0' + Below(10));
            } else if (!ansi_keywords_.empty() && Chance(5)) {
                AddOccurrence(text, Pick(ansi_keywords_), kSkips);
            } else if (Chance(2)) {
                text += std::string(100 + Below(200), ' ');   // spans longer than "MatchText" holds
            } else if (Chance(3)) {
                text += static_cast<char>(Below(256));
            } else {
                text += Pick(kAnsiPieces);
            }
        }
        return text;
    }

    std::string AnsiKeyword() {
        std::string keyword;
        const size_t pieces = 1 + Below(3);
        for (size_t i = 0; i < pieces; ++i) keyword += Pick(kAnsiKeywordPieces);
        return keyword;
    }

    nxstring WideKeyword() {
        nxstring keyword;
        const size_t pieces = 1 + Below(3);
        for (size_t i = 0; i < pieces; ++i) keyword += static_cast<nxchar>(Pick(kWideKeywordPieces));
        return keyword;
    }

    Bytes WideText(size_t pieces, bool sparse) {
        static const std::vector<uint16_t> kSkips = {' ', '\t', '\r', '\n', 0xA1A1, 0x3000};
        std::vector<uint16_t> units;
        if (Chance(20)) units.push_back(0xFEFF);
        for (size_t i = 0; i < pieces; ++i) {
            if (sparse && !Chance(3)) {
                units.push_back(static_cast<uint16_t>('0' + Below(10)));
            } else if (!wide_keywords_.empty() && Chance(5)) {
                AddOccurrence(units, Pick(wide_keywords_), kSkips);
            } else if (Chance(2)) {
                units.insert(units.end(), 100 + Below(200), 0x3000);
            } else if (Chance(3)) {
                units.push_back(static_cast<uint16_t>(Below(0x10000)));
            } else {
                units.push_back(Pick(kWidePieces));
            }
        }
        Bytes bytes;
        for (const uint16_t unit : units) {
            bytes.push_back(static_cast<uint8_t>(unit));
            bytes.push_back(static_cast<uint8_t>(unit >> 8));
        }
        if (Chance(10)) bytes.push_back(static_cast<uint8_t>(Below(256)));   // an odd byte length
        return bytes;
    }

    Bytes Utf8Text(size_t pieces, bool sparse) {
        nxstring wide;
        for (size_t i = 0; i < pieces; ++i) {
            const uint16_t unit = sparse && !Chance(3) ? static_cast<uint16_t>('0' + Below(10)) : Pick(kWidePieces);
            wide += static_cast<nxchar>(unit == 0 ? 'z' : unit);
        }
        std::string text = WideToUtf8(wide);
        for (size_t i = 0; !utf8_keywords_.empty() && i < 3; ++i) {
            if (Chance(50)) text.insert(Below(text.size() + 1), Pick(utf8_keywords_));
        }
        if (Chance(10)) text.insert(Below(text.size() + 1), 1, '\0');
        return Bytes(text.begin(), text.end());
    }

    // Keywords set the way the host sets them, all three forms of each, and
    // now and then a key put straight into one set.
    void Keywords(MatchCase& c) {
        // Now and then more keywords than the scan has buckets, so that buckets are shared.
        const size_t count = many_keywords_ ? BucketFilter::kNibbleScanKeywords + 1 + Below(100)
                             : Chance(10) ? 9 + Below(25) : Below(5);
        for (size_t i = 0; i < count; ++i) {
            const nxstring keyword = WideKeyword();
            const bool exclude = Chance(20);
            const int value = exclude ? 0 : 1;
            (exclude ? c.exclude_w : c.keywords_w)[keyword] = value;
            (exclude ? c.exclude_a : c.keywords_a)[WideToAnsi(keyword)] = value;
            (exclude ? c.exclude_u : c.keywords_u)[WideToUtf8(keyword)] = value;
        }
        if (Chance(50)) c.keywords_a[AnsiKeyword()] = 1;
        if (Chance(10)) c.exclude_a[AnsiKeyword()] = 0;
        if (Chance(30)) c.keywords_w[WideKeyword()] = Chance(80) ? 1 : 0;
        if (Chance(30)) c.keywords_u[WideToUtf8(WideKeyword())] = 1;
        for (const auto* set : {&c.keywords_a, &c.exclude_a}) {
            for (const auto& entry : *set) ansi_keywords_.push_back(entry.first);
        }
        for (const auto* set : {&c.keywords_u, &c.exclude_u}) {
            for (const auto& entry : *set) utf8_keywords_.push_back(entry.first);
        }
        for (const auto* set : {&c.keywords_w, &c.exclude_w}) {
            for (const auto& entry : *set) wide_keywords_.emplace_back(entry.first.begin(), entry.first.end());
        }
        if (Chance(20) && !c.keywords_a.empty()) {
            std::string key = c.keywords_a.begin()->first;
            for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            c.hits_before[key] = static_cast<int32_t>(Below(3));
        }
    }

    MatchCase Case(bool large) { return Case(large, static_cast<MatchCase::Entry>(Below(4))); }

    MatchCase Case(bool large, MatchCase::Entry entry) {
        MatchCase c;
        c.entry = entry;
        c.mode = static_cast<uint32_t>(Below(16));   // MATCH_RAW_BLOCK too
        c.exclude_set = Chance(20);
        c.first_hit_only = Chance(30) ? 1 : 0;
        c.flag = (Chance(40) ? NORVEX_FLAG_MARK_ONLY : 0) | (Chance(30) ? NORVEX_FLAG_FIRST_HIT : 0);
        const int32_t limits[] = {0, 0, 0, 1, 2, 3, 5, -1};
        c.max_matched = limits[Below(8)];
        c.max_summary = limits[Below(8)];
        c.page_index = static_cast<int32_t>(Below(5)) - 1;
        c.stop_after = Chance(15) ? static_cast<int>(Below(20)) : -1;
        Keywords(c);
        const size_t texts = 1 + Below(3);
        for (size_t i = 0; i < texts; ++i) {
            const size_t pieces = large ? 20000 + Below(30000) : Below(120);
            switch (c.entry) {
                case MatchCase::Entry::kWide: c.texts.push_back(WideText(pieces, large)); break;
                case MatchCase::Entry::kUtf8: c.texts.push_back(Utf8Text(pieces, large)); break;
                case MatchCase::Entry::kAnsi: {
                    const std::string text = AnsiText(pieces, large);
                    c.texts.emplace_back(text.begin(), text.end());
                    break;
                }
                case MatchCase::Entry::kDispatcher: {
                    // The dispatcher reads one buffer in several encodings.
                    const size_t kind = Below(3);
                    if (kind == 0) {
                        c.texts.push_back(WideText(pieces, large));
                    } else if (kind == 1) {
                        c.texts.push_back(Utf8Text(pieces, large));
                    } else {
                        const std::string text = AnsiText(pieces, large);
                        c.texts.emplace_back(text.begin(), text.end());
                    }
                    break;
                }
            }
        }
        return c;
    }

private:
    std::mt19937 random_;
    bool many_keywords_;
    std::vector<std::string> ansi_keywords_;
    std::vector<std::string> utf8_keywords_;
    std::vector<std::vector<uint16_t>> wide_keywords_;
};

// How many compared cases reached each rule.
struct Coverage {
    int with_entries = 0;
    int finished = 0;
    int excluded = 0;
    int marked = 0;
    int stopped = 0;
};

Coverage CompareCases(uint32_t first_seed, int count, bool large, bool many_keywords = false) {
    Coverage coverage;
    for (int i = 0; i < count; ++i) {
        const uint32_t seed = first_seed + static_cast<uint32_t>(i);
        Generator generator(seed, many_keywords);
        oracle::CaseOutcome outcome;
        const std::string difference = oracle::CompareWithReference(generator.Case(large), &outcome);
        EXPECT_EQ(difference, "") << "seed " << seed;
        if (!difference.empty()) break;
        coverage.with_entries += outcome.entries > 0;
        coverage.finished += (outcome.state & 8) != 0 && outcome.state != 12;
        coverage.excluded += outcome.state == 12;
        coverage.marked += outcome.marked;
        coverage.stopped += outcome.stopped;
    }
    return coverage;
}

TEST(MatcherReferenceTest, SmallTextsMatchTheReference) {
    const Coverage coverage = CompareCases(1, 20000, false);
    EXPECT_GT(coverage.with_entries, 4000);
    EXPECT_GT(coverage.finished, 500);
    EXPECT_GT(coverage.excluded, 100);
    EXPECT_GT(coverage.marked, 500);
    EXPECT_GT(coverage.stopped, 500);
}

// Sets of many keywords take their candidates from the prefix table: its first
// check over whole windows (AVX2 or plain) and its second check at each candidate.
TEST(MatcherReferenceTest, ManyKeywordsMatchTheReference) {
    EXPECT_GT(CompareCases(2000000, 3000, false, true).with_entries, 600);
    EXPECT_GT(CompareCases(3000000, 20, true, true).with_entries, 5);
}

// Texts longer than one search block, so that candidate scans and hit streams
// cross block boundaries.
TEST(MatcherReferenceTest, LargeTextsMatchTheReference) {
    const Coverage coverage = CompareCases(1000000, 60, true);
    EXPECT_GT(coverage.with_entries, 10);
}

// Every hit of every keyword from HitCursors, keywords asked in order.
template <class Search>
std::vector<std::vector<std::pair<size_t, size_t>>> AllHits(Search& search, size_t keyword_count, size_t length,
                                                            size_t block) {
    HitCursors<Search> cursors(search, length, block);
    std::vector<std::vector<std::pair<size_t, size_t>>> hits(keyword_count);
    for (size_t k = 0; k < hits.size(); ++k) {
        Hit hit;
        while (cursors.Next(k, &hit)) hits[k].emplace_back(hit.start, hit.span);
    }
    return hits;
}

// The reference's plain loop: each search goes on where the last one stopped.
template <class Find>
std::vector<std::pair<size_t, size_t>> ReferenceHits(Find&& find, size_t step_limit) {
    std::vector<std::pair<size_t, size_t>> hits;
    oracle::LooseHit hit;
    size_t position = 0;
    while (find(position, &hit)) {
        hits.emplace_back(hit.start, hit.span);
        position = hit.start + std::min(hit.span, step_limit);
    }
    return hits;
}

TEST(MatcherReferenceTest, BlockWalkGivesEachKeywordTheHitsOfItsOwnSearch) {
    const size_t blocks[] = {1, 2, 3, 5, 16, 17, 31, 64, 100, 4096};
    for (uint32_t seed = 500000; seed < 500600; ++seed) {
        Generator generator(seed);
        const size_t block = blocks[generator.Below(10)];
        const bool large = generator.Chance(20);
        using Hits = std::vector<std::vector<std::pair<size_t, size_t>>>;

        MatchCase ansi_case = generator.Case(large, MatchCase::Entry::kAnsi);
        const Bytes& ansi_bytes = ansi_case.texts[0];
        const AnsiText ansi{ansi_bytes.data(), ansi_bytes.size()};
        const CompiledSetA ansi_keywords = CompileSetA(ansi_case.keywords_a);
        Hits ansi_expected;
        for (const auto& entry : ansi_case.keywords_a) {
            const std::vector<std::string> characters = oracle::SplitKeywordA(entry.first);
            ansi_expected.push_back(ReferenceHits([&](size_t from, oracle::LooseHit* hit) {
                return oracle::FindKeywordLooseA(ansi.data, ansi.length, from, characters, hit);
            }, 250));
        }
        LooseSearchA ansi_search(ansi, ansi_keywords);
        EXPECT_EQ(AllHits(ansi_search, ansi_keywords.size(), ansi.length, block), ansi_expected) << "ANSI, seed " << seed;

        MatchCase wide_case = generator.Case(large, MatchCase::Entry::kWide);
        const Bytes& wide_bytes = wide_case.texts[0];
        std::vector<uint16_t> units(wide_bytes.size() / 2);
        for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<uint16_t>(wide_bytes[2 * i] | wide_bytes[2 * i + 1] << 8);
        const WideText wide{wide_bytes.data(), units.size()};
        const CompiledSetW wide_keywords = CompileSetW(wide_case.keywords_w);
        Hits wide_expected;
        for (const auto& entry : wide_case.keywords_w) {
            wide_expected.push_back(ReferenceHits([&](size_t from, oracle::LooseHit* hit) {
                return oracle::FindKeywordLooseW(units.data(), units.size(), from, entry.first, hit);
            }, 250));
        }
        LooseSearchW wide_search(wide, wide_keywords);
        EXPECT_EQ(AllHits(wide_search, wide_keywords.size(), wide.length, block), wide_expected) << "UTF-16, seed " << seed;

        MatchCase utf8_case = generator.Case(large, MatchCase::Entry::kUtf8);
        Bytes utf8_bytes = utf8_case.texts[0];
        utf8_bytes.resize(static_cast<size_t>(std::find(utf8_bytes.begin(), utf8_bytes.end(), 0) - utf8_bytes.begin()));
        const AnsiText utf8{utf8_bytes.data(), utf8_bytes.size()};
        const CompiledSetU utf8_keywords = CompileSetU(utf8_case.keywords_u);
        Hits utf8_expected;
        for (const auto& entry : utf8_case.keywords_u) {
            utf8_expected.push_back(ReferenceHits([&](size_t from, oracle::LooseHit* hit) {
                return oracle::FindKeywordExactU(utf8.data, utf8.length, from, entry.first, hit);
            }, SIZE_MAX));
        }
        ExactSearchU utf8_search(utf8, utf8_keywords);
        EXPECT_EQ(AllHits(utf8_search, utf8_keywords.size(), utf8.length, block), utf8_expected) << "UTF-8, seed " << seed;
    }
}

}  // namespace

// The character starts of the vector stepping equal those of stepping byte by
// byte from the start, for windows asked at any ascending positions.
TEST(MatcherReferenceTest, GbkCharacterStartsMatchSteppingFromTheStart) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        Bytes text(1 + random() % 700);
        const int lead_share = static_cast<int>(random() % 100);   // long runs of lead bytes, or few
        for (uint8_t& byte : text) {
            byte = static_cast<int>(random() % 100) < lead_share ? static_cast<uint8_t>(0x81 + random() % 0x7E)
                                                                 : static_cast<uint8_t>(random() % 0x81);
        }
        std::vector<bool> begins(text.size() + 64, true);
        for (size_t p = 0; p < text.size(); ++p) begins[p] = false;
        for (size_t p = 0; p < text.size(); p += (text[p] >= 0x81 && text[p] <= 0xFE) ? 2 : 1) begins[p] = true;
        const norvex::AnsiText view{text.data(), text.size()};
        GbkCharStarts starts(view);
        for (size_t p = random() % 8; p < text.size(); p += 1 + random() % 90) {
            const uint64_t mask = starts.Window(p);
            for (size_t i = 0; i < 64 && p + i < text.size(); ++i) {
                ASSERT_EQ((mask >> i) & 1, begins[p + i] ? 1u : 0u) << "round " << round << " byte " << p + i;
            }
        }
    }
}

// Many keywords that share their beginning, over text that repeats it: every
// position passes the candidate scan and the walk at each follows the shared
// beginning once for all of them.
TEST(MatcherReferenceTest, KeywordsSharingABeginningMatchTheReference) {
    struct SharedCase {
        std::string beginning;   // of every keyword and of the repeated text
        std::string filler;      // text between repetitions
        size_t keywords;
    };
    const SharedCase cases[] = {{"secret", "", 300}, {"aaaaaaaa", "", 400}, {"\xBB\xFA\xC3\xDC", " \xA1\xA1", 200}};
    for (const SharedCase& shared : cases) {
        for (const MatchCase::Entry entry : {MatchCase::Entry::kAnsi, MatchCase::Entry::kWide, MatchCase::Entry::kUtf8}) {
            MatchCase c;
            c.entry = entry;
            std::string text;
            for (size_t i = 0; i < 600; ++i) text += shared.beginning + shared.filler;
            for (size_t k = 0; k < shared.keywords; ++k) {
                const std::string keyword = shared.beginning + std::to_string(k);
                c.keywords_a[keyword] = 1;
                c.keywords_w[AnsiToWide(keyword.c_str())] = 1;
                c.keywords_u[WideToUtf8(AnsiToWide(keyword.c_str()))] = 1;
                if (k % 50 == 0) text += keyword;   // a few hits
            }
            std::string encoded = text;
            if (entry == MatchCase::Entry::kWide) {
                encoded.clear();
                for (const nxchar unit : AnsiToWide(text.c_str())) {
                    encoded += static_cast<char>(unit & 0xFF);
                    encoded += static_cast<char>(unit >> 8);
                }
            } else if (entry == MatchCase::Entry::kUtf8) {
                encoded = WideToUtf8(AnsiToWide(text.c_str()));
            }
            c.texts.emplace_back(encoded.begin(), encoded.end());
            oracle::CaseOutcome outcome;
            EXPECT_EQ(oracle::CompareWithReference(c, &outcome), "") << shared.beginning << " entry " << static_cast<int>(entry);
            EXPECT_GT(outcome.entries, 0);
        }
    }
}

// A large set of words with suffixes: keywords that begin with the same unit
// share the short keywords' tables (a short one's later units must still
// pass), and a keyword alike with the one before it only in its first units
// still adds its own starts.
TEST(MatcherReferenceTest, SuffixedWordsOfALargeSetMatchTheReference) {
    std::vector<std::string> keywords = {"ac", "axy", "qr", "abcdefg", "abcdefgz", "abcdefgh", "abcdWXYZ"};
    for (const char* word : {"abcdefgh", "abcdefg", "qrstuvwxyz"}) {
        for (const char* suffix : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}) keywords.push_back(std::string(word) + suffix);
    }
    const std::string hits[] = {"axy", "a x\ty", "A\r\nXy", "abcdefgz", "abcde fgz", "abcdWXYZ", "abcd w xyz", "qrstuvwxyz7"};
    for (const MatchCase::Entry entry : {MatchCase::Entry::kAnsi, MatchCase::Entry::kWide, MatchCase::Entry::kUtf8}) {
        for (const std::string& hit : hits) {
            MatchCase c;
            c.entry = entry;
            for (const std::string& keyword : keywords) {
                if (keyword.find("qrstuvwxyz") == std::string::npos || hit[0] == 'q') {
                    c.keywords_a[keyword] = 1;
                    c.keywords_w[AnsiToWide(keyword.c_str())] = 1;
                    c.keywords_u[keyword] = 1;
                }
            }
            std::string text;
            for (size_t i = 0; i < 100; ++i) text += "no a-b here ";
            text += hit;
            for (size_t i = 0; i < 100; ++i) text += " nothing";
            std::string encoded = text;
            if (entry == MatchCase::Entry::kWide) {
                encoded.clear();
                for (const char byte : text) {
                    encoded += byte;
                    encoded += '\0';
                }
            }
            c.texts.emplace_back(encoded.begin(), encoded.end());
            oracle::CaseOutcome outcome;
            EXPECT_EQ(oracle::CompareWithReference(c, &outcome), "") << hit << " entry " << static_cast<int>(entry);
            // UTF-8 text is compared with the keywords' own skip characters only.
            if (entry != MatchCase::Entry::kUtf8) EXPECT_GT(outcome.entries, 0) << hit << " entry " << static_cast<int>(entry);
        }
    }
}

namespace {

// GBK text pieces for texts full of skip characters: the skip characters, a
// GBK character with the trail byte 0xA1, the ideographic space's byte alone,
// a lone lead byte, letters and Chinese characters of the keywords.
const std::vector<std::string> kSkipPieces = {"\xA1\xA1", " ", "\t", "\r", "\n"};
const std::vector<std::string> kFloodPieces = {"\xB0\xA1", "\xA1", "\x81", "a", "B", "x", "\xC3\xDC", "\xBC\xB6",
                                               "\xBB\xFA", "\xA1\xEF", "q"};

// Whether the GBK character at p, p a character start, is a skip character.
bool IsSkipAt(const Bytes& text, size_t p) {
    const uint8_t c = text[p];
    if (c >= 0x81 && c <= 0xFE) return c == 0xA1 && p + 1 < text.size() && text[p + 1] == 0xA1;
    return c == 0x09 || c == 0x20 || c == 0x0A || c == 0x0D;
}

}  // namespace

// The kept bytes are the bytes of the characters, stepped from the start of
// the text, that are no skip characters; windows asked with gaps between them
// begin where they are asked.
TEST(MatcherReferenceTest, SkipFreeTextKeepsTheCharactersAHitCompares) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        Bytes text;
        const size_t wanted = 1 + random() % 3000;
        while (text.size() < wanted) {
            const std::string& piece = random() % 2 == 0 ? kSkipPieces[random() % kSkipPieces.size()]
                                                         : kFloodPieces[random() % kFloodPieces.size()];
            text.insert(text.end(), piece.begin(), piece.end());
        }
        std::vector<size_t> kept;   // positions of kept bytes
        std::vector<bool> starts(text.size(), false);
        for (size_t p = 0; p < text.size();) {
            const size_t length = (text[p] >= 0x81 && text[p] <= 0xFE) ? 2 : 1;
            starts[p] = true;
            for (size_t i = p; i < p + length && i < text.size(); ++i) {
                if (!IsSkipAt(text, p)) kept.push_back(i);
            }
            p += length;
        }
        const norvex::AnsiText view{text.data(), text.size()};
        SkipFreeText skip_free(view);
        for (size_t from = random() % 64; from < text.size(); from += 1 + random() % 400) {
            const size_t limit = std::min(text.size(), from + 1 + random() % 300);
            skip_free.Cover(from, limit, 16);
            const size_t first = static_cast<size_t>(std::lower_bound(kept.begin(), kept.end(), from) - kept.begin());
            const size_t last = static_cast<size_t>(std::lower_bound(kept.begin(), kept.end(), limit) - kept.begin());
            const size_t begin = skip_free.KeptFrom(from);
            ASSERT_EQ(skip_free.KeptFrom(limit) - begin, last - first) << "round " << round << " from " << from;
            for (size_t i = first; i < last; ++i) {
                bool begins = false;
                const size_t index = begin + (i - first);
                ASSERT_EQ(skip_free.Original(index, &begins), kept[i]) << "round " << round << " byte " << kept[i];
                EXPECT_EQ(begins, starts[kept[i]]);
                EXPECT_EQ(skip_free.bytes()[index], text[kept[i]]);
            }
            from = limit;
        }
    }
}

// Texts where skip characters follow most characters, in stretches between
// plain ones, so that blocks change between the raw filter and the one over
// the text without its skip characters; keywords of letters and GBK
// characters, with hits that have skip characters between their characters.
TEST(MatcherReferenceTest, TextsFullOfSkipCharactersMatchTheReference) {
    struct FloodCase {
        size_t keywords;   // up to 16 take the byte tables, more the prefix table
        int flood_percent; // of the characters followed by skip characters in a flooded stretch
    };
    const FloodCase cases[] = {{3, 50}, {10, 90}, {40, 50}, {40, 100}};
    std::mt19937 random(23);
    const auto pick = [&](const std::vector<std::string>& pieces) { return pieces[random() % pieces.size()]; };
    for (const FloodCase& flood : cases) {
        for (int round = 0; round < 2; ++round) {
            MatchCase c;
            c.entry = MatchCase::Entry::kAnsi;
            std::vector<std::string> keywords;
            while (keywords.size() < flood.keywords) {
                std::string keyword;
                for (size_t i = 0, count = 1 + random() % 4; i < count; ++i) keyword += pick(kFloodPieces);
                const LooseKeywordA form = MakeLooseKeywordA(keyword);
                if (!form.regular || form.never) continue;   // the others are compared one by one
                keywords.push_back(keyword);
                c.keywords_a[keyword] = 1;
            }
            ASSERT_TRUE(CompileSetA(c.keywords_a).skip_free_filter.has_value());
            std::string text;
            // Past two search blocks, flooded and plain stretches in turn.
            while (text.size() < 72000) {
                const bool flooded = (text.size() / 20000) % 2 == 0;
                if (random() % 200 == 0) {
                    for (const char byte : keywords[random() % keywords.size()]) {
                        text += byte;
                        if (random() % 3 == 0) text += pick(kSkipPieces);
                    }
                }
                text += pick(kFloodPieces);
                if (flooded && static_cast<int>(random() % 100) < flood.flood_percent) {
                    for (size_t n = 1 + random() % 4; n > 0; --n) text += pick(kSkipPieces);
                }
            }
            c.texts.emplace_back(text.begin(), text.end());
            oracle::CaseOutcome outcome;
            EXPECT_EQ(oracle::CompareWithReference(c, &outcome), "")
                << flood.keywords << " keywords, round " << round;
            EXPECT_GT(outcome.entries, 0);
        }
    }
}

// UTF-16 keywords of units that the unit scan reads as 0x20 (skip units and
// the other units up to 0x20) or whose low byte is that of a skip unit or a
// letter, in sets small and large enough to share buckets, and sets for the
// prefix table whose keywords of two and three units have tables of their
// own, over texts of the same units long past one scan window.
TEST(MatcherReferenceTest, UnitsReadLikeSkipUnitsMatchTheReference) {
    const std::vector<uint16_t> units = {0x01, 0x0B, 0x1F, ' ', '\t', 0x3000, 0xA1A1, 0x4E20, 0x4E09, 0x4E0D,
                                         0x4E00, 'a', 'A', 'b', 0x0141, 0x2009, 0x00A1, 0x6F20};
    struct SetCase {
        size_t keywords;
        size_t shortest;   // units of the shortest keyword (one-unit keywords keep the prefix scan plain)
    };
    const SetCase cases[] = {{1, 1}, {5, 1}, {12, 1}, {40, 2}};
    std::mt19937 random(41);
    const auto pick = [&] { return units[random() % units.size()]; };
    for (const SetCase& set : cases) {
        const size_t keyword_count = set.keywords;
        for (int round = 0; round < 20; ++round) {
            MatchCase c;
            c.entry = MatchCase::Entry::kWide;
            c.first_hit_only = static_cast<int>(random() % 2);
            std::vector<nxstring> keywords;
            while (keywords.size() < keyword_count) {
                nxstring keyword;
                for (size_t i = 0, count = set.shortest + random() % 4; i < count; ++i) {
                    keyword += static_cast<nxchar>(pick());
                }
                keywords.push_back(keyword);
                c.keywords_w[keyword] = 1;
            }
            std::vector<uint8_t> text;
            const auto put = [&text](uint16_t unit) {
                text.push_back(static_cast<uint8_t>(unit));
                text.push_back(static_cast<uint8_t>(unit >> 8));
            };
            while (text.size() < 4000) {
                if (random() % 40 == 0) {
                    for (const nxchar unit : keywords[random() % keywords.size()]) {
                        put(random() % 4 == 0 ? static_cast<uint16_t>(unit ^ 0x20) : static_cast<uint16_t>(unit));
                        if (random() % 3 == 0) put(random() % 2 == 0 ? ' ' : 0x3000);
                    }
                }
                put(pick());
            }
            c.texts.push_back(text);
            EXPECT_EQ(oracle::CompareWithReference(c), "") << keyword_count << " keywords, round " << round;
        }
    }
}
