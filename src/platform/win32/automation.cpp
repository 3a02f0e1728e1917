// Win32 automation: COM apartments, out-of-process IDispatch servers, calls with variant arguments and a time limit.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace norvex {

namespace platform {

namespace {

constexpr DWORD kWakePeriodMs = 100;   // how often an overdue call is reminded of its time limit

}  // namespace

// A server's state shared by all of its objects.
struct ServerState {
    DWORD call_limit_ms = 0;
    HANDLE process = nullptr;   // the server's process when it could be told; ended on a time-out
    bool hung = false;
    ChildWatcher* watcher = nullptr;   // told of the process while the handle holds its id
    ChildIdentity identity;
    ~ServerState() {
        if (process == nullptr) return;
        if (watcher != nullptr) watcher->ChildEnded(identity);
        CloseHandle(process);
    }
};

namespace {

// While a call waits for its server, COM hands every message of the thread to
// this filter; once the limit has passed, the filter cancels the call. At the limit a
// watchdog thread ends the server's process, which also ends the call where COM does
// not cancel it, and posts messages to the waiting thread so that COM asks the filter.
// (COM interfaces have no virtual destructor; this one is never deleted through one.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CallLimitFilter final : public IMessageFilter {
public:
    explicit CallLimitFilter(const ServerState& server)
        : limit_ms_(server.call_limit_ms), server_process_(server.process), start_(GetTickCount()),
          caller_(GetCurrentThreadId()),
          done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);   // the thread's message queue exists
        CoRegisterMessageFilter(this, &previous_);
        if (done_ != nullptr) watchdog_ = CreateThread(nullptr, 0, &CallLimitFilter::WatchThread, this, 0, nullptr);
    }
    ~CallLimitFilter() {
        if (done_ != nullptr) {
            SetEvent(done_);
            if (watchdog_ != nullptr) {
                WaitForSingleObject(watchdog_, INFINITE);
                CloseHandle(watchdog_);
            }
            CloseHandle(done_);
        }
        IMessageFilter* ours = nullptr;
        CoRegisterMessageFilter(previous_, &ours);
        if (previous_ != nullptr) previous_->Release();
        MSG message;
        while (PeekMessageW(&message, nullptr, kWakeMessage, kWakeMessage, PM_REMOVE)) {
        }
    }
    CallLimitFilter(const CallLimitFilter&) = delete;
    CallLimitFilter& operator=(const CallLimitFilter&) = delete;

    bool expired() const { return expired_; }

    // The filter lives on the caller's stack for one call: no reference counting.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IMessageFilter) {
            *object = static_cast<IMessageFilter*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override {
        return Overdue() ? static_cast<DWORD>(-1) : kWakePeriodMs;
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
        return Overdue() ? PENDINGMSG_CANCELCALL : PENDINGMSG_WAITDEFPROCESS;
    }

private:
    static constexpr UINT kWakeMessage = WM_APP + 0x4E58;

    static DWORD WINAPI WatchThread(void* filter) {
        static_cast<CallLimitFilter*>(filter)->Watch();
        return 0;
    }
    void Watch() {
        if (WaitForSingleObject(done_, limit_ms_) != WAIT_TIMEOUT) return;
        if (server_process_ != nullptr) TerminateProcess(server_process_, 1);
        do {
            PostThreadMessageW(caller_, kWakeMessage, 0, 0);
        } while (WaitForSingleObject(done_, kWakePeriodMs) == WAIT_TIMEOUT);
    }
    bool Overdue() {
        if (GetTickCount() - start_ >= limit_ms_) expired_ = true;
        return expired_;
    }

    DWORD limit_ms_;
    HANDLE server_process_;
    DWORD start_;
    DWORD caller_;
    HANDLE done_;
    HANDLE watchdog_ = nullptr;
    IMessageFilter* previous_ = nullptr;
    bool expired_ = false;
};
#pragma GCC diagnostic pop

// One argument as a variant that owns its text.
VARIANT ToVariant(const AutomationArg& argument) {
    VARIANT value;
    VariantInit(&value);
    switch (argument.kind) {
        case AutomationArg::Kind::Omitted:
            value.vt = VT_ERROR;
            value.scode = DISP_E_PARAMNOTFOUND;
            break;
        case AutomationArg::Kind::Int16:
            value.vt = VT_I2;
            value.iVal = static_cast<SHORT>(argument.number);
            break;
        case AutomationArg::Kind::Int32:
            value.vt = VT_I4;
            value.lVal = argument.number;
            break;
        case AutomationArg::Kind::Bool:
            value.vt = VT_BOOL;
            value.boolVal = argument.number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case AutomationArg::Kind::Text:
            value.vt = VT_BSTR;
            value.bstrVal = SysAllocStringLen(argument.text.data(), static_cast<UINT>(argument.text.size()));
            break;
    }
    return value;
}

// The description of a server's exception, filled in when it was deferred.
nxstring ExceptionText(EXCEPINFO& exception) {
    if (exception.pfnDeferredFillIn != nullptr) exception.pfnDeferredFillIn(&exception);
    nxstring text = exception.bstrDescription != nullptr ? nxstring(exception.bstrDescription) : nxstring();
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return text;
}

// The program that COM starts for `class_id`: the first element of its LocalServer32 command.
nxstring LocalServerProgram(const CLSID& class_id) {
    wchar_t id[64];
    if (StringFromGUID2(class_id, id, 64) == 0) return nxstring();
    const nxstring key = nxstring(L"CLSID\\") + id + L"\\LocalServer32";
    wchar_t command[1024];
    DWORD size = sizeof command;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, command, &size) != ERROR_SUCCESS) {
        return nxstring();
    }
    const nxstring line(command);
    if (!line.empty() && line[0] == L'"') return line.substr(1, line.find(L'"', 1) - 1);
    nxstring lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    const size_t exe = lower.find(L".exe");
    return exe == nxstring::npos ? line.substr(0, line.find(L' ')) : line.substr(0, exe + 4);
}

bool SameProgram(const ProcessInfo& process, const nxstring& program) {
    return !program.empty() && CompareStringOrdinal(process.executable.c_str(), -1, program.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The processes of the server's program, and which of them COM started (children of the service host).
struct ServerProcesses {
    std::vector<uint32_t> all;
    std::vector<uint32_t> started_by_com;
};

ServerProcesses ProcessesOf(const nxstring& program) {
    std::vector<ProcessInfo> processes;
    ServerProcesses found;
    if (ListProcesses(processes) != 0) return found;
    for (const ProcessInfo& process : processes) {
        if (!SameProgram(process, program)) continue;
        found.all.push_back(process.id);
        for (const ProcessInfo& parent : processes) {
            if (parent.id == process.parent_id &&
                CompareStringOrdinal(parent.image_name.c_str(), -1, L"svchost.exe", -1, TRUE) == CSTR_EQUAL) {
                found.started_by_com.push_back(process.id);
            }
        }
    }
    return found;
}

// The process that serves a new object: the one process of the server's program that
// appeared during the creation, or else the only one that COM started (a server of one
// instance for all). Null when it cannot be told for sure: a program the user started
// is never taken.
HANDLE ServerProcess(const ServerProcesses& before, const ServerProcesses& after) {
    std::vector<uint32_t> added;
    for (uint32_t id : after.all) {
        if (std::find(before.all.begin(), before.all.end(), id) == before.all.end()) added.push_back(id);
    }
    const std::vector<uint32_t>& candidates = added.empty() ? after.started_by_com : added;
    if (candidates.size() != 1) return nullptr;
    return OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, candidates[0]);
}

// Creations are made one at a time in this process, so that a process that appears
// during one belongs to it.
std::mutex creation_lock;

}  // namespace

struct AutomationObject::Native {
    IDispatch* dispatch = nullptr;
    std::shared_ptr<ServerState> server;
};

AutomationApartment::AutomationApartment() {
    joined_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

AutomationApartment::~AutomationApartment() {
    if (joined_) CoUninitialize();
}

AutomationObject::AutomationObject(std::unique_ptr<Native> native) : native_(std::move(native)) {}

AutomationObject::~AutomationObject() {
    if (native_->server->hung) return;   // its release would wait for a server that does not answer
    CallLimitFilter limit(*native_->server);
    native_->dispatch->Release();
}

bool AutomationObject::server_hung() const { return native_->server->hung; }

AutomationResult AutomationObject::Invoke(int32_t dispid, AutomationCall call,
                                          const std::vector<AutomationArg>& arguments, bool by_reference) {
    AutomationResult result;
    if (native_->server->hung) {
        result.status = AutomationStatus::TimedOut;
        result.error_text = L"The automation server does not answer";
        return result;
    }
    // Values in their documented order; COM wants them last first.
    std::vector<VARIANT> values;
    values.reserve(arguments.size());
    for (const AutomationArg& argument : arguments) values.push_back(ToVariant(argument));
    std::vector<VARIANT> passed(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        VARIANT& slot = passed[values.size() - 1 - i];
        if (by_reference) {
            VariantInit(&slot);
            slot.vt = VT_BYREF | VT_VARIANT;
            slot.pvarVal = &values[i];
        } else {
            slot = values[i];
        }
    }
    DISPID put_name = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{};
    parameters.rgvarg = passed.empty() ? nullptr : passed.data();
    parameters.cArgs = static_cast<UINT>(passed.size());
    WORD flags = DISPATCH_METHOD;
    if (call == AutomationCall::PropertyGet) flags = DISPATCH_PROPERTYGET;
    if (call == AutomationCall::PropertyPut) {
        flags = DISPATCH_PROPERTYPUT;
        parameters.rgdispidNamedArgs = &put_name;
        parameters.cNamedArgs = 1;
    }
    VARIANT returned;
    VariantInit(&returned);
    EXCEPINFO exception{};
    UINT bad_argument = 0;
    HRESULT status = S_OK;
    bool expired = false;
    {
        CallLimitFilter limit(*native_->server);
        status = native_->dispatch->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                                           call == AutomationCall::PropertyPut ? nullptr : &returned,
                                           &exception, &bad_argument);
        result.last_error = static_cast<int>(GetLastError());
        expired = limit.expired();
    }
    for (VARIANT& value : values) VariantClear(&value);

    if (status == DISP_E_EXCEPTION) {
        result.status = AutomationStatus::ServerError;
        result.error_text = ExceptionText(exception);
    } else if (expired && FAILED(status)) {
        native_->server->hung = true;
        result.status = AutomationStatus::TimedOut;
        wchar_t text[96];
        wsprintfW(text, L"The automation server did not answer within %u ms",
                  static_cast<unsigned>(native_->server->call_limit_ms));
        result.error_text = text;
    } else if (FAILED(status)) {
        result.status = AutomationStatus::Failed;
        result.error_text = ErrorText(static_cast<int>(status));
    } else {
        result.status = AutomationStatus::Done;
        if (returned.vt == VT_BSTR && returned.bstrVal != nullptr) {
            result.text.assign(returned.bstrVal, SysStringLen(returned.bstrVal));
        } else if (returned.vt == VT_DISPATCH && returned.pdispVal != nullptr) {
            auto native = std::make_unique<Native>();
            native->dispatch = returned.pdispVal;
            native->server = native_->server;
            returned.pdispVal = nullptr;   // owned by the new object now
            returned.vt = VT_EMPTY;
            result.object = std::make_unique<AutomationObject>(std::move(native));
        }
    }
    VariantClear(&returned);
    return result;
}

std::unique_ptr<AutomationObject> CreateAutomationServer(const nxstring& program_id, uint32_t call_limit_ms,
                                                         nxstring& error_text, int& error, ChildWatcher* servers) {
    CLSID class_id;
    HRESULT status = CLSIDFromProgID(program_id.c_str(), &class_id);
    IDispatch* dispatch = nullptr;
    HANDLE process = nullptr;
    if (SUCCEEDED(status)) {
        const nxstring program = LocalServerProgram(class_id);
        std::lock_guard<std::mutex> one_at_a_time(creation_lock);
        const ServerProcesses before = ProcessesOf(program);
        status = CoCreateInstance(class_id, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&dispatch));
        if (SUCCEEDED(status)) process = ServerProcess(before, ProcessesOf(program));
    }
    if (FAILED(status) || dispatch == nullptr) {
        error = static_cast<int>(GetLastError());
        error_text = ErrorText(static_cast<int>(FAILED(status) ? status : E_NOINTERFACE));
        return nullptr;
    }
    auto native = std::make_unique<AutomationObject::Native>();
    native->dispatch = dispatch;
    native->server = std::make_shared<ServerState>();
    native->server->call_limit_ms = call_limit_ms;
    native->server->process = process;
    if (process != nullptr && servers != nullptr) {
        native->server->watcher = servers;
        native->server->identity = IdentifyProcess(GetProcessId(process));
        servers->ChildStarted(native->server->identity);
    }
    return std::make_unique<AutomationObject>(std::move(native));
}

}  // namespace platform

}  // namespace norvex
