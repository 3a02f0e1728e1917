// The output names the converter and the MSG companion write.
#include "protocol/companion_outputs.h"

#include <cstdint>

namespace norvex::outputs {

std::string PageName(const char* kind, int page, int id) {
    return std::string(kind) + kPageField + std::to_string(page) + kIdField + std::to_string(id);
}

std::string IdName(const char* kind, int id) { return std::string(kind) + kIdField + std::to_string(id); }

std::string EmbeddedName(int id, const std::string& name) { return IdName(kAttachment, id) + "_" + name; }

namespace {

void AppendNumber(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

uint32_t NumberAt(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

std::string PagedPieceHeader(int page, int id, uint32_t size) {
    std::string header;
    header.reserve(kPagedHeaderBytes);
    AppendNumber(header, static_cast<uint32_t>(page));
    AppendNumber(header, static_cast<uint32_t>(id));
    AppendNumber(header, size);
    return header;
}

std::vector<PagedPiece> SplitPagedText(std::string_view file) {
    std::vector<PagedPiece> pieces;
    if (file.substr(0, kPagedSignatureBytes) != kPagedSignature) return pieces;
    size_t at = kPagedSignatureBytes;
    while (file.size() - at >= kPagedHeaderBytes) {
        const uint32_t page = NumberAt(file, at);
        const uint32_t id = NumberAt(file, at + 4);
        const uint32_t size = NumberAt(file, at + 8);
        at += kPagedHeaderBytes;
        // Page and id numbers beyond int's range come from no converter: the file ends there.
        if (size > file.size() - at || page > INT32_MAX || id > INT32_MAX) break;
        pieces.push_back(PagedPiece{static_cast<int>(page), static_cast<int>(id), file.substr(at, size)});
        at += size;
    }
    return pieces;
}

std::string EncryptedName() { return std::string(kText) + "_" + kEncryptedMark + "." + kTextExtension; }

}  // namespace norvex::outputs
