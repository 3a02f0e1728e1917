// Per-keyword hit streams over one text, filled block by block for all remaining keywords while the block is in cache.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "match/search_result.h"

// The searchers walk their keywords one after another, each from the start of
// the text. Searching every keyword over the whole text in turn would read a
// large text from memory once per keyword; instead the text is taken in blocks,
// and each block is searched for the current keyword and all keywords after it
// before the next block is read. Hits of later keywords wait in their streams.
// Each stream yields exactly the hits its keyword's own search from the start
// would give, in order.
//
// Search needs:
//   FindResult Find(size_t keyword, size_t from, size_t limit);  // starts in [from, limit)
//   size_t Step(const Hit& hit) const;   // where that keyword's search goes on after a hit
//   void Prepare(size_t block_end);      // called before a block is searched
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

    void SearchNextBlock(size_t first_keyword) {
        const size_t block_end = std::min(length_, frontier_ + block_units_);
        search_.Prepare(block_end);
        for (size_t k = first_keyword; k < streams_.size(); ++k) {
            Stream& stream = streams_[k];
            while (!stream.done && stream.next < block_end) {
                const FindResult found = search_.Find(k, stream.next, block_end);
                if (found.status == FindStatus::kHit) {
                    stream.hits.push_back(found.hit);
                    stream.next = found.hit.start + search_.Step(found.hit);
                } else if (found.status == FindStatus::kNone) {
                    stream.next = block_end;
                } else {
                    stream.done = true;
                }
            }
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
