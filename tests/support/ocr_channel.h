// A channel of the test program's own for the OCR tests, named for the engine in this process and, through the environment, for the Pylith.dll it starts.
#pragma once

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "ocr/share_mem_internal.h"
#include "text/convert.h"

namespace norvex {

// Call before any engine or channel of the test is made.
inline void UseOwnOcrChannel() {
    const std::string name = "NXOCRTEST_" + std::to_string(getpid());
    setenv("NORVEX_OCR_CHANNEL_FOR_TESTING", name.c_str(), 1);
    SetChannelNameForTesting(Utf8ToWide(name));
}

}  // namespace norvex
