// The member filter an archive request carries: the extensions of the members the scan wants.
#pragma once

#include <cstdint>

#include "base/nxstring.h"
#include "routes/worker_services.h"

namespace norvex {

// The '|'-separated extensions of the members worth extracting: the host's lists and the
// built-in ones, as the Flag word selects them.
nxstring MemberFilter(const HostTypeLists& lists, uint32_t flag);

}  // namespace norvex
