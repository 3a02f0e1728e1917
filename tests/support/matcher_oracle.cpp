// The reference content matcher, step by step as its algorithm reads.
#include "support/matcher_oracle.h"

#include <algorithm>

#include "match/matcher.h"
#include "record/tlv.h"
#include "text/convert.h"

namespace norvex {

namespace oracle {
namespace {

// The skip tables are used by the loose searches and the blank tables by the line tests. A narrow
// skip character is either one byte or the pair A1 A1. FindKeywordLooseA therefore uses this table
// for one-byte characters only and tests the pair itself.
const uint8_t kSkipA[] = {0x09, 0x20, 0x0A, 0x0D, 0xA1};
const uint16_t kSkipW[] = {0x0009, 0x0020, 0x000A, 0x000D, 0xA1A1, 0x3000};
// AloneOnLine tests this table byte by byte, so the single entry 0xA1 covers both halves of the
// two-byte blank A1 A1.
const uint8_t kBlankA[] = {0x20, 0x09, 0xA1};
const uint16_t kBlankW[] = {0x0020, 0x0009, 0xA1A1, 0x3000};
// Each row is one two-byte character. The "before" rows must end right where the hit starts, the
// "after" rows must begin right where it ends, and either side alone is enough for a mark.
const uint8_t kBeforeA[4][2] = {{0xA1, 0xEF}, {0xA1, 0xEE}, {0xA1, 0xBE}, {0xA1, 0xBC}};
const uint8_t kAfterA[4][2] = {{0xA1, 0xEF}, {0xA1, 0xEE}, {0xA1, 0xBF}, {0xA1, 0xBD}};
const uint16_t kBeforeW[] = {0x2605, 0x2606, 0x3010, 0x3016};
const uint16_t kAfterW[] = {0x2605, 0x2606, 0x3011, 0x3017};
// HasMarkA compares exactly four bytes of each word. A word of another length needs that loop
// changed as well.
const char* const kWordsA[] = {"\xC3\xDC\xBC\xB6", "\xC3\xDB\xBC\xB6", "\xC3\xD8\xBC\xB6", "\xBB\xFA\xC3\xD8",
                               "\xC3\xDC\xC3\xDC"};
const uint16_t kWordsW[][2] = {{0x5BC6, 0x7EA7}, {0x871C, 0x7EA7}, {0x79D8, 0x7EA7}, {0x673A, 0x79D8}, {0x5BC6, 0x5BC6}};

template <class T, size_t N>
bool In(T c, const T (&set)[N]) {
    for (T x : set) {
        if (x == c) return true;
    }
    return false;
}

template <class T>
T Lower(T c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<T>(c + 32) : c;
}

// Reads past the end as zero, so the end of the text and a zero inside it look the same to
// callers. The open-ended scans and multi-byte comparisons here rely on this instead of checking
// bounds themselves.
template <class T>
T At(const T* text, size_t length, size_t i) {
    return i < length ? text[i] : 0;
}

// Folds only A-Z, byte by byte. Bytes from 0x80 up must be identical.
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(static_cast<uint8_t>(a[i])) != Lower(static_cast<uint8_t>(b[i]))) return false;
    }
    return true;
}

// True when only blanks stand between the hit and the line break or text end on both sides. The
// left scan also stops at the start of the text.
bool AloneOnLine(const uint8_t* t, size_t n, size_t start, size_t end) {
    for (size_t p = start; p > 0; --p) {
        const uint8_t c = t[p - 1];
        if (c == 0x0D || c == 0x0A) break;
        if (!In(c, kBlankA)) return false;
    }
    // The loop has no bound of its own. It ends because At returns 0 once p reaches n, and 0
    // counts as the end of the line.
    for (size_t p = end;; ++p) {
        const uint8_t c = At(t, n, p);
        if (c == 0 || c == 0x0D || c == 0x0A) return true;
        if (!In(c, kBlankA)) return false;
    }
}

bool AloneOnLine(const uint16_t* t, size_t n, size_t start, size_t end) {
    for (size_t p = start; p > 0; --p) {
        const uint16_t c = t[p - 1];
        if (c == 0x0D || c == 0x0A) break;
        if (!In(c, kBlankW)) return false;
    }
    for (size_t p = end;; ++p) {
        const uint16_t c = At(t, n, p);
        if (c == 0 || c == 0x0D || c == 0x0A) return true;
        if (!In(c, kBlankW)) return false;
    }
}

// Tries the cheap neighbours first, then the words, then the line test; the first that holds
// decides. One bracket is enough: "[" before the hit counts without a "]" after it.
bool HasMarkA(const uint8_t* t, size_t n, size_t start, size_t end) {
    if (start >= 1 && t[start - 1] == '[') return true;
    if (At(t, n, end) == ']') return true;
    if (start >= 2) {
        for (const auto& mark : kBeforeA) {
            if (t[start - 2] == mark[0] && t[start - 1] == mark[1]) return true;
        }
    }
    for (const auto& mark : kAfterA) {
        if (At(t, n, end) == mark[0] && At(t, n, end + 1) == mark[1]) return true;
    }
    // Visits start, start - 1, down to 0, so a mark word counts at any distance before the hit,
    // across line breaks too, and may also begin at the hit itself. Words that begin after start
    // are not looked at. Every byte offset is tried, without regard to character boundaries.
    for (size_t p = start + 1; p-- > 0;) {
        for (const char* word : kWordsA) {
            bool equal = true;
            for (size_t j = 0; j < 4; ++j) {
                if (Lower(At(t, n, p + j)) != Lower(static_cast<uint8_t>(word[j]))) equal = false;
            }
            if (equal) return true;
        }
    }
    return AloneOnLine(t, n, start, end);
}

// The same tests as HasMarkA in UTF-16 units: a neighbouring mark is one unit and a word two, so
// only the unit before start and the one at end are needed.
bool HasMarkW(const uint16_t* t, size_t n, size_t start, size_t end) {
    if (start >= 1 && t[start - 1] == '[') return true;
    if (At(t, n, end) == ']') return true;
    if (start >= 1 && In(t[start - 1], kBeforeW)) return true;
    if (In(At(t, n, end), kAfterW)) return true;
    for (size_t p = start + 1; p-- > 0;) {
        for (const auto& word : kWordsW) {
            if (Lower(At(t, n, p)) == word[0] && Lower(At(t, n, p + 1)) == word[1]) return true;
        }
    }
    return AloneOnLine(t, n, start, end);
}

// Three bytes a mark here, and six bytes a word below. HasMarkU has these lengths and the four
// rows written into its loops.
const uint8_t kBeforeU[4][3] = {{0xE2, 0x98, 0x85}, {0xE2, 0x98, 0x86}, {0xE3, 0x80, 0x90}, {0xE3, 0x80, 0x96}};
const uint8_t kAfterU[4][3] = {{0xE2, 0x98, 0x85}, {0xE2, 0x98, 0x86}, {0xE3, 0x80, 0x91}, {0xE3, 0x80, 0x97}};
const char* const kWordsU[] = {"\xE5\xAF\x86\xE7\xBA\xA7", "\xE8\x9C\x9C\xE7\xBA\xA7", "\xE7\xA7\x98\xE7\xBA\xA7",
                               "\xE6\x9C\xBA\xE7\xA7\x98", "\xE5\xAF\x86\xE5\xAF\x86"};

// The UTF-8 blanks of three bytes: U+3000 and U+A1A1.
bool WideBlankU(const uint8_t* t, size_t n, size_t p) {
    return (At(t, n, p) == 0xE3 && At(t, n, p + 1) == 0x80 && At(t, n, p + 2) == 0x80) ||
           (At(t, n, p) == 0xEA && At(t, n, p + 1) == 0x86 && At(t, n, p + 2) == 0xA1);
}

// The UTF-8 form of AloneOnLine. Its wide blanks have three bytes and must be matched whole, so p
// moves by one or three, whereas the other forms go unit by unit.
bool AloneOnLineU(const uint8_t* t, size_t n, size_t start, size_t end) {
    for (size_t p = start; p > 0;) {
        const uint8_t c = t[p - 1];
        if (c == 0x0D || c == 0x0A) break;
        if (c == 0x20 || c == 0x09) {
            --p;
        } else if (p >= 3 && WideBlankU(t, n, p - 3)) {
            p -= 3;
        } else {
            return false;
        }
    }
    for (size_t p = end;;) {
        const uint8_t c = At(t, n, p);
        if (c == 0 || c == 0x0D || c == 0x0A) return true;
        if (c == 0x20 || c == 0x09) {
            ++p;
        } else if (WideBlankU(t, n, p)) {
            p += 3;
        } else {
            return false;
        }
    }
}

bool HasMarkU(const uint8_t* t, size_t n, size_t start, size_t end) {
    if (start >= 1 && t[start - 1] == '[') return true;
    if (At(t, n, end) == ']') return true;
    for (size_t m = 0; m < 4; ++m) {
        if (start >= 3 && t[start - 3] == kBeforeU[m][0] && t[start - 2] == kBeforeU[m][1] &&
            t[start - 1] == kBeforeU[m][2]) {
            return true;
        }
        if (At(t, n, end) == kAfterU[m][0] && At(t, n, end + 1) == kAfterU[m][1] && At(t, n, end + 2) == kAfterU[m][2]) {
            return true;
        }
    }
    // The same backward search as in HasMarkA, with six bytes a word and no case folding.
    for (size_t p = start + 1; p-- > 0;) {
        for (const char* word : kWordsU) {
            bool equal = true;
            for (size_t j = 0; j < 6; ++j) {
                if (At(t, n, p + j) != static_cast<uint8_t>(word[j])) equal = false;
            }
            if (equal) return true;
        }
    }
    return AloneOnLineU(t, n, start, end);
}

bool Continuation(uint8_t c) { return c >= 0x80 && c <= 0xBF; }

// The length of `run` without a UTF-8 character cut at its end.
size_t UncutLength(const std::string& run) {
    // Looks back over at most three bytes for the last byte that is not a continuation. For a run
    // ending in E6 9C, back is 2 when E6 is found; E6 needs 3 bytes, so both are dropped. With E6
    // 9C BA back is 3 and the run stays whole.
    for (size_t back = 1; back <= 3 && back <= run.size(); ++back) {
        const auto c = static_cast<uint8_t>(run[run.size() - back]);
        if (Continuation(c)) continue;
        const size_t needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return needs > back ? run.size() - back : run.size();
    }
    // Reached for an empty run or when no lead byte is among the last three bytes. A four-byte
    // character that is complete ends this way, with three continuation bytes, and is kept.
    return run.size();
}

// Well-formed UTF-8 with a non-ASCII character, but for a character cut at
// either end; the forms of the Unicode standard's table of well-formed bytes.
bool IsUtf8Block(const uint8_t* t, size_t n) {
    size_t p = 0;
    while (p < 3 && p < n && Continuation(t[p])) ++p;
    // Raw blocks may begin or end inside a character. Up to three leading continuation bytes were
    // skipped above, and an incomplete character at the end is left outside the checked range.
    const size_t end = std::max(p, UncutLength(std::string(reinterpret_cast<const char*>(t), n)));
    bool wide = false;
    while (p < end) {
        const uint8_t c = t[p];
        if (c < 0x80) {
            ++p;
            continue;
        }
        wide = true;
        // Bounded by end, not n, so a sequence can't borrow bytes from the part cut off.
        const auto in = [&](size_t k, uint8_t low, uint8_t high) { return p + k < end && t[p + k] >= low && t[p + k] <= high; };
        size_t length = 0;
        // At most one of these cases applies to a lead byte. The narrower second-byte ranges rule
        // out overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4). C0, C1, F5
        // and higher, and stray continuation bytes match no case, leave length at 0 and fail the
        // block.
        if (c >= 0xC2 && c <= 0xDF && in(1, 0x80, 0xBF)) length = 2;
        if (c == 0xE0 && in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF)) length = 3;
        if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF)) length = 3;
        if (c == 0xED && in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF)) length = 3;
        if (c == 0xF0 && in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF)) length = 4;
        if (c >= 0xF1 && c <= 0xF3 && in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF)) length = 4;
        if (c == 0xF4 && in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF)) length = 4;
        if (length == 0) return false;
        p += length;
    }
    // Plain ASCII gives false, and so does a block whose only non-ASCII bytes belong to the
    // characters cut at its ends.
    return wide;
}

// Strips white space at the front only, and before the special characters are removed. From " <
// a" the first blank and the "<" go, but the two blanks after the "<" stay. The result can be
// empty.
nxstring Clean(const nxstring& summary) {
    size_t first = 0;
    while (first < summary.size() && (summary[first] == ' ' || summary[first] == '\r' || summary[first] == '\n' ||
                                      summary[first] == '\t')) {
        ++first;
    }
    nxstring cleaned;
    for (size_t i = first; i < summary.size(); ++i) {
        const nxchar c = summary[i];
        if (c != '<' && c != '>' && c != '*' && c != '?' && c != '%' && c != '\'') cleaned += c;
    }
    return cleaned;
}

// Copies up to the end of the text, the limit or the first zero byte, whichever comes first.
std::string Bytes(const uint8_t* t, size_t n, size_t from, size_t most) {
    std::string run;
    for (size_t i = from; i < n && run.size() < most && t[i] != 0; ++i) run += static_cast<char>(t[i]);
    return run;
}

nxstring SummaryA(const uint8_t* t, size_t n, size_t start) {
    size_t p = start;
    // Goes back up to twenty characters, reading from right to left: a byte in A1-FE is taken as
    // the second half of a pair and moves p by two. Twenty pairs give 40 bytes of context, leaving
    // 210 of the 250 bytes for the hit and what follows it.
    for (int step = 0; step < 20; ++step) {
        if (p == 0) break;
        --p;
        if (t[p] >= 0xA1 && t[p] <= 0xFE) {
            if (p == 0) break;
            --p;
        }
    }
    nxstring wide = AnsiToWide(Bytes(t, n, p, 250));
    // The cut to 120 units comes before the cleaning, so removed characters are not made up for
    // and the summary may be shorter.
    return Clean(wide.substr(0, 120));
}

nxstring SummaryW(const uint16_t* t, size_t n, size_t start) {
    // Starts at 0 when fewer than twenty units precede the hit; the plain subtraction would wrap
    // around.
    const size_t p = start >= 20 ? start - 20 : 0;
    nxstring wide;
    for (size_t i = p; i < n && wide.size() < 120 && t[i] != 0; ++i) wide += static_cast<nxchar>(t[i]);
    return Clean(wide);
}

// An ANSI hit in a raw block of UTF-8 text: twenty UTF-8 characters back.
nxstring SummaryAInUtf8(const uint8_t* t, size_t n, size_t start) {
    size_t p = start;
    for (int step = 0; step < 20 && p > 0; ++step) {
        --p;
        // Having stepped onto a byte, moves on over at most three continuation bytes to reach the
        // lead byte, so each step covers one character of up to four bytes.
        for (int k = 0; k < 3 && p > 0 && Continuation(t[p]); ++k) --p;
    }
    std::string run = Bytes(t, n, p, 250);
    // The 250-byte limit can fall inside a character. The incomplete tail is dropped so that it
    // doesn't reach the conversion.
    run.resize(UncutLength(run));
    return Clean(Utf8ToWide(run).substr(0, 120));
}

// Unlike the other summaries, this one begins at the hit itself, with no text before it, and its
// limit of 120 is in bytes before conversion.
nxstring SummaryU(const uint8_t* t, size_t n, size_t start) { return Clean(Utf8ToWide(Bytes(t, n, start, 120))); }

// Records one hit; true when the file is finished.
bool Record(CaseControl& control, CFileInfo& record, int first_hit_only, const std::string& keyword, uint8_t text_type,
            const std::string& match_text, bool flag_update, bool mark, const nxstring& summary) {
    // The flag is read, extended and written back, so bit 0 stays set once any hit was marked. An
    // unmarked hit still writes the entry, with 0 if there was none before.
    if (flag_update) {
        uint32_t flag = 0;
        if (!record.result.ReadFlag(&flag)) flag = 0;
        if (mark) flag |= 1;
        record.result.Set("Flag", 3, 4, &flag);
    }
    const uint32_t one = 1;
    record.result.Set("Result", 8, 4, &one);

    // The entries go in the order Keyword, MatchText, PageIndex, Content. CompareBytes checks the
    // packed bytes, so this order, the types and the sizes are all part of the expected result.
    CTransTLVS entry;
    entry.Append("Keyword", 11, static_cast<uint32_t>(keyword.size()), keyword.data());
    entry.Append("MatchText", text_type, static_cast<uint32_t>(match_text.size()), match_text.data());
    const std::string page = std::to_string(record.page_index);
    entry.Append("PageIndex", 11, static_cast<uint32_t>(page.size()), page.data());
    int count = 0;
    // Earlier hits are looked up without regard to ASCII case, and the first such key in map order
    // gives the count. The new count is stored under this hit's own spelling, so "abc" found after
    // "ABC" with 2 hits adds a key "abc" with 3.
    for (const auto& [key, hits] : record.keyword_hits) {
        if (EqualNoCase(key, keyword)) {
            count = hits;
            break;
        }
    }
    // Zero means no limit. With max_summary 2, the hits that find counts 0 and 1 carry a Content
    // entry; the third is recorded without one.
    if (control.max_summary == 0 || count < control.max_summary) {
        entry.Append("Content", 13, static_cast<uint32_t>(summary.size() * 2), summary.data());
    }
    record.keyword_hits[keyword] = count + 1;
    record.match_list.Append("MatchInfo", 12, static_cast<uint32_t>(entry.size()), entry.data());
    record.state = 1;

    bool finished = false;
    // The new entry is already in the list when it is counted, and one more is added to that
    // count. With max_matched 5 the file is finished as soon as CountEntries returns 4; zero means
    // no limit.
    if (control.max_matched != 0 && record.match_list.CountEntries() + 1 >= control.max_matched) {
        finished = true;
    }
    if (first_hit_only != 0) finished = true;
    // The state was just set to 1, so a finished file ends with 9. Callers get 1 from the match
    // functions for finished and unfinished hits alike; only the state tells them apart.
    if (finished) record.state += 8;
    return finished;
}

}  // namespace

// Converts the keyword to UTF-16 and each unit back on its own, which gives one string per
// character, of one or more bytes. The conversion takes a C string, so the keyword ends at its
// first zero byte.
std::vector<std::string> SplitKeywordA(const std::string& keyword) {
    std::vector<std::string> characters;
    for (const nxchar unit : AnsiToWide(keyword.c_str())) {
        const nxchar one[2] = {unit, 0};
        characters.push_back(WideToAnsi(one));
    }
    return characters;
}

namespace {

// Tests whole characters from SplitKeywordA, so the two-byte blank must be complete to count.
bool IsSkipCharacterA(const std::string& character) {
    return character == "\x09" || character == "\x20" || character == "\x0A" || character == "\x0D" ||
           character == "\xA1\xA1";
}

// The keyword's own skip characters stand for any run of them, none
// included: they are left out. A keyword that begins with one has no hit
// (empty result).
std::vector<std::string> WithoutSkipCharacters(const std::vector<std::string>& characters) {
    std::vector<std::string> kept;
    for (const std::string& character : characters) {
        if (!IsSkipCharacterA(character)) {
            kept.push_back(character);
        } else if (kept.empty()) {
            return {};
        }
    }
    return kept;
}

// The UTF-8 skip character at p: its length, or 0.
size_t SkipLengthU(const uint8_t* t, size_t n, size_t p) {
    const uint8_t c = At(t, n, p);
    if (c == 0x09 || c == 0x20 || c == 0x0A || c == 0x0D) return 1;
    if (c == 0xE3 && At(t, n, p + 1) == 0x80 && At(t, n, p + 2) == 0x80) return 3;
    if (c == 0xEA && At(t, n, p + 1) == 0x86 && At(t, n, p + 2) == 0xA1) return 3;
    return 0;
}

}  // namespace

// Finds the first hit at or after position. Skip characters may stand between keyword characters
// but not before the first: keyword "ab" hits "a b" with span 3. The hit ends with the last
// keyword character, so skip characters behind it are left out.
bool FindKeywordLooseA(const uint8_t* text, size_t length, size_t position,
                       const std::vector<std::string>& given_characters, LooseHit* hit) {
    const std::vector<std::string> characters = WithoutSkipCharacters(given_characters);
    if (characters.empty()) return false;
    size_t bytes = 0;
    for (const std::string& character : characters) bytes += character.size();
    // Characters that all convert to nothing would match at once with span 0. The caller would
    // then resume at the same position and never get ahead.
    if (bytes == 0) return false;
    // The character starts, stepping from the start of the text: a lead byte
    // 0x81-0xFE takes the next byte with it.
    const auto char_length = [&](size_t p) -> size_t {
        const uint8_t c = At(text, length, p);
        return c >= 0x81 && c <= 0xFE ? 2 : 1;
    };
    std::vector<bool> begins(length + 2, false);
    // The stepping starts at 0 even when the search resumes later, so the same bytes are paired in
    // every call. For 41 B0 A1 A1 the starts are 0, 1 and 3; starting at offset 2 instead would
    // pair the last two bytes as one character.
    for (size_t p = 0; p < length; p += char_length(p)) begins[p] = true;
    const auto next_start = [&](size_t p) {
        while (p < length && !begins[p]) ++p;
        return p;
    };
    // Skip characters are characters: the single bytes, and A1 A1.
    const auto is_skip = [&](size_t p) {
        return char_length(p) == 1 ? In(text[p], kSkipA) && text[p] != 0xA1
                                   : text[p] == 0xA1 && At(text, length, p + 1) == 0xA1;
    };
    size_t start = next_start(position);
    size_t cur = start;
    size_t i = 0;
    while (cur < length) {
        bool restart = false;
        // A matched keyword character may have another length than the text character at that
        // place, which leaves cur inside a character. Such an attempt is given up.
        if (!begins[cur]) {
            restart = true;
        } else if (is_skip(cur)) {
            if (i == 0) {
                restart = true;
            } else {
                cur += char_length(cur);
                continue;
            }
        } else {
            const std::string& character = characters[i];
            bool equal = true;
            for (size_t j = 0; j < character.size(); ++j) {
                if (Lower(At(text, length, cur + j)) != Lower(static_cast<uint8_t>(character[j]))) equal = false;
            }
            if (!equal) {
                restart = true;
            } else {
                cur += character.size();
                ++i;
                if (i == characters.size()) {
                    hit->start = start;
                    hit->span = cur - start;
                    return true;
                }
            }
        }
        if (restart) {
            // Goes on from the character after the failed start, not from cur, since a hit may
            // begin inside the failed attempt. For "aab" in "aaab", start 0 fails at the third a,
            // then start 1 gives the hit with span 3.
            start = next_start(start + 1);
            cur = start;
            i = 0;
        }
    }
    return false;
}

// The same search as FindKeywordLooseA, but each UTF-16 unit is a position of its own, so no table
// of character starts is needed.
bool FindKeywordLooseW(const uint16_t* text, size_t length, size_t position, const nxstring& keyword,
                       LooseHit* hit) {
    const nxstring given = keyword.substr(0, keyword.find(nxchar(0)));
    // Besides ruling out such keywords, this makes sure that at least the first unit is kept
    // below, so characters[0] exists.
    if (given.empty() || In(static_cast<uint16_t>(given[0]), kSkipW)) return false;
    nxstring characters;   // the keyword's own skip units left out
    for (const nxchar unit : given) {
        if (!In(static_cast<uint16_t>(unit), kSkipW)) characters += unit;
    }
    size_t start = position;
    size_t cur = start;
    size_t i = 0;
    while (cur < length) {
        bool restart = false;
        // Skip units are passed over only after the first keyword unit has matched; before that
        // they move the start, so a hit never begins with one.
        if (In(text[cur], kSkipW)) {
            if (i == 0) {
                restart = true;
            } else {
                ++cur;
                continue;
            }
        } else if (Lower(text[cur]) != Lower(static_cast<uint16_t>(characters[i]))) {
            restart = true;
        } else {
            ++cur;
            ++i;
            if (i == characters.size()) {
                hit->start = start;
                hit->span = cur - start;
                return true;
            }
        }
        if (restart) {
            ++start;
            cur = start;
            i = 0;
        }
    }
    return false;
}

// Compares bytes exactly, upper and lower case being different. Only runs of skip characters are
// flexible, and the keyword ends at its first zero byte.
bool FindKeywordExactU(const uint8_t* text, size_t length, size_t position, const std::string& keyword,
                       LooseHit* hit, bool ends_at_zero) {
    const std::string needle(keyword.c_str());
    // An empty keyword would leave no pieces, and every position would match with span 0.
    if (needle.empty()) return false;
    // The keyword as pieces: skip characters before its first other byte are
    // compared as they stand; each run of them after it lets any run of skip
    // characters (none included) stand in the text; a run at the end is dropped.
    const auto* k = reinterpret_cast<const uint8_t*>(needle.data());
    // For the keyword " a  b " the first blank joins the first piece, the two inner blanks open
    // one new piece, and the last blank opens an empty one that is dropped. The pieces are " a"
    // and "b".
    std::vector<std::string> pieces(1);
    bool other_seen = false;
    for (size_t p = 0; p < needle.size();) {
        const size_t skip = SkipLengthU(k, needle.size(), p);
        if (skip != 0 && other_seen) {
            if (!pieces.back().empty()) pieces.emplace_back();
            p += skip;
            continue;
        }
        // A leading skip character of three bytes is taken whole, so that its second and third
        // bytes are not mistaken for the first other byte.
        const size_t take = skip != 0 ? skip : 1;
        pieces.back() += needle.substr(p, take);
        other_seen = other_seen || skip == 0;
        p += take;
    }
    if (pieces.back().empty()) pieces.pop_back();
    // With ends_at_zero the search stops at the first zero byte from position on; otherwise it
    // goes on past zeros to length. In both modes no hit spans a zero, because neither the keyword
    // nor a skip character contains one.
    for (size_t p = position; ends_at_zero ? At(text, length, p) != 0 : p < length; ++p) {
        size_t cur = p;
        bool equal = true;
        for (size_t i = 0; i < pieces.size() && equal; ++i) {
            // The run is skipped only between pieces, so the hit begins with the keyword's first
            // byte and ends with its last.
            if (i > 0) {
                while (size_t skip = SkipLengthU(text, length, cur)) cur += skip;
            }
            for (const char c : pieces[i]) {
                if (At(text, length, cur) != static_cast<uint8_t>(c)) equal = false;
                ++cur;
            }
        }
        if (equal) {
            hit->start = p;
            hit->span = cur - p;
            return true;
        }
    }
    return false;
}

// Returns 1 when a hit was recorded, else 0. The UTF-8 test is made once per block and affects
// only how the summary is built; the search itself always treats the bytes as ANSI.
int FileDataMatchA(CaseControl& control, const char* text, size_t length, CFileInfo& record,
                   const std::map<std::string, int>& keywords, int first_hit_only, bool raw_block) {
    if (text == nullptr || length == 0) return 0;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    const bool utf8 = raw_block && IsUtf8Block(t, length);
    int recorded = 0;
    for (const auto& [keyword, value] : keywords) {
        const std::vector<std::string> characters = SplitKeywordA(keyword);
        size_t position = 0;
        for (;;) {
            control.WaitWhilePaused();
            // Leaves the loop of this keyword only. The remaining keywords still poll the host
            // once each, and CompareWithReference compares the numbers of those calls, so the
            // place and order of the two calls matter.
            if (control.IsStopScan() != 0) break;
            LooseHit hit;
            if (!FindKeywordLooseA(t, length, position, characters, &hit)) break;
            const bool mark = value != 0 && HasMarkA(t, length, hit.start, hit.start + hit.span);
            const size_t shown = std::min<size_t>(hit.span, 250);
            // With flag bit 0x40 set, unmarked hits are dropped. A keyword whose value is 0 never
            // gets a mark, so it records nothing then.
            if ((control.flag & 0x40) == 0 || mark) {
                recorded = 1;
                if (Record(control, record, first_hit_only, keyword, 11, std::string(text + hit.start, shown), true,
                           mark, utf8 ? SummaryAInUtf8(t, length, hit.start) : SummaryA(t, length, hit.start))) {
                    return 1;
                }
            }
            // Advances by the shown length, not by the span: after a hit of 300 bytes the search
            // resumes 250 bytes in, still inside that hit. Dropped hits advance in the same way.
            position = hit.start + shown;
        }
    }
    return recorded;
}

int FileDataMatchW(CaseControl& control, const void* text, size_t length, CFileInfo& record,
                   const std::map<nxstring, int>& keywords, int first_hit_only) {
    if (text == nullptr) return 0;
    const auto* bytes = static_cast<const uint8_t*>(text);
    // The byte-order mark is removed before units are counted, so hit positions refer to the text
    // behind it. A buffer holding nothing else ends at the n == 0 test.
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bytes += 2;
        length -= 2;
    }
    const size_t n = length / 2;
    if (n == 0) return 0;
    std::vector<uint16_t> t(n);
    // Units are put together from bytes, low byte first, so the buffer needs no alignment. An odd
    // last byte is left out.
    for (size_t i = 0; i < n; ++i) t[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);

    int recorded = 0;
    for (const auto& [keyword, value] : keywords) {
        size_t position = 0;
        for (;;) {
            control.WaitWhilePaused();
            if (control.IsStopScan() != 0) break;
            LooseHit hit;
            if (!FindKeywordLooseW(t.data(), n, position, keyword, &hit)) break;
            const bool mark = value != 0 && HasMarkW(t.data(), n, hit.start, hit.start + hit.span);
            // Counted in units here, so the match text can have up to 500 bytes.
            const size_t shown = std::min<size_t>(hit.span, 250);
            if ((control.flag & 0x40) == 0 || mark) {
                recorded = 1;
                const std::string match_text(reinterpret_cast<const char*>(bytes) + 2 * hit.start, 2 * shown);
                // The keyword is recorded in ANSI, so its hits are counted under the same kind of
                // key as those of the narrow searches, while the match text stays UTF-16 and has
                // type 13.
                if (Record(control, record, first_hit_only, WideToAnsi(keyword), 13, match_text, true, mark,
                           SummaryW(t.data(), n, hit.start))) {
                    return 1;
                }
            }
            position = hit.start + shown;
        }
    }
    return recorded;
}

int FileDataMatchU(CaseControl& control, const char* text, size_t length, CFileInfo& record,
                   const std::map<std::string, int>& keywords, int first_hit_only, bool raw_block) {
    if (text == nullptr || length == 0) return 0;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    const bool mark_only = (control.flag & NORVEX_FLAG_MARK_ONLY) != 0;
    int recorded = 0;
    for (const auto& [keyword, value] : keywords) {
        const std::string needle(keyword.c_str());
        size_t position = 0;
        for (;;) {
            control.WaitWhilePaused();
            if (control.IsStopScan() != 0) break;
            // Comes after the host calls, so a keyword whose last hit ends the text still polls
            // once more. A hit can't reach past the text, so position never exceeds length and the
            // subtraction doesn't wrap.
            if (length - position == 0) break;
            LooseHit hit;
            // Text that is not a raw block ends at its first zero byte.
            if (!FindKeywordExactU(t, length, position, needle, &hit, !raw_block)) break;
            // Resumes behind the whole hit, however long, unlike the ANSI and UTF-16 searches with
            // their limit of 250.
            position = hit.start + hit.span;
            // The mark is looked for only in mark-only mode and only for keywords with a nonzero
            // value. Keywords with value 0 are recorded without it, where FileDataMatchA would
            // drop them.
            const bool mark_tested = mark_only && value != 0;
            if (mark_tested && !HasMarkU(t, length, hit.start, hit.start + hit.span)) continue;
            recorded = 1;
            const std::string ansi = Utf8ToAnsi(keyword.c_str());
            // The keyword itself serves as the match text, so skip characters found within the hit
            // don't show. The flag is touched only when the mark was tested, and a hit that gets
            // here after that test has the mark.
            if (Record(control, record, first_hit_only, ansi, 11, ansi, mark_tested, mark_tested,
                       SummaryU(t, length, hit.start))) {
                return 1;
            }
        }
    }
    return recorded;
}

// Tries UTF-16, ANSI and UTF-8 in this order, each only while the earlier ones found nothing. In
// each encoding the exclusion keywords go first, and one hit among them ends the search.
int FileDataMatch(CaseControl& control, const KeywordMaps& keywords, const void* text, size_t length, CFileInfo& record,
                  uint32_t mode) {
    if (text == nullptr || length == 0) return 0;
    const bool raw = (mode & MATCH_RAW_BLOCK) != 0;
    const char* narrow = static_cast<const char*>(text);
    int found = 0;
    const int first_hit = (control.flag & 0x20000) != 0 ? 1 : 0;
    control.WaitWhilePaused();
    if ((mode & MATCH_UTF16) != 0 && !control.stopped) {
        if (control.IsStopScan() == 0) {
            if (!keywords.exclude_w.empty() &&
                FileDataMatchW(control, text, length, record, keywords.exclude_w, 1) == 1) {
                // Replaces the state that Record has just set. The entry of the exclusion hit
                // stays in the match list.
                record.state = 12;
                return 1;
            }
            found = FileDataMatchW(control, text, length, record, keywords.keywords_w, first_hit);
        }
    }
    control.WaitWhilePaused();
    if ((mode & MATCH_ANSI) != 0 && !control.stopped) {
        // The stop call comes before the test of found, so the host is asked even when UTF-16
        // already had a hit. Swapping the two would change the number of stop calls.
        if (control.IsStopScan() == 0 && found == 0) {
            if (!keywords.exclude_a.empty() &&
                FileDataMatchA(control, narrow, length, record, keywords.exclude_a, 1, raw) == 1) {
                record.state = 12;
                return 1;
            }
            found = FileDataMatchA(control, narrow, length, record, keywords.keywords_a, first_hit, raw);
        }
    }
    control.WaitWhilePaused();
    if ((mode & MATCH_UTF8) != 0 && !control.stopped) {
        // A stop here still reports what the earlier encodings found.
        if (control.IsStopScan() != 0) return found;
        if (found == 0) {
            if (!keywords.exclude_u.empty() &&
                FileDataMatchU(control, narrow, length, record, keywords.exclude_u, 1, raw) == 1) {
                record.state = 12;
                return 1;
            }
            return FileDataMatchU(control, narrow, length, record, keywords.keywords_u, first_hit, raw);
        }
    }
    return found;
}

namespace {

// Everything one run changes. The matcher and the reference each have their own, so neither sees
// the other's counts or entries.
struct Side {
    CaseControl control;
    CFileInfo record;
    std::vector<int> results;
};

// Must set up every part of a Side, since CompareWithReference keeps its two between cases and
// leftovers would leak into the next one.
void Prepare(Side& side, const MatchCase& c) {
    side.control = CaseControl{};
    side.control.flag = c.flag;
    side.control.max_matched = c.max_matched;
    side.control.max_summary = c.max_summary;
    side.control.stop_after = c.stop_after;
    side.record.Reset();
    side.record.page_index = c.page_index;
    side.record.keyword_hits = c.hits_before;
    side.results.clear();
}

KeywordMaps Maps(const MatchCase& c) {
    KeywordMaps maps;
    maps.keywords_w = c.keywords_w;
    maps.exclude_w = c.exclude_w;
    maps.keywords_a = c.keywords_a;
    maps.exclude_a = c.exclude_a;
    maps.keywords_u = c.keywords_u;
    maps.exclude_u = c.exclude_u;
    return maps;
}

// The unqualified calls reach the functions of this namespace. The dispatcher takes both keyword
// sets and chooses by mode; the other entries search just the one set that exclude_set selects.
int RunReference(Side& side, const MatchCase& c, const KeywordMaps& maps, const std::vector<uint8_t>& buffer,
                 size_t length) {
    CaseControl& e = side.control;
    CFileInfo& r = side.record;
    const char* narrow = reinterpret_cast<const char*>(buffer.data());
    const bool raw = (c.mode & MATCH_RAW_BLOCK) != 0;
    switch (c.entry) {
        case MatchCase::Entry::kAnsi:
            return FileDataMatchA(e, narrow, length, r, c.exclude_set ? maps.exclude_a : maps.keywords_a,
                                  c.first_hit_only, raw);
        case MatchCase::Entry::kWide:
            return FileDataMatchW(e, buffer.data(), length, r, c.exclude_set ? maps.exclude_w : maps.keywords_w,
                                  c.first_hit_only);
        case MatchCase::Entry::kUtf8:
            return FileDataMatchU(e, narrow, length, r, c.exclude_set ? maps.exclude_u : maps.keywords_u,
                                  c.first_hit_only, raw);
        case MatchCase::Entry::kDispatcher: return FileDataMatch(e, maps, buffer.data(), length, r, c.mode);
    }
    // Reached only for an entry value outside the enumeration.
    return -1;
}

// Mirrors RunReference, with norvex:: in front of each call to reach the matcher under test
// instead of the reference of the same name. That matcher gets the flags and limits as
// MatchOptions, while the reference reads them from the control.
int RunMatcher(Side& side, const MatchCase& c, const CompiledKeywords& compiled, const std::vector<uint8_t>& buffer,
               size_t length) {
    CaseControl& e = side.control;
    CFileInfo& r = side.record;
    MatchOptions options;
    options.first_hit = (c.flag & NORVEX_FLAG_FIRST_HIT) != 0;
    options.mark_only = (c.flag & NORVEX_FLAG_MARK_ONLY) != 0;
    options.max_matched_times = c.max_matched;
    options.max_content_summary = c.max_summary;
    const char* narrow = reinterpret_cast<const char*>(buffer.data());
    const bool raw = (c.mode & MATCH_RAW_BLOCK) != 0;
    switch (c.entry) {
        case MatchCase::Entry::kAnsi:
            return norvex::FileDataMatchA(c.exclude_set ? compiled.exclude_a() : compiled.keywords_a(), options, e, narrow,
                                    length, r, c.first_hit_only, raw);
        case MatchCase::Entry::kWide:
            return norvex::FileDataMatchW(c.exclude_set ? compiled.exclude_w() : compiled.keywords_w(), options, e,
                                    buffer.data(), length, r, c.first_hit_only);
        case MatchCase::Entry::kUtf8:
            return norvex::FileDataMatchU(c.exclude_set ? compiled.exclude_u() : compiled.keywords_u(), options, e, narrow,
                                    length, r, c.first_hit_only, raw);
        case MatchCase::Entry::kDispatcher: return norvex::FileDataMatch(compiled, options, e, buffer.data(), length, r, c.mode);
    }
    return -1;
}

// Returns an empty string when both are equal. The common part is compared first, so a difference
// in content is reported by its offset even when the sizes differ too.
std::string CompareBytes(const char* what, const CTransTLVS& fast, const CTransTLVS& reference) {
    const size_t common = std::min(fast.size(), reference.size());
    for (size_t i = 0; i < common; ++i) {
        if (fast.data()[i] != reference.data()[i]) {
            return std::string(what) + " differs at byte " + std::to_string(i);
        }
    }
    if (fast.size() != reference.size()) {
        return std::string(what) + " has " + std::to_string(fast.size()) + " bytes, reference " +
               std::to_string(reference.size());
    }
    return std::string();
}

}  // namespace

// Runs one case through both matchers and returns the first difference as text, or an empty string
// when they agree. The texts of a case share one record on each side, so hit counts, entries and
// state carry over from text to text.
std::string CompareWithReference(const MatchCase& match_case, CaseOutcome* outcome) {
    // Static, so both are reused by every call; two comparisons must not run at the same time.
    static Side fast;
    static Side reference;
    Prepare(fast, match_case);
    Prepare(reference, match_case);
    const KeywordMaps maps = Maps(match_case);
    const CompiledKeywords compiled(maps);
    for (const std::vector<uint8_t>& text : match_case.texts) {
        std::vector<uint8_t> buffer(text);
        // Adds two zero bytes, room for one UTF-16 terminator, while the length passed on stays
        // that of the text. Both sides read the same buffer.
        buffer.resize(text.size() + 2, 0);
        fast.results.push_back(RunMatcher(fast, match_case, compiled, buffer, text.size()));
        reference.results.push_back(RunReference(reference, match_case, maps, buffer, text.size()));
    }
    // Filled from the reference before anything is compared, so the caller has it even when a
    // difference is returned. A null outcome is allowed.
    if (outcome != nullptr) {
        uint32_t flag = 0;
        outcome->entries = reference.record.match_list.CountEntries();
        outcome->state = reference.record.state;
        outcome->marked = reference.record.result.ReadFlag(&flag) && (flag & 1) != 0;
        outcome->stopped = reference.control.stopped;
    }
    if (fast.results != reference.results) return "return values differ";
    if (fast.record.state != reference.record.state) {
        return "state " + std::to_string(fast.record.state) + ", reference " + std::to_string(reference.record.state);
    }
    std::string difference = CompareBytes("match list", fast.record.match_list, reference.record.match_list);
    if (difference.empty()) difference = CompareBytes("result record", fast.record.result, reference.record.result);
    if (!difference.empty()) return difference;
    if (fast.record.keyword_hits != reference.record.keyword_hits) return "keyword hit counts differ";
    // Equal results are not enough: both sides must also ask the host equally often, or a stop set
    // to come after a number of calls would strike at different places.
    if (fast.control.stop_calls != reference.control.stop_calls ||
        fast.control.pause_calls != reference.control.pause_calls) {
        return "host calls: stop " + std::to_string(fast.control.stop_calls) + "/" +
               std::to_string(reference.control.stop_calls) + ", pause " + std::to_string(fast.control.pause_calls) +
               "/" + std::to_string(reference.control.pause_calls);
    }
    if (fast.control.stopped != reference.control.stopped) return "stop flag differs";
    return std::string();
}

}  // namespace oracle

}  // namespace norvex
