// The attach handler of the library: loads the archive library, and loads all the same when it cannot.
#include "companion_clients/unvelo_api.h"
#include "log/log.h"
#include "platform/module.h"

namespace norvex {

NX_LOG_UNIT("NorvexDll");

void platform::OnLibraryAttach() {
    if (Unvelo_Load() == 0) NX_LOG(LOG_E, "DllMain", NX("Unvelo_Load Failed!\n"));
}

}  // namespace norvex
