// Building the keyword trie: nodes, the open-addressing edge table and the keywords that end at each node.
#include "match/keyword_trie.h"

#include <utility>

namespace norvex {

namespace {
constexpr int kFirstEdgeBits = 6;
}  // namespace

KeywordTrie::KeywordTrie()
    : nodes_(1), edges_(size_t(1) << kFirstEdgeBits, Edge{kEmptyKey, kNoNode}), mask_(edges_.size() - 1),
      shift_(64 - kFirstEdgeBits) {}

void KeywordTrie::Insert(uint64_t key, uint32_t child) {
    size_t slot = Slot(key);
    while (edges_[slot].key != kEmptyKey) slot = (slot + 1) & mask_;
    edges_[slot] = Edge{key, child};
    ++edge_count_;
}

// Keeps the table at most half full, so that a lookup that misses stops soon.
void KeywordTrie::GrowEdges() {
    std::vector<Edge> old(edges_.size() * 2, Edge{kEmptyKey, kNoNode});
    old.swap(edges_);
    mask_ = edges_.size() - 1;
    --shift_;
    edge_count_ = 0;
    for (const Edge& edge : old) {
        if (edge.key != kEmptyKey) Insert(edge.key, edge.child);
    }
}

// Ids arrive in ascending order, so each node's ids stay ascending. Each node's
// ids are one run in ends_.
void KeywordTrie::Add(const uint32_t* codes, size_t count, uint32_t id) {
    uint32_t node = kRoot;
    for (size_t i = 0; i < count; ++i) {
        uint32_t child = Child(node, codes[i]);
        if (child == kNoNode) {
            if (2 * (edge_count_ + 1) > edges_.size()) GrowEdges();
            child = static_cast<uint32_t>(nodes_.size());
            nodes_.emplace_back();
            Insert(Key(node, codes[i]), child);
            ++nodes_[node].children;
        }
        node = child;
    }
    Node& end = nodes_[node];
    if (end.ends_begin == end.ends_end) {
        end.ends_begin = end.ends_end = static_cast<uint32_t>(ends_.size());
    }
    if (end.ends_end == ends_.size()) {
        ends_.push_back(id);
        ++end.ends_end;
        return;
    }
    // A keyword that ends where an earlier one did (the same form, letter case
    // aside), with others added in between: this node's run moves to the end.
    std::vector<uint32_t> run(ends_.begin() + end.ends_begin, ends_.begin() + end.ends_end);
    run.push_back(id);
    end.ends_begin = static_cast<uint32_t>(ends_.size());
    ends_.insert(ends_.end(), run.begin(), run.end());
    end.ends_end = static_cast<uint32_t>(ends_.size());
}

}  // namespace norvex
