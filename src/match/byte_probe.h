// Deciding from a text's bytes whether its ANSI (GBK) or UTF-8 decoding may hold a UTF-16 keyword, without decoding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/nxstring.h"
#include "match/bucket_scan.h"
#include "match/compiled_keywords.h"
#include "match/keyword_trie.h"

namespace norvex {

enum class ProbeAnswer {
    kNo,          // no keyword can be found in that decoding of the bytes
    kMaybe,       // a keyword may be found there
    kUndecided,   // the bytes cannot tell: decode them and search the decoding
};

// Which decoding of the bytes a probe speaks for.
enum class ByteDecoding { kAnsi, kUtf8 };

// The unit each pair of `lead` and a trail byte (by trail) decodes to in the
// ANSI code page; 0 where the pair does not decode to one unit.
std::vector<nxchar> AnsiPairUnits(uint8_t lead);

// The byte offsets of the UTF-8 probe's bucket scan: five, since skip
// characters between keyword characters widen the tables of all but the first.
inline const std::vector<size_t> kProbeOffsetsU = {0, 1, 2, 3, 4};

// A UTF-16 keyword as the UTF-8 decoding's hits hold it: its characters as
// code points (letters folded), their UTF-8 bytes, and what the candidate scan
// looks for.
struct ProbeKeywordU8 {
    std::vector<uint32_t> codes;      // code points, A-Z folded to a-z
    std::vector<std::string> chars;   // the UTF-8 bytes of each code
    KeywordBytes scan;                // for the bucket scan at kProbeOffsetsU
};

// The keywords and exclude keywords of the UTF-16 sets in the forms their
// hits take in the bytes of ANSI and UTF-8 text. A decoded text holds a loose
// hit of a keyword only where its bytes hold the keyword's form (every
// character decoded from its only byte form, skip characters between them),
// so a search of the bytes rules a text out as the search of its decoding
// would. Where that does not hold (a keyword character that several byte
// forms decode to, U+FFFD, a decoder that takes a lead byte alone), the probe
// answers kUndecided.
class ByteProbe {
public:
    ByteProbe(const std::map<nxstring, int>& keywords, const std::map<nxstring, int>& excludes);

    // `bytes` is followed by at least two zero bytes.
    ProbeAnswer Probe(ByteDecoding decoding, const uint8_t* bytes, size_t length) const;

private:
    ProbeAnswer ProbeAnsi(const uint8_t* bytes, size_t length) const;
    ProbeAnswer ProbeUtf8(const uint8_t* bytes, size_t length) const;

    // The ANSI forms, made at the first ANSI probe (learning the decoder's forms takes a while):
    // none when a keyword has no form the bytes can be searched for.
    const CompiledSetA* AnsiSet() const;
    std::vector<nxstring> loose_;   // the keywords without skip units
    mutable std::once_flag ansi_once_;
    mutable std::optional<CompiledSetA> ansi_;
    // The UTF-8 forms, made at the first UTF-8 probe: none when a keyword has
    // no form the bytes can be searched for.
    struct Utf8Set {
        std::vector<ProbeKeywordU8> forms;
        KeywordTrie trie;
        BucketFilter filter{kProbeOffsetsU, 1, {}};
    };
    const Utf8Set* Utf8Forms() const;
    mutable std::once_flag utf8_once_;
    mutable std::optional<Utf8Set> utf8_;
};

}  // namespace norvex
