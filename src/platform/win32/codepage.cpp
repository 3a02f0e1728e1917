// Win32 code-page conversions: MultiByteToWideChar / WideCharToMultiByte with the active ANSI code page or UTF-8.
#include <windows.h>

#include "platform/platform.h"

namespace norvex {

namespace platform {
namespace {

UINT WindowsCodePage(CodePage page) { return page == CodePage::Utf8 ? CP_UTF8 : CP_ACP; }

}  // namespace

unsigned AnsiCodePage() { return GetACP(); }

bool MultiByteToWide(CodePage page, const char* text, nxstring& out) {
    out.clear();
    if (text == nullptr) return false;
    const UINT code_page = WindowsCodePage(page);
    // Lengths include the terminator because the input length is -1.
    const int length = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
    if (length <= 0) return false;
    out.resize(static_cast<size_t>(length));
    if (MultiByteToWideChar(code_page, 0, text, -1, &out[0], length) <= 0) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(length) - 1);
    return true;
}

bool WideToMultiByte(CodePage page, const nxchar* text, std::string& out) {
    out.clear();
    if (text == nullptr) return false;
    const UINT code_page = WindowsCodePage(page);
    const int length = WideCharToMultiByte(code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    out.resize(static_cast<size_t>(length));
    if (WideCharToMultiByte(code_page, 0, text, -1, &out[0], length, nullptr, nullptr) <= 0) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(length) - 1);
    return true;
}

}  // namespace platform

}  // namespace norvex
