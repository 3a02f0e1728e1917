// EngineWorker: the worker services of one engine and worker context, the only face of the engine that routes see.
#pragma once

#include "engine/norvex.h"
#include "routes/worker_services.h"

namespace norvex {

class EngineWorker final : public WorkerServices {
public:
    EngineWorker(CNorvex& engine, CThreadContext& context) : engine_(engine), context_(context) {}

    const nxstring& TempRoot() const override { return engine_.folders_.temp_root; }
    const nxstring& ExtractionRoot() const override { return engine_.folders_.extract_root; }
    uint32_t WorkerThreadId() const override { return context_.thread_id.load(); }
    uint32_t ConfigFlag() const override { return engine_.settings_.flag; }
    const std::atomic<uint32_t>& StopFlag() const override { return engine_.stop_; }
    HostTypeLists TypeLists() const override {
        return {engine_.lists_.doc_types, engine_.lists_.img_types, engine_.lists_.zip_types};
    }
    bool IsScanType(const nxstring& path) const override {
        return engine_.IsDocType(path) != 0 || engine_.IsImageType(path) != 0 || engine_.IsArchiveType(path) != 0;
    }
    bool IsImageType(const nxstring& path) const override { return engine_.IsImageType(path) != 0; }
    nxstring CompanionPath(const nxstring& file_name) const override { return engine_.CompanionPath(file_name); }
    platform::ChildWatcher* CompanionChildren() override { return &engine_.companion_children_; }
    RecordMatcher& Matcher() override { return engine_; }

    int ScanProducedFile(ScanContext& scan, const nxstring& path, CFileInfo& record) override;
    int ScanProducedBytes(ScanContext& scan, const nxstring& name, const MemoryFile& bytes, CFileInfo& record) override;
    int ScanOutputFile(ScanContext& scan, const nxstring& path, CFileInfo& record, uint32_t text_mode) override;
    int ScanOutputBytes(ScanContext& scan, const nxstring& path, const MemoryFile& bytes, CFileInfo& record,
                        uint32_t text_mode) override;
    void DeliverFind(CFileInfo& record, const nxstring& scanned_path) override {
        engine_.DeliverRecord(record, scanned_path, DeliveryRule::kFound);
    }

    CParseDOC* WordParser() override { return context_.word; }
    CParseXLS* ExcelParser() override { return context_.excel; }
    CParsePPT* PowerPointParser() override { return context_.powerpoint; }
    int16_t TurnAngle() const override { return engine_.settings_.turn_angle; }
    const nxstring& OcrFolder() const override { return engine_.folders_.ocr; }
    OcrRecognizers* Recognizers() override { return engine_.winpe_ != 0 ? nullptr : engine_.recognizers_.get(); }

private:
    CNorvex& engine_;
    CThreadContext& context_;
};

}  // namespace norvex
