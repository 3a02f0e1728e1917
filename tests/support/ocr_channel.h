// A channel of the test process's own for the OCR companion tests, named for this process and, through the environment, for the Pylith.dll it starts without a channel name.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "protocol/ocr_channel.h"
#include "text/convert.h"

namespace norvex {

// Call before any channel of the test is made. The name is the test process's own: the same
// test program of another build on the machine must not share it. The tests end the companions
// they start before they close the channel, so its objects go with them.
inline void UseOwnOcrChannel() {
    const std::string name = std::string("NXOCRTEST_") + program_invocation_short_name + "_" + std::to_string(getpid());
    setenv("NORVEX_OCR_CHANNEL_FOR_TESTING", name.c_str(), 1);
    SetChannelNameForTesting(Utf8ToWide(name));
}

}  // namespace norvex
