// The tag-length-value container of result records (CTransTLVS) and its item handle (CTLVSItem).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/nxstring.h"
#include "norvex/norvex.h"

namespace norvex {

// The record format's item type codes (NORVEX_ITEM_* of the public header) under the engine's names.
enum TlvType : uint8_t {
    TLV_FLAG = NORVEX_ITEM_FLAG,
    TLV_NUMBER = NORVEX_ITEM_NUMBER,
    TLV_ANSI = NORVEX_ITEM_ANSI,
    TLV_ENTRY = NORVEX_ITEM_ENTRY,
    TLV_WIDE = NORVEX_ITEM_WIDE,
    TLV_ENTRY_LIST = NORVEX_ITEM_ENTRY_LIST,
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

}  // namespace norvex
