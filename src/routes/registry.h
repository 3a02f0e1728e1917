// The ordered list of extraction routes that the per-file driver picks from.
#pragma once

#include "routes/route.h"

namespace norvex {

// The first route whose extensions hold `ext`; the last route serves every extension.
const Route& RouteFor(const nxstring& ext);

// The route of archives, which the per-file scan takes before the driver.
const Route& ArchiveRoute();

}  // namespace norvex
