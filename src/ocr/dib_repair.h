// Repair of a device-independent bitmap file: a fresh 14-byte file header in front of its information header.
#pragma once

#include <cstdint>
#include <vector>

#include "base/nxstring.h"

namespace norvex {

// The bitmap bytes for the "dib" file bytes `dib`: the 14-byte header "BM", file size = the
// source size, reserved 0, pixel offset 54 + 4 × palette entries, then the source from offset 14
// on, unchanged. False (nothing built) when the source is shorter than 54 bytes or does not
// start with "BM".
bool RepairDibBytes(const uint8_t* dib, size_t size, std::vector<uint8_t>& bitmap);

// Reads the "dib" file `source` and writes its repaired form to `bitmap_path`. False when the
// source cannot be read, is empty, too short or lacks "BM"; true otherwise, also when the bitmap
// could not be written (the caller then finds no image to load).
bool RepairDibFile(const nxstring& source, const nxstring& bitmap_path);

}  // namespace norvex
