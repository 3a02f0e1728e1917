// The compressed RTF body of a message (PR_RTF_COMPRESSED): its header checked, its LZ77 stream expanded.
#pragma once

#include <string>
#include <string_view>

namespace tessvar {

// Expands a compressed RTF stream into `rtf`. Compressed ("LZFu") streams are checked against
// their CRC and expanded with the format's pre-loaded dictionary; uncompressed ("MELA") ones are
// copied. False, with `problem` saying why, for a stream that is short, of another kind, fails its
// CRC or refers outside what it wrote; `rtf` then holds what was expanded before the fault.
bool DecompressRtf(std::string_view stream, std::string* rtf, std::string* problem);

// The CRC-32 of the format: the reflected 0xEDB88320 polynomial, started at 0, no final inversion.
uint32_t RtfCrc(std::string_view bytes);

}  // namespace tessvar
