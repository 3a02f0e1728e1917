// One run of the library for norvex-scan: set-up from the options, the scan, the callbacks and a clean stop.
#pragma once

#include "console_output.h"
#include "options.h"

namespace nxscan {

// grep's convention, so that scripts can test for findings.
enum ExitStatus {
    kExitFound = 0,          // at least one file holds a keyword (also: --help)
    kExitNothingFound = 1,   // the scan ran to its end without a finding
    kExitError = 2,          // bad options, a library failure, an undecodable record, an unwritten report
    kExitSignalBase = 128,   // + the signal that stopped the scan
};

// Sets up a scanner handle from the options, scans, prints through `output`
// (and writes the --html report) and returns the exit status. SIGINT and
// SIGTERM stop the scan cleanly; the report then shows what was found so far.
int RunScan(const ScanOptions& options, ConsoleOutput& output);

}  // namespace nxscan
