// The processes one engine started: kept while they run, ended on a stop, listed in the temporary root.
#include "companion_clients/companion_children.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "readers/text_readers.h"

namespace norvex {

CompanionChildren::CompanionChildren(std::function<bool()> stopping) : stopping_(std::move(stopping)) {}

void CompanionChildren::ChildStarted(const platform::ChildIdentity& child) {
    std::lock_guard<std::mutex> hold(lock_);
    running_.push_back(child);
    // A stop that came while the child was being started has not seen it.
    if (stopping_()) platform::EndChildProcess(child);
    WriteRecord();
}

void CompanionChildren::ChildEnded(const platform::ChildIdentity& child) {
    std::lock_guard<std::mutex> hold(lock_);
    running_.erase(std::remove_if(running_.begin(), running_.end(),
                                  [&](const platform::ChildIdentity& entry) {
                                      return entry.id == child.id && entry.start_time == child.start_time;
                                  }),
                   running_.end());
    WriteRecord();
}

void CompanionChildren::EndAll() {
    // Under the lock: a child leaves the list before its id can be given to another process.
    std::lock_guard<std::mutex> hold(lock_);
    for (const platform::ChildIdentity& child : running_) platform::EndChildProcess(child);
    // Ended: a detached program, whose end nobody reports, is forgotten here.
    running_.clear();
    WriteRecord();
}

void CompanionChildren::RecordIn(const nxstring& record_path) {
    std::lock_guard<std::mutex> hold(lock_);
    record_path_ = record_path;
    WriteRecord();
}

void CompanionChildren::WriteRecord() {
    if (record_path_.empty()) return;
    // Nothing runs: no record lies in the temporary root.
    if (running_.empty()) {
        platform::DeleteFile(record_path_);
        return;
    }
    std::string text;
    for (const platform::ChildIdentity& child : running_) {
        char line[64];
        snprintf(line, sizeof line, "%" PRIu32 " %" PRIu64 "\n", child.id, child.start_time);
        text += line;
    }
    (void)platform::WriteNewFile(record_path_, text.data(), text.size());
}

void CompanionChildren::EndRecordedStrays(const nxstring& record_path) {
    WholeFile record;
    if (ReadWholeFile(record_path, record) && record.size > 0) {
        const std::string text(reinterpret_cast<const char*>(record.data()), record.size);
        size_t position = 0;
        while (position < text.size()) {
            size_t end = text.find('\n', position);
            if (end == std::string::npos) end = text.size();
            unsigned long id = 0;
            unsigned long long start_time = 0;
            if (sscanf(text.substr(position, end - position).c_str(), "%lu %llu", &id, &start_time) == 2) {
                platform::EndChildProcess(platform::ChildIdentity{static_cast<uint32_t>(id), start_time});
            }
            position = end + 1;
        }
    }
    platform::DeleteFile(record_path);
}

}  // namespace norvex
