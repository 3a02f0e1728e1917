// PDF annotation text and file attachment annotations on qpdf, which poppler does not show.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "pdf_annotations.h"

namespace kavrin {

namespace {

// The name and bytes of the file an attachment entry (an annotation's /FS dictionary) carries,
// when it carries one within the bound.
bool EmbeddedFileOf(QPDFObjectHandle attachment, std::string* name, std::string* bytes) {
    // An annotation without /FS arrives here as a null object and ends at this test.
    if (!attachment.isDictionary()) return false;
    QPDFObjectHandle file = attachment.getKey("/EF");
    file = file.isDictionary() ? file.getKey("/F") : QPDFObjectHandle();
    if (!file.isStream()) return false;
    // /UF, the Unicode file name, is preferred to /F. Here /F is a name, whereas /F inside /EF
    // above is the stream. With neither, `name` stays as the caller passed it.
    for (const char* key : {"/UF", "/F"}) {
        if (attachment.getKey(key).isString()) {
            *name = attachment.getKey(key).getUTF8Value();
            break;
        }
    }
    const std::shared_ptr<Buffer> data = file.getStreamData(qpdf_dl_generalized);
    // The bound applies to the decoded size; a file of exactly kMaxAttachedBytes is still taken.
    if (data == nullptr || data->getSize() > kMaxAttachedBytes) return false;
    bytes->assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    return true;
}

}  // namespace

bool WriteAnnotations(const std::string& path, ConversionOutputs& outputs, DocumentPages& attached) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        int number = 0;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            // Pages count from 1, matching the index + 1 that ConvertPdf uses for the same page.
            ++number;
            std::string text;
            for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations()) {
                QPDFObjectHandle object = annotation.getObjectHandle();
                const std::string subtype = annotation.getSubtype();
                if (subtype == "/Popup") continue;   // it shows its parent's contents
                // No continue here: the attachment's own title, subject and contents are collected
                // below like those of other annotations.
                if (subtype == "/FileAttachment") {
                    std::string name, bytes;
                    if (EmbeddedFileOf(object.getKey("/FS"), &name, &bytes)) attached.AddEmbedded(name, std::move(bytes));
                }
                for (const char* key : {"/T", "/Subj", "/Contents"}) {
                    if (object.getKey(key).isString()) text += object.getKey(key).getUTF8Value() + "\n";
                }
            }
            // Text 2 of the page, because ConvertPdf writes the page's own text as 1: notes on
            // page 3 go out as (3, 2). A page with only blank notes writes nothing.
            if (HasVisibleText(text) && !outputs.Utf8Text(number, 2, text)) return false;
        }
    } catch (const std::exception&) {
        // Reported but not fatal: texts already written and files already in `attached` are kept,
        // and ConvertPdf goes on to the attached files.
        std::fprintf(stderr, "Kavrin: the annotations of %s could not be read\n", path.c_str());
    }
    return true;
}

}  // namespace kavrin
