// DecodeCodePage and EncodeAnsi over the platform's code-page layer, which the engine decodes mail charsets with too.
#include "code_pages.h"

#include <cstdint>

#include "platform/platform.h"
#include "text/convert.h"

namespace kavrin {

void DecodeCodePage(int code_page, std::string_view bytes, std::u16string& out) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    norvex::nxstring wide;
    if (code_page <= 0 || !norvex::platform::DecodeCodePage(static_cast<unsigned>(code_page), data, bytes.size(), wide)) {
        norvex::platform::DecodeCodePage(1252, data, bytes.size(), wide);
    }
    out.append(wide.begin(), wide.end());
}

std::string EncodeAnsi(std::u16string_view text) {
    return norvex::WideToAnsi(norvex::nxstring(text.begin(), text.end()));
}

}  // namespace kavrin
