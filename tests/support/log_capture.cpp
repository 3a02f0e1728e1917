// LogCapture: installs the debug sink and keeps each string as UTF-8.
#include "support/log_capture.h"

#include <string>

#include "base/utf8.h"
#include "platform/platform.h"

namespace norvex {

// Collects debug output through a sink that captures `this`, converts each string to UTF-8 and
// appends it to a list. The mutex guards that list, since strings may arrive from several threads
// while a test reads. The queries work on the list under the same lock, and the destructor
// replaces the sink with an empty one.
LogCapture::LogCapture() {
    platform::SetDebugSinkForTesting([this](const nxchar* text) { Receive(text); });
}

LogCapture::~LogCapture() { platform::SetDebugSinkForTesting({}); }

void LogCapture::Receive(const nxchar* text) {
    // The plain UTF-16 encoder, not the engine's code-page converters under test; a lone
    // surrogate becomes U+FFFD.
    std::string converted =
        base::Utf16ToUtf8(std::char_traits<nxchar>::length(text), [text](size_t i) { return text[i]; });
    // The conversion is done before locking, so other threads wait only for the append.
    std::lock_guard<std::mutex> lock(mutex_);
    strings_.push_back(std::move(converted));
}

std::vector<std::string> LogCapture::strings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so later output cannot change what the caller holds.
    return strings_;
}

std::string LogCapture::text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string joined;
    for (const std::string& s : strings_) joined += s;
    return joined;
}

// Takes no lock itself, because Count locks the mutex and it is not recursive.
bool LogCapture::Contains(const std::string& part) const { return Count(part) > 0; }

size_t LogCapture::Count(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const std::string& s : strings_) {
        // Counts strings, not occurrences: a string holding the part twice adds 1.
        if (s.find(part) != std::string::npos) ++count;
    }
    return count;
}

bool LogCapture::HasMessage(const std::string& level, const std::string& unit, const std::string& function,
                            const std::string& message) const {
    const std::string head = "[" + level + "] [Norvex.dll] [" + unit + ",";
    const std::string tail = "] " + function + " : ";
    std::lock_guard<std::mutex> lock(mutex_);
    // The bound `i + 1` leaves room for the message after the prefix and copes with an empty list.
    for (size_t i = 0; i + 1 < strings_.size(); ++i) {
        const std::string& prefix = strings_[i];
        // The size test keeps the subtraction below from wrapping and requires at least one
        // character, the line number, between head and tail. The message must be the very next
        // string and match in full.
        if (prefix.compare(0, head.size(), head) == 0 && prefix.size() > head.size() + tail.size() &&
            prefix.compare(prefix.size() - tail.size(), tail.size(), tail) == 0 && strings_[i + 1] == message) {
            return true;
        }
    }
    return false;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    strings_.clear();
}

}  // namespace norvex
