// The engine's side of the route services for one worker context.
#pragma once

#include "engine/norvex.h"
#include "routes/engine_services.h"

namespace norvex {

class WorkerServices final : public EngineServices {
public:
    WorkerServices(CNorvex& engine, CThreadContext& context) : engine_(engine), context_(context) {}

    const nxstring& TempRoot() const override { return engine_.folders_.temp_root; }
    uint32_t WorkerThreadId() const override { return context_.thread_id.load(); }
    uint32_t ConfigFlag() const override { return engine_.settings_.flag; }
    int TransFileProcess(const nxstring* destination, const nxchar* conversion_switch,
                         const nxstring* source) override {
        return engine_.TransFileProcess(destination, conversion_switch, source);
    }
    int ScanOutputFiles(CFileInfo& record, const nxstring& folder, const nxstring& pattern,
                        uint32_t text_mode) override {
        return engine_.ScanOutputFiles(context_, record, folder, pattern, text_mode);
    }
    CParseDOC* WordParser() override { return context_.word; }
    CParseXLS* ExcelParser() override { return context_.excel; }
    CParsePPT* PowerPointParser() override { return context_.powerpoint; }
    int16_t TurnAngle() const override { return engine_.settings_.turn_angle; }
    const nxstring& HostFolder() const override { return engine_.folders_.host; }
    OcrRecognizers* Recognizers() override { return engine_.winpe_ != 0 ? nullptr : engine_.recognizers_.get(); }
    bool IsScanType(const nxstring& path) const override {
        return engine_.IsDocType(path) != 0 || engine_.IsImageType(path) != 0 || engine_.IsArchiveType(path) != 0;
    }
    int ScanFile(const nxstring& path, CFileInfo& record) override { return engine_.ScanFile(context_, path, record); }
    int ScanFileDataPST(const nxstring& path, CFileInfo& record) override {
        return engine_.ScanFileDataPST(context_, path, record);
    }
    int ScanFileDataMSG(const nxstring& path, CFileInfo& record) override {
        return engine_.ScanFileDataMSG(context_, path, record);
    }

private:
    CNorvex& engine_;
    CThreadContext& context_;
};

}  // namespace norvex
