// A channel of the test program's own for the OCR tests, named for the engine in this process and, through the environment, for the Pylith.dll it starts.
#pragma once

#include <errno.h>

#include <cstdlib>
#include <string>

#include "ocr/share_mem_internal.h"
#include "text/convert.h"

namespace norvex {

// The test program's file name without its folder (and, on Windows, its extension).
inline std::string TestProgramName() {
#if defined(_WIN32)
    std::string name = __argv != nullptr && __argv[0] != nullptr ? __argv[0] : "test";
    name.erase(0, name.find_last_of("/\\") + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
#else
    return program_invocation_short_name;
#endif
}

// Call before any engine or channel of the test is made. The name is the test
// program's: the companion outlives the test's own handles, so the channel's
// objects stay until the next run of the same program finds them unheld and
// removes them (a name per process would leave one set behind per run).
inline void UseOwnOcrChannel() {
    const std::string name = "NXOCRTEST_" + TestProgramName();
#if defined(_WIN32)
    _putenv_s("NORVEX_OCR_CHANNEL_FOR_TESTING", name.c_str());
#else
    setenv("NORVEX_OCR_CHANNEL_FOR_TESTING", name.c_str(), 1);
#endif
    SetChannelNameForTesting(Utf8ToWide(name));
}

}  // namespace norvex
