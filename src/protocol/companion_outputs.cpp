// The output names the converter and the MSG companion write.
#include "protocol/companion_outputs.h"

namespace norvex::outputs {

std::string PageName(const char* kind, int page, int id) {
    return std::string(kind) + kPageField + std::to_string(page) + kIdField + std::to_string(id);
}

std::string IdName(const char* kind, int id) { return std::string(kind) + kIdField + std::to_string(id); }

std::string EmbeddedName(int id, const std::string& name) { return IdName(kAttachment, id) + "_" + name; }

std::string EncryptedName() { return std::string(kText) + "_" + kEncryptedMark + "." + kTextExtension; }

}  // namespace norvex::outputs
