// The output names the converter and the MSG companion write.
#include "protocol/companion_outputs.h"

#include <cstdint>

namespace norvex::outputs {

// PageName("TXT", 3, 7) gives "TXT_PAGE3_ID7".
std::string PageName(const char* kind, int page, int id) {
    return std::string(kind) + kPageField + std::to_string(page) + kIdField + std::to_string(id);
}

std::string IdName(const char* kind, int id) { return std::string(kind) + kIdField + std::to_string(id); }

std::string EmbeddedName(int id, const std::string& name) { return IdName(kAttachment, id) + "_" + name; }

namespace {

// Shifting writes the low byte first whatever the machine's byte order: 300 becomes 2C 01 00 00.
void AppendNumber(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Undoes AppendNumber by starting at the highest byte, index 3. Four bytes must be readable.
uint32_t NumberAt(const unsigned char* bytes) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

// The order page, id, size must match the offsets 0, 4 and 8 in ReadPagedPieceHeader. A negative
// page or id would be written as a number above INT32_MAX, which that reader refuses.
std::string PagedPieceHeader(int page, int id, uint32_t size) {
    std::string header;
    header.reserve(kPagedHeaderBytes);
    AppendNumber(header, static_cast<uint32_t>(page));
    AppendNumber(header, static_cast<uint32_t>(id));
    AppendNumber(header, size);
    return header;
}

bool ReadPagedPieceHeader(const unsigned char* header, PagedPiece& piece) {
    const uint32_t page = NumberAt(header);
    const uint32_t id = NumberAt(header + 4);
    // Checked before the casts to int; on refusal `piece` is left untouched.
    if (page > INT32_MAX || id > INT32_MAX) return false;
    piece = PagedPiece{static_cast<int>(page), static_cast<int>(id), NumberAt(header + 8)};
    return true;
}

std::string EncryptedName() { return std::string(kText) + "_" + kEncryptedMark + "." + kTextExtension; }

}  // namespace norvex::outputs
