// Writing the companion's outputs: each file created anew beside the prefix, never through a link.
#include "msg_outputs.h"

#include <cstdio>

#include "compressed_rtf.h"
#include "platform/platform.h"
#include "protocol/companion_outputs.h"
#include "rtf_text.h"

namespace tessvar {

namespace {

namespace outputs = norvex::outputs;

// Writes a parsed message as a set of files sharing one prefix. WriteMessageOutputs makes a single
// Writer, which first writes the summary of the outer message and then walks the message tree,
// writing bodies and attachments as it goes. The Writer's two counters run through the whole tree,
// so names stay distinct across embedded messages. A failed write is remembered in the result but
// does not stop the remaining files.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Every output is a new file written byte for byte: whatever stood there (a link included) is
// replaced, never written through. `path` is a narrow name as the program's arguments give it.
bool WriteFile(const std::string& path, std::string_view bytes) {
    namespace platform = norvex::platform;
    const int error = platform::WriteNewFile(platform::PathFromNarrow(path), bytes.data(), bytes.size());
    if (error != 0) {
        std::string reason;
        platform::WideToMultiByte(platform::CodePage::Utf8, platform::ErrorText(error).c_str(), reason);
        std::fprintf(stderr, "Tessvar: cannot write %s: %s\n", path.c_str(), reason.c_str());
    }
    return error == 0;
}

class Writer {
public:
    Writer(const ole2::CompoundFile& file, std::string prefix) : file_(file), prefix_(std::move(prefix)) {}

    bool Summary(const MsgMessage& message) {
        std::string names;
        for (const MsgAttachment& attachment : message.attachments) {
            const std::string& name = attachment.name.empty() && attachment.embedded ? attachment.embedded->subject
                                                                                     : attachment.name;
            if (name.empty()) continue;
            if (!names.empty()) names += "; ";
            names += name;
        }
        std::string text;
        text += "From: " + message.from + "\r\n";
        text += "SentOn: " + message.sent_on + "\r\n";
        text += "To: " + message.to + "\r\n";
        text += "Subject: " + message.subject + "\r\n";
        text += "Attachment: " + names + "\r\n";
        return WriteFile(prefix_ + outputs::kMessageSummary, text);
    }

    bool Message(const MsgMessage& message) {
        const int id = next_message_++;
        RtfBody rtf;
        if (!message.rtf_compressed.empty() && (message.body.empty() || message.html.empty())) {
            std::string expanded;
            std::string problem;
            if (!DecompressRtf(message.rtf_compressed, &expanded, &problem)) {
                std::fprintf(stderr, "Tessvar: %s; the part read is used\n", problem.c_str());
            }
            rtf = ReadRtfBody(expanded);
        }
        const std::string& body = message.body.empty() ? rtf.text : message.body;
        std::string text(kUtf8Mark);
        text += message.subject + "\r\n\r\n" + body;
        bool ok = WriteFile(prefix_ + outputs::IdName(outputs::kText, id) + "." + outputs::kTextExtension, text);
        const std::string html_name = prefix_ + outputs::IdName(outputs::kHtml, id) + "." + outputs::kHtmlExtension;
        if (!message.html.empty()) {
            ok = WriteFile(html_name, message.html) && ok;
        } else if (rtf.from_html && !rtf.html.empty()) {
            ok = WriteFile(html_name, std::string(kUtf8Mark) + rtf.html) && ok;
        }
        for (const MsgAttachment& attachment : message.attachments) {
            if (attachment.embedded) {
                ok = Message(*attachment.embedded) && ok;
            } else {
                std::string data;
                if (!ReadAttachmentData(file_, attachment, &data) || data.empty()) continue;
                const std::string name = prefix_ + outputs::IdName(outputs::kAttachment, next_attachment_++) + "." +
                                         AttachmentExtension(attachment.name);
                ok = WriteFile(name, data) && ok;
            }
        }
        return ok;
    }

private:
    const ole2::CompoundFile& file_;
    std::string prefix_;
    int next_message_ = 0;
    int next_attachment_ = 0;
};

}  // namespace

std::string AttachmentExtension(std::string_view name) {
    const size_t separator = name.find_last_of("/\\:");
    // The path goes first, so a dot in a folder name is not taken for an extension: "a.b/c" gives
    // "BIN", while "a/b.tar.gz" gives "gz".
    if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
    const size_t dot = name.rfind('.');
    std::string extension;
    if (dot != std::string_view::npos) {
        for (const char c : name.substr(dot + 1)) {
            const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            // Other characters are dropped rather than ending the scan: ".d-o_c" gives "doc".
            if (letter_or_digit && extension.size() < 8) extension.push_back(c);
        }
    }
    return extension.empty() ? "BIN" : extension;
}

bool WriteMessageOutputs(const ole2::CompoundFile& file, const MsgMessage& message, const std::string& prefix) {
    Writer writer(file, prefix);
    // Kept in a variable so that the bodies and attachments are written even when the summary
    // fails.
    const bool summary = writer.Summary(message);
    return writer.Message(message) && summary;
}

}  // namespace tessvar
