// Loads Draxum.dll, checks its twenty entry points and drives one drawing through create, load and destroy.
#include "companion_clients/cad_library.h"

#include "platform/module.h"

namespace norvex {

namespace {

// The library counts as loaded only with every one of these.
const char* const kEntryPoints[] = {
    "drwCreate",         "drwDestroy",       "drwAddTableType",      "drwDeleteTableType",   "drwFindTableType",
    "drwAddBlock",       "drwDeleteBlock",   "drwFindBlock",         "drwAddEntity",         "drwDeleteEntity",
    "drwChangeEntity",   "drwFindEntity",    "drwSaveDataToFile",    "drwLoadDataFromFile",  "drwInitView",
    "drwPaint",          "drwGetViewProperties", "drwSetViewProperties", "drwGetDrawingBorder", "drwZoomExtents",
};
constexpr int kCreate = 0, kDestroy = 1, kLoad = 13;

template <typename Function>
Function As(void* address) {
    return reinterpret_cast<Function>(reinterpret_cast<uintptr_t>(address));
}

}  // namespace

CDraxumLib::CDraxumLib(const nxstring& module_name) {
    int error = 0;
    const platform::ModuleHandle module = platform::LoadModuleBesideLibrary(module_name, error);
    if (module == nullptr) return;
    void* found[sizeof(kEntryPoints) / sizeof(kEntryPoints[0])] = {};
    for (size_t i = 0; i < sizeof(kEntryPoints) / sizeof(kEntryPoints[0]); ++i) {
        found[i] = platform::ModuleEntryPoint(module, kEntryPoints[i], error);
        if (found[i] == nullptr) return;
    }
    create_ = As<DrwCreateFunction>(found[kCreate]);
    destroy_ = As<DrwDestroyFunction>(found[kDestroy]);
    load_ = As<DrwLoadFunction>(found[kLoad]);
    load_memory_ = As<DrwLoadMemoryFunction>(platform::ModuleEntryPoint(module, "drwLoadDataFromMemory", error));
    loaded_ = true;
}

CDraxumLib::~CDraxumLib() { Destroy(); }

bool CDraxumLib::Create() {
    if (loaded_ && drawing_ == 0) drawing_ = create_();
    return drawing_ != 0;
}

int CDraxumLib::Load(DrwItemCallback callback, void* context, const char* ansi_path) {
    if (!loaded_ || drawing_ == 0) return 0;
    return load_(drawing_, 0, 0, callback, context, ansi_path, 0);
}

int CDraxumLib::LoadMemory(DrwItemCallback callback, void* context, const uint8_t* bytes, size_t length) {
    if (!CanLoadMemory() || drawing_ == 0) return 0;
    return load_memory_(drawing_, callback, context, bytes, length);
}

void CDraxumLib::Destroy() {
    if (loaded_ && drawing_ != 0) destroy_(drawing_);
    drawing_ = 0;
}

}  // namespace norvex
