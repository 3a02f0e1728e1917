// Conversions between engine paths (UTF-16) and POSIX file names (UTF-8 bytes).
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform {

inline std::string NativePath(const nxstring& path) {
    std::string native;
    WideToMultiByte(CodePage::Utf8, path.c_str(), native);
    return native;
}

inline nxstring EnginePath(const char* native) {
    nxstring path;
    MultiByteToWide(CodePage::Utf8, native, path);
    return path;
}

}  // namespace platform
