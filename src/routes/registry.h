// The ordered list of extraction routes that the per-file driver picks from.
#pragma once

#include "routes/route.h"

namespace norvex {

// The first route whose extensions hold `ext`; the last route serves every extension. The
// driver's lookup passes over the routes of the per-file scan.
const Route& RouteFor(const nxstring& ext, RouteStage stage);

}  // namespace norvex
