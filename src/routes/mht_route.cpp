// The MHT route (ScanFileDataMHT): a saved web page parsed in the engine, its subject, text parts and attachments matched, else the whole file.
#include "log/format.h"
#include "match/match_mode.h"
#include "platform/platform.h"
#include "readers/mime_message.h"
#include "routes/routes.h"
#include "text/charsets.h"
#include "text/convert.h"
#include "text/paths.h"

namespace norvex {

namespace {

// How each charset a page may name is decoded: its subject, its text parts, its attachment names.
struct MhtCharset {
    unsigned subject;
    unsigned content;
    unsigned name;
};

// The charsets the route reads ("gb2312" when none is named); false for any other.
bool FindMhtCharset(const std::string& name, MhtCharset& charset) {
    if (name.empty() || EqualsNoCase(name, "gb2312")) {
        charset = {kAnsiCodePage, kAnsiCodePage, kAnsiCodePage};
    } else if (EqualsNoCase(name, "unicode")) {
        charset = {kAnsiCodePage, kUtf16LeCodePage, kUtf16LeCodePage};
    } else if (EqualsNoCase(name, "utf-8")) {
        charset = {65001, 65001, 65001};
    } else {
        return false;
    }
    return true;
}

std::string CharsetOf(const MimePart& part) { return part.Parameter("Content-Type", "charset").value; }

// Matches a text as UTF-16; its terminator is the zero padding the matcher needs.
int MatchText(TextSink& sink, const nxstring& text) {
    if (text.empty()) return 0;
    return sink.Match(text.c_str(), 2 * text.size(), MATCH_UTF16) != 0 ? 1 : 0;
}

// An attachment part: written as tag + its name from the first '.', when the extension is of a
// type the scan wants, and scanned through the per-file scan. The name is reduced to a plain final
// component first, so nothing is written outside the temporary root.
int ScanAttachment(RouteContext& context, const MimePart& part, const MhtCharset& charset, const nxstring& stem,
                   CFileInfo& record) {
    const nxstring name = PlainFileName(part.FileName(charset.name));
    const size_t dot = name.find(NX('.'));
    if (dot == nxstring::npos) return 0;
    const nxstring path = stem + name.substr(dot);
    if (!context.worker.IsScanType(path)) return 0;
    const std::string content = part.DecodedContent();
    int result = 0;
    if (platform::WriteNewFile(path, content.data(), content.size()) == 0) {
        result = context.worker.ScanProducedFile(context.scan, path, record) != 0 ? 1 : 0;
    }
    platform::SetNormalAttributes(path);
    platform::DeleteFile(path);
    return result;
}

// The subject, then each leaf part in order, until the record is decided.
int ScanMessage(RouteContext& context, TextSink& sink, const MimeMessage& message, const nxstring& stem,
                CFileInfo& record) {
    int result = 0;
    MhtCharset message_charset;
    const bool readable = FindMhtCharset(CharsetOf(message.root()), message_charset);
    const std::string* subject = message.root().headers().Find("Subject");
    if (readable && subject != nullptr) result |= MatchText(sink, HeaderText(*subject, message_charset.subject));
    for (const MimePart* part : message.Leaves()) {
        if (record.Stopped()) break;
        MhtCharset charset;
        if (!FindMhtCharset(CharsetOf(*part), charset)) continue;
        if (part->IsText()) {
            nxstring text;
            DecodeText(charset.content, part->DecodedContent(), text);
            result |= MatchText(sink, text);
        } else {
            result |= ScanAttachment(context, *part, charset, stem, record);
        }
    }
    return result;
}

// The page read whole into `file` (zero bytes behind it).
int ScanPage(RouteContext& context, const WholeFile& file, CFileInfo& record) {
    if (file.size == 0) return 0;
    const nxstring stem =
        WithSeparator(context.worker.TempRoot()) + FormatText(NX("%sMHT%08X"), NX("~NX"), context.worker.WorkerThreadId());
    const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size);
    RecordSink sink(context.worker.Matcher(), record);
    MimeMessage message;
    if (message.Load(bytes) && ScanMessage(context, sink, message, stem, record) != 0) return 1;
    // The whole file: as UTF-8 text, then its bytes as UTF-16 (the buffer's zeroes pad both).
    nxstring text;
    DecodeText(65001, bytes, text);
    if (MatchText(sink, text) != 0) return 1;
    return sink.Match(file.data(), file.size, MATCH_UTF16) != 0 ? 1 : 0;
}

int ScanFileDataMHT(RouteContext& context, const nxstring& path, CFileInfo& record) {
    WholeFile file;
    return ReadWholeFile(path, file) ? ScanPage(context, file, record) : 0;
}

// A page held in memory (an archive member), parsed from there without being written.
int ScanMhtBytes(RouteContext& context, const nxstring&, const MemoryFile& bytes, CFileInfo& record) {
    WholeFile file;
    return HoldWholeBytes(bytes.data, bytes.size, file) ? ScanPage(context, file, record) : 0;
}

}  // namespace

const Route kMhtRoute = {NX("MHT"), {NX("mht")}, ScanFileDataMHT, nullptr, RouteStage::kDriver, ScanMhtBytes};

}  // namespace norvex
