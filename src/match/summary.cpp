// Summary windows and their cleaning for the three searchers.
#include "match/summary.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/wide_decode.h"
#include "text/convert.h"

namespace norvex {

namespace {

constexpr size_t kLookBack = 20;
constexpr size_t kAnsiCopyBytes = 250;
constexpr size_t kSummaryUnits = 120;
constexpr size_t kUtf8CopyBytes = 120;

// Bytes from `from`, at most `count`, ending before a zero byte or the end of the text.
std::string NarrowRun(const AnsiText& text, size_t from, size_t count) {
    // Also keeps text.length - from below from wrapping when the start lies at or past the end.
    if (from >= text.length) return std::string();
    const size_t most = std::min(count, text.length - from);
    const uint8_t* begin = text.data + from;
    const void* zero = std::memchr(begin, 0, most);
    // With a zero byte at offset 7 the run is 7 bytes; with none among the bytes looked at, it is
    // all of them.
    const size_t length = zero == nullptr ? most : static_cast<size_t>(static_cast<const uint8_t*>(zero) - begin);
    return std::string(reinterpret_cast<const char*>(begin), length);
}

bool IsRemoved(nxchar c) { return c == '<' || c == '>' || c == '*' || c == '?' || c == '%' || c == '\''; }

}  // namespace

nxstring SummaryA(const AnsiText& text, size_t start) {
    size_t p = start;
    // Each step goes back one or two bytes, so the copy begins at most 40 bytes before the hit, or
    // at the text's start.
    for (size_t step = 0; step < kLookBack && p > 0; ++step) {
        --p;
        if (text.data[p] >= 0xA1 && text.data[p] <= 0xFE && p > 0) --p;
    }
    nxstring summary = AnsiToWide(NarrowRun(text, p, kAnsiCopyBytes));
    // 250 single-byte characters decode to more units than are kept. The cut comes before the
    // cleaning, so removed characters are not made up for from later text.
    if (summary.size() > kSummaryUnits) summary.resize(kSummaryUnits);
    CleanSummary(summary);
    return summary;
}

nxstring SummaryW(const WideText& text, size_t start) {
    // A hit at unit 50 gives units 30 to 149; one at unit 5 starts at 0 instead of wrapping.
    const size_t from = start > kLookBack ? start - kLookBack : 0;
    nxstring summary;
    for (size_t i = from; i < text.length && i - from < kSummaryUnits && text.At(i) != 0; ++i) {
        summary += static_cast<nxchar>(text.At(i));
    }
    CleanSummary(summary);
    return summary;
}

nxstring SummaryU(const AnsiText& text, size_t start) {
    // 120 bytes hold 120 ASCII characters or 40 three-byte ones, so no cut to kSummaryUnits is
    // needed.
    nxstring summary = Utf8ToWide(NarrowRun(text, start, kUtf8CopyBytes));
    CleanSummary(summary);
    return summary;
}

namespace {

bool IsContinuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// The bytes of the character a UTF-8 lead byte begins (1 for any other byte).
size_t Utf8CharBytes(uint8_t lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

// The length of `bytes` without a character cut at its end.
size_t WithoutCutEnd(const uint8_t* bytes, size_t length) {
    // Three bytes back are enough: if all are continuation bytes, a four-byte character is already
    // whole.
    for (size_t back = 1; back <= 3 && back <= length; ++back) {
        const uint8_t c = bytes[length - back];
        if (IsContinuation(c)) continue;
        // A text ending in E4 B8 finds E4 at back 2, which needs 3 bytes, so both go; E4 B8 AD
        // stays.
        return Utf8CharBytes(c) > back ? length - back : length;
    }
    return length;
}

}  // namespace

nxstring SummaryAInUtf8(const AnsiText& text, size_t start) {
    size_t p = start;
    for (size_t step = 0; step < kLookBack && p > 0; ++step) {
        --p;
        // The bound of 3 keeps a long run of continuation bytes from being taken as one character.
        for (size_t k = 0; k < 3 && p > 0 && IsContinuation(text.data[p]); ++k) --p;
    }
    std::string run = NarrowRun(text, p, kAnsiCopyBytes);
    // The byte limit can split the last character, so the partial bytes go before decoding.
    run.resize(WithoutCutEnd(reinterpret_cast<const uint8_t*>(run.data()), run.size()));
    nxstring summary = Utf8ToWide(run);
    if (summary.size() > kSummaryUnits) summary.resize(kSummaryUnits);
    CleanSummary(summary);
    return summary;
}

bool IsUtf8Block(const AnsiText& text) {
    size_t begin = 0;
    while (begin < 3 && begin < text.length && IsContinuation(text.data[begin])) ++begin;
    // The max keeps end - begin from wrapping; a block of two continuation bytes gives an empty
    // range.
    const size_t end = std::max(begin, WithoutCutEnd(text.data, text.length));
    return base::ClassifyBytes(text.data + begin, end - begin) == base::ByteText::kUtf8;
}

void CleanSummary(nxstring& summary) {
    size_t first = 0;
    while (first < summary.size() &&
           (summary[first] == ' ' || summary[first] == '\r' || summary[first] == '\n' || summary[first] == '\t')) {
        ++first;
    }
    // Trimming comes before the removal, so a blank behind a removed character stays: "< a"
    // becomes " a".
    summary.erase(0, first);
    summary.erase(std::remove_if(summary.begin(), summary.end(), IsRemoved), summary.end());
}

}  // namespace norvex
