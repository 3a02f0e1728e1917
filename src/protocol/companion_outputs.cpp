// The output names of the converter and the MSG companion, built the same way for the companions and the engine.
#include "protocol/companion_outputs.h"

#include "text/convert.h"

namespace norvex::outputs {

std::string PageName(const char* kind, int page, int id) {
    return std::string(kind) + kPageField + std::to_string(page) + kIdField + std::to_string(id);
}

std::string IdName(const char* kind, int id) { return std::string(kind) + kIdField + std::to_string(id); }

std::string EncryptedName() { return std::string(kText) + "_" + kEncryptedMark + "." + kTextExtension; }

nxstring KindPattern(const char* kind, const char* extension) {
    return AsciiToWide(kind) + NX("*.") + AsciiToWide(extension);
}

}  // namespace norvex::outputs
