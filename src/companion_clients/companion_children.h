// The processes one engine started (companion runs, automation servers), ended by that engine alone and recorded in its temporary root.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "base/nxstring.h"
#include "platform/process.h"

namespace norvex {

// Tells the platform's runners which children are this engine's. The engine ends its own
// children on a stop, never a process of the same name that a peer started. While a record
// file is set, the running children are listed there, so that a later engine of the same
// temporary root can end what this one left behind should its process die.
class CompanionChildren final : public platform::ChildWatcher {
public:
    // `stopping` answers whether the engine is stopping: a child that starts then is ended
    // at once, so that no step outlives a stop that came while it was being started.
    explicit CompanionChildren(std::function<bool()> stopping);

    void ChildStarted(const platform::ChildIdentity& child) override;
    void ChildEnded(const platform::ChildIdentity& child) override;

    // Ends every child that runs now and forgets them.
    void EndAll();
    // Where the running children are listed from now on (no file while none runs); empty: nowhere.
    void RecordIn(const nxstring& record_path);
    // Ends the processes a record lists that still are the ones started then, and removes it.
    static void EndRecordedStrays(const nxstring& record_path);

private:
    void WriteRecord();   // with lock_ held

    std::function<bool()> stopping_;
    std::mutex lock_;
    std::vector<platform::ChildIdentity> running_;
    nxstring record_path_;
};

}  // namespace norvex
