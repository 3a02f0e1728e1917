// Extraction routes whose flows are not built yet: each says so in the log and finds nothing.
#include "engine/norvex.h"
#include "log/log.h"

NX_LOG_UNIT("norvex");

// One line per call, so a host watching the log sees which files went unread.
#define NX_PENDING_ROUTE(member, what)                                                        \
    int CNorvex::member(CThreadContext& /*context*/, const nxstring& path, CFileInfo& /*record*/) { \
        NX_LOG(LOG_W, "CNorvex::" #member, NX(what " route not available: %ws\n"), path.c_str()); \
        return 0;                                                                             \
    }

NX_PENDING_ROUTE(UnveloFile, "Archive")
NX_PENDING_ROUTE(ScanFileDataPDF, "PDF")
NX_PENDING_ROUTE(ScanFileDataRTF, "RTF")
NX_PENDING_ROUTE(ScanFileDataSFD, "Word automation")
NX_PENDING_ROUTE(ScanFileDataSFX, "Excel automation")
NX_PENDING_ROUTE(ScanFileDataSFP, "PowerPoint automation")
NX_PENDING_ROUTE(ScanFileDataDOCX, "DOCX")
NX_PENDING_ROUTE(ScanFileDataXLSX, "XLSX")
NX_PENDING_ROUTE(ScanFileDataPPTX, "PPTX")
NX_PENDING_ROUTE(ScanFileDataDIB, "DIB")
NX_PENDING_ROUTE(ScanFileDataDXF, "DXF")
NX_PENDING_ROUTE(ScanFileDataOCR, "OCR")
NX_PENDING_ROUTE(ScanFileDataEML, "EML")
NX_PENDING_ROUTE(ScanFileDataPST, "PST")
NX_PENDING_ROUTE(ScanFileDataMSG, "MSG")
NX_PENDING_ROUTE(ScanFileDataMHT, "MHT")

int CNorvex::ScanFileDataTR(CThreadContext& /*context*/, const nxstring& path, CFileInfo& /*record*/,
                            const nxchar* conversion_switch) {
    NX_LOG(LOG_W, "CNorvex::ScanFileDataTR", NX("Converter route not available (%ws): %ws\n"), conversion_switch,
           path.c_str());
    return 0;
}
