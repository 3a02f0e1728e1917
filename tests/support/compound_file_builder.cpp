// The compound file writer for tests: directory tree, FAT, mini FAT and mini stream laid out in one pass.
#include "support/compound_file_builder.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "base/utf8.h"

namespace norvex {

// Turns a tree of named nodes into the bytes of a compound file. AddStream and AddStorage reach
// their node through Find, which grows the tree; Build passes the root to a temporary Layout,
// which flattens the tree into directory entries, gives out sectors and then fills the output
// string. Sectors are handed out in the order FAT, directory, mini FAT, mini stream, large
// streams. Entries point into the builder's tree without owning it, so the tree must stay
// unchanged while a Layout works.
struct CompoundFileBuilder::Node {
    std::u16string name;
    bool storage = true;
    std::string bytes;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kMiniSector = 64;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;

std::u16string Utf16(std::string_view text) {
    std::u16string out;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size();) {
        if (p[i] < 0x80) {
            out += static_cast<char16_t>(p[i++]);
            continue;
        }
        const base::Utf8Sequence sequence = base::ReadUtf8Sequence(p + i, text.size() - i);
        base::AppendUtf16(out, sequence.code_point);
        i += sequence.length;
    }
    return out;
}

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// The format's order of siblings: shorter names first, then by upper-cased units.
bool NameBefore(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]);
    }
    return false;
}

void Put16(std::string& out, size_t at, uint16_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The links are indexes into Layout's entries_. What start counts depends on the entry: mini
// sectors for a stream below the cutoff, whole sectors for a larger one and for the root. An empty
// stream keeps kEndOfChain and size 0.
struct DirectoryEntry {
    const CompoundFileBuilder::Node* node;
    uint8_t type;   // 1 storage, 2 stream, 5 root
    uint32_t left = kNoEntry, right = kNoEntry, child = kNoEntry;
    uint32_t start = kEndOfChain;
    uint32_t size = 0;
};

class Layout {
public:
    explicit Layout(const CompoundFileBuilder::Node& root) {
        // The root must be entry 0, because Write stores the mini stream's start and size there.
        entries_.push_back({&root, 5});
        Flatten(0);
    }

    std::string Write() {
        // Mini stream and its table.
        std::vector<uint32_t> mini_fat;
        std::string mini_stream;
        // Pointers into entries_ stay valid here because Write adds no entries.
        std::vector<DirectoryEntry*> big;
        for (DirectoryEntry& entry : entries_) {
            if (entry.type != 2) continue;
            entry.size = static_cast<uint32_t>(entry.node->bytes.size());
            if (entry.size == 0) continue;
            if (entry.size >= kMiniCutoff) {
                big.push_back(&entry);
                continue;
            }
            // The table holds one item per mini sector, so its length is the next free mini
            // sector. A first stream of 100 bytes takes (100 + 63) / 64 = 2 of them: start is 0
            // and the table gains 1 and kEndOfChain.
            entry.start = static_cast<uint32_t>(mini_fat.size());
            const uint32_t count = (entry.size + kMiniSector - 1) / kMiniSector;
            for (uint32_t i = 0; i < count; ++i) mini_fat.push_back(i + 1 == count ? kEndOfChain : entry.start + i + 1);
            mini_stream += entry.node->bytes;
            // Padding to whole mini sectors makes the next stream begin where its start says.
            mini_stream.resize(mini_fat.size() * kMiniSector, '\0');
        }
        const uint32_t directory_sectors = Sectors(entries_.size() * 128);
        const uint32_t mini_fat_sectors = Sectors(mini_fat.size() * 4);
        const uint32_t mini_stream_sectors = Sectors(mini_stream.size());
        uint32_t big_sectors = 0;
        for (const DirectoryEntry* entry : big) big_sectors += Sectors(entry->size);
        const uint32_t others = directory_sectors + mini_fat_sectors + mini_stream_sectors + big_sectors;
        // The FAT also maps its own sectors, so its size depends on itself. With 127 other sectors
        // one FAT sector of 128 items is enough; with 128 the loop goes on to two, as 128 < 129.
        uint32_t fat_sectors = 1;
        while (fat_sectors * (kSector / 4) < others + fat_sectors) ++fat_sectors;
        if (fat_sectors > 109) throw std::length_error("compound file too large for the header's table");

        std::vector<uint32_t> fat(fat_sectors * (kSector / 4), kFree);
        uint32_t next = 0;
        for (uint32_t i = 0; i < fat_sectors; ++i) fat[next++] = kFatSector;
        // Reserves a run of sectors and links each to the one after it. With next at 1 and a count
        // of 3, items 1, 2 and 3 become 2, 3 and kEndOfChain, and 1 is returned. A count of 0
        // reserves nothing.
        auto chain = [&](uint32_t count) {
            const uint32_t start = next;
            for (uint32_t i = 0; i < count; ++i, ++next) fat[next] = i + 1 == count ? kEndOfChain : next + 1;
            return count == 0 ? kEndOfChain : start;
        };
        const uint32_t directory_start = chain(directory_sectors);
        const uint32_t mini_fat_start = chain(mini_fat_sectors);
        entries_[0].start = chain(mini_stream_sectors);
        entries_[0].size = static_cast<uint32_t>(mini_stream.size());
        for (DirectoryEntry* entry : big) entry->start = chain(Sectors(entry->size));

        // The header fills one sector's space ahead of sector 0, hence the extra one here and in
        // sector_at.
        std::string out(kSector * (1 + next), '\0');
        static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        out.replace(0, 8, kSignature, 8);
        Put16(out, 24, 0x003E);
        Put16(out, 26, 0x0003);
        Put16(out, 28, 0xFFFE);
        Put16(out, 30, 9);
        Put16(out, 32, 6);
        Put32(out, 44, fat_sectors);
        Put32(out, 48, directory_start);
        Put32(out, 56, kMiniCutoff);
        Put32(out, 60, mini_fat_start);
        Put32(out, 64, mini_fat_sectors);
        Put32(out, 68, kEndOfChain);
        // FAT sectors were reserved first, so the i-th one is sector i.
        for (uint32_t i = 0; i < 109; ++i) Put32(out, 76 + 4 * i, i < fat_sectors ? i : kFree);

        auto sector_at = [](uint32_t sector) { return static_cast<size_t>(kSector) * (sector + 1); };
        for (size_t i = 0; i < fat.size(); ++i) Put32(out, sector_at(0) + 4 * i, fat[i]);
        for (size_t i = 0; i < entries_.size(); ++i) WriteEntry(out, sector_at(directory_start) + 128 * i, entries_[i]);
        // Leftover items need kFree, since a zero would read as a link to mini sector 0.
        for (size_t i = 0; i < mini_fat_sectors * (kSector / 4); ++i) {
            Put32(out, sector_at(mini_fat_start) + 4 * i, i < mini_fat.size() ? mini_fat[i] : kFree);
        }
        // Without small streams the root's start is kEndOfChain, which would give an offset
        // outside the file.
        if (!mini_stream.empty()) out.replace(sector_at(entries_[0].start), mini_stream.size(), mini_stream);
        for (const DirectoryEntry* entry : big) out.replace(sector_at(entry->start), entry->size, entry->node->bytes);
        return out;
    }

private:
    static uint32_t Sectors(size_t bytes) { return static_cast<uint32_t>((bytes + kSector - 1) / kSector); }

    // Gives every child of entries_[index] an entry and links them as a balanced binary tree.
    void Flatten(size_t index) {
        // The reference is to a tree node, not to an entry, so it survives the growth of entries_
        // below.
        const CompoundFileBuilder::Node& node = *entries_[index].node;
        std::vector<uint32_t> ids;
        for (const auto& child : node.children) {
            ids.push_back(static_cast<uint32_t>(entries_.size()));
            entries_.push_back({child.get(), static_cast<uint8_t>(child->storage ? 1 : 2)});
        }
        std::sort(ids.begin(), ids.end(),
                  [&](uint32_t a, uint32_t b) { return NameBefore(entries_[a].node->name, entries_[b].node->name); });
        entries_[index].child = Link(ids, 0, ids.size());
        for (const uint32_t id : ids) {
            if (entries_[id].type == 1) Flatten(id);
        }
    }

    // Makes the middle of the sorted half-open range the parent and builds each half the same way.
    // For ids 4, 2, 7 it returns 2, with 4 on the left and 7 on the right; an empty range gives
    // kNoEntry.
    uint32_t Link(const std::vector<uint32_t>& ids, size_t begin, size_t end) {
        if (begin >= end) return kNoEntry;
        const size_t middle = begin + (end - begin) / 2;
        entries_[ids[middle]].left = Link(ids, begin, middle);
        entries_[ids[middle]].right = Link(ids, middle + 1, end);
        return ids[middle];
    }

    static void WriteEntry(std::string& out, size_t at, const DirectoryEntry& entry) {
        const std::u16string name = entry.type == 5 ? u"Root Entry" : entry.node->name;
        // The name field is 64 bytes, room for 31 units and a terminating zero. The length stored
        // below counts bytes with that zero, so the 10 units of Root Entry give 22.
        if (name.size() > 31) throw std::length_error("compound file entry name longer than 31 units");
        for (size_t i = 0; i < name.size(); ++i) Put16(out, at + 2 * i, name[i]);
        Put16(out, at + 64, static_cast<uint16_t>(2 * (name.size() + 1)));
        out[at + 66] = static_cast<char>(entry.type);
        out[at + 67] = 1;   // black
        Put32(out, at + 68, entry.left);
        Put32(out, at + 72, entry.right);
        Put32(out, at + 76, entry.child);
        Put32(out, at + 116, entry.start);
        Put32(out, at + 120, entry.size);
    }

    std::vector<DirectoryEntry> entries_;
};

}  // namespace

CompoundFileBuilder::CompoundFileBuilder() : root_(std::make_unique<Node>()) {}

// Defined here because deleting root_ needs the complete Node, which the header only declares.
CompoundFileBuilder::~CompoundFileBuilder() = default;

// Walks the path part by part and adds the missing nodes. For "A/B" with storage false, a new A
// becomes a storage and a new B a stream; a node already there keeps its kind. An empty path gives
// the root.
CompoundFileBuilder::Node& CompoundFileBuilder::Find(std::string_view path, bool storage) {
    Node* current = root_.get();
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::u16string name = Utf16(path.substr(start, end - start));
        const bool last = end == path.size();
        Node* next = nullptr;
        for (auto& child : current->children) {
            if (child->name == name) next = child.get();
        }
        if (next == nullptr) {
            current->children.push_back(std::make_unique<Node>());
            next = current->children.back().get();
            next->name = name;
            next->storage = !last || storage;
        }
        current = next;
        start = end + 1;
    }
    return *current;
}

CompoundFileBuilder& CompoundFileBuilder::AddStream(std::string_view path, std::string bytes) {
    Find(path, false).bytes = std::move(bytes);
    return *this;
}

CompoundFileBuilder& CompoundFileBuilder::AddStorage(std::string_view path) {
    Find(path, true);
    return *this;
}

std::string CompoundFileBuilder::Build() const { return Layout(*root_).Write(); }

bool CompoundFileBuilder::WriteTo(const std::string& path) const {
    // Built before the file is opened, so an exception from Build leaves an existing file as it
    // was.
    const std::string bytes = Build();
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file.flush());
}

}  // namespace norvex
