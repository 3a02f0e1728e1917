// Per-keyword hit streams over one text, filled block by block by one bucket scan for all remaining keywords.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "match/bucket_scan.h"
#include "match/search_result.h"

namespace norvex {

// The searchers walk their keywords one after another, each from the start of
// the text. Here the text is taken in blocks instead: one bucket scan finds
// the candidate starts of the current keyword and all keywords after it, each
// candidate is compared for the keywords it may begin, and hits of later
// keywords wait in their streams. A keyword's stream yields exactly the hits
// of its own search from the start, in order: every candidate at or after the
// point where its last hit ends is compared, in increasing order.
//
// Search needs:
//   const uint8_t* bytes() const;          // the text as the bucket filter reads it
//   size_t byte_length() const;
//   const BucketFilter& filter() const;
//   FindStatus Match(size_t keyword, size_t start, Hit* hit);  // start in units
//   size_t Step(const Hit& hit) const;     // where that keyword's search goes on after a hit
//   size_t Prepare(size_t block_end);      // before a block; returns the text's end as far as known
template <class Search>
class HitCursors {
public:
    static constexpr size_t kBlockUnits = 32 * 1024;

    HitCursors(Search& search, size_t keyword_count, size_t text_length, size_t block_units = kBlockUnits)
        : search_(search), streams_(keyword_count), length_(text_length), block_units_(block_units) {}

    // The next hit of `keyword`; false when it has none left. Keywords are
    // asked in ascending order: once a keyword is asked, earlier ones are
    // no longer searched.
    bool Next(size_t keyword, Hit* hit) {
        Stream& stream = streams_[keyword];
        while (stream.read == stream.hits.size()) {
            if (stream.done) return false;
            stream.hits.clear();
            stream.read = 0;
            SearchNextBlock(keyword);
        }
        *hit = stream.hits[stream.read++];
        return true;
    }

private:
    struct Stream {
        std::vector<Hit> hits;
        size_t read = 0;     // hits before this index were handed out
        size_t next = 0;     // first start not yet searched
        bool done = false;
    };

    // Compares the candidate `start`, whose first byte is `first_byte`, for the
    // keywords of `buckets` that are still asked and whose search has got that far.
    void Compare(size_t start, uint8_t first_byte, uint8_t buckets, size_t first_keyword) {
        const BucketFilter& filter = search_.filter();
        for (const size_t k : filter.StartingWith(first_byte)) {
            Stream& stream = streams_[k];
            if ((filter.BucketBit(k) & buckets) == 0 || k < first_keyword || stream.done || stream.next > start) continue;
            Hit hit;
            const FindStatus status = search_.Match(k, start, &hit);
            if (status == FindStatus::kHit) {
                stream.hits.push_back(hit);
                stream.next = hit.start + search_.Step(hit);
            } else if (status == FindStatus::kEnd) {
                stream.done = true;
            }
        }
    }

    void SearchNextBlock(size_t first_keyword) {
        length_ = std::min(length_, search_.Prepare(std::min(length_, frontier_ + block_units_)));
        const size_t block_end = std::min(length_, frontier_ + block_units_);
        const size_t unit_bytes = search_.filter().unit_bytes();
        BucketWindow window;
        size_t from = frontier_ * unit_bytes;
        const size_t limit = block_end * unit_bytes;
        while (from < limit && NextBucketWindow(search_.bytes(), search_.byte_length(), from, limit,
                                                search_.filter(), &window)) {
            for (uint64_t bits = window.bits; bits != 0; bits &= bits - 1) {
                const size_t at = static_cast<size_t>(__builtin_ctzll(bits));
                Compare((window.start + at) / unit_bytes, search_.bytes()[window.start + at], window.buckets[at],
                        first_keyword);
            }
            from = window.start + 64;
        }
        for (size_t k = first_keyword; k < streams_.size(); ++k) {
            Stream& stream = streams_[k];
            stream.next = std::max(stream.next, block_end);
            if (block_end == length_) stream.done = true;
        }
        frontier_ = block_end;
    }

    Search& search_;
    std::vector<Stream> streams_;
    size_t length_;
    size_t block_units_;
    size_t frontier_ = 0;   // starts below this were searched for every keyword still asked
};

}  // namespace norvex
