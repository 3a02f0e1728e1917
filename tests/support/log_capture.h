// LogCapture: collects every debugger-output string, as UTF-8, while it is alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/nxstring.h"

namespace norvex {

// Installs itself as the debug sink on construction and restores the real
// output on destruction. Strings are kept in the order they were written;
// engine threads may log concurrently. Only one LogCapture may live at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every string received so far, one element per debugger-output string.
    std::vector<std::string> strings() const;
    // All strings concatenated (a prefix and its message join into one line).
    std::string text() const;
    // True when any single string contains `part`.
    bool Contains(const std::string& part) const;
    // Number of strings that contain `part`.
    size_t Count(const std::string& part) const;
    // True when a prefix "[level] [Norvex.dll] [unit,<line>] function : " is
    // followed by the string `message`, as one log line writes them.
    bool HasMessage(const std::string& level, const std::string& unit, const std::string& function,
                    const std::string& message) const;
    // Forgets what was collected so far.
    void Clear();

private:
    void Receive(const nxchar* text);

    mutable std::mutex mutex_;
    std::vector<std::string> strings_;
};

}  // namespace norvex
