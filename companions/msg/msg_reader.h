// An Outlook message read from its compound file: header fields, bodies and attachments, embedded messages within a depth.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ole2_storage.h"

namespace tessvar {

struct MsgMessage;

struct MsgAttachment {
    std::string name;                      // UTF-8: the long file name, else the short one, else the display name
    std::string data_stream;               // the path of its data stream in the file; empty when it has none
    std::unique_ptr<MsgMessage> embedded;  // an attached message, read like the message itself
};

struct MsgMessage {
    std::string from;      // UTF-8: "Name <address>", or whichever of the two the message has
    std::string sent_on;   // "YYYY-MM-DD hh:mm:ss" (UTC), empty when the message has no time
    std::string to;
    std::string subject;
    std::string body;            // the plain text body
    std::string html;            // the HTML body as stored (its own charset declared inside)
    std::string rtf_compressed;  // PR_RTF_COMPRESSED, as stored
    std::vector<MsgAttachment> attachments;
};

// Embedded messages deeper than this are not read (their attachment is left out).
inline constexpr int kMaxEmbeddingDepth = 8;

// The fixed-size values of a property stream ("__properties_version1.0") by property tag:
// `header_size` bytes (32 for the message, 24 for an embedded one, 8 for an attachment), then
// 16-byte entries. A cut last entry is ignored.
std::map<uint32_t, uint64_t> ParsePropertyStream(std::string_view stream, size_t header_size);

// Reads the message at the root of `file`. False, with `problem` saying why, when not even its
// property stream can be read; damaged parts below (a stream that fails, an attachment without
// data) are left out. Attachment data stays in the file until ReadAttachmentData, so that only
// one attachment at a time is held in memory.
bool ReadMessage(const ole2::CompoundFile& file, MsgMessage* message, std::string* problem);

// The bytes of an attachment; false when its data stream cannot be read.
bool ReadAttachmentData(const ole2::CompoundFile& file, const MsgAttachment& attachment, std::string* data);

// "YYYY-MM-DD hh:mm:ss" of a FILETIME (100 ns units since 1601-01-01 UTC); empty for 0.
std::string FormatFileTime(uint64_t filetime);

}  // namespace tessvar
