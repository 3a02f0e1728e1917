// Win32 code-page conversions: MultiByteToWideChar / WideCharToMultiByte with the active ANSI code page or UTF-8.
#include <windows.h>

#include <climits>

#include "platform/platform.h"

namespace norvex {

namespace platform {
namespace {

// Converts between byte strings and UTF-16 through the Win32 conversion calls. The two string
// functions take terminated text and call the API twice, first for the length and then for the
// data, while the two decoders take an explicit length and convert in a single call. The functions
// that fill a string clear it first and leave it empty on failure.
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
    // Drops the terminator that the API counted: "abc" gives length 4 and a string of 3, and empty
    // text gives length 1 and an empty string with a true result.
    out.resize(static_cast<size_t>(length) - 1);
    return true;
}

bool DecodeToWide(CodePage page, const uint8_t* bytes, size_t length, nxchar* out, size_t& units) {
    units = 0;
    // The API fails on a length of 0, so empty input is answered here as a success with no units.
    if (length == 0) return true;
    if (length > static_cast<size_t>(INT_MAX)) return false;
    // An explicit length converts zero bytes like any other character.
    const int written = MultiByteToWideChar(WindowsCodePage(page), 0, reinterpret_cast<const char*>(bytes),
                                            static_cast<int>(length), out, static_cast<int>(length));
    // The buffer must hold one unit per input byte, because that is the capacity passed to the
    // call.
    if (written <= 0) return false;
    units = static_cast<size_t>(written);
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

bool DecodeCodePage(unsigned code_page, const uint8_t* bytes, size_t length, nxstring& out) {
    out.clear();
    // With nothing to convert, the result only tells whether the code page is valid.
    if (length == 0) return IsValidCodePage(code_page) != 0;
    if (length > static_cast<size_t>(INT_MAX)) return false;
    out.resize(length);
    const int written = MultiByteToWideChar(code_page, 0, reinterpret_cast<const char*>(bytes),
                                            static_cast<int>(length), &out[0], static_cast<int>(length));
    // Trims the one-unit-per-byte buffer to what was written: the 3 UTF-8 bytes of a euro sign
    // leave 1 unit.
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return written > 0;
}

}  // namespace platform

}  // namespace norvex
