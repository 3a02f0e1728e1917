// A file written from scratch: created anew in place of whatever the path held, never written through a link.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/nxstring.h"

namespace norvex {

namespace platform {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file, replacing a file or link at the path (others may read it while it is
    // open; POSIX mode 0600). 0 or the system error code.
    int Create(const nxstring& path);
    bool IsOpen() const { return handle_ != -1; }
    // Writes all `length` bytes. 0 or the system error code.
    int Write(const void* data, size_t length);
    // Closes the file. 0 or the system error code of the close.
    int Close();

private:
    intptr_t handle_ = -1;
};

}  // namespace platform

}  // namespace norvex
