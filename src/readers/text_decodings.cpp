// The whole-file handlers' order of decodings: byte-order marks, declared encodings and the byte class.
#include "readers/text_decodings.h"

#include <algorithm>

namespace norvex {

namespace {

void Remove(Order& order, Decoding decoding) {
    order.erase(std::remove(order.begin(), order.end(), decoding), order.end());
}

// UTF-16 does not count here: its units are copied as they stand, so neither the byte class nor a
// declaration bears on it.
bool DecodesText(const Order& order) { return Has(order, Decoding::kUtf8) || Has(order, Decoding::kAnsi); }

bool IsUtf16(ByteOrderMark mark) { return mark == ByteOrderMark::kUtf16Le || mark == ByteOrderMark::kUtf16Be; }

// The decoding that goes first.
Decoding Preferred(const Handling& handling, const ByteFacts& facts) {
    // The mark outranks the declaration, and the declaration outranks the byte class. The result
    // may be a decoding the handling does not ask for, so Arrange checks it against the order
    // before using it.
    if (facts.mark == ByteOrderMark::kUtf8) return Decoding::kUtf8;
    if (facts.declared == DeclaredEncoding::kAnsi) return Decoding::kAnsi;
    if (facts.declared == DeclaredEncoding::kUtf8) return Decoding::kUtf8;
    return facts.kind == base::ByteText::kOther && Has(handling.order, Decoding::kAnsi) ? Decoding::kAnsi
                                                                                       : Decoding::kUtf8;
}

}  // namespace

bool Has(const Order& order, Decoding decoding) {
    return std::find(order.begin(), order.end(), decoding) != order.end();
}

ByteOrderMark MarkOf(const uint8_t* p, size_t length) {
    // Each length test comes before the bytes it guards are read, so empty and one-byte input give
    // kNone.
    if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return ByteOrderMark::kUtf8;
    if (length >= 2 && p[0] == 0xFF && p[1] == 0xFE) return ByteOrderMark::kUtf16Le;
    if (length >= 2 && p[0] == 0xFE && p[1] == 0xFF) return ByteOrderMark::kUtf16Be;
    return ByteOrderMark::kNone;
}

base::ByteText JoinByteText(base::ByteText a, base::ByteText b) {
    // kOther in either run decides the whole, and kAscii is neutral, which is why ClassifyInPieces
    // can start from it and stop at the first kOther.
    if (a == base::ByteText::kOther || b == base::ByteText::kOther) return base::ByteText::kOther;
    return a == base::ByteText::kUtf8 || b == base::ByteText::kUtf8 ? base::ByteText::kUtf8 : base::ByteText::kAscii;
}

bool OrderDependsOnBytes(const Handling& handling, ByteOrderMark mark) {
    return !IsUtf16(mark) && DecodesText(handling.order);
}

void CopyUtf16Units(const uint8_t* bytes, size_t units, ByteOrderMark mark, nxchar* out) {
    const bool swap = mark == ByteOrderMark::kUtf16Be;
    for (size_t i = 0; i < units; ++i) {
        // Units are put together byte by byte, so `bytes` needs no alignment. The bytes 0x30 0x42
        // give 0x3042 when swapping and 0x4230 otherwise.
        out[i] = static_cast<nxchar>(swap ? bytes[2 * i] << 8 | bytes[2 * i + 1] : bytes[2 * i + 1] << 8 | bytes[2 * i]);
    }
}

ByteFacts FactsOf(const Handling& handling, const uint8_t* bytes, size_t length) {
    ByteFacts facts;
    facts.mark = MarkOf(bytes, length);
    // The defaults left in `kind` and `declared` do no harm, as Arrange returns before reading
    // them in these same cases.
    if (!OrderDependsOnBytes(handling, facts.mark)) return facts;
    facts.kind = base::ClassifyBytes(bytes, length);
    if (handling.declares) facts.declared = FindDeclaredEncoding(bytes, length);
    return facts;
}

Order Arrange(const Handling& handling, const ByteFacts& facts) {
    Order order = handling.order;
    // The order may come back empty, and the callers' loops then match nothing.
    if (IsUtf16(facts.mark)) return Has(order, Decoding::kUtf16) ? Order{Decoding::kUtf16} : Order{};
    if (!DecodesText(order)) return order;
    const Decoding first = Preferred(handling, facts);
    // The preferred decoding takes the turn of the first text decoding.
    if (Has(order, first) || (first == Decoding::kAnsi && handling.declared_ansi_joins)) {
        Remove(order, first);
        const auto text_turn = std::find_if(order.begin(), order.end(),
                                            [](Decoding d) { return d != Decoding::kUtf16; });
        order.insert(text_turn, first);
    }
    // The test for kUtf8 keeps an ANSI-only handling from losing its one decoding: {kAnsi} stays
    // as it is for ASCII bytes, while {kUtf8, kUtf16, kAnsi} loses kAnsi.
    if ((facts.kind == base::ByteText::kAscii || facts.mark == ByteOrderMark::kUtf8) && Has(order, Decoding::kUtf8)) {
        Remove(order, Decoding::kAnsi);
    }
    return order;
}

ProbeAnswer ProbeDecodingBytes(TextSink& sink, Decoding decoding, const uint8_t* bytes, size_t length) {
    // MatchWhole skips a decoding only on kNo, so UTF-16 is always matched in full.
    if (decoding == Decoding::kUtf16) return ProbeAnswer::kUndecided;
    return sink.ProbeBytes(decoding == Decoding::kUtf8 ? ByteDecoding::kUtf8 : ByteDecoding::kAnsi, bytes, length);
}

}  // namespace norvex
