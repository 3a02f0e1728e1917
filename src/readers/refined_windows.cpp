// Large HTML and XML files in bounded windows: pieces cut at character starts, decoded, stripped and refined where references are settled, then windows of the refined text into a WindowedMatch.
#include "readers/refined_windows.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/wide_decode.h"
#include "match/windowed_match.h"
#include "platform/platform.h"
#include "readers/character_references.h"
#include "readers/declared_encoding.h"
#include "readers/html_text.h"
#include "readers/scratch_buffer.h"
#include "readers/text_windows.h"
#include "readers/whole_file.h"

namespace norvex {

namespace {

constexpr size_t kPaddingUnits = 256;   // zero units behind a window's text, as the matcher needs
constexpr size_t kHeldUnits = 4096;     // most units of an unsettled reference carried to the next piece
constexpr size_t kHeadBytes = 1024;     // where the byte-order mark and a declaration stand

// What a thread reads, decodes and refines into, kept from file to file.
struct RefinedSpace {
    ScratchBuffer<uint8_t> bytes;   // one piece of the file and what the last piece left
    ScratchBuffer<nxchar> piece;    // a piece's decoding, behind the units carried over
    ScratchBuffer<nxchar> window;   // the refined text of the current window
};

// Reads a text in pieces of at most `piece_bytes` bytes, each ending at a character start:
// after a byte below 0x40 (UTF-8 and the ANSI code page), at an even length (UTF-16). The bytes
// after a piece's end go first into the next one.
class PieceReader {
public:
    enum class Step { kPiece, kEnd, kFailed };

    PieceReader(const ReadBytes& read, int64_t size, size_t piece_bytes, bool utf16, uint8_t* buffer)
        : read_(read), size_(size), piece_bytes_(piece_bytes), utf16_(utf16), buffer_(buffer) {}

    Step Next(const uint8_t*& bytes, size_t& length, bool& last) {
        if (done_) return Step::kEnd;
        filled_ -= cut_;
        std::memmove(buffer_, buffer_ + cut_, filled_);
        const size_t wanted = static_cast<size_t>(std::min<int64_t>(piece_bytes_ - filled_, size_ - offset_));
        if (read_(buffer_ + filled_, wanted) != static_cast<int64_t>(wanted)) return Step::kFailed;
        offset_ += static_cast<int64_t>(wanted);
        filled_ += wanted;
        done_ = offset_ == size_;
        cut_ = filled_;
        if (!done_) {
            if (utf16_) {
                cut_ &= ~size_t(1);
            } else {
                while (cut_ > 0 && buffer_[cut_ - 1] >= 0x40) --cut_;
            }
            if (cut_ == 0) return Step::kFailed;
        }
        bytes = buffer_;
        length = cut_;
        last = done_;
        return Step::kPiece;
    }

private:
    const ReadBytes& read_;
    const int64_t size_;
    const size_t piece_bytes_;
    const bool utf16_;
    uint8_t* const buffer_;
    int64_t offset_ = 0;   // bytes read so far
    size_t filled_ = 0;    // bytes in the buffer
    size_t cut_ = 0;       // where the last piece ended
    bool done_ = false;
};

// The refined text of one decoding, window by window into a WindowedMatch.
class RefinedText {
public:
    enum class Step { kGoOn, kStopped, kFailed };

    RefinedText(RefinedSpace& space, const WindowSizes& sizes, Refinement refinement, size_t longest,
                WindowedMatch& match)
        : piece_(space.piece.data()), window_(space.window.data()), window_units_(sizes.window_units),
          refinement_(refinement), longest_(longest), match_(match) {}

    // Where the next piece is decoded to (room for kHeldUnits fewer than the piece buffer).
    nxchar* room() { return piece_ + held_; }

    // Takes `units` units decoded at room(); the text ends with them when `last`.
    Step Add(size_t units, bool last) {
        decoded_ += units;
        if (refinement_ == Refinement::kTextContent) units = stripper_.Strip(room(), units);
        const size_t pending = held_ + units;
        size_t settled = pending, refined = pending;
        if (refinement_ != Refinement::kNone) {
            if (!last) settled = SettledPrefix(piece_, pending);
            refined = DecodeCharacterReferences(piece_, settled);
        }
        const Step step = Append(piece_, refined);
        if (step != Step::kGoOn) return step;
        held_ = pending - settled;
        if (held_ > kHeldUnits) return Step::kFailed;
        std::memmove(piece_, piece_ + settled, held_ * sizeof(nxchar));
        return last ? Emit(true) : Step::kGoOn;
    }

    size_t decoded() const { return decoded_; }
    bool empty() const { return refined_ == 0; }

private:
    Step Append(const nxchar* units, size_t count) {
        refined_ += count;
        while (count > 0) {
            const size_t taken = std::min(count, window_units_ - filled_);
            std::copy_n(units, taken, window_ + filled_);
            filled_ += taken;
            units += taken;
            count -= taken;
            if (filled_ == window_units_) {
                const Step step = Emit(false);
                if (step != Step::kGoOn) return step;
            }
        }
        return Step::kGoOn;
    }

    // Hands the window over; a window that is not the last keeps from the next one's start on.
    Step Emit(bool last) {
        std::fill(window_ + filled_, window_ + filled_ + kPaddingUnits, nxchar(0));
        TextWindow window{window_, filled_, own_begin_, filled_, filled_, last};
        if (!last) {
            window.own_end = LastOwnEnd(WideText{reinterpret_cast<const uint8_t*>(window_), filled_}, own_begin_, longest_);
            if (window.own_end <= kWindowLookBackUnits) return Step::kFailed;
            window.next_begin = window.own_end - kWindowLookBackUnits;
        }
        if (!match_.Add(window)) return Step::kStopped;
        filled_ -= window.next_begin;
        std::memmove(window_, window_ + window.next_begin, filled_ * sizeof(nxchar));
        own_begin_ = kWindowLookBackUnits;
        return Step::kGoOn;
    }

    nxchar* const piece_;
    nxchar* const window_;
    const size_t window_units_;
    const Refinement refinement_;
    const size_t longest_;
    WindowedMatch& match_;
    HtmlTagStripper stripper_;
    size_t held_ = 0;        // units at the piece buffer's start whose references are not settled yet
    size_t filled_ = 0;      // refined units in the window
    size_t own_begin_ = 0;   // where the window's own part begins
    size_t decoded_ = 0;     // units the decoding has yielded
    size_t refined_ = 0;     // units of refined text so far
};

// Whether every decoding of the whole text is pure ASCII, UTF-8 or other, from its pieces
// (which end after ASCII bytes, so that no UTF-8 sequence spans two). False when a read fails.
bool ClassifyInPieces(RefinedSpace& space, const ReadBytes& read, int64_t size, size_t piece_bytes,
                      base::ByteText& kind) {
    kind = base::ByteText::kAscii;
    PieceReader pieces(read, size, piece_bytes, false, space.bytes.data());
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    bool last = false;
    while (kind != base::ByteText::kOther) {
        const PieceReader::Step step = pieces.Next(bytes, length, last);
        if (step == PieceReader::Step::kFailed) return false;
        if (step == PieceReader::Step::kEnd) break;
        kind = JoinByteText(kind, base::ClassifyBytes(bytes, length));
    }
    return true;
}

// The handling's facts for a file of this mark, declaration and byte class, as FactsOf gives them.
ByteFacts FactsFor(const Handling& handling, ByteOrderMark mark, DeclaredEncoding declared, base::ByteText kind) {
    ByteFacts facts;
    facts.mark = mark;
    if (OrderDependsOnBytes(handling, mark)) {
        facts.kind = kind;
        if (handling.declares) facts.declared = declared;
    }
    return facts;
}

// Whether the byte class can change the order of the handling's decodings (else it need not be read).
bool OrderDependsOnKind(const Handling& handling, ByteOrderMark mark, DeclaredEncoding declared) {
    const Order other = Arrange(handling, FactsFor(handling, mark, declared, base::ByteText::kOther));
    return Arrange(handling, FactsFor(handling, mark, declared, base::ByteText::kAscii)) != other ||
           Arrange(handling, FactsFor(handling, mark, declared, base::ByteText::kUtf8)) != other;
}

bool MakeRoom(RefinedSpace& space, const WindowSizes& sizes) {
    return space.bytes.Resize(sizes.piece_bytes) && space.piece.Resize(sizes.piece_bytes + kHeldUnits) &&
           space.window.Resize(sizes.window_units + kPaddingUnits);
}

}  // namespace

WindowOutcome MatchRefinedInWindows(TextSink& sink, const ReadBytes& read, int64_t size, Decoding decoding,
                                    ByteOrderMark mark, Refinement refinement, size_t least_units,
                                    const WindowSizes& sizes) {
    const size_t longest = sink.LongestKeywordUnits();
    RefinedSpace& space = ThreadOwned<RefinedSpace>();
    if (longest == 0 || !MakeRoom(space, sizes)) return WindowOutcome::kFailed;
    const std::unique_ptr<WindowedMatch> match = sink.MatchInWindows();
    RefinedText text(space, sizes, refinement, longest, *match);
    PieceReader pieces(read, size, sizes.piece_bytes, decoding == Decoding::kUtf16, space.bytes.data());
    const platform::CodePage page = decoding == Decoding::kUtf8 ? platform::CodePage::Utf8 : platform::CodePage::Ansi;
    for (;;) {
        const uint8_t* bytes = nullptr;
        size_t length = 0, units = 0;
        bool last = false;
        const PieceReader::Step step = pieces.Next(bytes, length, last);
        if (step == PieceReader::Step::kFailed) return WindowOutcome::kFailed;
        if (step == PieceReader::Step::kEnd) break;
        if (decoding == Decoding::kUtf16) {
            units = length / 2;
            CopyUtf16Units(bytes, units, mark, text.room());
        } else if (!platform::DecodeToWide(page, bytes, length, text.room(), units)) {
            return WindowOutcome::kFailed;
        }
        switch (text.Add(units, last)) {
            case RefinedText::Step::kGoOn: break;
            case RefinedText::Step::kStopped: return WindowOutcome::kStopped;
            case RefinedText::Step::kFailed: return WindowOutcome::kFailed;
        }
    }
    if (text.decoded() < least_units) return WindowOutcome::kFailed;
    // As the whole text, an empty refined text is not matched at all.
    if (text.empty()) return WindowOutcome::kNothing;
    return match->Finish() != 0 ? WindowOutcome::kFound : WindowOutcome::kNothing;
}

bool ScanMarkupInWindows(TextSink& sink, platform::InputFile& input, const std::vector<Handling>& handlings,
                         int& found, const WindowSizes& sizes) {
    int64_t size = 0;
    size_t longest = 0;
    if (!FitsWindows(sink, input, size, longest)) return false;
    const ReadBytes read = [&input](uint8_t* out, size_t length) { return ReadUpTo(input, out, length); };
    RefinedSpace& space = ThreadOwned<RefinedSpace>();
    if (!MakeRoom(space, sizes)) return false;

    // The head decides the mark and the declaration, as it does for the whole file; the byte
    // class takes a pass of its own where it may change an order.
    uint8_t head[kHeadBytes];
    if (!input.Seek(0) || read(head, kHeadBytes) != static_cast<int64_t>(kHeadBytes)) return false;
    const ByteOrderMark mark = MarkOf(head, kHeadBytes);
    const DeclaredEncoding declared = FindDeclaredEncoding(head, kHeadBytes);
    const bool depends = std::any_of(handlings.begin(), handlings.end(),
                                     [&](const Handling& h) { return OrderDependsOnKind(h, mark, declared); });
    base::ByteText kind = base::ByteText::kOther;
    if (depends && (!input.Seek(0) || !ClassifyInPieces(space, read, size, sizes.piece_bytes, kind))) return false;

    found = 0;
    for (const Handling& handling : handlings) {
        const ByteFacts facts = FactsFor(handling, mark, declared, kind);
        // The whole-file handler takes the plain text content of a page too long for a parse tree.
        const size_t least = handling.refinement == Refinement::kTextContent ? kTreeTextUnits + 1 : 0;
        for (const Decoding decoding : Arrange(handling, facts)) {
            if (!input.Seek(0)) return false;
            switch (MatchRefinedInWindows(sink, read, size, decoding, mark, handling.refinement, least, sizes)) {
                case WindowOutcome::kFound: found = 1; return true;
                case WindowOutcome::kStopped: return true;
                case WindowOutcome::kFailed: return false;
                case WindowOutcome::kNothing: break;
            }
        }
        if (sink.Finished()) break;
    }
    return true;
}

}  // namespace norvex
