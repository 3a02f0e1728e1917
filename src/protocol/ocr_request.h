// The OCR request of the shared memory channel: one "FilePath" item naming the bitmap, written by the engine and read by the OCR companion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/nxstring.h"

namespace norvex {

// The payload for `bitmap_path`: the item "FilePath", type 13, the path in UTF-16LE without
// terminator, then two zero bytes (2u + 16 bytes for a path of u units).
std::vector<uint8_t> BuildOcrRequest(const nxstring& bitmap_path);

// Reads a payload as BuildOcrRequest writes it; false when it holds no well-formed "FilePath"
// item of type 13 or the path is empty or contains a zero unit.
bool ParseOcrRequest(const uint8_t* payload, size_t size, nxstring& bitmap_path);

}  // namespace norvex
