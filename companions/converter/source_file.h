// Reading a converter source whole, within a size bound; the file system path of the converter's narrow names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kavrin {

// The file that a narrow name of the converter's arguments names: the names are UTF-8 on Windows
// (the streams then open them as UTF-16), the file system's bytes elsewhere.
inline std::filesystem::path FileName(const std::string& name) { return std::filesystem::u8path(name); }

// The whole file at `path` into `bytes`; false when it cannot be read or holds more than `max_bytes`.
bool ReadSourceFile(const std::string& path, uint64_t max_bytes, std::string& bytes);

}  // namespace kavrin
