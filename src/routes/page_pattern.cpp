// A matcher for the one fixed page-file pattern, so that both builds read page numbers alike.
#include "routes/page_pattern.h"

#include <cstddef>

#include "protocol/companion_outputs.h"

namespace norvex {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
    const char l = LowerAscii(c);
    return IsDigit(c) || (l >= 'a' && l <= 'f');
}

// True when `text` at `at` holds `word`, letter case ignored.
bool HasWordAt(const std::string& text, size_t at, const char* word) {
    for (size_t i = 0; word[i] != '\0'; ++i) {
        if (at + i >= text.size() || LowerAscii(text[at + i]) != LowerAscii(word[i])) return false;
    }
    return true;
}

// Length of the run of 1 to 4 digits at `at` that the literal `after` follows, or 0.
// Digits never match `after`'s first character, so the run is the whole digit run.
size_t DigitsBefore(const std::string& text, size_t at, const char* after) {
    size_t n = 0;
    while (at + n < text.size() && IsDigit(text[at + n])) ++n;
    if (n < 1 || n > 4 || !HasWordAt(text, at + n, after)) return 0;
    return n;
}

struct Match {
    size_t length = 0;     // 0: no match
    size_t page_at = 0;
    size_t page_digits = 0;
};

// The match that starts at `start` with `kind` characters for ".{1,4}".
Match MatchWithKind(const std::string& text, size_t start, size_t kind) {
    Match none;
    size_t at = start + 2 + kind;   // "NX" and the kind characters
    if (at + 8 + 3 > text.size()) return none;
    for (size_t i = 0; i < 8; ++i) {
        if (!IsHexDigit(text[at + i])) return none;
    }
    at += 8 + 3;                    // hexadecimal thread id, three characters
    if (!HasWordAt(text, at, outputs::kPageField)) return none;
    at += sizeof outputs::kPageField - 1;
    const size_t page_at = at;
    const size_t page_digits = DigitsBefore(text, at, outputs::kIdField);
    if (page_digits == 0) return none;
    at += page_digits + sizeof outputs::kIdField - 1;
    const size_t id_digits = DigitsBefore(text, at, ".");
    if (id_digits == 0) return none;
    at += id_digits + 1;
    return Match{at - start, page_at, page_digits};
}

}  // namespace

bool MatchPageFileName(const std::string& name, int* page) {
    for (size_t start = 0; start + 2 <= name.size(); ++start) {
        if (!HasWordAt(name, start, "nx")) continue;
        // Leftmost start wins; among its matches the longest, and on a tie the
        // one whose ".{1,4}" is longest (earlier parts match the longest string).
        Match best;
        for (size_t kind = 4; kind >= 1; --kind) {
            const Match m = MatchWithKind(name, start, kind);
            if (m.length > best.length) best = m;
        }
        if (best.length == 0) continue;
        int value = 0;
        for (size_t i = 0; i < best.page_digits; ++i) value = value * 10 + (name[best.page_at + i] - '0');
        *page = value;
        return true;
    }
    return false;
}

}  // namespace norvex
