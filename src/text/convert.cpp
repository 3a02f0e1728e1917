// Conversions between UTF-16, the ANSI code page and UTF-8 through the platform converter.
#include "text/convert.h"

#include "platform/platform.h"

namespace norvex {

namespace {

// Two helpers carry the direct conversions, and the public functions just name the code page.
// UTF-8 reaches ANSI by way of UTF-16. The output starts empty, so a null pointer gives an empty
// string.
nxstring ToWide(platform::CodePage page, const char* text) {
    nxstring out;
    if (text != nullptr) platform::MultiByteToWide(page, text, out);
    return out;
}

std::string ToNarrow(platform::CodePage page, const nxchar* text) {
    std::string out;
    if (text != nullptr) platform::WideToMultiByte(page, text, out);
    return out;
}

}  // namespace

nxstring AnsiToWide(const char* text) { return ToWide(platform::CodePage::Ansi, text); }
std::string WideToAnsi(const nxchar* text) { return ToNarrow(platform::CodePage::Ansi, text); }
nxstring Utf8ToWide(const char* text) { return ToWide(platform::CodePage::Utf8, text); }
std::string WideToUtf8(const nxchar* text) { return ToNarrow(platform::CodePage::Utf8, text); }

std::string Utf8ToAnsi(const char* text) {
    const nxstring wide = Utf8ToWide(text);
    // An empty intermediate text, whether from empty, null or rejected input, ends the chain
    // before the second conversion.
    return wide.empty() ? std::string() : WideToAnsi(wide);
}

}  // namespace norvex
