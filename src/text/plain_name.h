// Names from outside data (attachment names) reduced to a plain final component that stays inside its folder.
#pragma once

#include "base/nxstring.h"

namespace norvex {

// The part of `name` after its last '/', '\' or ':' with trailing dots and blanks removed;
// empty when nothing is left or what is left is "." or "..".
nxstring PlainFinalName(const nxstring& name);

}  // namespace norvex
