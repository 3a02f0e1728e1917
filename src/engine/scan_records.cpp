// The file queue, the scan path record and the worker context.
#include "engine/scan_records.h"

#include <chrono>
#include <cstdlib>

namespace norvex {

void DeleteIfHandedOver(const nxstring& path, uint32_t value) {
    // Only the lowest bit counts: a value of 3 deletes the file, a value of 2 leaves it.
    if ((value & kValueDeleteAfterScan) == 0 || path.empty()) return;
    platform::SetNormalAttributes(path);
    platform::DeleteFile(path);
}

int CNorvexList::Push(const nxstring& path, const nxstring& reported_path, uint32_t value, uint32_t type) {
    platform::InputFile none;
    return Add(QueueEntry{path, reported_path, value, type, {}}, none);
}

int CNorvexList::Push(const nxstring& path, uint32_t type, platform::InputFile& walked) {
    // Value 0 leaves the delete bit clear, so a file found by the walk stays on disk after its
    // scan.
    return Add(QueueEntry{path, path, 0, type, {}}, walked);
}

int CNorvexList::Add(QueueEntry&& entry, platform::InputFile& walked) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Tested before the move, so a push refused at 100 entries leaves the caller its open
        // file.
        if (count_ >= kLimit) return 0;
        entry.walked = std::move(walked);
        entries_.push_back(std::move(entry));
        ++count_;
        ++changes_;
    }
    // Wakes all waiters, since a single one woken might be barred from images and leave an image
    // entry lying.
    changed_.notify_all();
    return 1;
}

int CNorvexList::PopFirst(uint32_t type_mask, QueueEntry& entry) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = entries_.begin();
        while (it != entries_.end() && (it->type & type_mask) == 0) ++it;
        if (it == entries_.end()) return 0;
        entry = std::move(*it);
        entries_.erase(it);
        --count_;
    }
    room_.notify_all();
    return 1;
}

void CNorvexList::Clear() {
    std::list<QueueEntry> dropped;
    {
        std::lock_guard<std::mutex> hold(lock_);
        dropped.swap(entries_);
        count_ = 0;
    }
    room_.notify_all();
    for (const QueueEntry& entry : dropped) DeleteIfHandedOver(entry.path, entry.value);
}

uint32_t CNorvexList::Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
}

uint64_t CNorvexList::Changes() {
    std::lock_guard<std::mutex> hold(lock_);
    return changes_;
}

void CNorvexList::WaitForChange(uint64_t seen, uint32_t timeout_ms) {
    std::unique_lock<std::mutex> hold(lock_);
    // Comparing counts catches a change made between the caller's `Changes()` and this wait, which
    // a bare notification would lose.
    changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return changes_ != seen; });
}

void CNorvexList::WaitForRoom(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return count_ < kLimit; });
}

void CNorvexList::Wake() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Without a new count, woken threads would find their condition still false and sleep on.
        ++changes_;
    }
    changed_.notify_all();
}

CThreadContext::CThreadContext() {
    // A failed allocation leaves the buffer null; the readers that need it then fail cleanly.
    buffer = static_cast<uint8_t*>(std::calloc(1, kBufferSize));
    buffer_size = buffer != nullptr ? kBufferSize : 0;
}

CThreadContext::~CThreadContext() {
    CloseThread();
    ReleaseBuffer();
}

void CThreadContext::ReleaseBuffer() {
    std::free(buffer);
    // Nulled so that the destructor can release again after `CountFiles` has already done so.
    buffer = nullptr;
    buffer_size = 0;
}

void CThreadContext::CloseThread() { thread.reset(); }

}  // namespace norvex
