// Summary windows and their cleaning for the three searchers.
#include "match/summary.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "text/convert.h"

namespace norvex {

namespace {

// Cuts a short piece of text around a hit and returns it as a cleaned wide string. SummaryA and
// SummaryW step back a little for context, while SummaryU begins at the hit itself. The two narrow
// forms take their bytes through NarrowRun and convert them; all three end the run at a zero and
// finish with CleanSummary.
constexpr size_t kLookBack = 20;
constexpr size_t kAnsiCopyBytes = 250;
constexpr size_t kSummaryUnits = 120;
constexpr size_t kUtf8CopyBytes = 120;

// Bytes from `from`, at most `count`, ending before a zero byte or the end of the text.
std::string NarrowRun(const AnsiText& text, size_t from, size_t count) {
    // Returning here also keeps the subtraction below from wrapping.
    if (from >= text.length) return std::string();
    const size_t most = std::min(count, text.length - from);
    const uint8_t* begin = text.data + from;
    const void* zero = std::memchr(begin, 0, most);
    const size_t length = zero == nullptr ? most : static_cast<size_t>(static_cast<const uint8_t*>(zero) - begin);
    return std::string(reinterpret_cast<const char*>(begin), length);
}

bool IsRemoved(nxchar c) { return c == '<' || c == '>' || c == '*' || c == '?' || c == '%' || c == '\''; }

}  // namespace

nxstring SummaryA(const AnsiText& text, size_t start) {
    size_t p = start;
    for (size_t step = 0; step < kLookBack && p > 0; ++step) {
        --p;
        // A byte from 0xA1 to 0xFE is taken as half of a two-byte character and costs a second
        // byte, so 20 steps go back at most 40 bytes. The test of `p` stops it at the start of the
        // text.
        if (text.data[p] >= 0xA1 && text.data[p] <= 0xFE && p > 0) --p;
    }
    nxstring summary = AnsiToWide(NarrowRun(text, p, kAnsiCopyBytes));
    // The limit is applied after conversion, in units: 120 two-byte characters need 240 of the 250
    // bytes copied.
    if (summary.size() > kSummaryUnits) summary.resize(kSummaryUnits);
    CleanSummary(summary);
    return summary;
}

nxstring SummaryW(const WideText& text, size_t start) {
    // A hit at unit 25 starts the summary at unit 5; one at unit 8 starts it at 0, as the
    // subtraction would wrap.
    const size_t from = start > kLookBack ? start - kLookBack : 0;
    nxstring summary;
    for (size_t i = from; i < text.length && i - from < kSummaryUnits && text.At(i) != 0; ++i) {
        summary += static_cast<nxchar>(text.At(i));
    }
    CleanSummary(summary);
    return summary;
}

nxstring SummaryU(const AnsiText& text, size_t start) {
    nxstring summary = Utf8ToWide(NarrowRun(text, start, kUtf8CopyBytes));
    CleanSummary(summary);
    return summary;
}

void CleanSummary(nxstring& summary) {
    size_t first = 0;
    while (first < summary.size() &&
           (summary[first] == ' ' || summary[first] == '\r' || summary[first] == '\n' || summary[first] == '\t')) {
        ++first;
    }
    // Only white space at the front goes; spaces and line breaks further in stay. A summary of
    // nothing else becomes empty.
    summary.erase(0, first);
    summary.erase(std::remove_if(summary.begin(), summary.end(), IsRemoved), summary.end());
}

}  // namespace norvex
