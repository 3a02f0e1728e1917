// The engine's wildcards for the companions' outputs, kept apart so that the companions do not link the text layer for them.
#include "protocol/companion_outputs.h"
#include "text/convert.h"

namespace norvex::outputs {

nxstring KindPattern(const char* kind, const char* extension) {
    return AsciiToWide(kind) + NX("*.") + AsciiToWide(extension);
}

nxstring EmbeddedPattern() { return AsciiToWide(kAttachment) + AsciiToWide(kIdField) + NX("*_*"); }

nxstring EmbeddedFileName(const nxstring& output, size_t tag_length) {
    size_t at = tag_length + std::char_traits<char>::length(kAttachment) + std::char_traits<char>::length(kIdField);
    while (at < output.size() && output[at] >= NX('0') && output[at] <= NX('9')) ++at;
    return at < output.size() && output[at] == NX('_') ? output.substr(at + 1) : nxstring();
}

}  // namespace norvex::outputs
