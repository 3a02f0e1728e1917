// "/eml": the mail parsed with the in-tree MIME parser; Subject, From, To and each text part written as texts, attachments as ATT files.
#include "eml_conversion.h"

#include <fstream>
#include <string>

#include "base/utf8.h"
#include "html_text.h"
#include "source_file.h"
#include "readers/mime_message.h"
#include "text/charsets.h"
#include "text/convert.h"
#include "text/paths.h"

namespace kavrin {

using norvex::MimeMessage;
using norvex::MimePart;
using norvex::nxstring;

namespace {

constexpr std::streamoff kMaxMailBytes = std::streamoff(1) << 30;
constexpr int kMaxEmbeddedDepth = 8;   // messages attached to messages

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(FileName(path), std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxMailBytes) return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(&bytes[0], size));
}

std::string Utf8(const nxstring& text) {
    return norvex::base::Utf16ToUtf8(text.size(), [&](size_t i) { return static_cast<char32_t>(text[i]); });
}

// The extension of an attachment: after the last '.' of its name reduced to a plain final
// component; without a name, the subtype of its media type.
std::string AttachmentExtension(const MimePart& part, const nxstring& name) {
    const nxstring plain = norvex::PlainFileName(name);
    const size_t dot = plain.rfind(u'.');
    if (dot != nxstring::npos) return Utf8(plain.substr(dot + 1));
    const size_t slash = part.media_type().find('/');
    return slash == std::string::npos ? std::string() : part.media_type().substr(slash + 1);
}

bool IsAttachment(const MimePart& part) {
    const std::string* disposition = part.headers().Find("Content-Disposition");
    return !part.IsText() || (disposition != nullptr && norvex::FieldToken(*disposition) == "attachment");
}

class MailWriter {
public:
    MailWriter(const ConversionJob& job, const std::string& whole_file)
        : outputs_(job.destination), whole_file_(whole_file) {}

    // Writes the texts and attachments of one message; false when it cannot be parsed.
    bool WriteMessage(std::string_view bytes, int depth) {
        MimeMessage message;
        if (!message.Load(bytes)) return false;
        const unsigned header_code_page = TextCodePage(message.root());
        std::string header_lines;
        for (const char* field : {"Subject", "From", "To"}) {
            const std::string* value = message.root().headers().Find(field);
            if (value != nullptr) {
                header_lines += std::string(field) + ": " +
                                Utf8(norvex::HeaderText(*value, header_code_page != 0 ? header_code_page
                                                                                   : norvex::kUtf8OrAnsi)) +
                                "\n";
            }
        }
        if (!header_lines.empty()) Text(header_lines);
        for (const MimePart* part : message.Leaves()) WritePart(*part, depth);
        return true;
    }

    // The whole mail as one more text, for what the parts could not give.
    void WriteWholeFile() { Text(whole_file_); }
    bool needs_whole_file() const { return needs_whole_file_; }
    bool failed() const { return failed_; }

private:
    // The code page a part's charset names: kUtf8OrAnsi when it names none, 0 when we cannot decode it.
    static unsigned TextCodePage(const MimePart& part) {
        const std::string charset = part.Parameter("Content-Type", "charset").value;
        return charset.empty() ? norvex::kUtf8OrAnsi : norvex::CodePageOfCharset(charset);
    }

    void WritePart(const MimePart& part, int depth) {
        const nxstring name = part.FileName(norvex::kUtf8OrAnsi);
        const std::string extension = AttachmentExtension(part, name);
        const bool embedded = part.media_type() == "message/rfc822" || norvex::EqualsNoCase(extension, "eml");
        if (embedded) {
            // A mail inside the mail is taken apart here: as an .eml attachment the engine would
            // give it to this converter again under the same output names.
            const std::string content = part.DecodedContent();
            if (depth >= kMaxEmbeddedDepth || !WriteMessage(content, depth + 1)) Text(content);
            return;
        }
        if (IsAttachment(part)) {
            if (!outputs_.Attachment(++attachment_id_, extension, part.DecodedContent())) failed_ = true;
            return;
        }
        const unsigned code_page = TextCodePage(part);
        nxstring text;
        if (code_page == 0 || !norvex::DecodeText(code_page, part.DecodedContent(), text)) {
            needs_whole_file_ = true;   // a charset we cannot read: the whole mail is matched instead
            return;
        }
        if (part.media_type() == "text/html") text = HtmlToText(text);
        Text(Utf8(text));
    }

    void Text(std::string_view utf8) {
        if (!outputs_.IdText(++text_id_, utf8)) failed_ = true;
    }

    ConversionOutputs outputs_;
    const std::string& whole_file_;
    int text_id_ = 0;
    int attachment_id_ = 0;
    bool needs_whole_file_ = false;
    bool failed_ = false;
};

}  // namespace

int ConvertEml(const ConversionJob& job) {
    std::string mail;
    if (!ReadFile(job.source, mail) || mail.empty()) return kExitUnreadable;
    MailWriter writer(job, mail);
    const bool parsed = writer.WriteMessage(mail, 0);
    // A mail the parser cannot take apart is matched whole, as is one with unreadable parts.
    if (!parsed || writer.needs_whole_file()) writer.WriteWholeFile();
    if (writer.failed()) return kExitOutputFailed;
    return parsed ? kExitConverted : kExitUnreadable;
}

}  // namespace kavrin
