// The byte probes: the UTF-16 keywords' ANSI forms searched by the ANSI search, their UTF-8 forms by a loose walk over code points.
#include "match/byte_probe.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "match/gbk_text.h"
#include "match/hit_cursors.h"
#include "match/text_search.h"
#include "platform/platform.h"
#include "text/convert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvex {

namespace {

constexpr uint8_t kMaxForms = 2;   // form counts stop here: more than one form is all that counts

// What the ANSI decoder does with single bytes and pairs, learnt once by
// decoding each of them.
struct AnsiForms {
    std::vector<uint8_t> forms = std::vector<uint8_t>(0x10000, 0);   // per unit: the bytes and pairs that decode to it
    std::vector<uint64_t> whole = std::vector<uint64_t>(0x10000 / 64, 0);   // bit lead << 8 | trail: one unit
    uint8_t whole_low = 1, whole_high = 0;   // leads from low to high are whole with every trail 40-7E, 80-FE
    bool skips_agree = false;   // skip units decode only from the bytes the ANSI search steps over

    bool Whole(uint8_t lead, uint8_t trail) const { return (whole[(lead << 8 | trail) >> 6] >> (trail & 63)) & 1; }
};

bool DecodesTo(const uint8_t* bytes, size_t length, nxchar* unit) {
    nxchar units[2];
    size_t count = 0;
    if (!platform::DecodeToWide(platform::CodePage::Ansi, bytes, length, units, count) || count != 1) return false;
    *unit = units[0];
    return true;
}

constexpr nxchar kNotWhole = 0;

}  // namespace

// All pairs are decoded in one call, each followed by a line end, when the
// decoder writes a unit for every byte it cannot take (a lone lead byte before
// a line end gives two units); else one by one.
std::vector<nxchar> AnsiPairUnits(uint8_t lead) {
    std::vector<nxchar> units(256, kNotWhole);
    nxchar unit = 0;
    const uint8_t lone[2] = {lead, '\n'};
    nxchar probe[4];
    size_t written = 0;
    const bool batch = platform::DecodeToWide(platform::CodePage::Ansi, lone, 2, probe, written) && written == 2;
    std::vector<uint8_t> bytes;
    for (unsigned trail = 1; trail < 0x100; ++trail) {
        if (!batch || trail == '\n') {
            const uint8_t pair[2] = {lead, static_cast<uint8_t>(trail)};
            if (DecodesTo(pair, 2, &unit)) units[trail] = unit;
            continue;
        }
        bytes.insert(bytes.end(), {lead, static_cast<uint8_t>(trail), '\n'});
    }
    if (bytes.empty()) return units;
    std::vector<nxchar> wide(2 * bytes.size());
    written = 0;
    if (!platform::DecodeToWide(platform::CodePage::Ansi, bytes.data(), bytes.size(), wide.data(), written)) return units;
    // Segment by segment: one unit before its line end is a whole pair.
    size_t at = 0;
    for (unsigned trail = 1; trail < 0x100; ++trail) {
        if (trail == '\n') continue;
        const size_t begin = at;
        while (at < written && wide[at] != '\n') ++at;
        if (at >= written) return std::vector<nxchar>(256, kNotWhole);   // not the expected shape: no pair counts
        if (at - begin == 1 && wide[begin] != kNotWhole) units[trail] = wide[begin];
        ++at;
    }
    return units;
}

namespace {

AnsiForms LearnAnsiForms() {
    AnsiForms f;
    const auto count = [&f](nxchar unit) {
        uint8_t& n = f.forms[static_cast<uint16_t>(unit)];
        n = static_cast<uint8_t>(std::min<int>(kMaxForms, n + 1));
    };
    nxchar unit = 0;
    // Lead bytes too: a character cut at the end of a text decodes alone.
    for (unsigned byte = 1; byte < 0x100; ++byte) {
        const uint8_t one = static_cast<uint8_t>(byte);
        if (DecodesTo(&one, 1, &unit)) count(unit);
    }
    std::array<bool, 256> lead_whole{};
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        lead_whole[lead] = true;
        const std::vector<nxchar> units = AnsiPairUnits(static_cast<uint8_t>(lead));
        for (unsigned trail = 1; trail < 0x100; ++trail) {
            const bool valid_trail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE);
            if (units[trail] != kNotWhole) {
                count(units[trail]);
                f.whole[(lead << 8 | trail) >> 6] |= uint64_t(1) << (trail & 63);
            } else if (valid_trail) {
                lead_whole[lead] = false;
            }
        }
    }
    // The run of whole leads around the common Chinese characters' leads.
    if (lead_whole[0xB0]) {
        unsigned low = 0xB0, high = 0xB0;
        while (low > 0x81 && lead_whole[low - 1]) --low;
        while (high < 0xFE && lead_whole[high + 1]) ++high;
        f.whole_low = static_cast<uint8_t>(low);
        f.whole_high = static_cast<uint8_t>(high);
    }
    const uint8_t ideographic_space[2] = {0xA1, 0xA1};
    f.skips_agree = f.forms[0x09] == 1 && f.forms[0x20] == 1 && f.forms[0x0A] == 1 && f.forms[0x0D] == 1 &&
                    f.forms[0xA1A1] == 0 && f.forms[0x3000] <= 1 &&
                    (f.forms[0x3000] == 0 || (DecodesTo(ideographic_space, 2, &unit) && unit == 0x3000));
    return f;
}

const AnsiForms& Forms() {
    static const AnsiForms forms = LearnAnsiForms();
    return forms;
}

// Bit i: byte p + i lies in [low, high]; all 64 bytes are read.
uint64_t RangeBits(const uint8_t* p, uint8_t low, uint8_t high) {
    uint64_t bits = 0;
#if defined(__SSE2__)
    const __m128i base = _mm_set1_epi8(static_cast<char>(low));
    const __m128i span = _mm_set1_epi8(static_cast<char>(high - low));
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part)), base);
        const __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(v, span), v);
        bits |= uint64_t(static_cast<uint16_t>(_mm_movemask_epi8(in))) << (16 * part);
    }
#else
    for (size_t i = 0; i < 64; ++i) bits |= uint64_t(p[i] >= low && p[i] <= high) << i;
#endif
    return bits;
}

// True when the ANSI decoder steps through the text as the ANSI search does:
// every lead byte that begins a character forms one unit with the byte after
// it, but for a lead byte that ends the text (a character cut there, which
// decodes to a unit with several forms).
bool SteppingAgrees(const AnsiText& text) {
    const AnsiForms& f = Forms();
    GbkCharStarts starts(text);
    size_t p = 0;
    for (; p + 64 + 1 <= text.length; p += 64) {
        const uint64_t leads = RangeBits(text.data + p, 0x81, 0xFE) & starts.Window(p);
        if (leads == 0) continue;
        // Trails 40-7E and 80-FE after the whole leads need no look-up.
        const uint64_t trails = RangeBits(text.data + p + 1, 0x40, 0xFE) & ~RangeBits(text.data + p + 1, 0x7F, 0x7F);
        const uint64_t plain = leads & RangeBits(text.data + p, f.whole_low, f.whole_high) & trails;
        for (uint64_t rest = leads & ~plain; rest != 0; rest &= rest - 1) {
            const size_t at = p + static_cast<size_t>(__builtin_ctzll(rest));
            if (!f.Whole(text.data[at], text.At(at + 1))) return false;
        }
    }
    if (p < text.length && (starts.Window(p) & 1) == 0) ++p;   // a trail begins the rest
    for (; p < text.length; p += GbkCharLength(text, p)) {
        if (IsGbkLead(text.data[p]) && p + 1 < text.length && !f.Whole(text.data[p], text.data[p + 1])) return false;
    }
    return true;
}

// The keyword without its skip units; empty when it never matches (it begins with one).
nxstring LooseUnits(const nxstring& keyword) {
    const nxstring units = keyword.substr(0, keyword.find(nxchar(0)));
    nxstring kept;
    if (units.empty() || IsSkipChar(static_cast<uint16_t>(units[0]))) return kept;
    for (const nxchar unit : units) {
        if (!IsSkipChar(static_cast<uint16_t>(unit))) kept += unit;
    }
    return kept;
}

// The keywords whose ANSI forms stand for them in GBK bytes; false when one has none that does.
bool AnsiKeywords(const std::vector<nxstring>& keywords, std::map<std::string, int>& forms) {
    const AnsiForms& f = Forms();
    if (!f.skips_agree) return false;
    for (const nxstring& keyword : keywords) {
        bool decodable = true;
        for (const nxchar unit : keyword) {
            const uint8_t count = f.forms[static_cast<uint16_t>(unit)];
            if (count > 1) return false;
            decodable = decodable && count == 1;
        }
        if (!decodable) continue;   // a unit no bytes decode to: never in the decoding
        const std::string ansi = WideToAnsi(keyword);
        if (AnsiToWide(ansi) != keyword) return false;
        forms[ansi] = 1;
    }
    return true;
}

uint32_t FoldCode(uint32_t code) { return code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code; }

// The UTF-8 form of a keyword; false with `never` when the decoding cannot
// hold it (a lone surrogate), false without when U+FFFD (which stray bytes
// decode to) makes it undecidable.
bool Utf8Form(const nxstring& keyword, ProbeKeywordU8& form, bool& never) {
    never = false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        uint32_t code = static_cast<uint16_t>(keyword[i]);
        if (code == 0xFFFD) return false;
        if (base::IsHighSurrogate(code) && i + 1 < keyword.size() &&
            base::IsLowSurrogate(static_cast<uint16_t>(keyword[i + 1]))) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint16_t>(keyword[++i]) - 0xDC00);
        } else if (base::IsHighSurrogate(code) || base::IsLowSurrogate(code)) {
            never = true;
            return false;
        }
        std::string bytes;
        base::AppendUtf8(bytes, FoldCode(code));
        form.codes.push_back(FoldCode(code));
        form.chars.push_back(bytes);
    }
    // The bytes at the first five offsets: each character's bytes (ASCII
    // letters in both cases), any skip character's bytes between characters.
    static const uint8_t kSkipBytes[] = {0x09, 0x20, 0x0A, 0x0D, 0xE3, 0x80, 0xEA, 0x86, 0xA1};
    struct Place {
        size_t i, j;
        bool operator==(const Place& o) const { return i == o.i && j == o.j; }
    };
    std::vector<Place> now = {Place{0, 0}};
    for (size_t d = 0; d < kProbeOffsetsU.size(); ++d) {
        ByteSet& set = form.scan.at[d];
        std::vector<Place> next;
        const auto go = [&next](Place place) {
            if (std::find(next.begin(), next.end(), place) == next.end()) next.push_back(place);
        };
        for (const Place place : now) {
            if (place.i == form.chars.size()) {
                set.AddAll();
                go(place);
                continue;
            }
            if (place.j == 0 && place.i > 0) {
                for (const uint8_t skip : kSkipBytes) set.Add(skip);
                go(place);
            }
            const auto byte = static_cast<uint8_t>(form.chars[place.i][place.j]);
            set.Add(byte);
            if (byte >= 'a' && byte <= 'z') set.Add(static_cast<uint8_t>(byte ^ 0x20));
            go(place.j + 1 == form.chars[place.i].size() ? Place{place.i + 1, 0} : Place{place.i, place.j + 1});
        }
        now = next;
    }
    return true;
}

// Adds the first PrefixTable::kQuadUnits bytes of every way a UTF-8 hit can
// begin to a kLooseAnsi table (which reads 09 0A 0D A1 as 20, letters folded).
void AddUtf8Prefixes(const ProbeKeywordU8& form, PrefixTable& table) {
    static const std::vector<std::vector<uint16_t>> kSkips = {{0x20}, {0xE3, 0x80, 0x80}, {0xEA, 0x86, 0xA1}};
    struct Path {
        size_t i;
        std::vector<uint16_t> units;
    };
    std::vector<Path> paths = {Path{0, {}}};
    while (!paths.empty()) {
        Path path = paths.back();
        paths.pop_back();
        if (path.i == form.chars.size() || path.units.size() >= PrefixTable::kQuadUnits) {
            const size_t count = std::min(path.units.size(), PrefixTable::kQuadUnits);
            if (count > 0) table.Add(path.units.data(), count);
            continue;
        }
        if (path.i > 0) {
            for (const std::vector<uint16_t>& skip : kSkips) {
                Path skipped = path;
                skipped.units.insert(skipped.units.end(), skip.begin(), skip.end());
                paths.push_back(skipped);
            }
        }
        for (const char byte : form.chars[path.i]) path.units.push_back(static_cast<uint8_t>(byte));
        ++path.i;
        paths.push_back(path);
    }
}

// The code point of the well-formed character at p and its length; false for stray bytes.
bool CodeAt(const uint8_t* bytes, size_t length, size_t p, uint32_t* code, size_t* size) {
    if (bytes[p] < 0x80) {
        *code = bytes[p];
        *size = 1;
        return true;
    }
    const base::Utf8Sequence c = base::ReadUtf8Sequence(bytes + p, length - p);
    *code = c.code_point;
    *size = c.length;
    return c.well_formed;
}

}  // namespace

ByteProbe::ByteProbe(const std::map<nxstring, int>& keywords, const std::map<nxstring, int>& excludes) {
    for (const auto* set : {&keywords, &excludes}) {
        for (const auto& entry : *set) {
            const nxstring units = LooseUnits(entry.first);
            if (!units.empty()) loose_.push_back(units);
        }
    }
}

const ByteProbe::Utf8Set* ByteProbe::Utf8Forms() const {
    std::call_once(utf8_once_, [this] {
        Utf8Set set;
        for (const nxstring& keyword : loose_) {
            ProbeKeywordU8 form;
            bool never = false;
            if (Utf8Form(keyword, form, never)) {
                set.forms.push_back(std::move(form));
            } else if (!never) {
                return;   // undecidable
            }
        }
        std::vector<KeywordBytes> scan;
        PrefixTable prefixes =
            set.forms.size() > BucketFilter::kNibbleScanKeywords ? PrefixTable(UnitForm::kLooseAnsi) : PrefixTable();
        for (size_t k = 0; k < set.forms.size(); ++k) {
            set.trie.Add(set.forms[k].codes.data(), set.forms[k].codes.size(), static_cast<uint32_t>(k));
            scan.push_back(set.forms[k].scan);
            if (!prefixes.passes_all()) AddUtf8Prefixes(set.forms[k], prefixes);
        }
        if (!scan.empty()) set.filter = BucketFilter(kProbeOffsetsU, 1, scan, std::move(prefixes));
        utf8_ = std::move(set);
    });
    return utf8_ ? &*utf8_ : nullptr;
}

ProbeAnswer ByteProbe::Probe(ByteDecoding decoding, const uint8_t* bytes, size_t length) const {
    return decoding == ByteDecoding::kAnsi ? ProbeAnsi(bytes, length) : ProbeUtf8(bytes, length);
}

const CompiledSetA* ByteProbe::AnsiSet() const {
    std::call_once(ansi_once_, [this] {
        std::map<std::string, int> ansi;
        if (AnsiKeywords(loose_, ansi)) ansi_ = CompileSetA(ansi);
    });
    return ansi_ ? &*ansi_ : nullptr;
}

ProbeAnswer ByteProbe::ProbeAnsi(const uint8_t* bytes, size_t length) const {
    const CompiledSetA* ansi = AnsiSet();
    if (ansi == nullptr) return ProbeAnswer::kUndecided;
    if (ansi->empty() || length == 0) return ProbeAnswer::kNo;
    const AnsiText view{bytes, length};
    if (!SteppingAgrees(view)) return ProbeAnswer::kUndecided;
    LooseSearchA search(view, *ansi);
    HitCursors<LooseSearchA> cursors(search, view.length);
    for (size_t k = 0; k < ansi->size(); ++k) {
        Hit hit;
        if (cursors.Next(k, &hit)) return ProbeAnswer::kMaybe;
    }
    return ProbeAnswer::kNo;
}

ProbeAnswer ByteProbe::ProbeUtf8(const uint8_t* bytes, size_t length) const {
    const Utf8Set* set = Utf8Forms();
    if (set == nullptr) return ProbeAnswer::kUndecided;
    if (set->forms.empty() || length == 0) return ProbeAnswer::kNo;
    const KeywordTrie& trie = set->trie;
    // One walk at each candidate: code point by code point, skip characters stepped over after the first.
    const auto hit_at = [&](size_t start) {
        uint32_t node = KeywordTrie::kRoot;
        for (size_t cur = start; cur < length;) {
            uint32_t code = 0;
            size_t size = 0;
            if (!CodeAt(bytes, length, cur, &code, &size)) return false;
            cur += size;
            if (code < 0x10000 && IsSkipChar(static_cast<uint16_t>(code))) {
                if (node == KeywordTrie::kRoot) return false;
                continue;
            }
            node = trie.Child(node, FoldCode(code));
            if (node == KeywordTrie::kNoNode) return false;
            if (trie.EndsBegin(node) != trie.EndsEnd(node)) return true;
            if (!trie.HasChildren(node)) return false;
        }
        return false;
    };
    BucketWindow window;
    for (size_t from = 0; from < length && NextBucketWindow(bytes, length, from, length, set->filter, &window);
         from = window.start + 64) {
        for (uint64_t bits = window.bits; bits != 0; bits &= bits - 1) {
            if (hit_at(window.start + static_cast<size_t>(__builtin_ctzll(bits)))) return ProbeAnswer::kMaybe;
        }
    }
    return ProbeAnswer::kNo;
}

}  // namespace norvex
