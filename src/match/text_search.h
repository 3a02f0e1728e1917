// What the hit streams search in each encoding: the candidate scan of the set, the character starts, and one trie walk per start (loose ANSI and UTF-16, exact UTF-8).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "match/compiled_keywords.h"
#include "match/gbk_text.h"
#include "match/match_text.h"
#include "match/search_result.h"
#include "match/skip_free_text.h"

namespace norvex {

// The ANSI search: hits and their keyword characters begin on GBK character
// starts; skip characters (the single-byte ones and A1 A1) may stand between
// keyword characters. The search goes on after the shown part of a hit
// ("MatchText" holds at most 250 bytes).
class LooseSearchA {
public:
    LooseSearchA(const AnsiText& text, const CompiledSetA& keywords)
        : text_(text), keywords_(keywords), starts_(text), skip_free_(text) {}

    // The raw filter's candidates, until a block holds more than
    // kRawCandidates of them: skip characters between keyword characters pass
    // positions the characters themselves rule out. Sets whose keywords the
    // trie compares all then filter the rest of the block without its skip
    // characters (see SkipFreeText), and the blocks after it for as long as
    // skip characters make up an eighth of their bytes or more.
    template <class OnStart>
    void ForEachCandidate(size_t from, size_t limit, OnStart&& on_start) {
        if (skip_free_blocks_) {
            skip_free_blocks_ = SkipFreeCandidates(from, limit, on_start);
            return;
        }
        size_t candidates = 0;
        BucketWindow window;
        while (from < limit && NextBucketWindow(text_.data, text_.length, from, limit, keywords_.filter, &window)) {
            uint64_t bits = window.bits & starts_.Window(window.start);
            candidates += static_cast<size_t>(__builtin_popcountll(bits));
            if (candidates > kRawCandidates && keywords_.skip_free_filter) {
                SkipFreeCandidates(window.start, limit, on_start);
                skip_free_blocks_ = true;
                return;
            }
            for (; bits != 0; bits &= bits - 1) on_start(window.start + static_cast<size_t>(__builtin_ctzll(bits)));
            from = window.start + 64;
        }
    }
    size_t Step(const Hit& hit) const { return std::min(hit.span, kMaxMatchText); }
    size_t Prepare(size_t) const { return text_.length; }

    template <class OnHit, class OnEnd>
    void MatchAt(size_t start, OnHit&& on_hit, OnEnd&& on_end) const {
        const KeywordTrie& trie = keywords_.trie;
        if (!IsGbkSkipChar(text_, start)) {
            uint32_t node = KeywordTrie::kRoot;
            for (size_t cur = start; cur < text_.length;) {
                const size_t length = GbkCharLength(text_, cur);
                if (node != KeywordTrie::kRoot && IsGbkSkipChar(text_, cur)) {
                    cur += length;
                    continue;
                }
                node = trie.Child(node, GbkCharCode(text_, cur, length));
                if (node == KeywordTrie::kNoNode) break;
                cur += length;
                for (const uint32_t* k = trie.EndsBegin(node); k != trie.EndsEnd(node); ++k) on_hit(*k, cur - start);
                if (!trie.HasChildren(node)) break;
            }
        }
        for (const size_t k : keywords_.irregular) {
            size_t span = 0;
            const FindStatus status = MatchLooseA(text_, start, keywords_.forms[k], &span);
            if (status == FindStatus::kHit) on_hit(k, span);
            if (status == FindStatus::kEnd) on_end(k);
        }
    }

private:
    static constexpr size_t kRawCandidates = 128;
    // Kept bytes past a block, so that the vector scans of the filter read whole windows.
    static constexpr size_t kSkipFreeLookahead = 128;

    // True when skip characters make up an eighth of the bytes or more.
    template <class OnStart>
    bool SkipFreeCandidates(size_t from, size_t limit, OnStart&& on_start) {
        skip_free_.Cover(from, limit, kSkipFreeLookahead);
        const size_t begin = skip_free_.KeptFrom(from);
        const size_t end = skip_free_.KeptFrom(limit);
        // The filter reads up to kPrefixUnits bytes on; where the kept bytes
        // stop before the text does, the last positions pass unread.
        const size_t size = skip_free_.size();
        const size_t margin = PrefixTable::kPrefixUnits;
        const size_t read_end = std::max(begin, skip_free_.complete() ? end : std::min(end, size - std::min(size, margin)));
        const auto report = [&](size_t index) {
            bool starts = false;
            const size_t start = skip_free_.Original(index, &starts);
            if (starts) on_start(start);
        };
        norvex::ForEachCandidate(skip_free_.bytes(), size, *keywords_.skip_free_filter, begin, read_end,
                                 [](size_t) { return ~uint64_t(0); }, report);
        for (size_t index = read_end; index < end; ++index) report(index);
        return 8 * ((limit - from) - (end - begin)) >= limit - from;
    }

    const AnsiText& text_;
    const CompiledSetA& keywords_;
    GbkCharStarts starts_;
    SkipFreeText skip_free_;
    bool skip_free_blocks_ = false;   // the next block is filtered without its skip characters
};

// The UTF-16 search: every unit is a character; skip units may stand between
// keyword characters; at most 250 units are shown and stepped over.
class LooseSearchW {
public:
    LooseSearchW(const WideText& text, const CompiledSetW& keywords) : text_(text), keywords_(keywords) {}

    template <class OnStart>
    void ForEachCandidate(size_t from, size_t limit, OnStart&& on_start) const {
        norvex::ForEachCandidate(text_.bytes, 2 * text_.length, keywords_.filter, 2 * from, 2 * limit,
                         [](size_t) { return ~uint64_t(0); }, [&](size_t p) { on_start(p / 2); });
    }
    size_t Step(const Hit& hit) const { return std::min(hit.span, kMaxMatchText); }
    size_t Prepare(size_t) const { return text_.length; }

    template <class OnHit, class OnEnd>
    void MatchAt(size_t start, OnHit&& on_hit, OnEnd&&) const {
        const KeywordTrie& trie = keywords_.trie;
        if (IsSkipChar(text_.At(start))) return;
        uint32_t node = KeywordTrie::kRoot;
        for (size_t cur = start; cur < text_.length;) {
            const uint16_t unit = text_.At(cur++);
            if (node != KeywordTrie::kRoot && IsSkipChar(unit)) continue;
            node = trie.Child(node, FoldAscii(unit));
            if (node == KeywordTrie::kNoNode) return;
            for (const uint32_t* k = trie.EndsBegin(node); k != trie.EndsEnd(node); ++k) on_hit(*k, cur - start);
            if (!trie.HasChildren(node)) return;
        }
    }

private:
    const WideText& text_;
    const CompiledSetW& keywords_;
};

// The UTF-8 search, which ends at the first zero byte (`ends_at_zero`) or at
// the end of the text; the zero byte is looked for block by block as the
// search gets there.
class ExactSearchU {
public:
    ExactSearchU(const AnsiText& text, const CompiledSetU& keywords, bool ends_at_zero = true)
        : full_length_(text.length), bounded_(text), zero_scanned_(ends_at_zero ? 0 : text.length),
          keywords_(keywords) {}

    template <class OnStart>
    void ForEachCandidate(size_t from, size_t limit, OnStart&& on_start) const {
        norvex::ForEachCandidate(bounded_.data, full_length_, keywords_.filter, from, limit, [](size_t) { return ~uint64_t(0); },
                         on_start);
    }
    size_t Step(const Hit& hit) const { return hit.span; }
    // A keyword holds no zero byte, so a hit never runs across one: what
    // counts is whether a zero byte comes before the start of a hit.
    size_t Prepare(size_t block_end) {
        if (bounded_.length != full_length_) return bounded_.length;
        const size_t to = std::min(full_length_, block_end);
        if (to > zero_scanned_) {
            const void* zero = std::memchr(bounded_.data + zero_scanned_, 0, to - zero_scanned_);
            if (zero != nullptr) {
                bounded_.length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bounded_.data);
            }
            zero_scanned_ = to;
        }
        return bounded_.length;
    }

    template <class OnHit, class OnEnd>
    void MatchAt(size_t start, OnHit&& on_hit, OnEnd&&) const {
        const KeywordTrie& trie = keywords_.trie;
        uint32_t node = KeywordTrie::kRoot;
        for (size_t cur = start; cur < bounded_.length;) {
            node = trie.Child(node, bounded_.data[cur++]);
            if (node == KeywordTrie::kNoNode) break;
            for (const uint32_t* k = trie.EndsBegin(node); k != trie.EndsEnd(node); ++k) on_hit(*k, cur - start);
            if (!trie.HasChildren(node)) break;
        }
        for (const size_t k : keywords_.irregular) {
            size_t span = 0;
            if (MatchLooseU(bounded_, start, keywords_.forms[k], &span)) on_hit(k, span);
        }
    }

private:
    size_t full_length_;
    AnsiText bounded_;           // the text up to its first zero byte, as far as known
    size_t zero_scanned_;        // bytes below this were checked for a zero byte
    const CompiledSetU& keywords_;
};

}  // namespace norvex
