// EngineInternals: the tests' view of an engine's private state, to set up cases and read back what a call changed.
#pragma once

#include "companion_clients/ocr_process.h"
#include "engine/engine_worker.h"
#include "engine/norvex.h"
#include "routes/routes.h"

namespace norvex {

class EngineInternals {
public:
    explicit EngineInternals(CNorvex& engine) : engine_(engine) {}

    EngineSettings& settings() { return engine_.settings_; }
    HostCallbacks& callbacks() { return engine_.callbacks_; }
    HostLists& lists() { return engine_.lists_; }
    WorkingFolders& folders() { return engine_.folders_; }
    ScanCounters& counters() { return engine_.counters_; }
    WalkProgress& progress() { return engine_.progress_; }
    std::atomic<uint32_t>& stop() { return engine_.stop_; }
    platform::Event& stop_event() { return engine_.stop_event_; }
    std::atomic<uint32_t>& image_slot() { return engine_.image_slot_; }
    int32_t& delivered_records() { return engine_.delivered_records_; }
    OcrRecognizers& recognizers() { return *engine_.recognizers_; }
    CNorvexList& queue() { return engine_.queue_; }
    CThreadContext& single_context() { return engine_.single_context_; }
    CThreadContext* parse_contexts() { return engine_.parse_contexts_.get(); }

private:
    CNorvex& engine_;
};

// A fresh view costs one reference, so callers can use it as a temporary within a single
// expression.
inline EngineInternals Internals(CNorvex& engine) { return EngineInternals(engine); }

// A route context of one worker of the engine, as the driver makes one for the image route, for
// calling a route's steps directly.
class WorkerRoute {
public:
    WorkerRoute(CNorvex& engine, CThreadContext& worker)
        : services_(engine, worker),
          scan_(engine, file_record_, ScanBudget{}),
          context_{kOcrRoute, services_, scan_, 0, Internals(engine).settings().bytes_find, worker.worker_buffer()} {}
    RouteContext& context() { return context_; }

private:
    EngineWorker services_;
    CFileInfo file_record_;
    ScanContext scan_;
    RouteContext context_;
};

}  // namespace norvex
