// One run of the library for norvex-scan: set-up from the options, the scan, the callbacks and a clean stop.
#pragma once

#include "console_output.h"
#include "options.h"

namespace nxscan {

enum ExitStatus {
    kExitDone = 0,            // the scan ran to its end, with or without findings
    kExitLibraryFailure = 1,  // set-up or start failed, or a record could not be decoded
    kExitBadOptions = 2,      // bad options or operands
    kExitSignalBase = 128,    // + the signal that stopped the scan
};

// Sets up a scanner handle from the options, scans, prints through `output`
// and returns the exit status. SIGINT and SIGTERM stop the scan cleanly.
int RunScan(const ScanOptions& options, ConsoleOutput& output);

}  // namespace nxscan
