// fuzz_mime: the MIME parser over arbitrary bytes must end within its bounds, every part inside the input and no decoding larger than its body; HTML parts reduced to text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html_text.h"
#include "readers/mime_message.h"
#include "text/charsets.h"

namespace {

// Aborts instead of using assert, so the checks still run when NDEBUG is defined and libFuzzer
// records a failure as a crash.
void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace norvex;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    MimeMessage message;
    if (!message.Load(input)) return 0;
    const MimePart& root = message.root();
    if (const std::string* subject = root.headers().Find("Subject")) {
        // Both results are dropped: the calls only have to return, first with the code page of the
        // root's charset, then with kUtf8OrAnsi.
        HeaderText(*subject, CodePageOfCharset(root.Parameter("Content-Type", "charset").value));
        HeaderText(*subject, kUtf8OrAnsi);
    }
    const auto leaves = message.Leaves();
    Check(!leaves.empty() && leaves.size() <= kMaxMimeParts);
    for (const MimePart* part : leaves) {
        const std::string_view body = part->body();
        // A body must be a view into the input, not a copy. An empty one is held to this too, and
        // may sit at the very end.
        Check(body.data() >= input.data() && body.data() + body.size() <= input.data() + input.size());
        const std::string content = part->DecodedContent();
        // Transfer decoding may only shrink: four base64 characters give at most three bytes, and
        // "=41" gives one.
        Check(content.size() <= body.size());
        part->FileName(kUtf8OrAnsi);
        nxstring text;
        const unsigned code_page = CodePageOfCharset(part->Parameter("Content-Type", "charset").value);
        // Code page 0 is replaced by kUtf8OrAnsi before decoding.
        if (part->IsText() && DecodeText(code_page == 0 ? kUtf8OrAnsi : code_page, content, text)) {
            // Compares units with bytes, so no byte may yield more than one unit.
            Check(text.size() <= content.size());
            if (part->media_type() == "text/html") Check(kavrin::HtmlToText(text).size() <= text.size());
        }
    }
    return 0;
}
