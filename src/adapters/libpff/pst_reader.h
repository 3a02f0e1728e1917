// The personal folder store reader on libpff: the store, its folders, messages and attachments, and their properties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/nxstring.h"

namespace norvex {

namespace pst {

// Property tags the scan reads.
inline constexpr uint32_t kTagSubject = 0x0037;
inline constexpr uint32_t kTagBody = 0x1000;
inline constexpr uint32_t kTagDisplayName = 0x3001;
inline constexpr uint32_t kTagContentCount = 0x3602;
inline constexpr uint32_t kTagAttachLongFilename = 0x3707;
inline constexpr uint32_t kTagAttachFilename = 0x3704;
inline constexpr uint32_t kTagAttachExtension = 0x3703;

// The name an attachment is saved under, from `property` (the string property of a tag, or
// nothing when absent or empty): the long file name, else the short one, else the display name;
// a name without an extension takes the attachment's extension property. Empty when none is set.
nxstring ChooseAttachmentName(const std::function<nxstring(uint32_t)>& property);

// A failure of the reader: a property that is not there, or anything else (a damaged store).
class PstError : public std::runtime_error {
public:
    enum class Kind { kMissingProperty, kOther };
    PstError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// One folder, message or attachment of an open store. Every call raises PstError on failure.
class PstItem {
public:
    PstItem(PstItem&& other) noexcept;
    ~PstItem();
    PstItem(const PstItem&) = delete;
    PstItem& operator=(const PstItem&) = delete;
    PstItem& operator=(PstItem&&) = delete;

    bool HasProperty(uint32_t tag) const;
    // The string property `tag` (Unicode or ANSI form) as UTF-16; raises kMissingProperty when absent.
    nxstring ReadString(uint32_t tag) const;
    // The 32-bit integer property `tag`; raises kMissingProperty when absent.
    uint32_t ReadInt32(uint32_t tag) const;
    // The attachment's file name as ChooseAttachmentName picks it from this item's properties;
    // raises kMissingProperty when it has none.
    nxstring AttachmentName() const;

    int SubFolderCount() const;
    PstItem SubFolder(int index) const;
    int MessageCount() const;
    PstItem Message(int index) const;
    // 0 when the message has no attachment table.
    int AttachmentCount() const;
    PstItem Attachment(int index) const;

    // The attachment's binary data, handed to `sink` piece by piece so that a large one never
    // sits in memory whole; raises kMissingProperty when it carries no binary data. Returns the size.
    uint64_t ReadAttachmentData(const std::function<void(const uint8_t*, size_t)>& sink) const;

private:
    friend class PstStore;
    explicit PstItem(intptr_t handle) : handle_(handle) {}
    intptr_t handle_;
};

// An open store; its items must not outlive it.
class PstStore {
public:
    // Opens the store at `path` (Unicode and ANSI stores); raises PstError when it cannot.
    explicit PstStore(const nxstring& path);
    ~PstStore();
    PstStore(const PstStore&) = delete;
    PstStore& operator=(const PstStore&) = delete;

    PstItem RootFolder() const;

private:
    intptr_t file_ = 0;
};

}  // namespace pst

}  // namespace norvex
