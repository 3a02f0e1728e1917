// Reading a converter source whole, within a size bound.
#pragma once

#include <cstdint>
#include <string>

namespace kavrin {

// The whole file at `path` into `bytes`; false when it cannot be read or holds more than `max_bytes`.
bool ReadSourceFile(const std::string& path, uint64_t max_bytes, std::string& bytes);

}  // namespace kavrin
