// Matcher and text modes: the encodings a buffer is searched in or decoded from.
#pragma once

#include <cstdint>

namespace norvex {

enum MatchMode : uint32_t {
    MATCH_ANSI = 1,
    MATCH_UTF16 = 2,
    MATCH_UTF8 = 4,
};

}  // namespace norvex
