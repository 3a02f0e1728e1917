// Entry point of norvex-scan, the command-line host of the Norvex library.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console_output.h"
#include "host_system.h"
#include "options.h"
#include "scan_session.h"

int main(int argc, char** argv) {
    nxscan::PrepareConsole();
    std::vector<std::string> arguments = nxscan::Utf8Arguments(argc, argv);
    std::vector<char*> words;
    for (std::string& argument : arguments) words.push_back(&argument[0]);
    words.push_back(nullptr);
    nxscan::ScanOptions options;
    std::string error;
    if (!nxscan::ParseOptions(static_cast<int>(arguments.size()), words.data(), options, error)) {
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
    settings.color = options.color && nxscan::IsTerminal(nxscan::Stream::kOut) &&
                     (no_color == nullptr || no_color[0] == '\0');
    settings.progress_bar = options.progress && nxscan::IsTerminal(nxscan::Stream::kErr);
    settings.keep_records = !options.html_path.empty();
    nxscan::ConsoleOutput output(settings);
    return nxscan::RunScan(options, output);
}
