// The context of one file's scan, passed down every re-entry: the file's record, the nesting depth, pause and stop, and the write budget.
#pragma once

#include <cstdint>

#include "match/scan_control.h"
#include "record/file_info.h"
#include "routes/scan_limits.h"

namespace norvex {

// What one file may cost across all its levels: bytes its archives write, members they extract.
struct ScanBudget {
    uint64_t bytes = kFileWriteBudgetBytes;
    uint64_t members = kFileMemberBudget;
};

// Made once for each file the host, the walk or the queue hands over; every file produced from
// it is scanned with the same context, one level deeper.
class ScanContext final : public ScanControl {
public:
    ScanContext(ScanControl& control, CFileInfo& file_record, const ScanBudget& budget)
        : control_(control), file_record_(file_record), budget_(budget) {}
    ScanContext(const ScanContext&) = delete;
    ScanContext& operator=(const ScanContext&) = delete;

    // The record of the file handed over, the one reported when its budget is spent.
    CFileInfo& file_record() const { return file_record_; }
    // 0 for the file handed over, 1 for what was produced from it, and so on.
    int depth() const { return depth_; }

    void WaitWhilePaused() override { control_.WaitWhilePaused(); }
    int IsStopScan() override { return control_.IsStopScan(); }
    // The pause gate, then true when the file's scan is to end: a stop, or its budget spent.
    bool Ends() {
        WaitWhilePaused();
        return IsStopScan() != 0 || budget_spent_;
    }

    uint64_t BytesLeft() const { return budget_.bytes; }
    // Charges one extracted member of `bytes`; false, with the budget spent, once it does not fit.
    bool ChargeMember(uint64_t bytes) {
        if (budget_spent_ || budget_.members == 0 || bytes > budget_.bytes) {
            budget_spent_ = true;
            return false;
        }
        budget_.bytes -= bytes;
        --budget_.members;
        return true;
    }
    void SpendBudget() { budget_spent_ = true; }
    bool BudgetSpent() const { return budget_spent_; }

    // One level deeper for as long as it lives: a file produced from the one scanned above.
    class Level {
    public:
        explicit Level(ScanContext& scan) : scan_(scan) { ++scan_.depth_; }
        ~Level() { --scan_.depth_; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        // True when this level lies past the nesting bound: its file is not opened.
        bool PastBound() const { return scan_.depth_ >= kMaxNestingDepth; }

    private:
        ScanContext& scan_;
    };

    // One mail flow (a mail taken apart into outputs) for as long as it lives; level 0 is the
    // outermost of this file's scan.
    class MailFlow {
    public:
        explicit MailFlow(ScanContext& scan) : scan_(scan), level_(scan.mail_flows_++) {}
        ~MailFlow() { --scan_.mail_flows_; }
        MailFlow(const MailFlow&) = delete;
        MailFlow& operator=(const MailFlow&) = delete;
        int level() const { return level_; }

    private:
        ScanContext& scan_;
        const int level_;
    };

private:
    ScanControl& control_;
    CFileInfo& file_record_;
    ScanBudget budget_;
    bool budget_spent_ = false;
    int depth_ = 0;
    int mail_flows_ = 0;
};

}  // namespace norvex
