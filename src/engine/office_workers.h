// The Office automation parsers of one scanning thread, ready while it scans and ended when it leaves.
#pragma once

#include <memory>

#include "office_automation/office_parsers.h"
#include "engine/engine_state.h"
#include "engine/scan_records.h"
#include "platform/automation.h"

namespace norvex {

// Joins the thread's apartment, starts Word, Excel and PowerPoint in that order and puts
// them into the worker context; a server that fails to start leaves its parser uninitialised,
// and the converter route serves its documents. At the end: each quits, is released and
// leaves the context, in the same order.
class WorkerOfficeParsers {
public:
    WorkerOfficeParsers(CThreadContext& context, const EngineSettings& settings);
    ~WorkerOfficeParsers();
    WorkerOfficeParsers(const WorkerOfficeParsers&) = delete;
    WorkerOfficeParsers& operator=(const WorkerOfficeParsers&) = delete;

private:
    CThreadContext& context_;
    platform::AutomationApartment apartment_;
    std::unique_ptr<CParseDOC> word_;
    std::unique_ptr<CParseXLS> excel_;
    std::unique_ptr<CParsePPT> powerpoint_;
};

}  // namespace norvex
