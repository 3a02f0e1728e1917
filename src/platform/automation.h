// Late-bound automation of out-of-process servers: the thread's apartment, a server's objects and calls by dispatch id.
//
// Win32 drives COM IDispatch servers registered under a program identifier
// (started out of process). POSIX has no such servers: creating one fails
// exactly as on a Windows machine where the program is not installed.
// Every outgoing call, and the release of a server's object, is bounded by the
// call time limit given at creation: a server that stops answering makes the
// call fail as timed out instead of blocking the thread for good.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/nxstring.h"
#include "platform/process.h"

namespace norvex {

namespace platform {

// The calling thread's membership in the single-threaded automation apartment,
// joined at construction and left at destruction when it was joined. Nests.
class AutomationApartment {
public:
    AutomationApartment();
    ~AutomationApartment();
    AutomationApartment(const AutomationApartment&) = delete;
    AutomationApartment& operator=(const AutomationApartment&) = delete;
    bool joined() const { return joined_; }

private:
    bool joined_ = false;
};

enum class AutomationCall { Method, PropertyGet, PropertyPut };

// One argument of a call.
struct AutomationArg {
    enum class Kind { Omitted, Int16, Int32, Bool, Text };
    Kind kind = Kind::Omitted;   // Omitted: an optional argument left out (DISP_E_PARAMNOTFOUND)
    int32_t number = 0;          // Int16, Int32; Bool: 0 false, else true
    nxstring text;               // Text

    static AutomationArg Omitted() { return {}; }
    static AutomationArg Int16(int16_t value) { return {Kind::Int16, value, {}}; }
    static AutomationArg Int32(int32_t value) { return {Kind::Int32, value, {}}; }
    static AutomationArg Bool(bool value) { return {Kind::Bool, value ? 1 : 0, {}}; }
    static AutomationArg Text(const nxstring& value) { return {Kind::Text, 0, value}; }
};

enum class AutomationStatus {
    Done,
    ServerError,   // the server raised an exception; error_text is its description (may be empty)
    TimedOut,      // the server did not answer within the call time limit; the call was abandoned
    Failed,        // the call could not be made or delivered; error_text is the system's text
};

class AutomationObject;

// What one call brought back.
struct AutomationResult {
    AutomationStatus status = AutomationStatus::Failed;
    nxstring error_text;
    int last_error = 0;                         // the system's last error code right after the call
    nxstring text;                              // a returned text
    std::unique_ptr<AutomationObject> object;   // a returned object; null when none came back
    bool ok() const { return status == AutomationStatus::Done; }
};

// One object of a server. Released at destruction, within the call time limit;
// not at all once a call to its server timed out (the server is not answering).
class AutomationObject {
public:
    ~AutomationObject();
    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;

    // Calls `dispid` with `arguments` in their documented order (first argument first).
    // `by_reference` passes each argument as a reference to a variant holding it.
    AutomationResult Invoke(int32_t dispid, AutomationCall call, const std::vector<AutomationArg>& arguments,
                            bool by_reference = false);
    // True once a call to this object's server timed out.
    bool server_hung() const;

    struct Native;
    explicit AutomationObject(std::unique_ptr<Native> native);

private:
    std::unique_ptr<Native> native_;
};

// Starts the server registered as `program_id` out of process and returns its
// application object; calls to it and to the objects it returns wait at most
// `call_limit_ms`. Null on failure, with the system's text and error code. `servers`, when
// given, is told of the server's process while it is held (when it can be told for sure).
std::unique_ptr<AutomationObject> CreateAutomationServer(const nxstring& program_id, uint32_t call_limit_ms,
                                                         nxstring& error_text, int& error,
                                                         ChildWatcher* servers = nullptr);

}  // namespace platform

}  // namespace norvex
