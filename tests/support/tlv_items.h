// TlvItems: splits a result-record container into its items, for tests that read records back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace norvex {

struct TlvItem {
    std::string name;
    uint8_t type = 0;
    std::vector<uint8_t> value;
};

// The items of a container in order; stops at the first item that does not fit.
inline std::vector<TlvItem> TlvItems(const uint8_t* data, size_t size) {
    std::vector<TlvItem> items;
    size_t at = 0;
    while (at < size) {
        const size_t name_length = data[at];
        const size_t header = at + 1 + name_length;   // the type byte
        if (header + 5 > size) break;
        const uint32_t length = data[header + 1] | data[header + 2] << 8 | data[header + 3] << 16 |
                                static_cast<uint32_t>(data[header + 4]) << 24;
        const size_t value = header + 5;
        if (value + length + 2 > size) break;
        items.push_back({std::string(data + at + 1, data + header), data[header],
                         std::vector<uint8_t>(data + value, data + value + length)});
        at = value + length + 2;
    }
    return items;
}

}  // namespace norvex
