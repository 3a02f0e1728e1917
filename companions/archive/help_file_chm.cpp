// Compiled HTML help files read through chmlib, which libarchive does not read.
#include <chm_lib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive_access.h"
#include "help_file.h"
#include "member_names.h"

namespace unvelo {

namespace {

struct HelpFileCloser {
    void operator()(chmFile* file) const { chm_close(file); }
};
using HelpFilePtr = std::unique_ptr<chmFile, HelpFileCloser>;

// The regular files of a help file (not its internal "/#" and "/$" objects).
int CollectHelpFile(chmFile*, chmUnitInfo* unit, void* context) {
    static_cast<std::vector<chmUnitInfo>*>(context)->push_back(*unit);
    return CHM_ENUMERATOR_CONTINUE;
}

// chmlib allocates a buffer of the directory chunk size the header declares for every lookup,
// and buffers of the compressed block size the reset table declares for every block read,
// without bounding either. Help files use 4 KiB chunks and 32 KiB blocks; larger sizes than
// this are refused before chmlib reads with them.
constexpr uint64_t kMaxHelpBlock = 1u << 20;

uint64_t LittleEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// Whether the directory the headers declare lies inside the file with chunks of a sane size.
bool HasSaneDirectory(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    unsigned char itsf[0x58] = {};
    if (size < static_cast<std::streamoff>(sizeof(itsf)) || !in.seekg(0) ||
        !in.read(reinterpret_cast<char*>(itsf), sizeof(itsf))) {
        return false;
    }
    const uint64_t directory_offset = LittleEndian(itsf + 0x48, 8);
    const uint64_t directory_length = LittleEndian(itsf + 0x50, 8);
    unsigned char itsp[0x14] = {};
    if (directory_offset > static_cast<uint64_t>(size) || directory_length > static_cast<uint64_t>(size) - directory_offset ||
        !in.seekg(static_cast<std::streamoff>(directory_offset)) || !in.read(reinterpret_cast<char*>(itsp), sizeof(itsp))) {
        return false;
    }
    const uint64_t chunk_length = LittleEndian(itsp + 0x10, 4);
    return chunk_length <= kMaxHelpBlock && chunk_length <= directory_length;
}

// The compressed block size of the reset table, when the file has one chmlib would use.
bool CompressedBlockWithinBound(chmFile* file) {
    chmUnitInfo reset_table;
    if (chm_resolve_object(file,
                           "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
                           "InstanceData/ResetTable",
                           &reset_table) != CHM_RESOLVE_SUCCESS) {
        return true;
    }
    unsigned char table[0x28];
    if (chm_retrieve_object(file, &reset_table, table, 0, sizeof(table)) != static_cast<LONGINT64>(sizeof(table))) {
        return true;
    }
    return LittleEndian(table + 0x20, 8) <= kMaxHelpBlock;
}

}  // namespace

bool ReadHelpFile(const norvex::nxstring& path, const MemberSink& member) {
    const std::string narrow = NarrowPath(path);
    if (!HasSaneDirectory(narrow)) return false;
    const HelpFilePtr file(chm_open(narrow.c_str()));
    if (!file || !CompressedBlockWithinBound(file.get())) return false;
    std::vector<chmUnitInfo> units;
    chm_enumerate(file.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, CollectHelpFile, &units);
    std::vector<unsigned char> buffer(64 * 1024);
    for (chmUnitInfo& unit : units) {
        unit.path[CHM_MAX_PATHLEN] = '\0';
        const norvex::nxstring name = DecodeMemberName(unit.path);
        if (name.empty()) continue;
        uint64_t next = 0;
        const BlockSource blocks = [&](const void** block, size_t* length, int64_t* offset) {
            if (next >= unit.length) return 0;
            const LONGINT64 read = chm_retrieve_object(file.get(), &unit, buffer.data(), next,
                                                       std::min<LONGINT64>(buffer.size(), unit.length - next));
            if (read <= 0) return -1;
            *block = buffer.data();
            *length = static_cast<size_t>(read);
            *offset = static_cast<int64_t>(next);
            next += static_cast<uint64_t>(read);
            return 1;
        };
        if (!member(name, unit.length, blocks)) return false;
    }
    return true;
}

}  // namespace unvelo
