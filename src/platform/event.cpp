// platform::Event, built on the standard mutex and condition variable for every platform.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/platform.h"

namespace norvex {

namespace platform {

struct Event::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool manual_reset = false;
    bool signalled = false;
};

Event::Event(bool manual_reset) : state_(new State) { state_->manual_reset = manual_reset; }

Event::~Event() = default;

void Event::Set() {
    // Notifying under the lock lets a released waiter destroy the event at once.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->signalled = true;
    if (state_->manual_reset) {
        state_->changed.notify_all();
    } else {
        state_->changed.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->signalled = false;
}

bool Event::Wait(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    const auto signalled = [this] { return state_->signalled; };
    if (timeout_ms == kInfinite) {
        state_->changed.wait(lock, signalled);
    } else if (!state_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), signalled)) {
        return false;
    }
    // An auto-reset event releases one waiter and becomes unsignalled again.
    if (!state_->manual_reset) state_->signalled = false;
    return true;
}

}  // namespace platform

}  // namespace norvex
