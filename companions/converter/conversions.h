// The document conversions behind the converter's switches: PDF, OOXML, OpenDocument and RTF.
#pragma once

#include "conversion.h"

namespace kavrin {

// "/pdf": UTF-8 text per page; pages without a text layer as 24-bit BMP pictures.
int ConvertPdf(const ConversionJob& job);
// "/xunzipdocx" and "/docx": UTF-16 text per page, headers, notes and comments, embedded pictures.
int ConvertDocx(const ConversionJob& job);
// "/xunzipxlsx" and "/xlsx": UTF-16 text per sheet, embedded pictures.
int ConvertXlsx(const ConversionJob& job);
// "/xunzippptx" and "/pptx": UTF-16 text per slide with its notes, embedded pictures.
int ConvertPptx(const ConversionJob& job);
// "/xunzipodf": OpenDocument text, spreadsheet or presentation, paged like its OOXML cousin.
int ConvertOdf(const ConversionJob& job);
// "/epub", "/vsdx", "/ofd": UTF-16 text per chapter of an EPUB book, per page of a Visio
// drawing, per page of an OFD document.
int ConvertEpub(const ConversionJob& job);
int ConvertVisio(const ConversionJob& job);
int ConvertOfd(const ConversionJob& job);
// "/metafile": UTF-16 text of the strings an EMF or WMF picture draws, "<stem>TXT_ID1.TXT".
int ConvertMetafile(const ConversionJob& job);
// "/rtf": the plain text in the ANSI code page (GBK), written to the destination path itself.
int ConvertRtf(const ConversionJob& job);

}  // namespace kavrin
