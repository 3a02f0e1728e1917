// Entry point of norvex-scan, the command-line host of the Norvex library.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console_output.h"
#include "options.h"
#include "scan_session.h"

int main(int argc, char** argv) {
    nxscan::ScanOptions options;
    std::string error;
    if (!nxscan::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "norvex-scan: %s\n", error.c_str());
        return nxscan::kExitError;
    }
    if (options.show_help) {
        std::fputs(nxscan::HelpText("norvex-scan").c_str(), stdout);
        return nxscan::kExitFound;
    }
    if (options.show_version) {
        std::printf("norvex-scan %s (libnorvex.so.%s)\n", NORVEX_VERSION, NORVEX_SOVERSION);
        return nxscan::kExitFound;
    }
    if (options.show_type_list) {
        std::fputs(nxscan::TypeListText().c_str(), stdout);
        return nxscan::kExitFound;
    }
    const char* no_color = std::getenv("NO_COLOR");
    nxscan::ConsoleSettings settings;
    settings.mode = options.output;
    settings.messages = !options.no_messages;
    settings.color = options.color && isatty(STDOUT_FILENO) == 1 &&
                     (no_color == nullptr || no_color[0] == '\0');
    settings.progress_bar = options.progress && isatty(STDERR_FILENO) == 1;
    settings.keep_records = !options.html_path.empty();
    nxscan::ConsoleOutput output(settings);
    return nxscan::RunScan(options, output);
}
