// The routes that are built, each defined in its own file, and the converter fallback.
#pragma once

#include "routes/route.h"

namespace norvex {

class CDraxumLib;

extern const Route kTextRoute;   // text_route.cpp
extern const Route kRawRoute;    // raw_route.cpp
extern const Route kArchiveRoute;   // archive_route.cpp
extern const Route kDxfRoute;    // dxf_route.cpp
extern const Route kWordAutomationRoute;         // office_automation_routes.cpp
extern const Route kExcelAutomationRoute;        // office_automation_routes.cpp
extern const Route kPowerPointAutomationRoute;   // office_automation_routes.cpp
extern const Route kOcrRoute;    // ocr_route.cpp
extern const Route kDibRoute;    // dib_route.cpp
extern const Route kMhtRoute;    // mht_route.cpp
extern const Route kEmlRoute;    // eml_route.cpp
extern const Route kPstRoute;    // pst_route.cpp
extern const Route kMsgRoute;    // msg_route.cpp
extern const Route kPdfRoute;    // pdf_route.cpp
extern const Route kRtfRoute;    // rtf_route.cpp
extern const Route kDocxRoute;   // ooxml_route.cpp
extern const Route kXlsxRoute;   // ooxml_route.cpp
extern const Route kPptxRoute;   // ooxml_route.cpp
extern const Route kOpenDocumentRoute;   // opendocument_route.cpp
extern const Route kMetafileRoute;   // metafile_route.cpp
extern const Route kEpubRoute;    // package_routes.cpp
extern const Route kVisioRoute;   // package_routes.cpp
extern const Route kOfdRoute;     // package_routes.cpp

// Runs the converter companion with `conversion_switch` and scans what it wrote.
int ScanFileDataTR(RouteContext& context, const nxstring& path, CFileInfo& record, const nxchar* conversion_switch);

// The unpacking flow of zip-and-XML documents: the converter with `conversion_switch` writes
// UTF-16 texts and pictures under a tag of `tag_kind` (such as "DOCX"); 1 when one matched.
int ScanFileDataOOXML(RouteContext& context, const nxstring& path, CFileInfo& record, const nxchar* tag_kind,
                      const nxchar* conversion_switch);

// Scans the files a conversion under `tag` embedded ("<tag>ATT_ID<n>_<name>" in the temporary
// root) as archive members: each under "<document>|<name>", by the member filter, the nesting
// bound and the delivery rule of archive members; the outputs are removed. 1 when one matched.
int ScanEmbeddedFiles(RouteContext& context, CFileInfo& record, const nxstring& tag);

// Reads the drawing at `path` through `library` and matches its text items; 1 when one matched.
int ScanFileDataDXF(RouteContext& context, const nxstring& path, CFileInfo& record, CDraxumLib& library);

// The attempts on one image file (plain, threshold, flipped, turned by 90 and 180 degrees, as the
// Flag bits allow), each recognised once (RecognizeBitmap), until one records a hit; 1 then.
int ScanFileDataOCRHw(RouteContext& context, CFileInfo& record, const nxstring& path);
// Recognises a prepared bitmap once: on one of the engine's recognisers (generation 8), or, when
// none can answer, with generation 6's one-shot run; the text is matched into `record`. 1 on a hit.
int RecognizeBitmap(RouteContext& context, CFileInfo& record, const nxstring& bitmap_path);
// Generation 6 alone: one supervised run of "res/Pylith.dll" on the bitmap and the scan of its
// ANSI text. 1 on a hit.
int ScanFileDataOCRHw6(RouteContext& context, CFileInfo& record, const nxstring& bitmap_path);
// Generation 8 alone: the bitmap recognised by one of the engine's recognisers and its UTF-16
// text scanned. 1 on a hit; `answered` (when given) tells whether a recogniser answered.
int ScanFileDataOCRHw8(RouteContext& context, CFileInfo& record, const nxstring& bitmap_path,
                       bool* answered = nullptr);
// Deletes the file when it exists, its attributes set to normal first (a temporary bitmap or
// a companion's result file).
void DeleteIfPresent(const nxstring& path);
// The temporary bitmap "~NX<kind><thread id as 8 hex digits>.BMP" of the worker in the temporary root.
nxstring TemporaryBitmapPath(RouteContext& context, const char* kind);

}  // namespace norvex
