// Per-keyword hit streams over one text, filled block by block by one candidate scan and one trie walk per candidate for all remaining keywords.
#pragma once

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "match/search_result.h"

namespace norvex {

// The searchers walk their keywords one after another, each from the start of
// the text. Here the text is taken in blocks instead: one candidate scan finds
// the starts where a hit of any keyword may begin, one walk at each start
// finds the keywords that do begin there, and hits of later keywords wait in
// their streams. A keyword's stream yields exactly the hits of its own search
// from the start, in order: every start at or after the point where its last
// hit ends is tried, in increasing order. Only keywords with hits (or whose
// search ended early) have a stream, so a keyword that does not occur costs
// nothing here.
//
// Search needs:
//   void ForEachCandidate(size_t from, size_t limit, OnStart);  // on_start(start) for every start from
//                                          // `from` below `limit` (in units, ascending, blocks asked in
//                                          // order) where a hit may begin
//   void MatchAt(size_t start, OnHit, OnEnd);  // start in units: on_hit(keyword, span) for each keyword
//                                          // whose hit begins there, on_end(keyword) for each whose
//                                          // search ends there
//   size_t Step(const Hit& hit) const;     // where that keyword's search goes on after a hit
//   size_t Prepare(size_t block_end);      // before a block; returns the text's end as far as known
template <class Search>
class HitCursors {
public:
    static constexpr size_t kBlockUnits = 32 * 1024;

    HitCursors(Search& search, size_t text_length, size_t block_units = kBlockUnits)
        : HitCursors(search, 0, text_length, block_units) {}

    // Hits beginning from `from` below `limit` only: one window of a longer
    // text, which the search may read past `limit`.
    HitCursors(Search& search, size_t from, size_t limit, size_t block_units)
        : search_(search), length_(limit), block_units_(block_units), frontier_(from) {}

    // Starts the search of `keyword` at `start` instead: where it goes on
    // after a hit in the text before the window. Before the first Next.
    void ResumeAt(size_t keyword, size_t start) { streams_[keyword].next = start; }

    // The next hit of `keyword`; false when it has none left. Keywords are
    // asked in ascending order: once a keyword is asked, earlier ones are
    // no longer searched.
    bool Next(size_t keyword, Hit* hit) {
        for (;;) {
            auto it = streams_.find(keyword);
            if (it != streams_.end()) {
                Stream& stream = it->second;
                if (stream.read < stream.hits.size()) {
                    *hit = stream.hits[stream.read++];
                    return true;
                }
                if (stream.done) return false;
                stream.hits.clear();
                stream.read = 0;
            }
            if (frontier_ >= length_) return false;
            SearchNextBlock(keyword);
        }
    }

private:
    struct Stream {
        std::vector<Hit> hits;
        size_t read = 0;     // hits before this index were handed out
        size_t next = 0;     // first start its search has not passed
        bool done = false;   // its search ended
    };

    // Tries `start` for the keywords from `first_keyword` on whose search has got that far.
    void TryStart(size_t start, size_t first_keyword) {
        const auto searching = [&](size_t k) -> Stream* {
            if (k < first_keyword) return nullptr;
            Stream& stream = streams_[k];
            return stream.done || stream.next > start ? nullptr : &stream;
        };
        search_.MatchAt(
            start,
            [&](size_t k, size_t span) {
                if (Stream* stream = searching(k)) {
                    const Hit found{start, span};
                    stream->hits.push_back(found);
                    stream->next = start + search_.Step(found);
                }
            },
            [&](size_t k) {
                if (Stream* stream = searching(k)) stream->done = true;
            });
    }

    void SearchNextBlock(size_t first_keyword) {
        length_ = std::min(length_, search_.Prepare(std::min(length_, frontier_ + block_units_)));
        const size_t block_end = std::min(length_, frontier_ + block_units_);
        search_.ForEachCandidate(frontier_, block_end, [&](size_t start) { TryStart(start, first_keyword); });
        frontier_ = block_end;
    }

    Search& search_;
    std::unordered_map<size_t, Stream> streams_;
    size_t length_;
    size_t block_units_;
    size_t frontier_ = 0;   // starts below this were tried for every keyword still asked
};

}  // namespace norvex
