// The diagnostic line writer: every message goes to the debugger output as two strings.
#pragma once

#include <cstdint>

#include "base/nxstring.h"

namespace norvex {

enum LogLevel : uint32_t {
    LOG_E = 1,   // errors
    LOG_F = 2,   // the one shared-memory channel message
    LOG_W = 4,   // warnings
    LOG_I = 8,   // information
    LOG_T = 16,  // entry and exit lines
};

// Formats one UTF-16 text (at most 256 units) and passes it to the debugger
// output. Supported conversions: %s %ws (UTF-16 string), %S (narrow string),
// %C %c (character given as int), %d %i %u %x %X with width/zero flags,
// %I64d %I64u, %p, %%.
void LogMessage(const nxchar* format, ...);

// "[%C] [%ws] [%ws,%d] %s : " with the level letter, "Norvex.dll", unit, line, function.
void LogPrefix(uint32_t level, const nxchar* unit, int line, const nxchar* function);
void TraceEnter(const nxchar* unit, int line, const nxchar* function);
void TraceLeave(const nxchar* unit, int line, const nxchar* function);

// The letter of a level value; only the low 16 bits count, anything else is '?'.
nxchar LogLevelLetter(uint32_t level);

// Each source file that logs declares its unit once, exactly as its lines must
// name it:  NX_LOG_UNIT("norvex");
#define NX_LOG_UNIT(name) static const nxchar* const kLogUnit = NX(name)

// A complete message: prefix, then the message's own format. The function name
// is given explicitly because the lines carry qualified names such as
// "CNorvex::Initialize".
#define NX_LOG(level, function, ...)                              \
    do {                                                          \
        LogPrefix((level), kLogUnit, __LINE__, NX(function));     \
        LogMessage(__VA_ARGS__);                                  \
    } while (0)

#define NX_TRACE_ENTER(function) TraceEnter(kLogUnit, __LINE__, NX(function))
#define NX_TRACE_LEAVE(function) TraceLeave(kLogUnit, __LINE__, NX(function))

}  // namespace norvex
