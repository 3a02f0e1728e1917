// The routes that are built, each defined in its own file, and the converter fallback.
#pragma once

#include "routes/route.h"

namespace norvex {

extern const Route kTextRoute;   // text_route.cpp
extern const Route kRawRoute;    // raw_route.cpp
extern const Route kArchiveRoute;   // archive_route.cpp

// Runs the converter companion with `conversion_switch` and scans what it wrote.
int ScanFileDataTR(RouteContext& context, const nxstring& path, CFileInfo& record, const nxchar* conversion_switch);

}  // namespace norvex
