// The file queue, the scan path record and the worker context.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/nxstring.h"
#include "platform/platform.h"
#include "readers/text_readers.h"
#include "record/file_info.h"

namespace norvex {

class CNorvex;

// Queue entry types; PopFirst takes the oldest entry whose type shares a bit with the mask.
enum QueueEntryType : uint32_t {
    QUEUE_DOCUMENT = 1,
    QUEUE_ARCHIVE = 2,
    QUEUE_IMAGE = 4,
    QUEUE_OTHER = 8,
};
inline constexpr uint32_t kQueueMaskAny = 0xFFFF;
inline constexpr uint32_t kQueueMaskNoImages = 0xFFFB;

// The bit of a file's value that hands the file over: it is deleted once scanned, or once
// dropped unscanned from the queue.
inline constexpr uint32_t kValueDeleteAfterScan = 1;

// Deletes `path` when `value` hands it over; nothing for an empty path.
void DeleteIfHandedOver(const nxstring& path, uint32_t value);

struct QueueEntry {
    nxstring path;
    nxstring reported_path;
    uint32_t value = 0;
    uint32_t type = 0;
    // The file as the walk opened it, without following a link; the parse
    // thread reads this very file even when the path was swapped since. Files
    // the host pushes come without one and are opened by their path.
    platform::InputFile walked;
};

// The bounded, locked FIFO of files waiting for the parse threads.
class CNorvexList {
public:
    static constexpr uint32_t kLimit = 100;
    CNorvexList() = default;
    virtual ~CNorvexList() = default;

    int Push(const nxstring& path, const nxstring& reported_path, uint32_t value, uint32_t type);
    // Push with the file the walk opened; `walked` is taken only when the entry is added.
    int Push(const nxstring& path, uint32_t type, platform::InputFile& walked);
    // 1 with `entry` filled, or 0 with `entry` unchanged.
    int PopFirst(uint32_t type_mask, QueueEntry& entry);
    // Drops every entry; the files handed over with them are deleted, as their scan would have.
    void Clear();
    uint32_t Count();

    // The queue's event, as a count of changes: read `Changes()` before looking
    // at the queue, then `WaitForChange(seen, ...)` returns as soon as an entry
    // was added or `Wake()` was called since, or after `timeout_ms`.
    uint64_t Changes();
    void WaitForChange(uint64_t seen, uint32_t timeout_ms);
    // Wakes every waiting thread: a stop, or an image slot given back.
    void Wake();
    // Returns as soon as the queue has room for an entry, or after `timeout_ms`.
    void WaitForRoom(uint32_t timeout_ms);

private:
    // Adds `entry` with `walked` moved into it, unless the queue is full.
    int Add(QueueEntry&& entry, platform::InputFile& walked);

    std::mutex lock_;
    std::list<QueueEntry> entries_;
    uint32_t count_ = 0;
    uint64_t changes_ = 0;
    std::condition_variable changed_;
    std::condition_variable room_;   // an entry was taken or the queue emptied
};

// One folder (or file) given by the host, with the counts behind the progress estimate.
class CNorvexPath {
public:
    CNorvexPath(CNorvex* owner, const nxstring& folder) : engine(owner), path(folder) {}
    virtual ~CNorvexPath() = default;

    CNorvex* engine = nullptr;
    nxstring path;
    int32_t file_count = 0;
    std::atomic<int32_t> visited_count{0};
    int32_t folder_count = 0;
    std::atomic<uint32_t> count_state{0};  // 0 not counted, 1 counting, 2 counted
};

class CParseDOC;
class CParseXLS;
class CParsePPT;

// What one scanning thread (or the host's thread for single-file calls) owns.
class CThreadContext {
public:
    static constexpr uint32_t kBufferSize = 0x100400;  // 1 MiB + 1 KiB
    CThreadContext();
    virtual ~CThreadContext();
    CThreadContext(const CThreadContext&) = delete;
    CThreadContext& operator=(const CThreadContext&) = delete;

    void ReleaseBuffer();
    WorkerBuffer worker_buffer() const { return WorkerBuffer{buffer, buffer_size}; }
    void CloseThread();   // drops the thread handle; never waits

    CNorvex* engine = nullptr;
    CNorvexList* queue = nullptr;
    CParseDOC* word = nullptr;
    CParseXLS* excel = nullptr;
    CParsePPT* powerpoint = nullptr;
    int32_t thread_index = 0;
    std::atomic<uint32_t> thread_id{0};
    std::unique_ptr<platform::Thread> thread;  // null when none
    std::atomic<uint32_t> idle{1};
    std::atomic<uint32_t> finished{1};
    uint8_t* buffer = nullptr;     // zero-filled, kBufferSize bytes; null when not allocated
    uint32_t buffer_size = 0;
};

}  // namespace norvex
