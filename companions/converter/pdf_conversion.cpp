// The "/pdf" switch on poppler-cpp: UTF-8 text per page, a 300 dpi BMP of each page that has no text layer, annotation text, and the attached files.
#include <poppler-document.h>
#include <poppler-embedded-file.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "bmp_image.h"
#include "conversions.h"
#include "document_pages.h"
#include "pdf_annotations.h"

namespace kavrin {

namespace {

constexpr double kPictureDpi = 300.0;   // below that, OCR misreads Chinese
// A page picture holds at most this many pixels (an A4 page at 300 dpi has 8.7 million); a
// larger page is rendered at a lower resolution rather than exhausting memory.
constexpr double kMaxPicturePixels = 64.0e6;

// poppler reports damaged input on standard error by default; the exit code says enough.
void QuietPoppler(const std::string& /*message*/, void* /*closure*/) {}


// poppler ends its lines with "\r\n" on Windows and "\n" elsewhere; both platforms write "\n".
std::string LineFeedsOnly(std::string text) {
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') text[kept++] = text[i];
    }
    text.resize(kept);
    return text;
}

// Renders the page and writes it as a 24-bit BMP; false when an output could not be written.
bool WritePagePicture(const poppler::page& page, int number, ConversionOutputs& outputs) {
    const poppler::rectf box = page.page_rect();
    const double pixels = (box.width() / 72.0 * kPictureDpi) * (box.height() / 72.0 * kPictureDpi);
    if (!(pixels >= 1.0)) return true;   // an empty or malformed page box: nothing to show
    const double dpi = pixels > kMaxPicturePixels ? kPictureDpi * std::sqrt(kMaxPicturePixels / pixels) : kPictureDpi;
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_bgr24);
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    const poppler::image image = renderer.render_page(&page, dpi, dpi);
    if (!image.is_valid()) {
        std::fprintf(stderr, "Kavrin: page %d could not be rendered\n", number);
        return true;
    }
    const std::string bmp = EncodeBmp24(image.const_data(), image.width(), image.height(), image.bytes_per_row(),
                                        static_cast<int>(dpi));
    return bmp.empty() || outputs.Picture(number, 1, "BMP", bmp);
}

// The files of the document's EmbeddedFiles tree and of its file attachment annotations, each
// written to be scanned on its own.
bool WriteAttachedFiles(poppler::document& document, DocumentPages& attached, ConversionOutputs& outputs) {
    if (!document.has_embedded_files()) return attached.WriteUtf16(outputs);
    for (poppler::embedded_file* file : document.embedded_files()) {
        if (file == nullptr || !file->is_valid()) continue;
        if (file->size() > static_cast<int>(kMaxAttachedBytes)) continue;
        const poppler::byte_array data = file->data();
        if (data.size() > kMaxAttachedBytes) continue;
        attached.AddEmbedded(file->name(), std::string(data.begin(), data.end()));
    }
    return attached.WriteUtf16(outputs);
}

}  // namespace

bool HasVisibleText(const std::string& utf8) {
    for (const char c : utf8) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') return true;
    }
    return false;
}

int ConvertPdf(const ConversionJob& job) {
    poppler::set_debug_error_function(QuietPoppler, nullptr);
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(job.source));
    if (!document) {
        std::fprintf(stderr, "Kavrin: %s is not a readable PDF\n", job.source.c_str());
        return kExitUnreadable;
    }
    ConversionOutputs outputs(job.destination);
    // A locked document (a user password) must not be asked for its pages.
    if (document->is_locked()) return outputs.Encrypted() ? kExitEncrypted : kExitOutputFailed;
    const int count = document->pages();
    for (int index = 0; index < count; ++index) {
        const std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page) continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        std::string text = LineFeedsOnly(std::string(utf8.begin(), utf8.end()));
        while (!text.empty() && text.back() == '\f') text.pop_back();   // poppler ends a page with a form feed
        const bool written = HasVisibleText(text) ? outputs.Utf8Text(index + 1, 1, text)
                                                  : WritePagePicture(*page, index + 1, outputs);
        if (!written) return kExitOutputFailed;
    }
    DocumentPages attached;
    if (!WriteAnnotations(job.source, outputs, attached)) return kExitOutputFailed;
    return WriteAttachedFiles(*document, attached, outputs) ? kExitConverted : kExitOutputFailed;
}

}  // namespace kavrin
