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
// Flag bits allow), each through both OCR generations, until one records a hit; 1 then.
int ScanFileDataOCRHw(RouteContext& context, CFileInfo& record, const nxstring& path);
// The temporary bitmap "~NX<kind><thread id as 8 hex digits>.BMP" of the worker in the temporary root.
nxstring TemporaryBitmapPath(RouteContext& context, const char* kind);

}  // namespace norvex
