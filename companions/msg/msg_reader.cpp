// Reading a message's storages: string properties in their Unicode or ANSI form, times from the property stream, attachment storages.
#include "msg_reader.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "code_page.h"

namespace tessvar {

namespace {

// Builds a tree of messages from the storages of a compound file. ReadMessage opens the root
// storage and ReadInto fills in the header fields and bodies, then calls ReadAttachment for each
// attachment storage, which calls ReadInto again for an embedded message. Storage hides where a
// property lives: fixed-size values come from the parsed property stream, strings and binary data
// from streams named after the property. Each level passes its code page down as the default for
// the next. Attachment data is only noted by path and fetched later through ReadAttachmentData.
constexpr size_t kMaxStringBytes = 64u << 20;       // a body or a name
constexpr size_t kMaxAttachmentBytes = 500u << 20;  // the engine skips files of 500 MiB and more
constexpr size_t kPropertyEntrySize = 16;
constexpr size_t kTopHeader = 32;
constexpr size_t kEmbeddedHeader = 24;
constexpr size_t kAttachmentHeader = 8;

constexpr uint16_t kTypeLong = 0x0003;
constexpr uint16_t kTypeSystemTime = 0x0040;

constexpr uint16_t kSubject = 0x0037;
constexpr uint16_t kClientSubmitTime = 0x0039;
constexpr uint16_t kSentRepresentingName = 0x0042;
constexpr uint16_t kSenderName = 0x0C1A;
constexpr uint16_t kSenderEmail = 0x0C1F;
constexpr uint16_t kDisplayTo = 0x0E04;
constexpr uint16_t kDeliveryTime = 0x0E06;
constexpr uint16_t kBody = 0x1000;
constexpr uint16_t kRtfCompressed = 0x1009;
constexpr uint16_t kHtml = 0x1013;
constexpr uint16_t kDisplayName = 0x3001;
constexpr uint16_t kAttachData = 0x3701;
constexpr uint16_t kAttachFilename = 0x3704;
constexpr uint16_t kAttachLongFilename = 0x3707;
constexpr uint16_t kSenderSmtpAddress = 0x5D01;
constexpr uint16_t kInternetCodePage = 0x3FDE;
constexpr uint16_t kMessageCodePage = 0x3FFD;

// The caller must make sure that at + width stays within bytes; nothing is checked here.
uint64_t ReadLittle(std::string_view bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// The id fills the upper half, so id 0x0039 with type 0x0040 gives 0x00390040, the same number
// ParsePropertyStream reads from an entry.
uint32_t Tag(uint16_t id, uint16_t type) { return static_cast<uint32_t>(id) << 16 | type; }

// For example, id 0x0037 and type 0x001F give "__substg1.0_0037001F"; the hex digits are upper
// case and zero-padded to four.
std::string StreamName(uint16_t id, uint16_t type) {
    char name[32];
    std::snprintf(name, sizeof(name), "__substg1.0_%04X%04X", static_cast<unsigned>(id), static_cast<unsigned>(type));
    return name;
}

// The root storage has an empty path, and its streams must be named without a leading slash.
std::string Join(const std::string& storage, const std::string& name) {
    return storage.empty() ? name : storage + "/" + name;
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

// One storage of the file (the message, an attachment or an embedded message) with its fixed values.
class Storage {
public:
    // The code_page argument is the inherited default, replaced if this storage names its own.
    // When the property stream cannot be read, values_ stays empty and the default stands, yet
    // strings can still be looked up.
    Storage(const ole2::CompoundFile& file, std::string path, size_t header_size, unsigned code_page)
        : file_(file), path_(std::move(path)), code_page_(code_page) {
        std::string stream;
        ole2::Error error;
        readable_ = file_.ReadStream(Join(path_, "__properties_version1.0"), kMaxStringBytes, &stream, &error);
        if (readable_) values_ = ParsePropertyStream(stream, header_size);
        else problem_ = error.message;
        const uint64_t* cpid = Value(kInternetCodePage, kTypeLong);
        // The second property is consulted only when the first is absent, not when it is present
        // with value 0.
        if (cpid == nullptr) cpid = Value(kMessageCodePage, kTypeLong);
        if (cpid != nullptr && *cpid != 0) code_page_ = static_cast<unsigned>(*cpid);
    }

    bool readable() const { return readable_; }
    const std::string& problem() const { return problem_; }
    const std::string& path() const { return path_; }
    unsigned code_page() const { return code_page_; }

    // Null means the property is absent, which differs from a stored 0. The pointer refers into
    // values_, so it must not outlive this Storage.
    const uint64_t* Value(uint16_t id, uint16_t type) const {
        const auto found = values_.find(Tag(id, type));
        return found == values_.end() ? nullptr : &found->second;
    }

    // The string property in UTF-8: the Unicode form, else the ANSI one in the message's code page.
    std::string String(uint16_t id) const {
        std::string bytes;
        // A Unicode stream that can be read wins even if it is empty; the ANSI form is tried only
        // when this read fails.
        if (Read(StreamName(id, 0x001F), kMaxStringBytes, &bytes)) return Utf16LeToUtf8(bytes);
        if (Read(StreamName(id, 0x001E), kMaxStringBytes, &bytes)) {
            // Cuts at the first zero byte, as Utf16LeToUtf8 does at the first zero unit, so both
            // forms end alike.
            const size_t end = bytes.find('\0');
            if (end != std::string::npos) bytes.resize(end);
            return CodePageToUtf8(bytes, code_page_);
        }
        return std::string();
    }

    bool Binary(uint16_t id, size_t cap, std::string* bytes) const { return Read(StreamName(id, 0x0102), cap, bytes); }

    std::string Time(uint16_t id) const {
        const uint64_t* value = Value(id, kTypeSystemTime);
        return value == nullptr ? std::string() : FormatFileTime(*value);
    }

private:
    bool Read(const std::string& name, size_t cap, std::string* bytes) const {
        ole2::Error error;
        return file_.ReadStream(Join(path_, name), cap, bytes, &error);
    }

    // Held by reference: the compound file must outlive every Storage made from it.
    const ole2::CompoundFile& file_;
    std::string path_;
    unsigned code_page_;
    bool readable_ = false;
    std::string problem_;
    std::map<uint32_t, uint64_t> values_;
};

// A value of a header line: line breaks inside it would start a line of their own.
std::string OneLine(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

// Joins display name and address, each with its own fallback property. If only one is found it
// stands alone, and if both are the same text it appears once, without brackets.
std::string Sender(const Storage& message) {
    std::string name = message.String(kSenderName);
    if (name.empty()) name = message.String(kSentRepresentingName);
    std::string address = message.String(kSenderSmtpAddress);
    if (address.empty()) address = message.String(kSenderEmail);
    if (name.empty()) return address;
    if (address.empty() || address == name) return name;
    return name + " <" + address + ">";
}

// Declared ahead because ReadAttachment and ReadInto call each other.
void ReadInto(const ole2::CompoundFile& file, const Storage& storage, int depth, MsgMessage* message);

MsgAttachment ReadAttachment(const ole2::CompoundFile& file, const std::string& path, unsigned code_page, int depth) {
    const Storage storage(file, path, kAttachmentHeader, code_page);
    MsgAttachment attachment;
    attachment.name = storage.String(kAttachLongFilename);
    if (attachment.name.empty()) attachment.name = storage.String(kAttachFilename);
    if (attachment.name.empty()) attachment.name = storage.String(kDisplayName);
    const std::string data_stream = Join(path, StreamName(kAttachData, 0x0102));
    if (file.StreamExists(data_stream)) attachment.data_stream = data_stream;
    const std::string embedded_path = Join(path, StreamName(kAttachData, 0x000D));
    // The outer message has depth 0 and a child is read at depth + 1, so the deepest one read is
    // at kMaxEmbeddingDepth. The limit bounds the recursion however deeply a file nests.
    if (depth < kMaxEmbeddingDepth && file.StorageExists(embedded_path)) {
        const Storage embedded(file, embedded_path, kEmbeddedHeader, storage.code_page());
        // If the embedded message has no readable property stream, embedded stays null and the
        // attachment is returned with just its name and any data path.
        if (embedded.readable()) {
            attachment.embedded = std::make_unique<MsgMessage>();
            ReadInto(file, embedded, depth + 1, attachment.embedded.get());
        }
    }
    return attachment;
}

void ReadInto(const ole2::CompoundFile& file, const Storage& storage, int depth, MsgMessage* message) {
    message->subject = OneLine(storage.String(kSubject));
    message->from = OneLine(Sender(storage));
    message->to = OneLine(storage.String(kDisplayTo));
    message->sent_on = storage.Time(kClientSubmitTime);
    // Time is also empty for a stored 0, so a zero submit time falls back to the delivery time as
    // well.
    if (message->sent_on.empty()) message->sent_on = storage.Time(kDeliveryTime);
    message->body = storage.String(kBody);
    // Binary HTML is kept byte for byte; if that stream cannot be read, the string form is taken
    // and arrives converted to UTF-8.
    if (!storage.Binary(kHtml, kMaxStringBytes, &message->html)) message->html = storage.String(kHtml);
    // Clearing after a failed read makes sure no partial stream is later expanded as if it were
    // whole.
    if (!storage.Binary(kRtfCompressed, kMaxStringBytes, &message->rtf_compressed)) message->rtf_compressed.clear();

    std::vector<ole2::Entry> children;
    ole2::Error error;
    // A storage whose children cannot be listed keeps the fields read so far and simply has no
    // attachments.
    if (!file.Children(storage.path(), &children, &error)) return;
    std::vector<std::string> attachment_paths;
    for (const ole2::Entry& child : children) {
        if (child.type == ole2::EntryType::kStorage && StartsWithNoCase(child.name, "__attach_version1.0_#")) {
            attachment_paths.push_back(child.name);
        }
    }
    // Sorting by name fixes the attachment order, and so the numbers in the output names, whatever
    // order Children reports.
    std::sort(attachment_paths.begin(), attachment_paths.end());
    for (const std::string& name : attachment_paths) {
        message->attachments.push_back(ReadAttachment(file, Join(storage.path(), name), storage.code_page(), depth));
    }
}

}  // namespace

std::map<uint32_t, uint64_t> ParsePropertyStream(std::string_view stream, size_t header_size) {
    std::map<uint32_t, uint64_t> values;
    // The loop runs only while a whole entry fits: with a 32-byte header, a 70-byte stream yields
    // entries at 32 and 48, and the 6 bytes left over are ignored. A stream shorter than its
    // header yields an empty map.
    for (size_t at = header_size; at + kPropertyEntrySize <= stream.size(); at += kPropertyEntrySize) {
        const uint32_t tag = static_cast<uint32_t>(ReadLittle(stream, at, 4));
        // The value is the last 8 of the 16 bytes; bytes 4 to 7 are skipped. If a tag occurs
        // twice, the later entry wins.
        values[tag] = ReadLittle(stream, at + 8, 8);
    }
    return values;
}

bool ReadMessage(const ole2::CompoundFile& file, MsgMessage* message, std::string* problem) {
    // The empty path selects the root; 1252 applies until a storage names another code page.
    const Storage storage(file, "", kTopHeader, 1252);
    if (!storage.readable()) {
        *problem = "no property stream: " + storage.problem();
        return false;
    }
    ReadInto(file, storage, 0, message);
    return true;
}

bool ReadAttachmentData(const ole2::CompoundFile& file, const MsgAttachment& attachment, std::string* data) {
    ole2::Error error;
    return !attachment.data_stream.empty() &&
           file.ReadStream(attachment.data_stream, kMaxAttachmentBytes, data, &error);
}

std::string FormatFileTime(uint64_t filetime) {
    if (filetime == 0) return std::string();
    constexpr uint64_t kTicksPerSecond = 10000000;
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
    const int64_t unix_seconds = static_cast<int64_t>(filetime / kTicksPerSecond) - kSecondsFrom1601To1970;
    const time_t seconds = static_cast<time_t>(unix_seconds);
    struct tm utc {};
#if defined(_WIN32)
    if (gmtime_s(&utc, &seconds) != 0) return std::string();
#else
    if (gmtime_r(&seconds, &utc) == nullptr) return std::string();
#endif
    char text[80];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

}  // namespace tessvar
