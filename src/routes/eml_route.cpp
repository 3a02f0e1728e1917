// The EML route (ScanFileDataEML): the converter writes the mail's texts and attachments, which are scanned as its outputs.
#include "companion_clients/output_files.h"
#include "log/format.h"
#include "protocol/companion_outputs.h"
#include "routes/conversion_steps.h"
#include "routes/routes.h"
#include "text/paths.h"

namespace norvex {

namespace {

// EML flows running on this thread. A mail inside an attachment of a mail (a saved page holding
// a mail, say) runs the flow again while the outer one still scans its attachments; the inner
// flow's tag gets its level, so that neither scans nor deletes the other's outputs (the outer
// page would be found again and again). Mails nest at most kMaxNestedMails deep.
thread_local int eml_flows_running = 0;
constexpr int kMaxNestedMails = 8;

class FlowLevel {
public:
    FlowLevel() : level_(eml_flows_running++) {}
    ~FlowLevel() { --eml_flows_running; }
    FlowLevel(const FlowLevel&) = delete;
    FlowLevel& operator=(const FlowLevel&) = delete;
    int level() const { return level_; }

private:
    int level_;
};

int ScanFileDataEML(RouteContext& context, const nxstring& path, CFileInfo& record) {
    EngineServices& engine = context.engine;
    const FlowLevel flow;
    if (flow.level() >= kMaxNestedMails) return 0;
    nxstring tag = FormatText(NX("%sEML%08X"), NX("~NX"), engine.WorkerThreadId());
    if (flow.level() > 0) tag += FormatText(NX("_%d"), flow.level());
    const nxstring& root = engine.TempRoot();
    const nxstring stem = WithSeparator(root) + tag;
    if (!RunConverter(context, record, stem, NX("/eml"), path)) return 0;
    const nxstring texts = tag + outputs::KindPattern(outputs::kText, outputs::kTextExtension);
    int result = engine.ScanOutputFiles(record, root, texts, 0);
    DeleteFilesByPatternW(texts, root);
    // Once the mail is decided its attachments are not scanned; they are removed all the same,
    // so that the next mail of this worker does not find them under its own tag.
    const nxstring attachments = tag + outputs::KindPattern(outputs::kAttachment, "*");
    if (!record.Stopped() && engine.ScanOutputFiles(record, root, attachments, 0) != 0) result = 1;
    DeleteFilesByPatternW(attachments, root);
    return result;
}

}  // namespace

const Route kEmlRoute = {NX("EML"), {NX("eml")}, ScanFileDataEML, nullptr};

}  // namespace norvex
