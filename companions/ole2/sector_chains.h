// The compound file's sector tables and the chains the reader library follows first, checked before the library sees the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ole2 {

// Reads `size` bytes at `offset` of the file into `out`; false when they are not all there.
using ReadAt = std::function<bool(uint64_t offset, size_t size, std::string* out)>;

// True when every table sector the header names (the DIFAT chain, the FAT sectors, the mini
// FAT chain and the directory chain) lies inside the file, every chain runs for as many
// sectors as the header counts without a loop, and the directory entries form one tree from
// the root that holds every entry in use. The library allocates its tables from these
// counts and chains and, on some of the failures they cause, never frees them; a file refused
// here costs nothing. `header` holds the first 512 bytes; its sector sizes are checked already.
// On failure `why` says what is wrong.
bool SectorChainsAreSound(std::string_view header, uint64_t file_size, const ReadAt& read, std::string* why);

}  // namespace ole2
