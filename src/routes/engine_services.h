// What the conversion, mail and image routes need of the engine for one worker: folders, settings, companions, output scans.
#pragma once

#include <cstdint>

#include "base/nxstring.h"
#include "record/file_info.h"

namespace norvex {

class CParseDOC;
class CParseXLS;
class CParsePPT;
class OcrRecognizers;

class EngineServices {
public:
    virtual ~EngineServices() = default;

    // The handle's temporary root, where conversions write their outputs.
    virtual const nxstring& TempRoot() const = 0;
    // The identifier of the worker thread that runs the route; it names the conversion's files.
    virtual uint32_t WorkerThreadId() const = 0;
    // The configuration's Flag word.
    virtual uint32_t ConfigFlag() const = 0;

    // Runs the converter with `conversion_switch`; destination and source may be null.
    // 1 when it ran to its end or was ended for its time, 0 when it could not start or crashed.
    virtual int TransFileProcess(const nxstring* destination, const nxchar* conversion_switch,
                                 const nxstring* source) = 0;
    // Scans every file of `folder` matching `pattern` through the per-file driver, with page
    // numbers from the names and the encrypted mark; 1 when one matched.
    virtual int ScanOutputFiles(CFileInfo& record, const nxstring& folder, const nxstring& pattern,
                                uint32_t text_mode) = 0;
    // The worker's Office automation parsers; null when the worker has none.
    virtual CParseDOC* WordParser() = 0;
    virtual CParseXLS* ExcelParser() = 0;
    virtual CParsePPT* PowerPointParser() = 0;

    // The configuration's turn angle; the image flow's turned attempts run only while it is 0.
    virtual int16_t TurnAngle() const = 0;
    // The folder of the host's executable, below which the OCR companion's generations lie.
    virtual const nxstring& HostFolder() const = 0;
    // The engine's generation-8 recognisers; null where generation 8 is never used (WinPE).
    virtual OcrRecognizers* Recognizers() = 0;
    // True when `path`'s extension is in the document, image or archive type list the Flag word selects.
    virtual bool IsScanType(const nxstring& path) const = 0;
    // The per-file scan (archives unpacked, the rest through the driver) of a file a route wrote.
    virtual int ScanFile(const nxstring& path, CFileInfo& record) = 0;
    // The PST flow on the store at `path`; 1 when a message or attachment matched.
    virtual int ScanFileDataPST(const nxstring& path, CFileInfo& record) = 0;
    // The MSG flow on the message at `path`; 1 when a body or attachment matched.
    virtual int ScanFileDataMSG(const nxstring& path, CFileInfo& record) = 0;
};

}  // namespace norvex
