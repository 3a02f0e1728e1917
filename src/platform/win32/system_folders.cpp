// Win32 folders of the system: Windows, system, executable, library and default base folder.
#include <windows.h>
#include <shellapi.h>

#include "platform/platform.h"

namespace norvex {

namespace platform {
namespace {

// Calls `get(buffer, size)` with a growing buffer until the whole name fits.
template <typename Getter>
nxstring GrowingName(Getter get) {
    // `get` must return 0 on failure, the length without terminator on success, and at least
    // `size` when the buffer is too small. The buffer then grows from 260 to 520, 1040 and so on;
    // a failure gives an empty string.
    nxstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = get(&buffer[0], static_cast<DWORD>(buffer.size()));
        if (length == 0) return nxstring();
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

nxstring ModuleFileName(HMODULE module) {
    return GrowingName([module](wchar_t* buffer, DWORD size) {
        // On truncation the function returns `size`, which makes the buffer grow.
        return GetModuleFileNameW(module, buffer, size);
    });
}

// Keeps the separator: "C:\App\a.dll" gives "C:\App\". A path without one gives an empty string.
nxstring FolderOf(const nxstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == nxstring::npos ? nxstring() : path.substr(0, separator + 1);
}

nxstring WithTrailingSeparator(nxstring path) {
    // An empty path stays empty, so a failed lookup does not turn into "\", the root of the
    // current drive.
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

}  // namespace

nxstring WindowsFolder() {
    return WithTrailingSeparator(GrowingName([](wchar_t* buffer, DWORD size) {
        // Too small a buffer: the required size, terminator included, is returned.
        const UINT length = GetWindowsDirectoryW(buffer, size);
        // If 300 characters are required and `size` is 260, this returns 260, and GrowingName
        // retries with 520.
        return length >= size ? size : length;
    }));
}

nxstring SystemFolder() {
    nxstring folder = GrowingName([](wchar_t* buffer, DWORD size) {
        const UINT length = GetSystemDirectoryW(buffer, size);
        return length >= size ? size : length;
    });
    // The length test spares a drive root: "C:\" without its backslash would mean the current
    // folder on that drive.
    if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    return folder;
}

nxstring ExecutablePath() { return ModuleFileName(nullptr); }

// Splits the process's wide command line instead of using `argv`, so characters outside the ANSI
// code page survive. Word 0, the program, is skipped; if the split fails the list is empty.
std::vector<nxstring> ProgramArguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<nxstring> arguments;
    if (words == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.emplace_back(words[i]);
    // The array and its strings are one block, released by this single call after the words were
    // copied.
    LocalFree(words);
    return arguments;
}

std::vector<std::string> NarrowProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (const nxstring& argument : ProgramArguments(argc, argv)) {
        std::string utf8;
        WideToMultiByte(CodePage::Utf8, argument.c_str(), utf8);
        arguments.push_back(std::move(utf8));
    }
    return arguments;
}

nxstring PathFromNarrow(const std::string& name) {
    nxstring path;
    MultiByteToWide(CodePage::Utf8, name.c_str(), path);
    return path;
}

// The first three characters are the drive root: "C:\Windows\" leads to "C:\~NXFileTemp".
nxstring DefaultBaseFolder() { return WindowsFolder().substr(0, 3) + L"~NXFileTemp"; }

nxstring UserBaseFolder() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // With too small a buffer GetTempPathW returns the size required, which is above MAX_PATH, and
    // `folder` must not be read. On success the path ends in a backslash, so the name is appended
    // directly.
    if (length == 0 || length > MAX_PATH) return nxstring();
    return nxstring(folder, length) + L"~NXFileTemp";
}

nxstring LibraryFolder() {
    HMODULE self = nullptr;
    // Finds the module containing this function's own address, be it a library or the executable.
    // The reference count stays unchanged, so there is no handle to release.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&LibraryFolder), &self)) {
        return nxstring();
    }
    return FolderOf(ModuleFileName(self));
}

}  // namespace platform

}  // namespace norvex
