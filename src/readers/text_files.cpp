// The whole-file handlers: text, HTML and XML files decoded whole to UTF-16 in the text modes asked for.
#include <algorithm>
#include <cstring>
#include <vector>

#include "log/log.h"
#include "match/match_mode.h"
#include "platform/platform.h"
#include "readers/character_references.h"
#include "readers/html_text.h"
#include "readers/text_decodings.h"
#include "readers/text_readers.h"
#include "readers/refined_windows.h"
#include "readers/text_windows.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

constexpr uint32_t kTextUtf8 = MATCH_UTF8;    // text mode bit: decode as UTF-8
constexpr uint32_t kTextAnsi = MATCH_ANSI;    // decode in the ANSI code page
constexpr uint32_t kTextUtf16 = MATCH_UTF16;  // the bytes are UTF-16 already

// Zero units behind every decoded text (the matcher needs two zero bytes).
constexpr size_t kPaddingUnits = 256;
// Memory a worker keeps between files for each of its two buffers.
constexpr size_t kKeptBytes = size_t(64) << 20;

// What a worker thread reads and decodes into, kept from file to file.
struct Workspace {
    WholeFile file;
    ScratchBuffer<nxchar> wide;

    void Trim() {
        file.buffer.Trim(kKeptBytes);
        wide.Trim(kKeptBytes / sizeof(nxchar));
    }
};

// Makes room for `units` units and the zero padding behind them.
nxchar* WideRoom(Workspace& workspace, size_t units) {
    return workspace.wide.Resize(units + kPaddingUnits) ? workspace.wide.data() : nullptr;
}

// What a handler does to the decoded text before it is matched, in place; returns the units left.
using Refine = size_t (*)(nxchar* text, size_t units);

Refine RefineOf(Refinement refinement) {
    switch (refinement) {
        case Refinement::kNone: return nullptr;
        case Refinement::kCharacterReferences: return DecodeCharacterReferences;
        case Refinement::kTextContent: return HtmlTextContent;
    }
    return nullptr;
}

int MatchWide(TextSink& sink, nxchar* text, size_t units, Refine refine) {
    if (refine != nullptr) units = refine(text, units);
    if (units == 0) return 0;
    std::fill(text + units, text + units + kPaddingUnits, nxchar(0));
    return sink.Match(text, 2 * units, MATCH_UTF16) != 0 ? 1 : 0;
}

int MatchDecoded(TextSink& sink, Workspace& workspace, platform::CodePage page, Refine refine) {
    nxchar* wide = WideRoom(workspace, workspace.file.size);
    size_t units = 0;
    if (wide == nullptr || !platform::DecodeToWide(page, workspace.file.data(), workspace.file.size, wide, units)) {
        return 0;
    }
    return MatchWide(sink, wide, units, refine);
}

// The file's bytes as UTF-16: little-endian ones as they stand unless they
// are to be refined, others copied (big-endian ones swapped) into the wide buffer.
int MatchUtf16(TextSink& sink, Workspace& workspace, ByteOrderMark mark, Refine refine) {
    const WholeFile& file = workspace.file;
    if (mark != ByteOrderMark::kUtf16Be && refine == nullptr) {
        return sink.Match(file.data(), file.size, MATCH_UTF16) != 0 ? 1 : 0;
    }
    const size_t units = file.size / 2;
    nxchar* wide = WideRoom(workspace, units);
    if (wide == nullptr) return 0;
    CopyUtf16Units(file.data(), units, mark, wide);
    return MatchWide(sink, wide, units, refine);
}

int Match(TextSink& sink, Workspace& workspace, Decoding decoding, ByteOrderMark mark, Refine refine) {
    switch (decoding) {
        case Decoding::kUtf8: return MatchDecoded(sink, workspace, platform::CodePage::Utf8, refine);
        case Decoding::kAnsi: return MatchDecoded(sink, workspace, platform::CodePage::Ansi, refine);
        case Decoding::kUtf16: return MatchUtf16(sink, workspace, mark, refine);
    }
    return 0;
}

// Matches the bytes in the workspace in the handling's order, stopping at the first decoding that matches.
int MatchWhole(TextSink& sink, Workspace& workspace, const Handling& handling) {
    const ByteFacts facts = FactsOf(handling, workspace.file.data(), workspace.file.size);
    // A refinement may join what the bytes keep apart (the text content of a page, whose tags
    // no longer split a keyword); character references do so only where a '&' stands.
    const bool refines = handling.refinement == Refinement::kTextContent ||
                         (handling.refinement == Refinement::kCharacterReferences &&
                          std::memchr(workspace.file.data(), '&', workspace.file.size) != nullptr);
    for (const Decoding decoding : Arrange(handling, facts)) {
        // A decoding that the bytes rule out is not decoded: it would record nothing.
        if (!refines &&
            ProbeDecodingBytes(sink, decoding, workspace.file.data(), workspace.file.size) == ProbeAnswer::kNo) {
            continue;
        }
        if (Match(sink, workspace, decoding, facts.mark, RefineOf(handling.refinement)) != 0) return 1;
    }
    return 0;
}

// Loads the bytes into the thread's workspace with `load`, once, and matches them with each
// handling in turn until one matches or the record is finished.
template <typename Load>
int ScanWholeFile(TextSink& sink, Load load, const std::vector<Handling>& handlings) {
    Workspace& workspace = ThreadOwned<Workspace>();
    int found = 0;
    if (load(workspace.file) && workspace.file.size != 0) {
        for (const Handling& handling : handlings) {
            found = MatchWhole(sink, workspace, handling);
            if (found != 0 || sink.Finished()) break;
        }
    }
    workspace.Trim();
    return found;
}

// Bytes in memory scanned as a whole file: copied into the workspace, which pads them with zeroes.
int ScanWholeFile(TextSink& sink, const MemoryFile& bytes, const std::vector<Handling>& handlings) {
    return ScanWholeFile(sink, [&](WholeFile& file) { return HoldWholeBytes(bytes.data, bytes.size, file); }, handlings);
}

Order TextOrder(uint32_t text_mode) {
    Order order;
    if ((text_mode & kTextUtf8) != 0) order.push_back(Decoding::kUtf8);
    if ((text_mode & kTextAnsi) != 0) order.push_back(Decoding::kAnsi);
    if ((text_mode & kTextUtf16) != 0) order.push_back(Decoding::kUtf16);
    return order;
}

Order HtmlOrder(uint32_t text_mode) {
    const bool any = (text_mode & 0xFF) == 0;
    Order order;
    if (any || (text_mode & kTextUtf8) != 0) order.push_back(Decoding::kUtf8);
    if (any || (text_mode & kTextUtf16) != 0) order.push_back(Decoding::kUtf16);
    if (any || (text_mode & kTextAnsi) != 0) order.push_back(Decoding::kAnsi);
    return order;
}

// A markup file on disk: above 4 MiB in windows, else (or where windows cannot be placed) whole.
int ScanMarkupFile(TextSink& sink, const nxstring& path, const std::vector<Handling>& handlings) {
    platform::InputFile input;
    if (input.Open(path) != 0) return 0;
    int found = 0;
    if (ScanMarkupInWindows(sink, input, handlings, found)) return found;
    return ScanWholeFile(sink, [&](WholeFile& file) { return ReadWholeFile(input, path, file); }, handlings);
}

}  // namespace

// The markup first (a keyword may stand in an attribute), then the text a reader sees, where
// inline tags no longer split a keyword; the page is read once for both.
std::vector<Handling> HtmlHandlings(uint32_t text_mode) {
    const Order order = HtmlOrder(text_mode);
    if (order.empty()) return {};
    return {Handling{order, true, false, Refinement::kCharacterReferences},
            Handling{order, true, false, Refinement::kTextContent}};
}

std::vector<Handling> XmlHandlings() {
    return {Handling{{Decoding::kUtf8, Decoding::kUtf16}, true, true, Refinement::kCharacterReferences}};
}

int ScanFileDataTXT(TextSink& sink, const nxstring& path, uint32_t text_mode) {
    const Order order = TextOrder(text_mode);
    if (order.empty()) return 0;
    platform::InputFile input;
    if (input.Open(path) != 0) return 0;
    // A large file is scanned in bounded windows and never held whole; its size opened tells.
    int found = 0;
    if (ScanInWindows(sink, input, Handling{order}, found)) return found;
    return ScanWholeFile(sink, [&](WholeFile& file) { return ReadWholeFile(input, path, file); }, {Handling{order}});
}

int ScanFileDataTXT(TextSink& sink, const MemoryFile& bytes, uint32_t text_mode) {
    const Order order = TextOrder(text_mode);
    return order.empty() ? 0 : ScanWholeFile(sink, bytes, {Handling{order}});
}

int ScanFileDataHTM(TextSink& sink, const nxstring& path, uint32_t text_mode) {
    const std::vector<Handling> handlings = HtmlHandlings(text_mode);
    return handlings.empty() ? 0 : ScanMarkupFile(sink, path, handlings);
}

int ScanFileDataHTM(TextSink& sink, const MemoryFile& bytes, uint32_t text_mode) {
    const std::vector<Handling> handlings = HtmlHandlings(text_mode);
    return handlings.empty() ? 0 : ScanWholeFile(sink, bytes, handlings);
}

int ScanFileDataXML(TextSink& sink, const nxstring& path) { return ScanMarkupFile(sink, path, XmlHandlings()); }

int ScanFileDataXML(TextSink& sink, const MemoryFile& bytes) { return ScanWholeFile(sink, bytes, XmlHandlings()); }

}  // namespace norvex
