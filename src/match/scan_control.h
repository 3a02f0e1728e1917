// The pause gate, stop check and pacing that the searchers and readers pass in their loops.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace norvex {

// Implemented by whatever runs the scan; the searchers call both from the scan thread.
class ScanControl {
public:
    virtual ~ScanControl() = default;
    // Returns once the scan is not paused (or is being stopped).
    virtual void WaitWhilePaused() = 0;
    // Non-zero when the scan is to stop.
    virtual int IsStopScan() = 0;
    // A short pause in a long loop that keeps a background scan from saturating the disk and the
    // processor; a scan run for a person waiting at a prompt skips it.
    virtual void Pace(uint32_t ms) { platform::SleepMs(ms); }
};

}  // namespace norvex
