// The source text of a VBA project's modules: its compressed "dir" stream read for their streams, each module's source decompressed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "office_text.h"

namespace kavrin {

// Expands a compressed container of the VBA project format (a signature byte, then chunks of
// literal bytes and copy tokens) into `out`; false when it is damaged or would pass `max_bytes`.
bool DecompressVbaContainer(std::string_view compressed, size_t max_bytes, std::string* out);

// The source of every module the compressed `dir` stream names, in its order, in the project's
// code page: `module_stream` returns the bytes of the project's stream of a name (empty when it
// has none). Modules that cannot be read are left out; empty when the dir stream is damaged.
std::u16string ReadVbaSource(std::string_view dir, const std::function<std::string(const std::string& name)>& module_stream,
                             const CodePageDecoder& decode);

}  // namespace kavrin
