// The engine's wildcards for the companions' outputs, kept apart so that the companions do not link the text layer for them.
#include "protocol/companion_outputs.h"
#include "text/convert.h"

namespace norvex::outputs {

nxstring KindPattern(const char* kind, const char* extension) {
    return AsciiToWide(kind) + NX("*.") + AsciiToWide(extension);
}

nxstring EmbeddedPattern() { return AsciiToWide(kAttachment) + AsciiToWide(kIdField) + NX("*_*"); }

nxstring EmbeddedOutputKey(const nxstring& output, size_t tag_length) {
    const size_t start =
        tag_length + std::char_traits<char>::length(kAttachment) + std::char_traits<char>::length(kIdField);
    return start < output.size() ? output.substr(start) : nxstring();
}

nxstring EmbeddedFileName(const nxstring& output, size_t tag_length) {
    const nxstring key = EmbeddedOutputKey(output, tag_length);
    size_t at = 0;
    while (at < key.size() && key[at] >= NX('0') && key[at] <= NX('9')) ++at;
    return at < key.size() && key[at] == NX('_') ? key.substr(at + 1) : nxstring();
}

}  // namespace norvex::outputs
