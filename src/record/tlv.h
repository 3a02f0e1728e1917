// The tag-length-value container of result records (CTransTLVS) and its item handle (CTLVSItem).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/nxstring.h"

// Item type codes.
enum TlvType : uint8_t {
    TLV_FLAG = 3,        // 4-byte flag word
    TLV_NUMBER = 8,      // 4-byte number
    TLV_ANSI = 11,       // ANSI code page text, no terminator
    TLV_ENTRY = 12,      // nested container: one match entry
    TLV_WIDE = 13,       // UTF-16LE text, no terminator
    TLV_ENTRY_LIST = 14, // nested container: list of "MatchInfo" items
};

// A flat sequence of items: u8 N, N name bytes, u8 type, u32le L, L value bytes, 2 zero bytes.
class CTransTLVS {
public:
    // One item located in the buffer.
    struct Item {
        size_t offset = 0;         // of the length byte
        uint8_t type = 0;
        uint32_t length = 0;
        const uint8_t* value = nullptr;
    };

    CTransTLVS() = default;
    virtual ~CTransTLVS();
    CTransTLVS(const CTransTLVS&) = delete;
    CTransTLVS& operator=(const CTransTLVS&) = delete;

    bool Append(const char* name, uint8_t type, uint32_t length, const void* value);
    bool Set(const char* name, uint8_t type, uint32_t length, const void* value);
    // The first item with that name (ASCII case ignored); sets the cursor to it.
    bool Find(const char* name, Item* item = nullptr);
    // The integer value of "Flag" by its type code; false when absent or not numeric.
    bool ReadFlag(uint32_t* value);
    // Number of items named "MatchInfo".
    int CountEntries() const;
    // Length and cursor to 0; buffer and capacity kept.
    void Clear();

    const uint8_t* data() const { return buffer_; }
    size_t size() const { return length_; }
    size_t capacity() const { return capacity_; }

private:
    class ValueGuard;
    bool Grow(size_t need);
    // Size of a new item; false for a null or over-long name or a size that would overflow.
    bool ItemSize(const char* name, uint32_t length, size_t* size) const;
    // Writes one item at the end; the capacity must already suffice.
    void WriteItem(const char* name, uint8_t type, uint32_t length, const void* value);
    bool FindFrom(size_t start, const char* name, size_t name_length, Item* item) const;
    void RemoveZeroNamedItems();

    uint8_t* buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t length_ = 0;
    size_t current_ = 0;   // offset of the current item (search cursor)
    size_t next_ = 0;      // offset of the item after it
    bool owns_buffer_ = false;
};

// A handle on one named item of a container; writes go through CTransTLVS::Set.
class CTLVSItem {
public:
    CTLVSItem(CTransTLVS* container, const char* name) : container_(container), name_(name) {}
    virtual ~CTLVSItem() = default;

    bool SetText(const char* text);          // type 11; nothing when null
    bool SetText(const std::string& text);   // type 11
    bool SetWideText(const nxchar* text);    // type 13; nothing when null
    bool SetWideText(const nxstring& text);  // type 13
    bool SetValue(uint8_t type, uint32_t length, const void* value);

private:
    CTransTLVS* container_;
    std::string name_;
};
