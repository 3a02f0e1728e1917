// The engine's side of the archive route: the member filter, folders and per-file scan for one worker.
#pragma once

#include "engine/norvex.h"
#include "routes/route.h"

namespace norvex {

class EngineArchiveMembers final : public ArchiveMembers {
public:
    EngineArchiveMembers(CNorvex& engine, CThreadContext& context) : engine_(engine), context_(context) {}

    nxstring MemberFilter() const override;
    bool IsPicture(const nxstring& disk_path) const override { return engine_.IsImageType(disk_path) != 0; }
    const nxstring& ExtractionRoot() const override { return engine_.folders_.extract_root; }
    const std::atomic<uint32_t>& StopFlag() const override { return engine_.stop_; }
    int ScanMember(const nxstring& disk_path, CFileInfo& member) override {
        return engine_.ScanFile(context_, disk_path, member);
    }
    void DeliverMember(CFileInfo& member, const nxstring& disk_path) override;
    void RemoveFolder(const nxstring& folder) override;

private:
    CNorvex& engine_;
    CThreadContext& context_;
};

}  // namespace norvex
