// The engine's character and string types: UTF-16 units on every platform.
#pragma once

#include <string>

#include "norvex/norvex.h"

namespace norvex {

using nxchar = NORVEX_CHAR;
using nxstring = std::basic_string<nxchar>;

static_assert(sizeof(nxchar) == 2, "engine text is UTF-16");

// NX("text") is a UTF-16 literal of the build's character type.
#if defined(_WIN32)
#define NX_CONCAT_(p, s) p##s
#define NX(s) NX_CONCAT_(L, s)
#else
#define NX_CONCAT_(p, s) p##s
#define NX(s) NX_CONCAT_(u, s)
#endif

// Native path separator: every "backslash" rule of the engine uses it.
#if defined(_WIN32)
inline constexpr nxchar kPathSeparator = L'\\';
#else
inline constexpr nxchar kPathSeparator = u'/';
#endif

}  // namespace norvex
