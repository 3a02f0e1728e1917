// The bounds of one file's scan in one place: nesting depth, the write budget of all its levels, and the companions' time-outs.
#pragma once

#include <cstdint>

#include "base/nxstring.h"

namespace norvex {

// Files produced from a file (archive members, attachments, converter and companion outputs)
// are scanned at most this many levels below it; one past the bound is reported unreadable.
inline constexpr int kMaxNestingDepth = 16;

// What the archives of one file may write in all, across every level of nesting, and how many
// members they may extract; past either the file is reported unreadable.
inline constexpr uint64_t kFileWriteBudgetBytes = 4ull << 30;
inline constexpr uint64_t kFileMemberBudget = 100000;

// The largest member the archive library writes; an extraction that failed with less than
// this (and a read block) left of the budget may have failed for the budget.
inline constexpr uint64_t kArchiveMemberBoundBytes = 500ull << 20;
inline constexpr uint64_t kArchiveReadBlockBytes = 16ull << 20;

// The largest archive member handed to a route in memory instead of being written; the text
// route's whole-file reading holds no more either.
inline constexpr uint64_t kArchiveMemoryMemberBytes = 4ull << 20;

// The largest archive on disk that the archive route reads whole through the file the scan
// opened and hands to the archive library in memory (small archives cost no second open).
inline constexpr uint64_t kArchiveReadWholeBytes = 1ull << 20;

// Mails inside attachments of mails are taken apart this many levels deep.
inline constexpr int kMaxNestedMails = 8;

// How long the MSG companion may take with one message.
inline constexpr uint32_t kMsgCompanionTimeoutMs = 10000;

// The converter's time-out in milliseconds for a source of that size (null or missing: the smallest).
uint32_t ConverterTimeoutMs(const nxstring* source);

}  // namespace norvex
