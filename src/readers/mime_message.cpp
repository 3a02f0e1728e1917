// The MIME part tree: header blocks, multipart bodies split at their delimiter lines, and transfer decoding.
#include "readers/mime_message.h"

#include "readers/mime_decode.h"

namespace norvex {

namespace {

// One delimiter line of a multipart body: where it starts, where the text after it starts,
// and whether it is the closing one ("--boundary--").
struct Delimiter {
    size_t line_start = std::string_view::npos;
    size_t next = 0;
    bool closing = false;
};

// The first delimiter line at or after `from`: "--boundary" at the start of a line, followed by
// "--" or by white space up to the line's end.
Delimiter FindDelimiter(std::string_view body, size_t from, const std::string& dashed) {
    for (size_t at = body.find(dashed, from); at != std::string_view::npos; at = body.find(dashed, at + 1)) {
        if (at != 0 && body[at - 1] != '\n') continue;
        size_t end = at + dashed.size();
        Delimiter delimiter;
        delimiter.line_start = at;
        if (body.compare(end, 2, "--") == 0) {
            delimiter.closing = true;
            end += 2;
        }
        while (end < body.size() && (body[end] == ' ' || body[end] == '\t' || body[end] == '\r')) ++end;
        if (end < body.size() && body[end] != '\n') {
            if (!delimiter.closing) continue;   // "--boundaryX": a longer line, not ours
        }
        const size_t line_end = body.find('\n', end);
        delimiter.next = line_end == std::string_view::npos ? body.size() : line_end + 1;
        return delimiter;
    }
    return Delimiter();
}

// The text before a delimiter line without the line break that belongs to the delimiter.
std::string_view BeforeDelimiter(std::string_view body, size_t start, size_t line_start) {
    size_t end = line_start;
    if (end > start && body[end - 1] == '\n') --end;
    if (end > start && body[end - 1] == '\r') --end;
    return body.substr(start, end - start);
}

}  // namespace

bool MimePart::IsText() const {
    return headers_.Find("Content-Type") == nullptr || media_type_.compare(0, 5, "text/") == 0 || media_type_ == "text";
}

MimeParameter MimePart::Parameter(std::string_view field, std::string_view name) const {
    const std::string* value = headers_.Find(field);
    return value == nullptr ? MimeParameter() : FieldParameter(*value, name);
}

nxstring MimePart::FileName(unsigned code_page) const {
    MimeParameter name = Parameter("Content-Disposition", "filename");
    if (name.value.empty()) name = Parameter("Content-Type", "name");
    return ParameterText(name, code_page);
}

std::string MimePart::DecodedContent() const {
    const std::string* field = headers_.Find("Content-Transfer-Encoding");
    const std::string encoding = field == nullptr ? std::string() : FieldToken(*field);
    if (encoding == "base64") return DecodeBase64(body_);
    if (encoding == "quoted-printable") return DecodeQuotedPrintable(body_);
    return std::string(body_);
}

bool MimeMessage::Load(std::string_view data) {
    parts_.clear();
    return ParsePart(data, 0, true);
}

bool MimeMessage::ParsePart(std::string_view text, int depth, bool needs_fields) {
    if (parts_.size() >= kMaxMimeParts) return false;
    const HeaderSplit split = SplitHeaders(text);
    const size_t index = parts_.size();
    parts_.emplace_back();
    MimePart& part = parts_.back();
    if (!part.headers_.Parse(split.block)) return false;
    if (needs_fields && part.headers_.fields().empty()) return false;
    part.body_ = text.substr(split.body_start);
    const std::string* content_type = part.headers_.Find("Content-Type");
    if (content_type == nullptr) return true;
    part.media_type_ = FieldToken(*content_type);
    if (part.media_type_.compare(0, 10, "multipart/") != 0) return true;
    const std::string boundary = FieldParameter(*content_type, "boundary").value;
    if (boundary.empty() || boundary.size() > kMaxBoundaryLength || depth >= kMaxMimeDepth) return false;
    return ParseChildren(index, boundary, depth + 1);
}

bool MimeMessage::ParseChildren(size_t index, const std::string& boundary, int depth) {
    const std::string dashed = "--" + boundary;
    const std::string_view body = parts_[index].body_;
    Delimiter delimiter = FindDelimiter(body, 0, dashed);   // the preamble before it is skipped
    std::vector<size_t> children;
    while (delimiter.line_start != std::string_view::npos && !delimiter.closing) {
        const size_t start = delimiter.next;
        const Delimiter next = FindDelimiter(body, start, dashed);
        // Without a closing delimiter the last part runs to the end of the body.
        const std::string_view content = next.line_start == std::string_view::npos
                                             ? body.substr(start)
                                             : BeforeDelimiter(body, start, next.line_start);
        children.push_back(parts_.size());
        if (!ParsePart(content, depth, false)) return false;
        delimiter = next;
    }
    if (children.empty()) return false;
    parts_[index].children_ = std::move(children);   // the epilogue after the closing line is skipped
    return true;
}

std::vector<const MimePart*> MimeMessage::Leaves() const {
    std::vector<const MimePart*> leaves;
    if (!parts_.empty()) AddLeaves(0, leaves);
    return leaves;
}

void MimeMessage::AddLeaves(size_t index, std::vector<const MimePart*>& leaves) const {
    const MimePart& part = parts_[index];
    if (!part.IsMultipart()) {
        leaves.push_back(&part);
        return;
    }
    for (const size_t child : part.children_) AddLeaves(child, leaves);
}

}  // namespace norvex
