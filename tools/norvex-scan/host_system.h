// The operating-system services of norvex-scan: UTF-8 arguments and paths, file kinds, the terminal, the stop request.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace nxscan {

// The command line as UTF-8 words (on Windows read back from the UTF-16 command line).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Console output takes UTF-8 bytes as written (on Windows: UTF-8 code page, no CR added).
void PrepareConsole();

enum class PathKind { kMissing, kFile, kFolder, kOther };
// What a UTF-8 path names, links followed; errno says why when it is missing.
PathKind KindOf(const std::string& path);

// The absolute form of a UTF-8 path: resolved when it exists, else made absolute against the
// current folder with trailing separators removed.
std::string AbsolutePath(const std::string& path);

// Characters that end a folder name in a path.
extern const char kPathSeparators[];

// `when` broken down in local time; false when it cannot be.
bool ToLocalTime(std::time_t when, std::tm& local);

// The process id, for names unique to this run.
unsigned long ProcessId();

enum class Stream { kOut, kErr };
bool IsTerminal(Stream stream);
// Columns of the terminal behind stderr (80 when it cannot tell).
size_t TerminalColumns();

// Opens a UTF-8 path in binary `mode` ("rb" or "wb"); null with errno set when it cannot.
std::FILE* OpenFile(const std::string& path, const char* mode);

// The first interrupt (SIGINT, SIGTERM; Ctrl+C on Windows) asks for a stop; the second ends the program.
void InstallStopHandler();
// 0, or the signal that asked for the stop (SIGINT for Ctrl+C and Ctrl+Break on Windows).
int StopSignal();

// Standard input, copied to a private temporary file that is removed on scope exit.
class StandardInputCopy {
public:
    StandardInputCopy();
    ~StandardInputCopy();
    StandardInputCopy(const StandardInputCopy&) = delete;
    StandardInputCopy& operator=(const StandardInputCopy&) = delete;

    const std::string& path() const { return path_; }     // UTF-8; empty when no file was made
    const std::string& error() const { return error_; }   // empty when the copy is whole

private:
    std::string path_;
    std::string error_;
};

}  // namespace nxscan
