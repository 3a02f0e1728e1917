// The Office server steps the three parsers share, with their log lines.
#include "office_automation/office_server.h"

#include "log/log.h"

namespace norvex {

namespace {

constexpr const nxchar* kPasswordErrorText = NX("密码不正确");

bool Contains(const nxstring& text, const nxchar* part) { return text.find(part) != nxstring::npos; }

}  // namespace

OfficeServer::OfficeServer(const nxchar* unit, const nxchar* class_name, uint32_t call_limit_ms,
                           platform::ChildWatcher* servers)
    : unit_(unit), class_name_(class_name), call_limit_ms_(call_limit_ms), servers_(servers) {}

OfficeServer::~OfficeServer() { Release(); }

const nxchar* OfficeServer::FunctionName(const nxchar* operation) {
    function_name_ = class_name_ + NX("::") + operation;
    return function_name_.c_str();
}

void OfficeServer::LogError(const nxchar* operation, const nxstring& text) {
    LogPrefix(LOG_E, unit_, __LINE__, FunctionName(operation));
    LogMessage(NX("%s\n"), text.c_str());
}

bool OfficeServer::Start(const OfficeStartup& startup) {
    if (initialised_) return true;
    nxstring error_text;
    int error = 0;
    application_ = platform::CreateAutomationServer(startup.program_id, call_limit_ms_, error_text, error, servers_);
    if (application_ == nullptr) {
        LogError(NX("Init"), error_text.substr(0, 1000));
        LogPrefix(LOG_E, unit_, __LINE__, FunctionName(NX("Init")));
        LogMessage(NX("CreateDispatch Failed, Error %d.\n"), error);
        return false;
    }
    for (const OfficeCall& put : startup.preparation) {
        const platform::AutomationResult prepared = application_->Invoke(put.dispid, put.kind, put.arguments);
        if (!prepared.ok()) {
            LogError(NX("Init"), prepared.error_text);
            Release();
            return false;
        }
    }
    platform::AutomationResult version =
        application_->Invoke(startup.version_dispid, platform::AutomationCall::PropertyGet, {});
    if (!version.ok()) {
        LogError(NX("Init"), version.error_text);
        Release();
        return false;
    }
    version_ = version.text;
    LogPrefix(LOG_I, unit_, __LINE__, FunctionName(NX("Init")));
    LogMessage(NX("Version = %s\n"), version_.c_str());

    platform::AutomationResult collection =
        application_->Invoke(startup.collection_dispid, platform::AutomationCall::PropertyGet, {});
    if (!collection.ok()) {
        LogError(NX("Init"), collection.error_text);
        Release();
        return false;
    }
    if (collection.object == nullptr) {
        LogPrefix(LOG_E, unit_, __LINE__, FunctionName(NX("Init")));
        if (startup.missing_collection_message != nullptr) {
            LogMessage(startup.missing_collection_message, collection.last_error);
        } else {
            LogMessage(NX("AttachDispatch Failed, Error %d.\n"), collection.last_error);
        }
        Release();
        return false;
    }
    collection_ = std::move(collection.object);
    initialised_ = true;
    return true;
}

int OfficeServer::Convert(const OfficeCall& open, const OfficeCall& save, const OfficeCall& close,
                          bool empty_text_is_password) {
    // An error of any of the three calls ends the conversion; a document opened before it
    // stays open in the server until the server quits.
    auto failed = [&](const platform::AutomationResult& call) {
        LogError(NX("Parse"), call.error_text);
        // A server that stopped answering serves no further document of this worker.
        if (call.status == platform::AutomationStatus::TimedOut) Release();
        if (call.status == platform::AutomationStatus::ServerError &&
            (Contains(call.error_text, kPasswordErrorText) || (empty_text_is_password && call.error_text.empty()))) {
            return static_cast<int>(OFFICE_PARSE_PASSWORD);
        }
        return static_cast<int>(OFFICE_PARSE_ERROR);
    };
    platform::AutomationResult opened = collection_->Invoke(open.dispid, open.kind, open.arguments, open.by_reference);
    if (!opened.ok()) return failed(opened);
    if (opened.object == nullptr) {
        LogPrefix(LOG_E, unit_, __LINE__, FunctionName(NX("Parse")));
        LogMessage(NX("Open Failed, Error %d.\n"), opened.last_error);
        return OFFICE_PARSE_NO_DOCUMENT;
    }
    const std::unique_ptr<platform::AutomationObject> document = std::move(opened.object);
    const platform::AutomationResult saved = document->Invoke(save.dispid, save.kind, save.arguments, save.by_reference);
    if (!saved.ok()) return failed(saved);
    const platform::AutomationResult closed =
        document->Invoke(close.dispid, close.kind, close.arguments, close.by_reference);
    if (!closed.ok()) return failed(closed);
    return OFFICE_PARSE_DONE;
}

void OfficeServer::Quit(const OfficeCall& quit) {
    if (!initialised_) return;
    const platform::AutomationResult ended =
        application_->Invoke(quit.dispid, quit.kind, quit.arguments, quit.by_reference);
    if (!ended.ok()) LogError(NX("Quit"), ended.error_text);
}

void OfficeServer::Release() {
    collection_.reset();
    application_.reset();
    initialised_ = false;
}

}  // namespace norvex
