// A function slot that only tests fill: read without a lock while empty, called under its lock once set.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace norvex {

namespace platform {

template <class Signature>
class TestHook {
public:
    using Function = std::function<Signature>;

    void Set(Function function) {
        std::lock_guard<std::mutex> lock(mutex_);
        function_ = std::move(function);
        installed_.store(static_cast<bool>(function_), std::memory_order_release);
    }

    // Calls the function when one is set; true when it ran. It runs under the lock,
    // so it is never called after Set has replaced it.
    template <class... Args>
    bool Run(Args&&... args) {
        if (!installed_.load(std::memory_order_acquire)) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!function_) return false;
        function_(std::forward<Args>(args)...);
        return true;
    }

private:
    std::mutex mutex_;
    Function function_;
    std::atomic<bool> installed_{false};
};

}  // namespace platform

}  // namespace norvex
