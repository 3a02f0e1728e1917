// The files the MSG companion leaves for the engine: the header summary, text and HTML bodies, attachments.
#pragma once

#include <string>
#include <string_view>

#include "msg_reader.h"

namespace tessvar {

// Writes, each name being `prefix` followed by:
//   "MAN.TXT"             From, SentOn, To, Subject and Attachment lines of the message, UTF-8;
//   "TXT_ID<n>.TXT"       the subject and plain body of message n (0 the message, then each
//                         embedded one), UTF-8 with a byte-order mark;
//   "HTM_ID<n>.HTM"       its HTML body, as stored or as carried in its compressed RTF body;
//   "ATT_ID<k>.<ext>"     each attachment, <ext> its own extension in letters and digits.
// A message with only a compressed RTF body gets its text or HTML from there. Attachment data is
// read from `file` one attachment at a time. False, after a line on standard error, when a file
// could not be written.
bool WriteMessageOutputs(const ole2::CompoundFile& file, const MsgMessage& message, const std::string& prefix);

// The extension of an attachment name reduced to at most eight letters and digits, taken after
// the name's last '/', '\' or ':'; "BIN" when nothing is left.
std::string AttachmentExtension(std::string_view name);

}  // namespace tessvar
