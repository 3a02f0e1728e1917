// The library's lines about missing companions, caught from this process's own debug output while it initialises.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nxscan {

// While it lives, receives the library's debug output on the user's debug socket (when no
// viewer holds it) and keeps the lines this very process sent that name a companion the
// library could not find. Without the socket it keeps nothing.
class CompanionWarnings {
public:
    CompanionWarnings();
    ~CompanionWarnings();
    CompanionWarnings(const CompanionWarnings&) = delete;
    CompanionWarnings& operator=(const CompanionWarnings&) = delete;

    // Stops receiving; the lines received, without their log prefixes and line ends.
    std::vector<std::string> Take();

private:
    // Receives until Take: the socket holds only a few datagrams, the library sends without waiting.
    void Receive();

    int socket_ = -1;
    std::string path_;
    std::atomic<bool> receiving_{false};
    std::atomic<bool> done_{false};
    std::thread receiver_;
    std::vector<std::string> lines_;
};

}  // namespace nxscan
