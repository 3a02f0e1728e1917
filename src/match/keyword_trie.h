// A trie of the keywords of one set over their characters in compared form, so that one walk from a start finds every keyword that begins there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvex {

// Each keyword is a sequence of character codes (the searcher decides what a
// code is: a case-folded unit, or a GBK character as lead << 8 | trail). One
// walk from a start costs one lookup per character of text it follows,
// however many keywords share that beginning.
class KeywordTrie {
public:
    static constexpr uint32_t kRoot = 0;
    static constexpr uint32_t kNoNode = UINT32_MAX;

    KeywordTrie();

    // Adds keyword `id` (ids ascending from 0) as `count` codes (count >= 1).
    void Add(const uint32_t* codes, size_t count, uint32_t id);

    // The node reached from `node` by `code`, or kNoNode.
    uint32_t Child(uint32_t node, uint32_t code) const {
        const uint64_t key = Key(node, code);
        for (size_t slot = Slot(key);; slot = (slot + 1) & mask_) {
            const Edge& edge = edges_[slot];
            if (edge.key == key) return edge.child;
            if (edge.key == kEmptyKey) return kNoNode;
        }
    }
    bool HasChildren(uint32_t node) const { return nodes_[node].children != 0; }
    // The ids of the keywords that end at `node`, ascending.
    const uint32_t* EndsBegin(uint32_t node) const { return ends_.data() + nodes_[node].ends_begin; }
    const uint32_t* EndsEnd(uint32_t node) const { return ends_.data() + nodes_[node].ends_end; }
    bool empty() const { return nodes_.size() == 1; }

private:
    struct Node {
        uint32_t children = 0;
        uint32_t ends_begin = 0, ends_end = 0;   // into ends_
    };
    struct Edge {
        uint64_t key;
        uint32_t child;
    };
    static constexpr uint64_t kEmptyKey = UINT64_MAX;

    static uint64_t Key(uint32_t node, uint32_t code) { return static_cast<uint64_t>(node) << 32 | code; }
    size_t Slot(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    void Insert(uint64_t key, uint32_t child);
    void GrowEdges();

    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
    size_t edge_count_ = 0;
    size_t mask_ = 0;
    int shift_ = 0;
    std::vector<uint32_t> ends_;
};

}  // namespace norvex
