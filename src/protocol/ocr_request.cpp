// Writing and reading the OCR request payload in the result record's item layout.
#include "protocol/ocr_request.h"


#include "record/tlv.h"

namespace norvex {

namespace {

constexpr char kFilePathItem[] = "FilePath";

}  // namespace

std::vector<uint8_t> BuildOcrRequest(const nxstring& bitmap_path) {
    CTransTLVS request;
    CTLVSItem(&request, kFilePathItem).SetWideText(bitmap_path);
    return std::vector<uint8_t>(request.data(), request.data() + request.size());
}

bool ParseOcrRequest(const uint8_t* payload, size_t size, nxstring& bitmap_path) {
    bitmap_path.clear();
    const size_t name_length = sizeof kFilePathItem - 1;
    // length byte, name, type byte, 32-bit length; the value; two zero bytes
    const size_t fixed = 1 + name_length + 1 + 4;
    if (payload == nullptr || size < fixed + 2 || payload[0] != name_length) return false;
    for (size_t i = 0; i < name_length; ++i) {
        const char c = static_cast<char>(payload[1 + i]);
        if ((c | 0x20) != (kFilePathItem[i] | 0x20)) return false;
    }
    if (payload[1 + name_length] != TLV_WIDE) return false;
    const uint8_t* length_bytes = payload + 2 + name_length;
    const uint32_t length = uint32_t{length_bytes[0]} | uint32_t{length_bytes[1]} << 8 |
                            uint32_t{length_bytes[2]} << 16 | uint32_t{length_bytes[3]} << 24;
    if (length == 0 || length % 2 != 0 || length > size - fixed - 2) return false;
    const uint8_t* value = payload + fixed;
    bitmap_path.resize(length / 2);
    for (size_t i = 0; i < bitmap_path.size(); ++i) {
        bitmap_path[i] = static_cast<nxchar>(value[2 * i] | value[2 * i + 1] << 8);
        if (bitmap_path[i] == 0) {
            bitmap_path.clear();
            return false;
        }
    }
    return true;
}

}  // namespace norvex
