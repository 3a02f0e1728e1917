// norvex-dbgview: prints the library's diagnostic strings as they arrive on the debug socket.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/debug_socket.h"

namespace {

void PrintUsage(FILE* out) {
    std::fprintf(out,
                 "Usage: norvex-dbgview [--filter LEVEL]\n"
                 "Prints every diagnostic string written by libnorvex as it arrives.\n"
                 "\n"
                 "  --filter LEVEL  show only lines of one level: E (errors), F (channel),\n"
                 "                  W (warnings), I (information) or T (entry and exit)\n"
                 "  --help          show this text\n");
}

bool EndsWith(const std::string& text, const char* tail) {
    const size_t length = std::strlen(tail);
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// The level letter of a line start "[X] ...", or 0.
char LevelOf(const std::string& text) {
    return text.size() >= 4 && text[0] == '[' && text[2] == ']' && text[3] == ' ' ? text[1] : 0;
}

// Decides which strings a level filter lets through. The library sends each message whole,
// prefix "[X] [...] ... : " and text in one string, shown when its level is the one asked
// for. A prefix that came alone (from an older library) decides for the text after it.
class LevelFilter {
public:
    explicit LevelFilter(char level) : level_(level) {}

    bool Show(const std::string& text) {
        if (level_ == 0) return true;
        const char level = LevelOf(text);
        if (level == 0) {
            const bool shown = show_text_;
            show_text_ = false;
            return shown;
        }
        show_text_ = EndsWith(text, " : ") && level == level_;
        return level == level_;
    }

private:
    char level_;
    bool show_text_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    char level = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (argument == "--filter") {
            const char* value = i + 1 < argc ? argv[++i] : "";
            if (std::strlen(value) != 1 || std::strchr("EFWIT", value[0] & ~0x20) == nullptr) {
                std::fprintf(stderr, "norvex-dbgview: --filter takes one of E, F, W, I, T\n");
                return 2;
            }
            level = static_cast<char>(value[0] & ~0x20);
            continue;
        }
        std::fprintf(stderr, "norvex-dbgview: unknown argument '%s'\n", argument.c_str());
        PrintUsage(stderr);
        return 2;
    }

    const int fd = norvex::platform::BindDebugSocket();
    if (fd < 0) {
        const int error = errno;
        std::fprintf(stderr, "norvex-dbgview: cannot listen on %s: %s\n", norvex::platform::DebugSocketPath().c_str(),
                     error == EADDRINUSE ? "another viewer listens there"
                     : error == EACCES   ? "its folder is not a private folder of this user"
                                         : std::strerror(error));
        return 1;
    }
    LevelFilter filter(level);
    static char buffer[65536];
    for (;;) {
        const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "norvex-dbgview: receive failed: %s\n", std::strerror(errno));
            close(fd);
            return 1;
        }
        const std::string text(buffer, static_cast<size_t>(count));
        if (!filter.Show(text)) continue;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            close(fd);
            return 0;  // the reader of our output went away
        }
    }
}
