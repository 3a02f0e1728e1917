// A channel of the test process's own for the OCR companion tests, named for this process and, through the environment, for the Pylith.dll it starts without a channel name.
#pragma once

#include <errno.h>

#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "protocol/ocr_channel.h"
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

// Call before any channel of the test is made. The name is the test process's own: the same
// test program of another build on the machine must not share it. The tests end the companions
// they start before they close the channel, so its objects go with them.
inline void UseOwnOcrChannel() {
    const std::string name =
        "NXOCRTEST_" + TestProgramName() + "_" + std::to_string(platform::CurrentProcessId());
#if defined(_WIN32)
    _putenv_s("NORVEX_OCR_CHANNEL_FOR_TESTING", name.c_str());
#else
    setenv("NORVEX_OCR_CHANNEL_FOR_TESTING", name.c_str(), 1);
#endif
    SetChannelNameForTesting(Utf8ToWide(name));
}

}  // namespace norvex
