// What comparing a keyword at one start of a text reports, and the hit it found.
#pragma once

#include <cstddef>

namespace norvex {

// A hit: first unit and the number of units it spans (skip characters included).
struct Hit {
    size_t start = 0;
    size_t span = 0;
};

enum class FindStatus {
    kHit,   // a hit begins at the start
    kNone,  // no hit begins there; later starts may still hold one
    kEnd,   // the keyword has no further hit in this text
};

}  // namespace norvex
