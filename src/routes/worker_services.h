// What a route may ask of the worker that runs it: folders, settings, companions, matching and the scan of produced files.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/nxstring.h"
#include "platform/process.h"
#include "readers/text_readers.h"
#include "readers/text_sink.h"
#include "record/file_info.h"
#include "routes/scan_context.h"

namespace norvex {

class CParseDOC;
class CParseXLS;
class CParsePPT;
class OcrRecognizers;

// The host's type lists, which choose the archive members and attachments worth scanning.
struct HostTypeLists {
    const std::vector<nxstring>& doc_types;
    const std::vector<nxstring>& img_types;
    const std::vector<nxstring>& zip_types;
};

class WorkerServices {
public:
    virtual ~WorkerServices() = default;

    // The handle's temporary root, where conversions write their outputs.
    virtual const nxstring& TempRoot() const = 0;
    // The root below which archives are extracted, one folder per archive.
    virtual const nxstring& ExtractionRoot() const = 0;
    // The identifier of the worker thread that runs the route; it names the conversion's files.
    virtual uint32_t WorkerThreadId() const = 0;
    // The configuration's Flag word.
    virtual uint32_t ConfigFlag() const = 0;
    // The stop flag, which the archive library polls while it writes.
    virtual const std::atomic<uint32_t>& StopFlag() const = 0;
    virtual HostTypeLists TypeLists() const = 0;
    // True when `path`'s extension is in the document, image or archive type list the Flag word selects.
    virtual bool IsScanType(const nxstring& path) const = 0;
    // True when `path`'s extension is in the image type list the Flag word selects.
    virtual bool IsImageType(const nxstring& path) const = 0;

    // Where the companion program `file_name` is run from (the lookup rule).
    virtual nxstring CompanionPath(const nxstring& file_name) const = 0;
    // The record of the companion programs this engine runs, which a supervised run tells of its
    // child, so that the engine ends its own companions and never a peer's.
    virtual platform::ChildWatcher* CompanionChildren() = 0;

    // Matching into a record, with the pause gate and the stop check.
    virtual RecordMatcher& Matcher() = 0;

    // A file a route produced (an archive member, an attachment), scanned one level below
    // `scan` by the per-file scan; past the nesting bound it is reported unreadable instead.
    virtual int ScanProducedFile(ScanContext& scan, const nxstring& path, CFileInfo& record) = 0;
    // The same for a produced file held in memory, read by a route that takes bytes; `name` is
    // its name (for its kind and the file-name match). 0 when no such route takes it.
    virtual int ScanProducedBytes(ScanContext& scan, const nxstring& name, const MemoryFile& bytes, CFileInfo& record) = 0;
    // An output a companion wrote, scanned one level below `scan` by the per-file driver in
    // `text_mode`; past the nesting bound the record is reported unreadable instead.
    virtual int ScanOutputFile(ScanContext& scan, const nxstring& path, CFileInfo& record, uint32_t text_mode) = 0;
    // The same for an output held in memory under the name `path` would give it (a piece of a
    // companion's combined output), read by a route of the driver that takes bytes.
    virtual int ScanOutputBytes(ScanContext& scan, const nxstring& path, const MemoryFile& bytes, CFileInfo& record,
                                uint32_t text_mode) = 0;
    // Hands a record found below the file being scanned (an archive member) to the host.
    virtual void DeliverFind(CFileInfo& record, const nxstring& scanned_path) = 0;

    // The worker's Office automation parsers; null when the worker has none.
    virtual CParseDOC* WordParser() = 0;
    virtual CParseXLS* ExcelParser() = 0;
    virtual CParsePPT* PowerPointParser() = 0;

    // The configuration's turn angle; the image flow's turned attempts run only while it is 0.
    virtual int16_t TurnAngle() const = 0;
    // The folder below which the OCR companion's generations lie ("res", "res8").
    virtual const nxstring& OcrFolder() const = 0;
    // The engine's generation-8 recognisers; null where generation 8 is never used (WinPE).
    virtual OcrRecognizers* Recognizers() = 0;
};

}  // namespace norvex
