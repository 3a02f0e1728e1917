// The compound-file header and directory walk behind InspectCompoundFile.
#include "encrypted_package.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include "source_file.h"

namespace kavrin {

namespace {

constexpr unsigned char kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kMaxSectorNumber = 0xFFFFFFFA;   // above: end of chain, free and special sectors
constexpr size_t kMaxDirectorySectors = 4096;   // 64 K entries in 512-byte sectors

uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Holds only a reference to the stream, so the stream must outlive it. Each read seeks first, so
// calls may come in any order.
class SectorFile {
public:
    SectorFile(std::ifstream& file, uint32_t sector_size) : file_(file), sector_size_(sector_size) {}

    bool Read(uint32_t sector, std::vector<unsigned char>& bytes) {
        bytes.resize(sector_size_);
        // A short read leaves the stream's fail and end bits set, and the next seek or read would
        // fail without this.
        file_.clear();
        // Sector 0 starts after the header, which takes up one sector's length: offset 512 or
        // 4096. Widening before the multiplication keeps large offsets from wrapping at 32 bits.
        file_.seekg(static_cast<std::streamoff>(sector + 1) * sector_size_);
        file_.read(reinterpret_cast<char*>(bytes.data()), sector_size_);
        return file_.gcount() == static_cast<std::streamsize>(sector_size_);
    }

    // The FAT entry of `sector`, through the header's list of FAT sectors.
    bool Next(const std::vector<uint32_t>& fat_sectors, uint32_t sector, uint32_t& next) {
        // With 512-byte sectors a FAT sector holds 128 entries, so sector 300 is entry 44 of the
        // third listed FAT sector, at byte 176.
        const uint32_t per_sector = sector_size_ / 4;
        const uint32_t fat_index = sector / per_sector;
        if (fat_index >= fat_sectors.size() || !Read(fat_sectors[fat_index], fat_)) return false;
        next = Le32(&fat_[(sector % per_sector) * 4]);
        return true;
    }

private:
    std::ifstream& file_;
    const uint32_t sector_size_;
    std::vector<unsigned char> fat_;
};

bool NamesEncryptedPackage(const unsigned char* entry) {
    static const char kName[] = "EncryptedPackage";
    const uint16_t name_bytes = static_cast<uint16_t>(entry[64] | (entry[65] << 8));
    // 16 letters and the zero, two bytes each: the length field must be 34.
    if (name_bytes != 2 * (sizeof(kName))) return false;   // the name and its terminating zero
    for (size_t i = 0; i + 1 < sizeof(kName); ++i) {
        if (entry[2 * i] != static_cast<unsigned char>(kName[i]) || entry[2 * i + 1] != 0) return false;
    }
    return true;
}

}  // namespace

// Follows the directory's sector chain from the header through the FAT until a stream entry has
// the sought name. A chain that breaks off, loops or grows too long ends the search as kPlain;
// kNone is left for files that cannot be read or lack the signature.
CompoundFile InspectCompoundFile(const std::string& path) {
    std::ifstream file(FileName(path), std::ios::binary);
    unsigned char header[512];
    if (!file.read(reinterpret_cast<char*>(header), sizeof(header)) || std::memcmp(header, kMagic, 8) != 0) {
        return CompoundFile::kNone;
    }
    const uint16_t sector_shift = static_cast<uint16_t>(header[0x1E] | (header[0x1F] << 8));
    // Shift 9 gives 512-byte sectors, 12 gives 4096; refusing others also bounds the sector
    // buffers.
    if (sector_shift != 9 && sector_shift != 12) return CompoundFile::kPlain;
    SectorFile sectors(file, 1u << sector_shift);
    // The first 109 FAT sectors are listed in the header; a directory beyond them is not looked at.
    std::vector<uint32_t> fat_sectors;
    const uint32_t fat_count = Le32(&header[0x2C]);
    // The 109th entry ends at byte 512, exactly the end of the header buffer.
    for (uint32_t i = 0; i < fat_count && i < 109; ++i) fat_sectors.push_back(Le32(&header[0x4C + 4 * i]));

    std::set<uint32_t> visited;
    std::vector<unsigned char> directory;
    for (uint32_t sector = Le32(&header[0x30]); sector <= kMaxSectorNumber;) {
        // A sector seen twice means the chain loops.
        if (!visited.insert(sector).second || visited.size() > kMaxDirectorySectors || !sectors.Read(sector, directory)) break;
        for (size_t entry = 0; entry + 128 <= directory.size(); entry += 128) {
            // Type 2 marks a stream, so a storage of the same name does not count.
            if (directory[entry + 66] == 2 && NamesEncryptedPackage(&directory[entry])) return CompoundFile::kEncryptedPackage;
        }
        if (!sectors.Next(fat_sectors, sector, sector)) break;
    }
    return CompoundFile::kPlain;
}

}  // namespace kavrin
