// Tessvar.dll, the MSG companion: takes a message file apart into header summary, bodies and attachments beside a prefix.
#include <cstdio>
#include <string>
#include <vector>

#include "msg_outputs.h"
#include "msg_reader.h"
#include "ole2_storage.h"
#include "platform/platform.h"

namespace {

// Exit codes; the engine does not look at them, people and tests do.
enum ExitCode : int {
    kExitDone = 0,
    kExitUsage = 2,
    kExitUnreadable = 3,     // not a compound file, or no message in it
    kExitOutputFailed = 5,   // an output could not be written
};

}  // namespace

int main(int argc, char** argv) {
    // On Windows read from the UTF-16 command line, so that every file name arrives whole.
    const std::vector<std::string> arguments = norvex::platform::NarrowProgramArguments(argc, argv);
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: Tessvar.dll \"MESSAGE.msg\" \"OUTPUT PREFIX\"\n");
        return kExitUsage;
    }
    const std::string& source = arguments[0];
    ole2::Error error;
    const std::unique_ptr<ole2::CompoundFile> file = ole2::CompoundFile::Open(source, &error);
    if (file == nullptr) {
        std::fprintf(stderr, "Tessvar: %s: %s\n", source.c_str(), error.message.c_str());
        return kExitUnreadable;
    }
    tessvar::MsgMessage message;
    std::string problem;
    if (!tessvar::ReadMessage(*file, &message, &problem)) {
        std::fprintf(stderr, "Tessvar: %s: %s\n", source.c_str(), problem.c_str());
        return kExitUnreadable;
    }
    return tessvar::WriteMessageOutputs(*file, message, arguments[1]) ? kExitDone : kExitOutputFailed;
}
