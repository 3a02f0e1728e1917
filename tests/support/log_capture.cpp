// LogCapture: installs the debug sink and keeps each string as UTF-8.
#include "support/log_capture.h"

#include "platform/platform.h"

namespace {

// UTF-16 to UTF-8 done here, independent of the engine's converters under test;
// a lone surrogate becomes U+FFFD.
std::string ToUtf8(const nxchar* text) {
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

LogCapture::LogCapture() {
    platform::SetDebugSinkForTesting([this](const nxchar* text) { Receive(text); });
}

LogCapture::~LogCapture() { platform::SetDebugSinkForTesting({}); }

void LogCapture::Receive(const nxchar* text) {
    std::string converted = ToUtf8(text);
    std::lock_guard<std::mutex> lock(mutex_);
    strings_.push_back(std::move(converted));
}

std::vector<std::string> LogCapture::strings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return strings_;
}

std::string LogCapture::text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string joined;
    for (const std::string& s : strings_) joined += s;
    return joined;
}

bool LogCapture::Contains(const std::string& part) const { return Count(part) > 0; }

size_t LogCapture::Count(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const std::string& s : strings_) {
        if (s.find(part) != std::string::npos) ++count;
    }
    return count;
}

bool LogCapture::HasMessage(const std::string& level, const std::string& unit, const std::string& function,
                            const std::string& message) const {
    const std::string head = "[" + level + "] [Norvex.dll] [" + unit + ",";
    const std::string tail = "] " + function + " : ";
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i + 1 < strings_.size(); ++i) {
        const std::string& prefix = strings_[i];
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
