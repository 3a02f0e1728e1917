// Large text files in bounded windows: a probing pass over every decoding, then the decodings in order, each window by window into the record.
#include "readers/text_windows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "base/utf8.h"
#include "base/wide_decode.h"
#include "match/byte_probe.h"
#include "match/match_mode.h"
#include "match/match_text.h"
#include "match/windowed_match.h"
#include "platform/platform.h"
#include "readers/scratch_buffer.h"
#include "readers/text_readers.h"

namespace norvex {

namespace {

constexpr size_t kWindowBytes = static_cast<size_t>(kWindowedFileBytes);
constexpr size_t kPaddingBytes = 512;      // zeroes behind each window's text, as the matcher needs
constexpr size_t kLookBackBytes = 64;      // before an own part: the 20 units a summary looks back (3 bytes a unit at most)
constexpr size_t kLookAheadBytes = 320;    // after it: the 100 units a summary reads past a hit's start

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
    for (unsigned byte = 0; byte < 0x100; ++byte) {
        const uint8_t one = static_cast<uint8_t>(byte);
        nxchar units[2];
        size_t count = 0;
        if (platform::DecodeToWide(platform::CodePage::Ansi, &one, 1, units, count) && count == 1 &&
            IsSkipChar(static_cast<uint16_t>(units[0]))) {
            skip[byte] = true;
        }
        const std::vector<nxchar> pairs = AnsiPairUnits(one);
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            if (pairs[trail] != 0 && IsSkipChar(static_cast<uint16_t>(pairs[trail]))) skip[byte] = skip[trail] = true;
        }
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

// One window: `length` bytes read from file offset `begin` (even, so that
// UTF-16 units keep their place), followed by zero padding. The other fields
// are offsets into those bytes: the text decodings start at `text_start`, own
// [own_begin, own_end) and hand over to the next window at `next_start`; all
// of them are character starts in UTF-8 and the ANSI code page (they follow a
// byte below 0x40, or begin the file). The UTF-16 match takes the bytes from
// `begin` and the same borders rounded down to whole units.
struct Window {
    int64_t begin = 0;
    size_t length = 0;
    size_t text_start = 0;
    size_t own_begin = 0;
    size_t own_end = 0;
    size_t next_start = 0;
    bool last = false;
};

// Reads a file window after window.
class WindowReader {
public:
    enum class Step { kWindow, kEnd, kFailed };

    WindowReader(platform::InputFile& input, int64_t size, size_t longest, uint8_t* bytes)
        : input_(input), size_(size), longest_(longest), bytes_(bytes) {}

    // Reads the next window; kFailed when the file cannot be read or no border fits.
    Step Next() {
        if (started_ && window_.last) return Step::kEnd;
        Window next;
        if (started_) {
            next.begin = window_.begin + static_cast<int64_t>(window_.next_start & ~size_t(1));
            next.text_start = window_.next_start & 1;
            next.own_begin = window_.own_end - (window_.next_start & ~size_t(1));
        }
        started_ = true;
        window_ = next;
        if (!input_.Seek(window_.begin)) return Step::kFailed;
        const size_t wanted = static_cast<size_t>(std::min<int64_t>(kWindowBytes, size_ - window_.begin));
        if (ReadUpTo(input_, bytes_, wanted) != static_cast<int64_t>(wanted)) return Step::kFailed;
        const size_t got = wanted;
        std::memset(bytes_ + got, 0, kPaddingBytes);
        window_.length = got;
        if (window_.begin + static_cast<int64_t>(got) >= size_) {
            window_.own_end = window_.next_start = got;
            window_.last = true;
            return Step::kWindow;
        }
        return PlaceBorders() ? Step::kWindow : Step::kFailed;
    }

    const Window& window() const { return window_; }

private:
    // The own part ends far enough back from the window's end that a hit
    // running past the end (at most `longest` units that are no skip
    // character, of at most three bytes each) begins after it, with a
    // summary's reach behind it; the next window starts a summary's look-back
    // before that.
    bool PlaceBorders() {
        const uint8_t* bytes = bytes_;
        Window& w = window_;
        const size_t reach = 3 * longest_ + 1;
        size_t place = w.length, counted = 0;
        while (place > w.own_begin && (counted < reach || w.length - place < kLookAheadBytes)) {
            if (!MaySkip(bytes[--place])) ++counted;
        }
        while (place > w.own_begin && bytes[place - 1] >= 0x40) --place;
        if (counted < reach || place <= w.own_begin || place < w.text_start + kLookBackBytes) return false;
        size_t start = place - kLookBackBytes;
        while (start > w.text_start && bytes[start - 1] >= 0x40) --start;
        if ((start & ~size_t(1)) == 0) return false;
        w.own_end = place;
        w.next_start = start;
        return true;
    }

    platform::InputFile& input_;
    const int64_t size_;
    const size_t longest_;
    uint8_t* const bytes_;
    Window window_;
    bool started_ = false;
};

// The window in UTF-16 units, as the UTF-16 match takes it: from `begin`, borders rounded down.
TextWindow Utf16Window(const Window& w, const void* text) {
    const size_t units = w.length / 2;
    return TextWindow{text, units, w.own_begin / 2, w.last ? units : w.own_end / 2, (w.next_start & ~size_t(1)) / 2,
                      w.last};
}

// Swaps big-endian units into `wide`, with zero padding behind them.
void SwapUnits(const uint8_t* bytes, size_t units, nxchar* wide) {
    CopyUtf16Units(bytes, units, ByteOrderMark::kUtf16Be, wide);
    std::fill(wide + units, wide + units + kPaddingBytes / sizeof(nxchar), nxchar(0));
}

// Decodes the window's text into `wide` piece by piece, split at its borders,
// so that the unit of each border is known: the pieces decode as the whole
// text does, since every border is a character start. False when the
// converter rejects the bytes.
bool DecodeWindow(platform::CodePage page, const uint8_t* bytes, const Window& w, nxchar* wide, TextWindow& out) {
    const size_t borders[] = {w.text_start, w.own_begin, w.next_start, w.own_end, w.length};
    size_t sorted[5];
    std::copy(std::begin(borders), std::end(borders), sorted);
    std::sort(std::begin(sorted), std::end(sorted));
    size_t unit_at[5] = {};
    size_t units = 0;
    for (size_t i = 1; i < 5; ++i) {
        size_t count = 0;
        if (sorted[i] > sorted[i - 1] &&
            !platform::DecodeToWide(page, bytes + sorted[i - 1], sorted[i] - sorted[i - 1], wide + units, count)) {
            return false;
        }
        units += count;
        unit_at[i] = units;
    }
    const auto unit_of = [&](size_t border) {
        return unit_at[std::lower_bound(std::begin(sorted), std::end(sorted), border) - std::begin(sorted)];
    };
    std::fill(wide + units, wide + units + kPaddingBytes / sizeof(nxchar), nxchar(0));
    out = TextWindow{wide, units, unit_of(w.own_begin), unit_of(w.own_end), unit_of(w.next_start), w.last};
    return true;
}

platform::CodePage PageOf(Decoding decoding) {
    return decoding == Decoding::kUtf8 ? platform::CodePage::Utf8 : platform::CodePage::Ansi;
}

// Probes every decoding of `order` in one window; true when one of them may hold anything.
bool ProbeWindow(TextSink& sink, WindowSpace& space, const Window& w, const Order& order, ByteOrderMark mark) {
    const uint8_t* bytes = space.bytes.data();
    const uint8_t* text = bytes + w.text_start;
    const size_t text_length = w.length - w.text_start;
    nxchar* wide = space.wide.data();
    const auto probe_wide = [&](size_t units) {
        std::fill(wide + units, wide + units + kPaddingBytes / sizeof(nxchar), nxchar(0));
        return units != 0 && sink.Probe(wide, 2 * units, MATCH_UTF16) != 0;
    };
    for (const Decoding decoding : order) {
        if (decoding == Decoding::kUtf16) {
            if (w.length < 2) continue;
            if (mark != ByteOrderMark::kUtf16Be) {
                if (sink.Probe(bytes, w.length, MATCH_UTF16) != 0) return true;
                continue;
            }
            SwapUnits(bytes, w.length / 2, wide);
            if (sink.Probe(wide, w.length & ~size_t(1), MATCH_UTF16) != 0) return true;
            continue;
        }
        // Pure ASCII decodes in the ANSI code page as in UTF-8: nothing new to find.
        if (decoding == Decoding::kAnsi && Has(order, Decoding::kUtf8) && base::IsAscii(text, text_length)) continue;
        // The bytes decide where they can; only what they cannot tell is decoded.
        const ProbeAnswer answer = ProbeDecodingBytes(sink, decoding, text, text_length);
        if (answer == ProbeAnswer::kMaybe) return true;
        if (answer == ProbeAnswer::kNo) continue;
        size_t units = 0;
        if (!platform::DecodeToWide(PageOf(decoding), text, text_length, wide, units) || probe_wide(units)) return true;
    }
    return false;
}

// What the bytes of the whole file are, from the own parts of its windows
// (their borders follow ASCII bytes, so no UTF-8 sequence spans two). False
// when a window cannot be read.
bool ClassifyInWindows(WindowSpace& space, platform::InputFile& input, int64_t size, size_t longest,
                       base::ByteText& kind) {
    kind = base::ByteText::kAscii;
    WindowReader reader(input, size, longest, space.bytes.data());
    while (kind != base::ByteText::kOther) {
        const WindowReader::Step step = reader.Next();
        if (step == WindowReader::Step::kFailed) return false;
        if (step == WindowReader::Step::kEnd) break;
        const Window& w = reader.window();
        kind = JoinByteText(kind, base::ClassifyBytes(space.bytes.data() + w.own_begin, w.own_end - w.own_begin));
    }
    return true;
}

enum class Outcome { kFound, kNothing, kStopped, kFailed };

// One decoding of the whole file, window by window, into the sink's record.
Outcome RecordDecoding(TextSink& sink, WindowSpace& space, platform::InputFile& input, int64_t size, size_t longest,
                       Decoding decoding, ByteOrderMark mark) {
    std::unique_ptr<WindowedMatch> match = sink.MatchInWindows();
    WindowReader reader(input, size, longest, space.bytes.data());
    for (;;) {
        const WindowReader::Step step = reader.Next();
        if (step == WindowReader::Step::kFailed) return Outcome::kFailed;
        if (step == WindowReader::Step::kEnd) break;
        const Window& w = reader.window();
        const uint8_t* bytes = space.bytes.data();
        TextWindow text;
        if (decoding != Decoding::kUtf16) {
            if (!DecodeWindow(PageOf(decoding), bytes, w, space.wide.data(), text)) return Outcome::kFailed;
        } else if (mark == ByteOrderMark::kUtf16Be) {
            SwapUnits(bytes, w.length / 2, space.wide.data());
            text = Utf16Window(w, space.wide.data());
        } else {
            text = Utf16Window(w, bytes);
        }
        if (!match->Add(text)) return Outcome::kStopped;
    }
    return match->Finish() != 0 ? Outcome::kFound : Outcome::kNothing;
}

}  // namespace

bool FitsWindows(TextSink& sink, platform::InputFile& input, int64_t& size, size_t& longest) {
    longest = sink.LongestKeywordUnits();
    if (longest == 0) return false;
    size = input.Size();
    // Positions in the text are counted in size_t: a 32-bit build takes files up to 2 GiB so.
    return size > kWindowedFileBytes && static_cast<uint64_t>(size) <= std::numeric_limits<size_t>::max() / 2;
}

bool ScanInWindows(TextSink& sink, platform::InputFile& input, const Handling& handling, int& found) {
    if (handling.refinement != Refinement::kNone || handling.declares) return false;
    int64_t size = 0;
    size_t longest = 0;
    if (!FitsWindows(sink, input, size, longest)) return false;
    WindowSpace& space = ThreadOwned<WindowSpace>();
    if (!space.bytes.Resize(kWindowBytes + kPaddingBytes) ||
        !space.wide.Resize(kWindowBytes + kPaddingBytes / sizeof(nxchar))) {
        return false;
    }

    // First pass: probe every decoding that may run.
    ByteFacts facts;
    Order probed;
    bool may_match = false;
    WindowReader reader(input, size, longest, space.bytes.data());
    while (!may_match) {
        const WindowReader::Step step = reader.Next();
        if (step == WindowReader::Step::kFailed) return false;
        if (step == WindowReader::Step::kEnd) break;
        const Window& w = reader.window();
        if (w.begin == 0) {
            facts.mark = MarkOf(space.bytes.data(), w.length);
            ByteFacts unclassified = facts;   // until the bytes are known, every text decoding may run
            unclassified.kind = base::ByteText::kOther;
            probed = Arrange(handling, unclassified);
        }
        if (sink.IsStopScan() != 0) {
            found = 0;   // as the whole match would end: no hit
            return true;
        }
        may_match = ProbeWindow(sink, space, w, probed, facts.mark);
    }
    found = 0;
    if (!may_match) return true;
    if (OrderDependsOnBytes(handling, facts.mark) && !ClassifyInWindows(space, input, size, longest, facts.kind)) {
        return false;
    }

    // Then each decoding in the handler's order, into the record, until one matches.
    for (const Decoding decoding : Arrange(handling, facts)) {
        switch (RecordDecoding(sink, space, input, size, longest, decoding, facts.mark)) {
            case Outcome::kFound: found = 1; return true;
            case Outcome::kStopped: return true;
            case Outcome::kFailed: return false;
            case Outcome::kNothing: break;
        }
    }
    return true;
}

}  // namespace norvex
