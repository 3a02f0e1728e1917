// One Office automation server as the parsers drive it: start and prepare it, convert a document by open, save and close, quit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/nxstring.h"
#include "platform/automation.h"

namespace norvex {

// Parse result codes of the Office parsers.
enum OfficeParseCode : int {
    OFFICE_PARSE_DONE = 0,        // opened, saved and closed
    OFFICE_PARSE_ERROR = 1,       // an automation error other than a wrong password
    OFFICE_PARSE_NO_DOCUMENT = 4, // the open call returned no document
    OFFICE_PARSE_PASSWORD = 6,    // the document is password-protected
};

// One call on a server object: a dispatch id, how it is called, its arguments.
struct OfficeCall {
    int32_t dispid;
    platform::AutomationCall kind;
    std::vector<platform::AutomationArg> arguments;
    bool by_reference = false;
};

// What tells one application apart when it is started.
struct OfficeStartup {
    const nxchar* program_id;
    std::vector<OfficeCall> preparation;   // property puts made right after the start
    int32_t version_dispid;
    int32_t collection_dispid;
    // "get_Documents Failed, Error %d.\n" and the like when no collection came back; null: none.
    const nxchar* missing_collection_message;
};

// The application object, its document collection and version of one server, and the
// thread's apartment membership that they live in. Logs as `unit` with functions `class_name`::….
class OfficeServer {
public:
    // `servers`, when given, is told of the server process this object starts.
    OfficeServer(const nxchar* unit, const nxchar* class_name, uint32_t call_limit_ms,
                 platform::ChildWatcher* servers = nullptr);
    ~OfficeServer();
    OfficeServer(const OfficeServer&) = delete;
    OfficeServer& operator=(const OfficeServer&) = delete;

    // Starts and prepares the server; true on success or when started already.
    bool Start(const OfficeStartup& startup);
    // Opens with `open` on the collection, then `save` and `close` on the document.
    // An empty error text counts as a wrong password when `empty_text_is_password`.
    int Convert(const OfficeCall& open, const OfficeCall& save, const OfficeCall& close,
                bool empty_text_is_password);
    // Asks the server to end with `quit`; errors are logged and ignored.
    void Quit(const OfficeCall& quit);
    // Releases the application and the collection and forgets the start.
    void Release();

    bool initialised() const { return initialised_; }
    const nxstring& version() const { return version_; }
    // "<class name>::<operation>", the function name of the log lines.
    const nxchar* FunctionName(const nxchar* operation);

private:
    void LogError(const nxchar* operation, const nxstring& text);

    const nxchar* unit_;
    nxstring class_name_;
    uint32_t call_limit_ms_;
    platform::ChildWatcher* servers_;
    nxstring function_name_;
    platform::AutomationApartment apartment_;
    std::unique_ptr<platform::AutomationObject> application_;
    std::unique_ptr<platform::AutomationObject> collection_;
    nxstring version_;
    bool initialised_ = false;
};

}  // namespace norvex
