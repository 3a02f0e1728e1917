// Judging a large text file in bounded windows: each window decoded as the handler would and probed, so that a file without hits never needs its whole decoding in memory.
#include "readers/text_windows.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf8.h"
#include "base/wide_decode.h"
#include "match/match_mode.h"
#include "match/match_text.h"
#include "platform/platform.h"
#include "readers/scratch_buffer.h"

namespace norvex {

namespace {

constexpr size_t kWindowBytes = size_t(4) << 20;
constexpr int64_t kLargestJudged = int64_t(1) << 30;   // as the whole-file read
constexpr size_t kPaddingBytes = 512;                  // zeroes behind each window's text, as the matcher needs

// Bytes that may belong to a skip character in one of the decodings: UTF-8,
// UTF-16 and the ANSI code page forms of every skip unit. They do not count
// towards the overlap, so that runs of skip characters never shorten it.
std::array<bool, 256> FindSkipBytes() {
    std::array<bool, 256> skip{};
    for (char32_t unit = 0; unit < 0x10000; ++unit) {
        if (!IsSkipChar(static_cast<uint16_t>(unit))) continue;
        skip[unit & 0xFF] = skip[unit >> 8] = true;
        std::string utf8;
        base::AppendUtf8(utf8, unit);
        for (const char byte : utf8) skip[static_cast<uint8_t>(byte)] = true;
    }
    // The ANSI forms: single bytes, and pairs that decode to one unit.
    const auto ansi_form = [&skip](const uint8_t* bytes, size_t length) {
        nxchar units[2];
        size_t count = 0;
        if (platform::DecodeToWide(platform::CodePage::Ansi, bytes, length, units, count) && count == 1 &&
            IsSkipChar(static_cast<uint16_t>(units[0]))) {
            for (size_t i = 0; i < length; ++i) skip[bytes[i]] = true;
        }
    };
    for (unsigned form = 0; form < 0x10000; ++form) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(form >> 8), static_cast<uint8_t>(form)};
        ansi_form(bytes, 2);
        if (form < 0x100) ansi_form(bytes + 1, 1);
    }
    return skip;
}

bool MaySkip(uint8_t byte) {
    static const std::array<bool, 256> skip = FindSkipBytes();
    return skip[byte];
}

// What a thread reads windows into, kept from file to file.
struct WindowSpace {
    ScratchBuffer<uint8_t> bytes;
    ScratchBuffer<nxchar> wide;
};

WindowSpace& ThreadWindowSpace() {
    thread_local WindowSpace space;
    return space;
}

// One window: `length` bytes read from file offset `begin` (even, so that
// UTF-16 units keep their place), whose text decodings start `text_start`
// bytes in, at a character start of every decoding.
struct Window {
    int64_t begin = 0;
    size_t text_start = 0;
    size_t length = 0;
};

// Probes the decodings of one window; true when one of them holds anything.
bool ProbeWindow(TextSink& sink, WindowSpace& space, const Window& window, TextDecodings decodings) {
    const uint8_t* text = space.bytes.data() + window.text_start;
    const size_t text_length = window.length - window.text_start;
    nxchar* wide = space.wide.data();
    const auto probe_wide = [&](size_t units) {
        std::fill(wide + units, wide + units + kPaddingBytes / sizeof(nxchar), nxchar(0));
        return units != 0 && sink.Probe(wide, 2 * units, MATCH_UTF16) != 0;
    };
    // Each decoding as the whole-file handler makes it, by the platform's converter.
    const auto decode_and_probe = [&](platform::CodePage page) {
        size_t units = 0;
        return !platform::DecodeToWide(page, text, text_length, wide, units) || probe_wide(units);
    };
    if (decodings.utf8 && decode_and_probe(platform::CodePage::Utf8)) return true;
    // Pure ASCII decodes in the ANSI code page as in UTF-8: nothing new to find.
    if (decodings.ansi && (!decodings.utf8 || !base::IsAscii(text, text_length)) &&
        decode_and_probe(platform::CodePage::Ansi)) {
        return true;
    }
    return decodings.utf16 && window.length >= 2 &&
           sink.Probe(space.bytes.data(), window.length, MATCH_UTF16) != 0;
}

// Where the window after `window` starts: far enough back from its end that
// a hit ending past it (at most `longest` units that are no skip character,
// of at most three bytes each) begins after the start, at a byte that follows
// one below 0x40 (a character start in UTF-8 and the ANSI code page). False
// when the window holds no such place past its own start.
bool NextWindow(const uint8_t* bytes, size_t longest, Window& window) {
    const size_t reach = 3 * longest + 1;
    size_t place = window.length, counted = 0;
    while (place > window.text_start && counted < reach) {
        if (!MaySkip(bytes[--place])) ++counted;
    }
    while (place > window.text_start && bytes[place - 1] >= 0x40) --place;
    const size_t even = place & ~size_t(1);
    if (counted < reach || place <= window.text_start || even == 0) return false;
    window.begin += static_cast<int64_t>(even);
    window.text_start = place - even;
    return true;
}

}  // namespace

WindowVerdict JudgeInWindows(TextSink& sink, const nxstring& path, TextDecodings decodings) {
    const size_t longest = sink.LongestKeywordUnits();
    if (longest == 0) return WindowVerdict::kMatchWhole;
    platform::InputFile input;
    if (input.Open(path) != 0) return WindowVerdict::kMatchWhole;
    const int64_t size = input.Size();
    if (size <= static_cast<int64_t>(kWindowBytes) || size > kLargestJudged) return WindowVerdict::kMatchWhole;
    WindowSpace& space = ThreadWindowSpace();
    if (!space.bytes.Resize(kWindowBytes + kPaddingBytes) ||
        !space.wide.Resize(kWindowBytes + kPaddingBytes / sizeof(nxchar))) {
        return WindowVerdict::kMatchWhole;
    }
    uint8_t* const bytes = space.bytes.data();
    Window window;
    for (;;) {
        if (sink.IsStopScan() != 0) return WindowVerdict::kNothing;   // as the whole match would end: no hit
        if (!input.Seek(window.begin)) return WindowVerdict::kMatchWhole;
        const size_t wanted = static_cast<size_t>(std::min<int64_t>(kWindowBytes, size - window.begin));
        size_t got = 0;
        while (got < wanted) {
            const int64_t n = input.Read(bytes + got, wanted - got);
            if (n <= 0) return WindowVerdict::kMatchWhole;
            got += static_cast<size_t>(n);
        }
        window.length = got;
        std::memset(bytes + got, 0, kPaddingBytes);
        if (window.begin == 0 && got >= 2) {
            // A UTF-16LE mark leaves the bytes as they stand (the matcher steps over
            // the mark), a UTF-8 one only drops decodings; big-endian text is swapped
            // by the whole-file handler alone.
            if (bytes[0] == 0xFE && bytes[1] == 0xFF) return WindowVerdict::kMatchWhole;
            if (bytes[0] == 0xFF && bytes[1] == 0xFE) decodings = TextDecodings{false, false, decodings.utf16};
        }
        if (ProbeWindow(sink, space, window, decodings)) return WindowVerdict::kMatchWhole;
        if (window.begin + static_cast<int64_t>(got) >= size) return WindowVerdict::kNothing;
        if (!NextWindow(bytes, longest, window)) return WindowVerdict::kMatchWhole;
    }
}

}  // namespace norvex
