// Utf8FileName: on Windows the ANSI code page converted by the system's converters, elsewhere the path itself.
#include "utf8_file_name.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kavrin {

std::string Utf8FileName(const std::string& path) {
#if defined(_WIN32)
    const int units = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (units <= 0) return path;
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &wide[0], units);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return path;
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
#else
    return path;
#endif
}

}  // namespace kavrin
