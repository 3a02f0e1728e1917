// The converter companion's run: its argv-vector command line, its time-out by source size and
// how its exit code says the run ended.
#include "companion_clients/companion_source.h"
#include "companion_clients/process_func.h"
#include "log/log.h"
#include "platform/platform.h"
#include "routes/conversion_steps.h"
#include "routes/scan_limits.h"

namespace norvex {

NX_LOG_UNIT("norvex");

uint32_t ConverterTimeoutMs(const nxstring* source) {
    uint64_t size = 0;
    if (source != nullptr) {
        const platform::FileStatus status = platform::GetFileStatus(*source);
        if (status.exists && !status.is_directory) size = status.size;
    }
    uint32_t seconds = 60;
    if (size < 307200) seconds = 10;
    else if (size < 1048576) seconds = 20;
    else if (size < 10485760) seconds = 30;
    return seconds * 1000;
}

ConverterRun TransFileProcess(RouteContext& context, const nxstring* destination, const nxchar* conversion_switch,
                              const nxstring* source) {
    // No conversion starts after a stop; one that starts while the stop comes is ended at once.
    if (context.scan.IsStopScan()) return ConverterRun::NotRun;
    CommandLine command(context.worker.CompanionPath(NX("Kavrin.dll")));
    command.AddSwitch(conversion_switch);
    const CompanionSource input(context.worker.TempRoot(), source != nullptr ? *source : nxstring());
    if (source != nullptr && input.path().empty()) {
        NX_LOG(LOG_E, "CNorvex::TransFileProcess", NX("CopyFileW Failed!\n"));
        return ConverterRun::NotRun;
    }
    if (source != nullptr) command.AddSwitch(NX("/src_file")).AddPath(input.path());
    if (destination != nullptr) command.AddSwitch(NX("/dst_file")).AddPath(*destination);
    command.AddSwitch(NX("/tmp_path")).AddPath(context.worker.TempRoot());
    uint32_t exit_code = converter::kExitConverted;   // kept by a run ended for its time
    if (CreateDebugProcessW(command, ConverterTimeoutMs(source), nullptr, &exit_code, context.worker.CompanionChildren()) ==
        0) {
        NX_LOG(LOG_E, "CNorvex::TransFileProcess", NX("CreateDebugProcess Failed, CommandLine = %s\n"),
               command.Text().c_str());
        return ConverterRun::NotRun;
    }
    const ConverterRun run = ConverterRunOfExitCode(exit_code);
    if (run == ConverterRun::Failed) {
        NX_LOG(LOG_W, "CNorvex::TransFileProcess", NX("Conversion Failed, Exit Code %u, CommandLine = %s\n"),
               exit_code, command.Text().c_str());
    }
    return run;
}

}  // namespace norvex
