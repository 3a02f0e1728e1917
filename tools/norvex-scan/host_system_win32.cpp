// norvex-scan's system services on Windows: UTF-16 arguments and paths converted to UTF-8, Ctrl+C asks for the stop.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "host_system.h"
#include "text_codec.h"

namespace nxscan {

namespace {

// Lets callers keep UTF-8 strings while Windows is called in UTF-16: paths pass through Wide on
// the way in, and results through Utf8 on the way out. This flag links two calls: OnConsoleControl
// sets it after InstallStopHandler has registered that handler, and StopSignal reads it. It is
// atomic because Windows runs console handlers on a thread of their own. StandardInputCopy spools
// standard input to a temporary file that lives until the object is destroyed.
std::atomic<bool> g_stop_requested{false};

// One call is enough because UTF-16 never needs more units than UTF-8 has bytes: the 3 bytes of
// U+20AC become 1 unit, and a 4-byte character becomes 2. The extra unit keeps the buffer from
// being empty.
std::wstring Wide(const std::string& text) {
    std::wstring out(text.size() + 1, L'\0');
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0],
                                          static_cast<int>(out.size()));
    // The converter returns 0 both for empty text and for failure, so either gives an empty
    // string.
    out.resize(units > 0 ? static_cast<size_t>(units) : 0);
    return out;
}

// Measures first, since the byte count doesn't follow from the units. The length is passed
// explicitly, so no terminator ends up in the result.
std::string Utf8(const wchar_t* text, size_t units) {
    if (units == 0) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), &out[0], size, nullptr, nullptr);
    return out;
}

// The first Ctrl+C or Ctrl+Break is handled; the next ones go to the default handler, which ends the program.
BOOL WINAPI OnConsoleControl(DWORD control) {
    if (control != CTRL_C_EVENT && control != CTRL_BREAK_EVENT && control != CTRL_CLOSE_EVENT) return FALSE;
    // exchange returns the old value: false on the first event, which is then reported as handled,
    // and true afterwards, which passes the event on.
    return g_stop_requested.exchange(true) ? FALSE : TRUE;
}

}  // namespace

const char kPathSeparators[] = "/\\";

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8(words[i], wcslen(words[i])));
    // The array and its strings are one block, so it is released only after every word has been
    // converted.
    LocalFree(words);
    return arguments;
}

void PrepareConsole() {
    SetConsoleOutputCP(CP_UTF8);
    // Binary mode stops the runtime from expanding each "\n" to "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

PathKind KindOf(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return PathKind::kMissing;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::kFolder;
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? PathKind::kOther : PathKind::kFile;
}

std::string AbsolutePath(const std::string& path) {
    const std::wstring wide = Wide(path);
    // With no buffer the call returns the size including the terminator; the second call returns
    // the length without it. "C:\a" gives 5, then 4.
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD units = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
    full.resize(units);
    // "C:\" keeps its separator; "C:\samples\" loses it.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return Utf8(full.data(), full.size());
}

std::string AnsiToUtf8(const uint8_t* bytes, size_t length) {
    if (length == 0) return std::string();
    // Without MB_ERR_INVALID_CHARS the converter puts U+FFFD (or the code page's default) for bad bytes.
    const char* text = reinterpret_cast<const char*>(bytes);
    // The code page is fixed at 936, so the same bytes decode alike whatever the machine's own
    // setting.
    const int units = MultiByteToWideChar(936, 0, text, static_cast<int>(length), nullptr, 0);
    if (units <= 0) return std::string();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(936, 0, text, static_cast<int>(length), &wide[0], units);
    return Utf8(wide.data(), wide.size());
}

bool ToLocalTime(std::time_t when, std::tm& local) { return localtime_s(&local, &when) == 0; }

unsigned long ProcessId() { return GetCurrentProcessId(); }

bool IsTerminal(Stream stream) {
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, so its success is the test.
    return GetConsoleMode(GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &mode) != 0;
}

size_t TerminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0) {
        // Window edges are inclusive: Left 0 and Right 119 make 120 columns.
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return static_cast<size_t>(columns);
    }
    return 80;
}

std::FILE* OpenFile(const std::string& path, const char* mode) { return _wfopen(Wide(path).c_str(), Wide(mode).c_str()); }

void InstallStopHandler() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

int StopSignal() { return g_stop_requested.load() ? SIGINT : 0; }

// The file is made by GetTempFileNameW in the user's temporary folder, written with no sharing
// for writers, and marked temporary so that it mostly stays in memory.
StandardInputCopy::StandardInputCopy() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"nvx", 0, name) == 0) {
        error_ = "cannot make a temporary file for it";
        return;
    }
    // Stored before the file is opened, so the destructor deletes it even if opening or copying
    // fails.
    path_ = Utf8(name, wcslen(name));
    const HANDLE file = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = "cannot write its temporary file";
        return;
    }
    // Text mode would alter line ends and stop at a Ctrl+Z byte.
    _setmode(_fileno(stdin), _O_BINARY);
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), stdin)) > 0) {
        DWORD written = 0;
        if (WriteFile(file, buffer, static_cast<DWORD>(got), &written, nullptr) == 0 || written != got) {
            error_ = "cannot write its temporary file";
            break;
        }
    }
    // fread returns 0 at the end and on an error alike; an earlier write error is kept.
    if (error_.empty() && std::ferror(stdin) != 0) error_ = "cannot read it";
    CloseHandle(file);
}

StandardInputCopy::~StandardInputCopy() {
    if (!path_.empty()) DeleteFileW(Wide(path_).c_str());
}

}  // namespace nxscan
