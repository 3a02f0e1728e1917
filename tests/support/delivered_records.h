// Delivered result records read back as text (FilePath as UTF-8, Flag and Result as numbers), for the archive tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/tlv_items.h"

namespace norvex {

// A delivered record's items as text.
struct Delivered {
    std::string path;
    uint32_t flag = 0;
    uint32_t result = 0;
    bool matched = false;   // the record holds a "MatchInfo" list
};

// A number item's value (little-endian, 32 bits).
inline uint32_t ItemNumber(const std::vector<uint8_t>& value) {
    return value.size() < 4 ? 0 : value[0] | value[1] << 8 | value[2] << 16 | static_cast<uint32_t>(value[3]) << 24;
}

inline Delivered Decode(const std::vector<uint8_t>& record) {
    Delivered out;
    for (const TlvItem& item : TlvItems(record.data(), record.size())) {
        if (item.name == "FilePath") {
            std::u16string path;
            for (size_t i = 0; i + 1 < item.value.size(); i += 2) {
                path.push_back(static_cast<char16_t>(item.value[i] | item.value[i + 1] << 8));
            }
            while (!path.empty() && path.back() == 0) path.pop_back();
            out.path = std::filesystem::path(path).u8string();
        } else if (item.name == "Flag") {
            out.flag = ItemNumber(item.value);
        } else if (item.name == "Result") {
            out.result = ItemNumber(item.value);
        } else if (item.name == "MatchInfo") {
            out.matched = true;
        }
    }
    return out;
}

}  // namespace norvex
