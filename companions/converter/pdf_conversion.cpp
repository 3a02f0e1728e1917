// The "/pdf" switch on poppler-cpp and qpdf: UTF-8 text per page, a 300 dpi BMP of each page that has no text layer, annotation text, and the attached files.
#include <poppler-document.h>
#include <poppler-embedded-file.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "bmp_image.h"
#include "conversions.h"
#include "document_pages.h"

namespace kavrin {

namespace {

constexpr double kPictureDpi = 300.0;   // below that, OCR misreads Chinese
// A page picture holds at most this many pixels (an A4 page at 300 dpi has 8.7 million); a
// larger page is rendered at a lower resolution rather than exhausting memory.
constexpr double kMaxPicturePixels = 64.0e6;
// An attached file larger than this is left out.
constexpr size_t kMaxAttachedBytes = 128u << 20;

// poppler reports damaged input on standard error by default; the exit code says enough.
void QuietPoppler(const std::string& /*message*/, void* /*closure*/) {}

bool HasVisibleText(const std::string& utf8) {
    for (const char c : utf8) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') return true;
    }
    return false;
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

// The bytes of a file specification's embedded file, when it has one within the bound.
bool EmbeddedFileOf(QPDFObjectHandle specification, std::string* name, std::string* bytes) {
    if (!specification.isDictionary()) return false;
    QPDFObjectHandle file = specification.getKey("/EF");
    file = file.isDictionary() ? file.getKey("/F") : QPDFObjectHandle();
    if (!file.isStream()) return false;
    for (const char* key : {"/UF", "/F"}) {
        if (specification.getKey(key).isString()) {
            *name = specification.getKey(key).getUTF8Value();
            break;
        }
    }
    const std::shared_ptr<Buffer> data = file.getStreamData(qpdf_dl_generalized);
    if (data == nullptr || data->getSize() > kMaxAttachedBytes) return false;
    bytes->assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    return true;
}

// The text of every page's annotations (notes, free text, the contents of markup annotations) as
// one more text of that page, and the files of its file attachment annotations; poppler shows
// neither. A file qpdf cannot read gives nothing more.
bool WriteAnnotations(const std::string& path, ConversionOutputs& outputs, DocumentPages& attached) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        int number = 0;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            ++number;
            std::string text;
            for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations()) {
                QPDFObjectHandle object = annotation.getObjectHandle();
                const std::string subtype = annotation.getSubtype();
                if (subtype == "/Popup") continue;   // it shows its parent's contents
                if (subtype == "/FileAttachment") {
                    std::string name, bytes;
                    if (EmbeddedFileOf(object.getKey("/FS"), &name, &bytes)) attached.AddEmbedded(name, std::move(bytes));
                }
                for (const char* key : {"/T", "/Subj", "/Contents"}) {
                    if (object.getKey(key).isString()) text += object.getKey(key).getUTF8Value() + "\n";
                }
            }
            if (HasVisibleText(text) && !outputs.Utf8Text(number, 2, text)) return false;
        }
    } catch (const std::exception&) {
        std::fprintf(stderr, "Kavrin: the annotations of %s could not be read\n", path.c_str());
    }
    return true;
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
        std::string text(utf8.begin(), utf8.end());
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
