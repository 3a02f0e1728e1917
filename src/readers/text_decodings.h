// Which decodings a whole-file handler matches and in what order, fitted to what the file's bytes are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/nxstring.h"
#include "base/wide_decode.h"
#include "readers/declared_encoding.h"
#include "readers/text_sink.h"

namespace norvex {

enum class Decoding { kUtf8, kAnsi, kUtf16 };
using Order = std::vector<Decoding>;

bool Has(const Order& order, Decoding decoding);

// What a handler does to the decoded text before it is matched.
enum class Refinement {
    kNone,
    kCharacterReferences,   // DecodeCharacterReferences: changes the text only at '&' bytes
    kTextContent,           // HtmlTextContent: the text a reader of the page sees
};

// What a handler asks for: its order of decodings, whether the file may
// declare its encoding (markup), whether a declared ANSI code page adds the
// ANSI decoding, and what is done to the decoded text.
struct Handling {
    Order order;
    bool declares = false;
    bool declared_ansi_joins = false;
    Refinement refinement = Refinement::kNone;
};

enum class ByteOrderMark { kNone, kUtf8, kUtf16Le, kUtf16Be };

// The mark at the start of a file's first `length` bytes.
ByteOrderMark MarkOf(const uint8_t* bytes, size_t length);

// Copies `units` UTF-16 units from `bytes` into `out`, swapping them when the
// mark says big-endian.
void CopyUtf16Units(const uint8_t* bytes, size_t units, ByteOrderMark mark, nxchar* out);

// What the order of decodings depends on.
struct ByteFacts {
    ByteOrderMark mark = ByteOrderMark::kNone;
    base::ByteText kind = base::ByteText::kOther;
    DeclaredEncoding declared = DeclaredEncoding::kNone;
};

// What two runs of bytes are together, from what each is (when no UTF-8 sequence spans the two).
base::ByteText JoinByteText(base::ByteText a, base::ByteText b);

// Whether the order depends on the byte class at all (not for UTF-16 marked
// files, nor for handlers that decode no text).
bool OrderDependsOnBytes(const Handling& handling, ByteOrderMark mark);

// The facts of a whole file in memory (the bytes are classified only where the order depends on them).
ByteFacts FactsOf(const Handling& handling, const uint8_t* bytes, size_t length);

// Whether the text decoding of `length` bytes (UTF-8 or ANSI, followed by two
// zero bytes) may hold a keyword, told from the bytes where they can tell.
ProbeAnswer ProbeDecodingBytes(TextSink& sink, Decoding decoding, const uint8_t* bytes, size_t length);

// The handler's order of decodings, fitted to the file: a UTF-16 mark leaves
// the UTF-16 match alone; the decoding a UTF-8 mark or the declaration names,
// else the ANSI decoding for bytes that are not UTF-8, takes the turn of the
// first text decoding; pure ASCII (or UTF-8 marked) bytes drop the ANSI
// decoding, which equals the UTF-8 one.
Order Arrange(const Handling& handling, const ByteFacts& facts);

}  // namespace norvex
