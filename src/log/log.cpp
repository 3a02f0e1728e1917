// The diagnostic line writer: prefixes, entry/exit lines and messages sent to the debugger output.
#include "log/log.h"

#include <cstdarg>
#include <new>

#include "log/format.h"
#include "platform/platform.h"

namespace norvex {

namespace {

constexpr size_t kMessageUnits = 256;  // longest text; two zero units follow it
constexpr const nxchar* kModuleName = NX("Norvex.dll");

// The unit's base name: what follows its last folder separator; "???" when missing.
const nxchar* UnitName(const nxchar* unit) {
    if (unit == nullptr) return NX("???");
    const nxchar* name = unit;
    for (const nxchar* p = unit; *p != 0; ++p) {
        if (*p == u'\\' || *p == u'/') name = p + 1;
    }
    return name;
}

}  // namespace

void LogMessage(const nxchar* format, ...) {
    nxchar* buffer = new (std::nothrow) nxchar[kMessageUnits + 2]();
    if (buffer == nullptr) return;
    try {
        va_list args;
        va_start(args, format);
        FormatLogText(buffer, kMessageUnits, format, args);
        va_end(args);
        platform::DebugOutput(buffer);
    } catch (...) {
        // Running out of memory while converting an argument loses this one
        // message; logging never fails its caller.
    }
    delete[] buffer;
}

nxchar LogLevelLetter(uint32_t level) {
    switch (level & 0xFFFFu) {
        case LOG_E: return u'E';
        case LOG_F: return u'F';
        case LOG_W: return u'W';
        case LOG_I: return u'I';
        case LOG_T: return u'T';
        default: return u'?';
    }
}

void LogPrefix(uint32_t level, const nxchar* unit, int line, const nxchar* function) {
    LogMessage(NX("[%C] [%ws] [%ws,%d] %s : "), LogLevelLetter(level), kModuleName, UnitName(unit),
               line, function);
}

void TraceEnter(const nxchar* unit, int line, const nxchar* function) {
    LogMessage(NX("[T] [%s] [%s,%d] %s : ++++++++\n"), kModuleName, UnitName(unit), line, function);
}

void TraceLeave(const nxchar* unit, int line, const nxchar* function) {
    LogMessage(NX("[T] [%s] [%s,%d] %s : --------\n"), kModuleName, UnitName(unit), line, function);
}

}  // namespace norvex
