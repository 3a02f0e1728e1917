// The pause gate and stop check that long searches and reads pass through.
#pragma once

class ScanControl {
public:
    virtual ~ScanControl() = default;
    virtual void WaitWhilePaused() = 0;
    virtual int IsStopScan() = 0;
};
