// CDraxumLib: the CAD library Draxum.dll loaded into the process, and the one drawing made with it.
#pragma once

#include "base/nxstring.h"
#include "protocol/cad_abi.h"

namespace norvex {

class CDraxumLib {
public:
    // Finds the library among the loaded modules or loads it by `module_name`;
    // loaded() only when it and all twenty entry points were found (the memory loader is optional).
    explicit CDraxumLib(const nxstring& module_name = NX("Draxum.dll"));
    // Destroys a drawing that still exists; the module stays loaded.
    ~CDraxumLib();
    CDraxumLib(const CDraxumLib&) = delete;
    CDraxumLib& operator=(const CDraxumLib&) = delete;

    bool loaded() const { return loaded_; }
    // Creates the drawing unless one exists; false when there is none afterwards.
    bool Create();
    // drwLoadDataFromFile on the drawing; 0 when it could not be loaded.
    int Load(DrwItemCallback callback, void* context, const char* ansi_path);
    // Whether the library has the optional drwLoadDataFromMemory.
    bool CanLoadMemory() const { return loaded_ && load_memory_ != nullptr; }
    // drwLoadDataFromMemory on the drawing; 0 when it could not be loaded or the library has none.
    int LoadMemory(DrwItemCallback callback, void* context, const uint8_t* bytes, size_t length);
    // Destroys the drawing, when one exists.
    void Destroy();

private:
    bool loaded_ = false;
    DrwHandle drawing_ = 0;
    DrwCreateFunction create_ = nullptr;
    DrwDestroyFunction destroy_ = nullptr;
    DrwLoadFunction load_ = nullptr;
    DrwLoadMemoryFunction load_memory_ = nullptr;
};

}  // namespace norvex
