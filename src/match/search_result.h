// What one keyword search reports: a hit with its span, nothing in the range asked, or nothing any more.
#pragma once

#include <cstddef>

// A hit: first unit and the number of units it spans (skip characters included).
struct Hit {
    size_t start = 0;
    size_t span = 0;
};

enum class FindStatus {
    kHit,   // `hit` is the next occurrence
    kNone,  // no occurrence starts before the limit; the search may go on from there
    kEnd,   // the keyword has no further occurrence in this text
};

struct FindResult {
    FindStatus status = FindStatus::kEnd;
    Hit hit;
};
