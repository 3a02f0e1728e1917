// OutputFile on Win32: the old file or reparse point removed, the new one created with CREATE_NEW, written in full.
#include <windows.h>

#include "platform/output_file.h"

namespace norvex {

namespace platform {

OutputFile::~OutputFile() { Close(); }

int OutputFile::Create(const nxstring& path) {
    Close();
    // A read-only file or a reparse point in the way is removed first; the new file never writes through it.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return static_cast<int>(GetLastError());
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    handle_ = reinterpret_cast<intptr_t>(file);
    return 0;
}

int OutputFile::Write(const void* data, size_t length) {
    if (handle_ == -1) return ERROR_INVALID_HANDLE;
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < length;) {
        const DWORD chunk = static_cast<DWORD>(length - done > (1u << 30) ? (1u << 30) : length - done);
        DWORD put = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes + done, chunk, &put, nullptr)) {
            return static_cast<int>(GetLastError());
        }
        done += put;
    }
    return 0;
}

int OutputFile::Close() {
    if (handle_ == -1) return 0;
    const int result = CloseHandle(reinterpret_cast<HANDLE>(handle_)) ? 0 : static_cast<int>(GetLastError());
    handle_ = -1;
    return result;
}

}  // namespace platform

}  // namespace norvex
