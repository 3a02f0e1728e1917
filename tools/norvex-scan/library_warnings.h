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

    // Runs `call` (which makes the library log) on a thread of idle priority: the socket holds
    // only a few datagrams and the library never waits for a full one, so the receiver, at
    // normal priority, must run before the sender gets far ahead.
    template <class Call>
    static auto Behind(Call call) -> decltype(call()) {
        decltype(call()) result{};
        std::thread sender([&] {
            LowerThisThread();
            result = call();
        });
        sender.join();
        return result;
    }

private:
    static void LowerThisThread();

    // Receives until Take writes to wake_: the socket holds only a few datagrams, the library
    // sends without waiting.
    void Receive();

    int socket_ = -1;
    std::string path_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> receiving_{false};
    std::thread receiver_;
    std::vector<std::string> lines_;
};

}  // namespace nxscan
