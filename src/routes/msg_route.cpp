// The MSG route: the companion Tessvar.dll takes the message apart, its header summary goes into the record, its bodies and attachments are scanned.
#include <cstdio>
#include <string>

#include "companion_clients/companion_source.h"
#include "companion_clients/output_files.h"
#include "companion_clients/process_func.h"
#include "log/log.h"
#include "platform/platform.h"
#include "protocol/companion_outputs.h"
#include "readers/text_readers.h"
#include "routes/conversion_steps.h"
#include "routes/routes.h"
#include "text/convert.h"
#include "text/paths.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

// The header lines of "MAN.TXT" in the order they are tested, and whether their value has entities replaced.
struct HeaderLine {
    const char* prefix;
    const char* item;
    bool replace_entities;
};
constexpr HeaderLine kHeaderLines[] = {
    {"From:", "From", true},          {"SentOn:", "SentOn", false}, {"To:", "To", true},
    {"Subject:", "Subject", false}, {"Attachment:", "Attachment", false},
};

bool StartsWithNoCase(const char* line, const char* prefix) {
    for (; *prefix != 0; ++line, ++prefix) {
        if (*line == 0 || AsciiLower(static_cast<unsigned char>(*line)) != AsciiLower(static_cast<unsigned char>(*prefix))) {
            return false;
        }
    }
    return true;
}

void ReplaceEntities(std::string& value) {
    ReplaceAll(value, "&nbsp", " ");
    ReplaceAll(value, "&lt;", "<");
    ReplaceAll(value, "&gt;", ">");
}

// Copies the recognised lines of the header summary into the record's items.
void CopyHeaderSummary(const WholeFile& summary, CFileInfo& record) {
    std::string text(reinterpret_cast<const char*>(summary.data()), summary.size);
    for (char* line = &text[0]; line != nullptr;) {
        char* next = NextLine(line);
        if (*line != 0) {
            for (const HeaderLine& header : kHeaderLines) {
                if (!StartsWithNoCase(line, header.prefix)) continue;
                std::string value = Utf8ToAnsi(line + std::char_traits<char>::length(header.prefix));
                if (header.replace_entities) ReplaceEntities(value);
                CTLVSItem(&record.result, header.item).SetText(value);
                break;
            }
        }
        line = next;
    }
}

// Runs "Tessvar.dll" on the message with the output prefix; 1 when it ran.
int TransTessvarProcess(RouteContext& context, const nxstring& message_path, const nxstring& output_prefix) {
    if (context.scan.IsStopScan()) return 0;   // no companion starts after a stop
    CommandLine command(context.worker.CompanionPath(NX("Tessvar.dll")));
    const CompanionSource input(context.worker.TempRoot(), message_path);
    if (input.path().empty()) {
        NX_LOG(LOG_E, "CNorvex::TransTessvarProcess", NX("CopyFileW Failed!\n"));
        return 0;
    }
    command.AddPath(input.path()).AddPath(output_prefix);
    if (CreateDebugProcessW(command, kMsgCompanionTimeoutMs, nullptr, nullptr, context.worker.CompanionChildren()) == 0) {
        NX_LOG(LOG_E, "CNorvex::TransTessvarProcess", NX("CreateDebugProcess Failed, CommandLine = %s\n"),
               command.Text().c_str());
        return 0;
    }
    return 1;
}

// Copies the companion's header summary into `record` and scans its body and attachment
// outputs; 1 when one matched.
int ScanFileDataMSG(RouteContext& context, const nxstring& path, CFileInfo& record) {
    char tag_text[32];
    snprintf(tag_text, sizeof(tag_text), "~NXMSG%08X", static_cast<unsigned>(context.worker.WorkerThreadId()));
    const nxstring tag = AsciiToWide(tag_text);
    const nxstring& root = context.worker.TempRoot();
    const nxstring prefix = WithSeparator(root) + tag;
    // The companion is another process: it gets the path itself (a pinned descriptor path would
    // name a descriptor of its own).
    if (TransTessvarProcess(context, path, prefix) == 0) {
        NX_LOG(LOG_E, "CNorvex::ScanFileDataMSG", NX("TransTessvarProcess Failed!\n"));
        return 0;
    }
    platform::SleepMs(10);

    const nxstring summary_path = prefix + AsciiToWide(outputs::kMessageSummary);
    const platform::FileStatus summary_status = platform::GetFileStatus(summary_path);
    if (summary_status.exists && !summary_status.is_directory) {
        WholeFile summary;
        if (ReadWholeFile(summary_path, summary) && summary.size > 0) CopyHeaderSummary(summary, record);
        platform::SetNormalAttributes(summary_path);
        platform::DeleteFile(summary_path);
    }

    int result = 0;
    const nxstring output_patterns[] = {outputs::KindPattern(outputs::kText, outputs::kTextExtension),
                                        outputs::KindPattern(outputs::kHtml, outputs::kHtmlExtension),
                                        outputs::KindPattern(outputs::kAttachment, "*")};
    for (const nxstring& pattern : output_patterns) {
        const nxstring wildcard = tag + pattern;
        // Once the file is finished the rest is deleted unscanned: no attachment is left lying about.
        if (!record.Stopped() && ScanOutputFiles(context, record, root, wildcard, 0) != 0) result = 1;
        DeleteFilesByPatternW(wildcard, root);
    }
    return result;
}

}  // namespace

const Route kMsgRoute = {NX("MSG"), {NX("msg")}, ScanFileDataMSG, nullptr};

}  // namespace norvex
