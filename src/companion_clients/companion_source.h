// The file a companion program is handed to read: never a path another user can swap after the walk opened it.
#pragma once

#include "base/nxstring.h"

namespace norvex {

// A companion is another process: it can neither read the descriptor the walk holds nor be
// kept from a path swapped for a link since. When the walk holds `source` open
// (platform::PinnedPath), the companion gets a private copy in the temporary root made from
// that open file; otherwise the source itself. The copy is removed with the object.
class CompanionSource {
public:
    CompanionSource(const nxstring& temp_root, const nxstring& source);
    ~CompanionSource();
    CompanionSource(const CompanionSource&) = delete;
    CompanionSource& operator=(const CompanionSource&) = delete;

    // The path to hand over; empty when the copy could not be made.
    const nxstring& path() const { return path_; }

private:
    nxstring path_;
    bool copied_ = false;
};

}  // namespace norvex
