// The converter fallback of the office routes; its flow is not built yet, so it says so and finds nothing.
#include "log/log.h"
#include "routes/routes.h"

namespace norvex {

NX_LOG_UNIT("norvex");

int ScanFileDataTR(RouteContext& /*context*/, const nxstring& path, CFileInfo& /*record*/,
                   const nxchar* conversion_switch) {
    NX_LOG(LOG_W, "ScanFileDataTR", NX("Converter route not available (%ws): %ws\n"), conversion_switch,
           path.c_str());
    return 0;
}

}  // namespace norvex
