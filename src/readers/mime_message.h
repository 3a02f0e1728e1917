// A MIME message (RFC 5322 / 2045-2049) over a byte buffer: its parts, their leaves, and each part's decoded content.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/nxstring.h"
#include "readers/mime_headers.h"

namespace norvex {

// Bounds of one message; a message beyond them is not loaded.
inline constexpr int kMaxMimeDepth = 32;          // multiparts inside multiparts
inline constexpr size_t kMaxMimeParts = 10000;    // parts of all levels
inline constexpr size_t kMaxBoundaryLength = 200;

class MimePart {
public:
    const MimeHeaders& headers() const { return headers_; }
    // "type/subtype" of the Content-Type field in lower case; empty without the field.
    const std::string& media_type() const { return media_type_; }
    // True for a "text/…" media type, and for a part without Content-Type.
    bool IsText() const;
    bool IsMultipart() const { return !children_.empty(); }
    // The parameter `name` of the field `field` ("Content-Type", "charset").
    MimeParameter Parameter(std::string_view field, std::string_view name) const;
    // The file name the part carries: Content-Disposition "filename", else Content-Type "name";
    // as text, in `code_page` where it does not name its own charset.
    nxstring FileName(unsigned code_page) const;
    // The body as written, still in its transfer encoding.
    std::string_view body() const { return body_; }
    // The body with its Content-Transfer-Encoding (base64, quoted-printable) undone.
    std::string DecodedContent() const;

private:
    friend class MimeMessage;
    MimeHeaders headers_;
    std::string media_type_;
    std::string_view body_;
    std::vector<size_t> children_;   // indexes into the message's parts
};

class MimeMessage {
public:
    // Parses the message in `data`, which must outlive the message and its parts. False when
    // `data` has no header field, a header block or the nesting is beyond the bounds, or a
    // multipart has no boundary or no part.
    bool Load(std::string_view data);

    // The message itself (its header fields are the message's).
    const MimePart& root() const { return parts_.front(); }
    // The leaf parts in order: every multipart stands for its own leaves; a message that is not
    // multipart is its own single leaf.
    std::vector<const MimePart*> Leaves() const;

private:
    bool ParsePart(std::string_view text, int depth, bool needs_fields);
    bool ParseChildren(size_t index, const std::string& boundary, int depth);
    void AddLeaves(size_t index, std::vector<const MimePart*>& leaves) const;

    std::vector<MimePart> parts_;
};

}  // namespace norvex
