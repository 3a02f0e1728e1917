// Member names of the archive library: decoded to UTF-16 and reduced to a safe path below the output folder.
#pragma once

#include <string>
#include <vector>

#include "base/nxstring.h"

namespace unvelo {

// The member name as UTF-16: UTF-8 when the bytes are valid UTF-8, else GBK (zip names written
// without the UTF-8 flag on Chinese systems); empty when neither decodes.
norvex::nxstring DecodeMemberName(const std::string& bytes);

// The components of `path` ('/' and '\' both separate) reduced to plain names: empty, "." and ".."
// components and drive prefixes are dropped, reserved characters become '_', trailing dots and
// blanks go, device names (con, nul, com1 …) get a leading '_'. Empty when nothing is left.
std::vector<norvex::nxstring> PlainComponents(const norvex::nxstring& path);

// True when the extension of `name` (after its last '.') is an item of `filter` ('|', ',' or ';'
// separated), without regard to ASCII case; a null filter takes every name.
bool FilterTakes(const norvex::nxchar* filter, const norvex::nxstring& name);

}  // namespace unvelo
