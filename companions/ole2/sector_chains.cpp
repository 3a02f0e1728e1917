// Checks of a compound file's DIFAT, FAT, mini FAT and directory chains against the file's own sectors.
#include "sector_chains.h"

#include <vector>

namespace ole2 {

namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr size_t kHeaderDifatEntries = 109;

uint32_t U32(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
}

bool Fail(std::string* why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

// Follows `count` sectors of a chain from `start` through the FAT; for a count of 0 (the
// directory chain of a version 3 file) until its end, at most every sector once.
bool ChainIsSound(const std::vector<uint32_t>& fat, uint32_t start, uint32_t count, uint64_t sectors) {
    const uint64_t steps = count != 0 ? count : sectors;
    uint32_t sector = start;
    for (uint64_t i = 0; i < steps; ++i) {
        if (sector == kEndOfChain) return count == 0 && i > 0;
        if (sector >= sectors || sector >= fat.size()) return false;
        sector = fat[sector];
    }
    return count != 0 || sector == kEndOfChain;
}

constexpr size_t kDirectoryEntrySize = 128;
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

// The directory entries as a tree from the root (entry 0, a root storage): every index in range,
// no entry reached twice, each reached entry a storage or stream with a name that fits, and
// every entry in use reached. The library reads every entry and
// keeps only those it links into its tree; the others it never frees.
bool DirectoryTreeIsSound(const std::string& directory) {
    const size_t count = directory.size() / kDirectoryEntrySize;
    if (count == 0 || static_cast<uint8_t>(directory[66]) != 5) return false;
    std::vector<bool> reached(count, false);
    std::vector<uint32_t> pending = {0};
    while (!pending.empty()) {
        const uint32_t index = pending.back();
        pending.pop_back();
        if (index == kNoEntry) continue;
        if (index >= count || reached[index]) return false;
        reached[index] = true;
        const size_t at = static_cast<size_t>(index) * kDirectoryEntrySize;
        // Below the root only storages (1) and streams (2), with names of at most 32 characters.
        const uint8_t type = static_cast<uint8_t>(directory[at + 66]);
        const uint32_t name_bytes = static_cast<uint8_t>(directory[at + 64]) | (static_cast<uint8_t>(directory[at + 65]) << 8);
        if ((index != 0 && type != 1 && type != 2) || name_bytes > 64) return false;
        for (const size_t link : {68u, 72u, 76u}) {
            // The root has no siblings; only storages have children.
            if (index == 0 && link != 76) continue;
            pending.push_back(U32(directory, at + link));
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (!reached[i] && static_cast<uint8_t>(directory[i * kDirectoryEntrySize + 66]) != 0) return false;
    }
    return true;
}

}  // namespace

bool SectorChainsAreSound(std::string_view header, uint64_t file_size, const ReadAt& read, std::string* why) {
    const uint32_t sector_size = 1u << (static_cast<uint8_t>(header[30]) | (static_cast<uint8_t>(header[31]) << 8));
    // The header fills the first sector; sector n lies at (n + 1) * sector_size.
    const uint64_t sectors = file_size > sector_size ? file_size / sector_size - 1 : 0;
    const uint32_t entries_per_sector = sector_size / 4;
    const uint32_t fat_count = U32(header, 44), directory_start = U32(header, 48);
    const uint32_t mini_start = U32(header, 60), mini_count = U32(header, 64);
    const uint32_t difat_start = U32(header, 68), difat_count = U32(header, 72);

    std::vector<uint32_t> fat_sectors;
    for (size_t i = 0; i < kHeaderDifatEntries && fat_sectors.size() < fat_count; ++i) {
        fat_sectors.push_back(U32(header, 76 + 4 * i));
    }
    std::string block;
    uint32_t difat = difat_start;
    for (uint32_t i = 0; i < difat_count && fat_sectors.size() < fat_count; ++i) {
        if (difat >= sectors || !read((static_cast<uint64_t>(difat) + 1) * sector_size, sector_size, &block)) {
            return Fail(why, "a DIFAT sector lies outside the file");
        }
        for (uint32_t e = 0; e + 1 < entries_per_sector && fat_sectors.size() < fat_count; ++e) {
            fat_sectors.push_back(U32(block, 4 * e));
        }
        difat = U32(block, sector_size - 4);
    }
    if (fat_sectors.size() < fat_count) return Fail(why, "the DIFAT names fewer FAT sectors than the header counts");

    std::vector<uint32_t> fat;
    fat.reserve(static_cast<size_t>(fat_count) * entries_per_sector);
    for (uint32_t sector : fat_sectors) {
        if (sector >= sectors || !read((static_cast<uint64_t>(sector) + 1) * sector_size, sector_size, &block)) {
            return Fail(why, "a FAT sector lies outside the file");
        }
        for (uint32_t e = 0; e < entries_per_sector; ++e) fat.push_back(U32(block, 4 * e));
    }
    if (!ChainIsSound(fat, directory_start, 0, sectors)) return Fail(why, "the directory chain is broken");
    std::string directory;
    for (uint32_t sector = directory_start; sector != kEndOfChain; sector = fat[sector]) {
        if (!read((static_cast<uint64_t>(sector) + 1) * sector_size, sector_size, &block)) {
            return Fail(why, "a directory sector lies outside the file");
        }
        directory += block;
    }
    if (!DirectoryTreeIsSound(directory)) return Fail(why, "the directory entries do not form one tree");
    const bool no_mini_fat = mini_count == 0 && (mini_start == kEndOfChain || mini_start == kFreeSector);
    if (!no_mini_fat && !ChainIsSound(fat, mini_start, mini_count, sectors)) {
        return Fail(why, "the mini FAT chain is broken");
    }
    return true;
}

}  // namespace ole2
