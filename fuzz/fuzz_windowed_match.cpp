// libFuzzer target: a UTF-16 text matched in overlapping windows must give the record that matching it whole gives, byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "match/compiled_keywords.h"
#include "match/match_mode.h"
#include "match/match_text.h"
#include "match/matcher.h"
#include "match/windowed_match.h"
#include "norvex/norvex.h"
#include "same_records.h"

using namespace norvex;

namespace {

class NeverStop final : public ScanControl {
public:
    void WaitWhilePaused() override {}
    int IsStopScan() override { return 0; }
};

// Units the matcher treats specially, and a few letters, so that hits, marks and skip runs are common.
constexpr uint16_t kAlphabet[] = {'a', 'b', 's', 'A', ' ', '\t', '\n', '\r', '[', ']', 0x3000, 0x2605, 0x3010,
                                  0x3011, 0x5BC6, 0x7EA7, 0x673A, 0x79D8, 0, 0xFEFF, 0xA1A1, 'x'};

uint16_t UnitOf(uint8_t byte) { return kAlphabet[byte % std::size(kAlphabet)]; }

// The text `units` as one window's buffer: little-endian units and zero padding behind them.
std::vector<uint8_t> Buffer(const uint16_t* units, size_t count) {
    std::vector<uint8_t> bytes(2 * count + 512, 0);
    for (size_t i = 0; i < count; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(units[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    return bytes;
}

// Layout: settings, limits, window size, keyword count, keywords (a length byte
// with the exclude bit 0x80, then one byte per unit), then one byte per text unit.
int Run(const uint8_t* data, size_t size) {
    size_t at = 0;
    const auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const uint8_t settings = next(), limits = next();
    const int32_t values[] = {0, 1, 2, 3, 5, 0, 0, 0};
    MatchOptions options;
    options.first_hit = (settings & 1) != 0;
    options.mark_only = (settings & 2) != 0;
    options.max_matched_times = values[limits & 7];
    options.max_content_summary = values[(limits >> 3) & 7];
    const size_t window_units = 200 + 8 * size_t(next());

    KeywordMaps maps;
    size_t longest = 0;
    for (size_t count = next() % 12; count > 0; --count) {
        const uint8_t head = next();
        nxstring keyword;
        for (size_t length = 1 + (head & 7); length > 0; --length) {
            const uint16_t unit = UnitOf(next());
            if (unit != 0) keyword += static_cast<nxchar>(unit);
        }
        if (keyword.empty()) continue;
        ((head & 0x80) != 0 ? maps.exclude_w : maps.keywords_w)[keyword] = (head & 0x80) != 0 ? 0 : 1;
        longest = std::max(longest, keyword.size());
    }
    std::vector<uint16_t> text;
    while (at < size) text.push_back(UnitOf(data[at++]));
    if (text.empty()) return 0;
    const auto keywords = std::make_shared<const CompiledKeywords>(maps);
    NeverStop control;

    CFileInfo whole;
    const std::vector<uint8_t> all = Buffer(text.data(), text.size());
    const int whole_result = FileDataMatch(*keywords, options, control, all.data(), 2 * text.size(), whole, MATCH_UTF16);

    // Windows as the markup reader places them (LastOwnEnd); the next window starts a summary's
    // look-back before the end of the own part.
    CFileInfo windowed;
    WindowedMatch match(keywords, options, control, windowed);
    size_t begin = 0, own_begin = 0;
    for (;;) {
        const size_t end = std::min(text.size(), begin + window_units);
        TextWindow window;
        const std::vector<uint8_t> buffer = Buffer(text.data() + begin, end - begin);
        window.text = buffer.data();
        window.units = end - begin;
        window.own_begin = own_begin;
        if (end == text.size()) {
            window.own_end = window.next_begin = window.units;
            window.last = true;
            match.Add(window);
            break;
        }
        window.own_end = LastOwnEnd(WideText{buffer.data(), window.units}, own_begin, longest);
        if (window.own_end <= kWindowLookBackUnits) return 0;
        window.next_begin = window.own_end - kWindowLookBackUnits;
        match.Add(window);
        begin += window.next_begin;
        own_begin = kWindowLookBackUnits;
    }
    AbortUnlessSame(match.Finish(), windowed, whole_result, whole);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return Run(data, size); }
