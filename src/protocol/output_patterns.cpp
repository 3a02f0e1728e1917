// The engine's wildcards for the companions' outputs, kept apart so that the companions do not link the text layer for them.
#include "protocol/companion_outputs.h"
#include "text/convert.h"

namespace norvex::outputs {

nxstring KindPattern(const char* kind, const char* extension) {
    return AsciiToWide(kind) + NX("*.") + AsciiToWide(extension);
}

}  // namespace norvex::outputs
