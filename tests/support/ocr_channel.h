// A channel of the test program's own for the OCR tests, named for the engine in this process and, through the environment, for the Pylith.dll it starts.
#pragma once

#include <errno.h>

#include <cstdlib>
#include <string>

#include "protocol/ocr_channel.h"
#include "text/convert.h"

namespace norvex {

// Call before any engine or channel of the test is made. The name is the test
// program's: the companion outlives the test's own handles, so the channel's
// objects stay until the next run of the same program finds them unheld and
// removes them (a name per process would leave one set behind per run).
inline void UseOwnOcrChannel() {
    const std::string name = std::string("NXOCRTEST_") + program_invocation_short_name;
    setenv("NORVEX_OCR_CHANNEL_FOR_TESTING", name.c_str(), 1);
    SetChannelNameForTesting(Utf8ToWide(name));
}

}  // namespace norvex
