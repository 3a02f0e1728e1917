// Made-up DXF drawings for tests: group pairs written in the ASCII or the binary form.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace norvex {
namespace dxf_drawings {

using Groups = std::vector<std::pair<int, std::string>>;

// The ASCII form: each pair as a right-aligned code line and a value line.
inline std::string Ascii(const Groups& groups) {
    std::string text;
    for (const auto& group : groups) {
        std::string code = std::to_string(group.first);
        text += std::string(code.size() < 3 ? 3 - code.size() : 0, ' ') + code + "\r\n" + group.second + "\r\n";
    }
    return text;
}

// The binary form with two-byte group codes; every value here is a string or
// a 16-bit integer (codes 60-79, given in decimal).
inline std::string Binary(const Groups& groups) {
    std::string bytes("AutoCAD Binary DXF\r\n\x1a", 21);
    bytes.push_back('\0');
    for (const auto& group : groups) {
        bytes.push_back(static_cast<char>(group.first & 0xFF));
        bytes.push_back(static_cast<char>(group.first >> 8));
        if (group.first >= 60 && group.first <= 79) {
            const int value = std::stoi(group.second);
            bytes.push_back(static_cast<char>(value & 0xFF));
            bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
        } else {
            bytes += group.second;
            bytes.push_back('\0');
        }
    }
    return bytes;
}

// A drawing of the given version and code page whose ENTITIES section holds `entities`.
inline Groups Drawing(const std::string& version, const std::string& code_page, const Groups& entities,
                      const Groups& blocks = {}) {
    Groups groups = {{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, version},
                     {9, "$DWGCODEPAGE"}, {3, code_page}, {0, "ENDSEC"},
                     {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"},
                     {0, "LAYER"}, {2, "LayerSecret"}, {70, "0"}, {0, "ENDTAB"}, {0, "ENDSEC"}};
    groups.insert(groups.end(), {{0, "SECTION"}, {2, "BLOCKS"}});
    groups.insert(groups.end(), blocks.begin(), blocks.end());
    groups.insert(groups.end(), {{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
    groups.insert(groups.end(), entities.begin(), entities.end());
    groups.insert(groups.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    return groups;
}

}  // namespace dxf_drawings
}  // namespace norvex
