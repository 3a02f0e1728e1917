// The common argument check of the exports, the set of live handles and the message of a caught exception.
#include "api/handle_check.h"

#include <mutex>
#include <new>
#include <set>

#include "log/log.h"

namespace norvex {

NX_LOG_UNIT("NorvexDll");

namespace {

// The engines made by Norvex_MakeHandle and not yet freed. A handle the host freed or
// never got is not in it, so no export ever reaches an engine through a stale pointer.
struct LiveHandles {
    std::mutex lock;
    std::set<const CNorvex*> engines;
};

LiveHandles& Live() {
    static LiveHandles live;
    return live;
}

}  // namespace

void LogInvalidParameter(const nxchar* function, int line) {
    LogPrefix(LOG_E, kLogUnit, line, function);
    LogMessage(NX("Invalid Parameter!\n"));
}

void LogException(const nxchar* function, int line) {
    LogPrefix(LOG_E, kLogUnit, line, function);
    LogMessage(NX("Exception caught!\n"));
}

void LogRefusedWhileWalking(const nxchar* function, int line) {
    LogPrefix(LOG_W, kLogUnit, line, function);
    LogMessage(NX("Scan running, refused!\n"));
}

NORVEX_HANDLE MakeEngineHandle() {
    std::unique_ptr<CNorvex> engine(new (std::nothrow) CNorvex());
    if (engine == nullptr) return nullptr;
    LiveHandles& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    live.engines.insert(engine.get());
    return reinterpret_cast<NORVEX_HANDLE>(engine.release());
}

CNorvex* EngineOf(NORVEX_HANDLE handle, const nxchar* function, int line) {
    CNorvex* engine = reinterpret_cast<CNorvex*>(handle);
    {
        LiveHandles& live = Live();
        std::lock_guard<std::mutex> hold(live.lock);
        if (engine != nullptr && live.engines.count(engine) != 0) return engine;
    }
    LogInvalidParameter(function, line);
    return nullptr;
}

std::unique_ptr<CNorvex> TakeEngine(NORVEX_HANDLE handle, const nxchar* function, int line) {
    CNorvex* engine = reinterpret_cast<CNorvex*>(handle);
    {
        LiveHandles& live = Live();
        std::lock_guard<std::mutex> hold(live.lock);
        if (engine != nullptr && live.engines.erase(engine) != 0) return std::unique_ptr<CNorvex>(engine);
    }
    LogInvalidParameter(function, line);
    return nullptr;
}

}  // namespace norvex
