// The whole-file handlers: text, HTML and XML files decoded whole to UTF-16 in the text modes asked for.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/wide_decode.h"
#include "log/log.h"
#include "match/match_mode.h"
#include "platform/platform.h"
#include "readers/character_references.h"
#include "readers/declared_encoding.h"
#include "readers/text_readers.h"
#include "readers/text_windows.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

constexpr uint32_t kTextUtf8 = MATCH_UTF8;    // text mode bit: decode as UTF-8
constexpr uint32_t kTextAnsi = MATCH_ANSI;    // decode in the ANSI code page
constexpr uint32_t kTextUtf16 = MATCH_UTF16;  // the bytes are UTF-16 already

// Largest file the whole-file handlers hold: with its UTF-16 decoding a scan
// holds about three times the file's size.
constexpr int64_t kLargestWholeFile = int64_t(1) << 30;
// Zero units behind every decoded text (the matcher needs two zero bytes).
constexpr size_t kPaddingUnits = 256;
// Memory a worker keeps between files for each of its two buffers.
constexpr size_t kKeptBytes = size_t(64) << 20;

enum class Decoding { kUtf8, kAnsi, kUtf16 };
using Order = std::vector<Decoding>;

// What a handler does to the decoded text before it is matched, in place; returns the units left.
using Refine = size_t (*)(nxchar* text, size_t units);

enum class ByteOrderMark { kNone, kUtf8, kUtf16Le, kUtf16Be };

ByteOrderMark MarkOf(const WholeFile& file) {
    const uint8_t* p = file.data();
    if (file.size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return ByteOrderMark::kUtf8;
    if (file.size >= 2 && p[0] == 0xFF && p[1] == 0xFE) return ByteOrderMark::kUtf16Le;
    if (file.size >= 2 && p[0] == 0xFE && p[1] == 0xFF) return ByteOrderMark::kUtf16Be;
    return ByteOrderMark::kNone;
}

bool Has(const Order& order, Decoding decoding) {
    return std::find(order.begin(), order.end(), decoding) != order.end();
}

void Remove(Order& order, Decoding decoding) {
    order.erase(std::remove(order.begin(), order.end(), decoding), order.end());
}

// What a handler asks for: its order of decodings, whether the file may
// declare its encoding (markup), whether a declared ANSI code page adds the
// ANSI decoding, and what is done to the decoded text.
struct Handling {
    Order order;
    bool declares = false;
    bool declared_ansi_joins = false;
    Refine refine = nullptr;
};

// The decoding that goes first: the one a UTF-8 mark or the file's
// declaration names, else the ANSI decoding for bytes that are not UTF-8.
Decoding Preferred(const Handling& handling, const WholeFile& file, ByteOrderMark mark, base::ByteText kind) {
    if (mark == ByteOrderMark::kUtf8) return Decoding::kUtf8;
    const DeclaredEncoding declared =
        handling.declares ? FindDeclaredEncoding(file.data(), file.size) : DeclaredEncoding::kNone;
    if (declared == DeclaredEncoding::kAnsi) return Decoding::kAnsi;
    if (declared == DeclaredEncoding::kUtf8) return Decoding::kUtf8;
    return kind == base::ByteText::kOther && Has(handling.order, Decoding::kAnsi) ? Decoding::kAnsi : Decoding::kUtf8;
}

// The handler's order of decodings, fitted to what the bytes are.
Order Arrange(const Handling& handling, const WholeFile& file, ByteOrderMark mark) {
    Order order = handling.order;
    if (mark == ByteOrderMark::kUtf16Le || mark == ByteOrderMark::kUtf16Be) {
        return Has(order, Decoding::kUtf16) ? Order{Decoding::kUtf16} : Order{};
    }
    const bool decodes_text = Has(order, Decoding::kUtf8) || Has(order, Decoding::kAnsi);
    if (!decodes_text) return order;
    const base::ByteText kind = base::ClassifyBytes(file.data(), file.size);
    const Decoding first = Preferred(handling, file, mark, kind);
    // The preferred decoding takes the turn of the first text decoding.
    if (Has(order, first) || (first == Decoding::kAnsi && handling.declared_ansi_joins)) {
        Remove(order, first);
        const auto text_turn = std::find_if(order.begin(), order.end(),
                                            [](Decoding d) { return d != Decoding::kUtf16; });
        order.insert(text_turn, first);
    }
    // The ANSI code page decodes ASCII as UTF-8 does: nothing new to find.
    if ((kind == base::ByteText::kAscii || mark == ByteOrderMark::kUtf8) && Has(order, Decoding::kUtf8)) {
        Remove(order, Decoding::kAnsi);
    }
    return order;
}

// What a worker thread reads and decodes into, kept from file to file.
struct Workspace {
    WholeFile file;
    ScratchBuffer<nxchar> wide;

    void Trim() {
        file.buffer.Trim(kKeptBytes);
        wide.Trim(kKeptBytes / sizeof(nxchar));
    }
};

Workspace& ThreadWorkspace() {
    thread_local Workspace workspace;
    return workspace;
}

// Makes room for `units` units and the zero padding behind them.
nxchar* WideRoom(Workspace& workspace, size_t units) {
    return workspace.wide.Resize(units + kPaddingUnits) ? workspace.wide.data() : nullptr;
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
    const uint8_t* bytes = file.data();
    const bool swap = mark == ByteOrderMark::kUtf16Be;
    for (size_t i = 0; i < units; ++i) {
        wide[i] = static_cast<nxchar>(swap ? bytes[2 * i] << 8 | bytes[2 * i + 1] : bytes[2 * i + 1] << 8 | bytes[2 * i]);
    }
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

// Reads the file into the thread's workspace and matches it in `order`, stopping at the first decoding that matches.
int ScanWholeFile(TextSink& sink, const nxstring& path, const Handling& handling) {
    Workspace& workspace = ThreadWorkspace();
    int found = 0;
    if (ReadWholeFile(path, workspace.file) && workspace.file.size != 0) {
        const ByteOrderMark mark = MarkOf(workspace.file);
        for (const Decoding decoding : Arrange(handling, workspace.file, mark)) {
            if (Match(sink, workspace, decoding, mark, handling.refine) != 0) {
                found = 1;
                break;
            }
        }
    }
    workspace.Trim();
    return found;
}

}  // namespace

bool ReadWholeFile(const nxstring& path, WholeFile& file) {
    file.size = 0;
    platform::InputFile input;
    if (input.Open(path) != 0) return false;
    const int64_t size = input.Size();
    if (size < 0) return false;
    if (size > kLargestWholeFile) {
        NX_LOG(LOG_W, "ReadWholeFile", NX("File too large to read whole (%I64d bytes): %ws\n"),
               static_cast<long long>(size), path.c_str());
        return false;
    }
    const size_t capacity = (static_cast<size_t>(size) + 4607u) / 4096u * 4096u;
    if (!file.buffer.Resize(capacity)) return false;
    int64_t total = 0;
    while (total < size) {
        const int64_t n = input.Read(file.buffer.data() + total, static_cast<size_t>(size - total));
        if (n <= 0) break;
        total += n;
    }
    if (total != size) return false;
    std::memset(file.buffer.data() + size, 0, capacity - static_cast<size_t>(size));
    file.size = static_cast<uint32_t>(size);
    return true;
}

int ScanFileDataTXT(TextSink& sink, const nxstring& path, uint32_t text_mode) {
    Order order;
    if ((text_mode & kTextUtf8) != 0) order.push_back(Decoding::kUtf8);
    if ((text_mode & kTextAnsi) != 0) order.push_back(Decoding::kAnsi);
    if ((text_mode & kTextUtf16) != 0) order.push_back(Decoding::kUtf16);
    if (order.empty()) return 0;
    // A large file without hits is judged in bounded windows and never held whole.
    const TextDecodings decodings{Has(order, Decoding::kUtf8), Has(order, Decoding::kAnsi),
                                  Has(order, Decoding::kUtf16)};
    if (JudgeInWindows(sink, path, decodings) == WindowVerdict::kNothing) return 0;
    return ScanWholeFile(sink, path, Handling{order});
}

int ScanFileDataHTM(TextSink& sink, const nxstring& path, uint32_t text_mode) {
    const bool any = (text_mode & 0xFF) == 0;
    Order order;
    if (any || (text_mode & kTextUtf8) != 0) order.push_back(Decoding::kUtf8);
    if (any || (text_mode & kTextUtf16) != 0) order.push_back(Decoding::kUtf16);
    if (any || (text_mode & kTextAnsi) != 0) order.push_back(Decoding::kAnsi);
    return order.empty() ? 0 : ScanWholeFile(sink, path, Handling{order, true, false, DecodeCharacterReferences});
}

int ScanFileDataXML(TextSink& sink, const nxstring& path) {
    return ScanWholeFile(sink, path,
                         Handling{{Decoding::kUtf8, Decoding::kUtf16}, true, true, DecodeCharacterReferences});
}

}  // namespace norvex
