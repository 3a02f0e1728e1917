// The EML route (ScanFileDataEML): the converter writes the mail's texts and attachments, which are scanned as its outputs.
#include "companion_clients/output_files.h"
#include "log/format.h"
#include "platform/platform.h"
#include "protocol/companion_outputs.h"
#include "routes/conversion_steps.h"
#include "routes/routes.h"
#include "text/paths.h"

namespace norvex {

namespace {

int ScanFileDataEML(RouteContext& context, const nxstring& path, CFileInfo& record) {
    WorkerServices& worker = context.worker;
    // A mail inside an attachment of a mail (a saved page holding a mail, say) runs the flow
    // again while the outer one still scans its attachments; the inner flow's tag gets its
    // level, so that neither scans nor deletes the other's outputs (the outer page would be
    // found again and again).
    const ScanContext::MailFlow flow(context.scan);
    if (flow.level() >= kMaxNestedMails) return 0;
    nxstring tag = FormatText(NX("%sEML%08X"), NX("~NX"), worker.WorkerThreadId());
    if (flow.level() > 0) tag += FormatText(NX("_%d"), flow.level());
    const nxstring& root = worker.TempRoot();
    const nxstring stem = WithSeparator(root) + tag;
    if (!RunConverter(context, record, stem, NX("/eml"), path)) return 0;
    const nxstring texts = tag + outputs::KindPattern(outputs::kText, outputs::kTextExtension);
    int result = ScanOutputFiles(context, record, root, texts, 0);
    DeleteFilesByPatternW(texts, root);
    // Once the mail is decided its attachments are not scanned; they are removed all the same,
    // so that the next mail of this worker does not find them under its own tag.
    const nxstring attachments = tag + outputs::KindPattern(outputs::kAttachment, "*");
    if (!record.Stopped() && ScanOutputFiles(context, record, root, attachments, 0) != 0) result = 1;
    DeleteFilesByPatternW(attachments, root);
    return result;
}

}  // namespace

const Route kEmlRoute = {NX("EML"), {NX("eml")}, ScanFileDataEML, nullptr};

}  // namespace norvex
