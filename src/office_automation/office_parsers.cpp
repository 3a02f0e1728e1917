// The dispatch ids, arguments and value types of the Word, Excel and PowerPoint calls.
#include "office_automation/office_parsers.h"

#include "log/log.h"

namespace norvex {

namespace {

using platform::AutomationArg;
using platform::AutomationCall;

const AutomationArg kOmitted = AutomationArg::Omitted();

// Writes the entry line now and the exit line on every way out.
class OperationTrace {
public:
    OperationTrace(const nxchar* unit, OfficeServer& server, const nxchar* operation)
        : unit_(unit), function_(server.FunctionName(operation)) {
        TraceEnter(unit_, __LINE__, function_.c_str());
    }
    ~OperationTrace() { TraceLeave(unit_, __LINE__, function_.c_str()); }
    OperationTrace(const OperationTrace&) = delete;
    OperationTrace& operator=(const OperationTrace&) = delete;

private:
    const nxchar* unit_;
    nxstring function_;
};

constexpr const nxchar* kWordUnit = NX("ParseDOC");
constexpr const nxchar* kExcelUnit = NX("ParseXLS");
constexpr const nxchar* kPowerPointUnit = NX("ParsePPT");

OfficeCall Put(int32_t dispid, AutomationArg value) { return {dispid, AutomationCall::PropertyPut, {value}}; }

OfficeCall Method(int32_t dispid, std::vector<AutomationArg> arguments, bool by_reference = false) {
    return {dispid, AutomationCall::Method, std::move(arguments), by_reference};
}

// Versions 11 and 12 of PowerPoint save HTML; the others PDF.
bool SavesHtml(const nxstring& version) {
    return version.compare(0, 2, NX("11")) == 0 || version.compare(0, 2, NX("12")) == 0;
}

}  // namespace

// ---- Word --------------------------------------------------------------------

CParseDOC::CParseDOC(const OfficeOptions& options)
    : server_(kWordUnit, NX("CParseDOC"), options.call_limit_ms, options.servers), password_(options.word_password) {}

int CParseDOC::Init() {
    OperationTrace trace(kWordUnit, server_, NX("Init"));
    const OfficeStartup startup{NX("Word.Application"),
                                {Put(0x17, AutomationArg::Bool(false)), Put(0x5E, AutomationArg::Int32(0))},
                                0x18,
                                0x6,
                                NX("get_Documents Failed, Error %d.\n")};
    return server_.Start(startup) ? 1 : 0;
}

int CParseDOC::Parse(const nxstring& source, const nxstring& stem) {
    OperationTrace trace(kWordUnit, server_, NX("Parse"));
    const AutomationArg password = AutomationArg::Text(password_);
    const OfficeCall open = Method(0x13,
                                   {AutomationArg::Text(source), AutomationArg::Int16(0), AutomationArg::Int16(1),
                                    kOmitted, password, kOmitted, kOmitted, password, kOmitted, kOmitted, kOmitted,
                                    AutomationArg::Int16(0), AutomationArg::Int16(0), kOmitted, kOmitted, kOmitted},
                                   true);
    std::vector<AutomationArg> save_arguments(16, kOmitted);
    save_arguments[0] = AutomationArg::Text(stem + NX(".HTML"));
    save_arguments[1] = AutomationArg::Int16(8);   // HTML
    const OfficeCall save = Method(0x178, std::move(save_arguments), true);
    const OfficeCall close = Method(0x451, {kOmitted, kOmitted, kOmitted});
    return server_.Convert(open, save, close, false);
}

int CParseDOC::Quit() {
    OperationTrace trace(kWordUnit, server_, NX("Quit"));
    server_.Quit(Method(0x451, {AutomationArg::Int16(0), kOmitted, kOmitted}));
    return 1;
}

// ---- Excel -------------------------------------------------------------------

CParseXLS::CParseXLS(const OfficeOptions& options)
    : server_(kExcelUnit, NX("CParseXLS"), options.call_limit_ms, options.servers), password_(options.excel_password) {}

int CParseXLS::Init() {
    OperationTrace trace(kExcelUnit, server_, NX("Init"));
    const OfficeStartup startup{NX("Excel.Application"),
                                {Put(0x22E, AutomationArg::Bool(false)), Put(0x157, AutomationArg::Bool(false)),
                                 Put(0x4BA, AutomationArg::Bool(false))},
                                0x188,
                                0x23C,
                                NX("get_Workbooks Failed, Error %d.\n")};
    return server_.Start(startup) ? 1 : 0;
}

int CParseXLS::Parse(const nxstring& source, const nxstring& stem) {
    OperationTrace trace(kExcelUnit, server_, NX("Parse"));
    const OfficeCall open = Method(0x783, {AutomationArg::Text(source), kOmitted, AutomationArg::Int16(1), kOmitted,
                                           AutomationArg::Text(password_), kOmitted, kOmitted, kOmitted, kOmitted,
                                           kOmitted, kOmitted, kOmitted, AutomationArg::Int16(0), kOmitted, kOmitted});
    const OfficeCall save = Method(0x785, {AutomationArg::Text(stem + NX(".HTML")), AutomationArg::Int16(44), kOmitted,
                                           kOmitted, kOmitted, AutomationArg::Int16(0), AutomationArg::Int32(0),
                                           kOmitted, kOmitted, kOmitted, kOmitted, kOmitted});
    const OfficeCall close = Method(0x115, {kOmitted, kOmitted, kOmitted});
    return server_.Convert(open, save, close, false);
}

int CParseXLS::Quit() {
    OperationTrace trace(kExcelUnit, server_, NX("Quit"));
    server_.Quit(Method(0x12E, {}));
    return 1;
}

// ---- PowerPoint ----------------------------------------------------------------

CParsePPT::CParsePPT(const OfficeOptions& options) : server_(kPowerPointUnit, NX("CParsePPT"), options.call_limit_ms, options.servers) {}

int CParsePPT::Init() {
    OperationTrace trace(kPowerPointUnit, server_, NX("Init"));
    const OfficeStartup startup{NX("Powerpoint.Application"), {Put(0x801, AutomationArg::Int32(0))}, 0x7DE, 0x7D1,
                                nullptr};
    return server_.Start(startup) ? 1 : 0;
}

int CParsePPT::Parse(const nxstring& source, const nxstring& stem) {
    OperationTrace trace(kPowerPointUnit, server_, NX("Parse"));
    const bool html = SavesHtml(server_.version());
    const OfficeCall open = Method(0x7D5, {AutomationArg::Text(source), AutomationArg::Int32(1),
                                           AutomationArg::Int32(-1), AutomationArg::Int32(0)});
    const OfficeCall save = Method(0x7F4, {AutomationArg::Text(stem + (html ? NX(".HTML") : NX(".PDF"))),
                                           AutomationArg::Int32(html ? 12 : 32), AutomationArg::Int32(0)});
    const OfficeCall close = Method(0x7F7, {});
    return server_.Convert(open, save, close, true);
}

int CParsePPT::Quit() {
    OperationTrace trace(kPowerPointUnit, server_, NX("Quit"));
    server_.Quit(Method(0x7E5, {}));
    return 1;
}

}  // namespace norvex
