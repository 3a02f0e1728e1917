// norvex-scan's system services on POSIX: the arguments and paths are UTF-8 already, GBK through iconv, signals ask for the stop.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>

#include "base/utf8.h"
#include "host_system.h"
#include "text_codec.h"

namespace nxscan {

namespace {

volatile sig_atomic_t g_stop_signal = 0;

void OnStopSignal(int signal_number) { g_stop_signal = signal_number; }

constexpr char kAnsiCharset[] = "GBK";

// One open iconv descriptor, closed on scope exit.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (valid()) iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

std::string CurrentFolder() {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

std::string ResolvedPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The last path KindOf found to be no link, so that AbsolutePath of the same operand right
// after it looks the path up no second time.
std::string& LastPathNoLink() {
    static std::string path;
    return path;
}

bool IsNoLink(const std::string& path) {
    if (!LastPathNoLink().empty() && LastPathNoLink() == path) return true;
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode);
}

// The resolved form of a path whose last component is a plain name and no link: its folder's,
// resolved once for all the operands of that folder (thousands of files of one folder then cost
// one resolution, not one per file), and the name. Empty when that does not apply.
std::string ResolvedThroughFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !IsNoLink(path)) return std::string();
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    static std::map<std::string, std::string> resolved_folders;
    auto found = resolved_folders.find(folder);
    if (found == resolved_folders.end()) found = resolved_folders.emplace(folder, ResolvedPath(folder)).first;
    if (found->second.empty()) return std::string();
    return (found->second == "/" ? std::string() : found->second) + "/" + name;
}

}  // namespace

const char kPathSeparators[] = "/";

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void PrepareConsole() {}

PathKind KindOf(const std::string& path) {
    struct stat info;
    LastPathNoLink().clear();
    // A link is looked at again, followed.
    if (lstat(path.c_str(), &info) != 0) return PathKind::kMissing;
    if (S_ISLNK(info.st_mode)) {
        if (stat(path.c_str(), &info) != 0) return PathKind::kMissing;
    } else {
        LastPathNoLink() = path;
    }
    if (S_ISREG(info.st_mode)) return PathKind::kFile;
    return S_ISDIR(info.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

std::string AbsolutePath(const std::string& path) {
    const std::string through_folder = ResolvedThroughFolder(path);
    if (!through_folder.empty()) return through_folder;
    const std::string resolved = ResolvedPath(path);
    if (!resolved.empty()) return resolved;
    std::string absolute = path[0] == '/' ? path : CurrentFolder() + "/" + path;
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    return absolute;
}

std::string AnsiToUtf8(const uint8_t* bytes, size_t length) {
    std::string out;
    IconvHandle converter("UTF-8", kAnsiCharset);
    if (!converter.valid()) {
        // Without the code page only the ASCII part can be shown faithfully.
        for (size_t i = 0; i < length; ++i) {
            if (bytes[i] < 0x80) out += static_cast<char>(bytes[i]);
            else norvex::base::AppendUtf8(out, norvex::base::kReplacementCharacter);
        }
        return out;
    }
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    size_t in_left = length;
    char buffer[1024];
    while (in_left > 0) {
        char* dest = buffer;
        size_t dest_left = sizeof(buffer);
        const size_t rc = iconv(converter.get(), &in, &in_left, &dest, &dest_left);
        out.append(buffer, static_cast<size_t>(dest - buffer));
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        norvex::base::AppendUtf8(out, norvex::base::kReplacementCharacter);
        if (errno == EINVAL) break;  // cut off at the end
        ++in;                        // EILSEQ: skip the offending byte
        --in_left;
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

bool ToLocalTime(std::time_t when, std::tm& local) { return localtime_r(&when, &local) != nullptr; }

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

bool IsTerminal(Stream stream) { return isatty(stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO) == 1; }

size_t TerminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

// The handler resets itself, so a second SIGINT or SIGTERM ends the program at once.
void InstallStopHandler() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return g_stop_signal; }

StandardInputCopy::StandardInputCopy() {
    const char* folder = std::getenv("TMPDIR");
    path_ = std::string(folder != nullptr && folder[0] != '\0' ? folder : "/tmp") + "/norvex-stdin-XXXXXX";
    const int fd = mkstemp(path_.data());
    if (fd < 0) {
        error_ = std::strerror(errno);
        path_.clear();
        return;
    }
    char buffer[65536];
    ssize_t got;
    while ((got = read(STDIN_FILENO, buffer, sizeof(buffer))) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || write(fd, buffer, static_cast<size_t>(got)) != got) {
            error_ = std::strerror(errno);
            break;
        }
    }
    close(fd);
}

StandardInputCopy::~StandardInputCopy() {
    if (!path_.empty()) unlink(path_.c_str());
}

}  // namespace nxscan
