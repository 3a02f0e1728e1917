// The pause gate and stop check that the searchers pass before every keyword search.
#pragma once

namespace norvex {

// Implemented by whatever runs the scan; the searchers call both from the scan thread.
class ScanControl {
public:
    virtual ~ScanControl() = default;
    // Returns once the scan is not paused (or is being stopped).
    virtual void WaitWhilePaused() = 0;
    // Non-zero when the scan is to stop.
    virtual int IsStopScan() = 0;
};

}  // namespace norvex
