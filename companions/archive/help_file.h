// Compiled HTML help files: their regular files handed over one by one as block sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/nxstring.h"

namespace unvelo {

// A member's data, block by block: 1 with a block at its offset, 0 at the end, -1 on damage.
using BlockSource = std::function<int(const void** block, size_t* length, int64_t* offset)>;

// Takes one member (its name, its declared size, its data); false ends the reading.
using MemberSink = std::function<bool(const norvex::nxstring& name, uint64_t size, const BlockSource& blocks)>;

// Hands each regular file of the help file at `path` to `member`; false when the file does not
// open as a help file, when `member` ends the reading, or when help files are not read in this build.
bool ReadHelpFile(const norvex::nxstring& path, const MemberSink& member);

}  // namespace unvelo
