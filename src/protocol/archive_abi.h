// The call records between the engine and the archive library Unvelo.dll: request, member info and callback.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/nxstring.h"

namespace norvex {

// The format ids of an extraction request: the format the library opens the archive as.
namespace archive_format {

enum Id : uint32_t {
    kZip = 1,
    kBzip2 = 2,
    kRar = 3,
    kArj = 4,
    kCompress = 5,    // .Z
    kLzh = 6,
    kSevenZip = 7,
    kCab = 8,
    kNsis = 9,
    kLzma = 10,
    kPe = 11,
    kElf = 12,
    kMachO = 13,
    kIso = 14,
    kXar = 15,
    kMub = 16,
    kHfs = 17,
    kDmg = 18,
    kCompound = 19,   // compound files: msi and the binary Office formats
    kWim = 20,
    kIsoRetry = 21,   // an ISO image that kIso could not open
    kBkf = 22,
    kChm = 23,
    kSplit = 24,      // the first part of a split archive, .001
    kRpm = 25,
    kDeb = 26,
    kCpio = 27,
    kTar = 28,
    kGzip = 29,
    kXz = 30,         // a single compressed file of each of these three
    kZstd = 31,
    kLz4 = 32,
};

}  // namespace archive_format

// What the library tells the member callback about one member, written at `disk_path`.
struct UnveloMember {
    uint32_t record_size = sizeof(UnveloMember);
    nxchar disk_path[256] = {};     // below the output folder, NUL-terminated
    nxchar member_path[130] = {};   // the path inside the archive, NUL-terminated
    uint32_t size_low = 0;
    uint32_t size_high = 0;
    uint8_t taken_unrecorded = 0;   // not 0: the member is taken without being recorded
};
static_assert(offsetof(UnveloMember, disk_path) == 4, "member record layout");
static_assert(offsetof(UnveloMember, member_path) == 516, "member record layout");
static_assert(offsetof(UnveloMember, size_low) == 776, "member record layout");
static_assert(offsetof(UnveloMember, size_high) == 780, "member record layout");
static_assert(offsetof(UnveloMember, taken_unrecorded) == 784, "member record layout");

// The member callback's answers.
inline constexpr int kUnveloTake = 1;
inline constexpr int kUnveloSkip = 2;

// What E7zExtract returns besides 0 (not read): every member read, or the readable members
// written while encrypted ones were left out.
inline constexpr int kUnveloRead = 1;
inline constexpr int kUnveloReadSomeEncrypted = 2;

using UnveloMemberCallback = int(NORVEX_CALL*)(void* context, uint32_t unused1, uint32_t unused2,
                                               UnveloMember* member);

// One extraction request. The field after the archive path names the archive as the scan knows it
// (its name gives a single compressed file's member name when the path is a descriptor's);
// the two fields after the callback extend the call: a byte bound for the whole archive
// (0: the library's default) and a stop flag the library polls while it writes.
struct UnveloRequest {
    uint32_t record_size = sizeof(UnveloRequest);
    uint32_t format_id = 0;
    const nxchar* archive_path = nullptr;
    const nxchar* archive_name = nullptr;   // null: the archive path
    const nxchar* output_folder = nullptr;   // ends in the path separator
    void* context = nullptr;
    UnveloMemberCallback callback = nullptr;
    uintptr_t byte_limit = 0;
    const std::atomic<uint32_t>* stop_flag = nullptr;
    const nxchar* member_filter = nullptr;   // '|'-separated extensions; null: every member
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UnveloRequest) == 40, "request layout of 32-bit builds");
static_assert(offsetof(UnveloRequest, output_folder) == 16, "request layout of 32-bit builds");
static_assert(offsetof(UnveloRequest, member_filter) == 36, "request layout of 32-bit builds");
#endif

// The entry point the engine calls.
using UnveloExtractFunction = int(NORVEX_CALL*)(UnveloRequest* request);

// The answer of a member offer that asks for the member's bytes in memory, not on disk.
inline constexpr int kUnveloInMemory = 3;

// The calls of a streamed extraction (the optional entry point E7zStream). Before a member the
// filter takes is read, `offer` is told its path inside the archive and its size (the declared
// one, 0 when the format does not tell; `disk_path` is empty) and answers:
// - kUnveloSkip: the member is not read;
// - kUnveloTake: it is written at a disk path below the output folder, then reported to the
//   request's callback, as E7zExtract does;
// - kUnveloInMemory: its bytes go to `member_bytes`, nothing is written. A member found larger
//   than `memory_bound` while it is read is offered again with the size read so far (more than
//   the bound), and then only kUnveloTake or kUnveloSkip are taken.
// `member_bytes` gets the whole member, followed by at least 512 zero bytes; it returns 0 to end
// the request with failure (a stop), otherwise 1. With `archive_bytes` the archive itself is read
// from memory (a member of another archive) and the request's archive path only names it.
struct UnveloStreamCalls {
    uint32_t record_size = sizeof(UnveloStreamCalls);
    int(NORVEX_CALL* offer)(void* context, UnveloMember* member) = nullptr;
    int(NORVEX_CALL* member_bytes)(void* context, UnveloMember* member, const uint8_t* bytes, size_t size) = nullptr;
    uintptr_t memory_bound = 0;
    const uint8_t* archive_bytes = nullptr;
    size_t archive_size = 0;
};

using UnveloStreamFunction = int(NORVEX_CALL*)(UnveloRequest* request, const UnveloStreamCalls* calls);

}  // namespace norvex
