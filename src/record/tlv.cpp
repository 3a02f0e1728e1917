// The result record container CTransTLVS: item layout, growth, set-with-move, searches and the flag reader.
#include "record/tlv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace norvex {

namespace {

// Keeps named items back to back in one heap buffer that grows on demand, and finds them by
// walking from offset 0, stepping over each item by the sizes stored in it. Set overwrites a value
// of equal length where it lies; otherwise it appends the new item, blanks the old name and lets
// RemoveZeroNamedItems close the gap. Append and Set both size the item, guard the value and grow
// the buffer before WriteItem touches it, so a refused name or failed allocation leaves the record
// as it was.
constexpr size_t kItemOverhead = 8;   // length byte, type byte, 4 length bytes, 2 zero bytes
constexpr size_t kGrowthStep = 4096;

// Works byte by byte because the length field follows a name of varying length and so may lie at
// an unaligned address.
uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Folds only A to Z; other bytes must match exactly, whatever the locale.
char AsciiLowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares `length` bytes on both sides, so callers check first that the two names are equally
// long.
bool NameEquals(const uint8_t* stored, const char* name, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (AsciiLowerByte(static_cast<char>(stored[i])) != AsciiLowerByte(name[i])) return false;
    }
    return true;
}

// Little-endian integer of the first `width` bytes, or of fewer when the value is shorter.
uint32_t ReadUnsigned(const uint8_t* value, uint32_t length, uint32_t width) {
    uint32_t result = 0;
    const uint32_t count = length < width ? length : width;
    // The first byte is the lowest: bytes 34 12 read at width 4 give 0x1234.
    for (uint32_t i = 0; i < count; ++i) result |= static_cast<uint32_t>(value[i]) << (8 * i);
    return result;
}

// Up to eight hexadecimal digits; a character that is no digit counts as 0; a zero byte ends the text.
uint32_t ReadHexText(const uint8_t* value, uint32_t length) {
    uint32_t result = 0;
    for (uint32_t i = 0; i < length && i < 8 && value[i] != 0; ++i) {
        const uint8_t c = value[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        // "1F" gives 0x1F, which is 31; "1G" gives 0x10, since the G still shifts the digits
        // before it.
        result = (result << 4) | digit;
    }
    return result;
}

}  // namespace

CTransTLVS::~CTransTLVS() {
    // Ownership begins with the first successful Grow; as copying is deleted, no second container
    // frees the same buffer.
    if (owns_buffer_) std::free(buffer_);
}

// The capacity at least doubles, in whole 4096-byte pages, so that a record of
// many entries is copied a bounded number of times; the bytes written stay the same.
bool CTransTLVS::Grow(size_t need) {
    if (need <= capacity_) return true;
    // Keeps the doubling and the rounding below within size_t.
    if (need > std::numeric_limits<size_t>::max() / 2) return false;
    const size_t wanted = std::max(need, 2 * capacity_);
    // The mask works because the step is a power of two. With 4096 bytes in place, a need of 5000
    // gives 8192 and a need of 9000 gives 12288.
    const size_t capacity = (wanted + kGrowthStep - 1) & ~(kGrowthStep - 1);
    auto* buffer = static_cast<uint8_t*>(std::malloc(capacity));
    if (buffer == nullptr) return false;
    if (length_ != 0) std::memcpy(buffer, buffer_, length_);
    // From here on, pointers taken earlier from data() or an Item's value are invalid; offsets
    // stay good.
    if (owns_buffer_) std::free(buffer_);
    buffer_ = buffer;
    capacity_ = capacity;
    owns_buffer_ = true;
    return true;
}

// Holds a private copy of a value that lies inside the container's own buffer, which a growth would free.
class CTransTLVS::ValueGuard {
public:
    ValueGuard(const CTransTLVS& owner, const void* value, uint32_t length) : value_(value) {
        const auto* p = static_cast<const uint8_t*>(value);
        // Only a value starting within the used part of the buffer is copied; other values are
        // passed through by pointer and must outlive the guard.
        if (p != nullptr && length != 0 && p >= owner.buffer_ && p < owner.buffer_ + owner.length_) {
            copy_ = std::malloc(length);
            if (copy_ != nullptr) std::memcpy(copy_, value, length);
            value_ = copy_;
            failed_ = copy_ == nullptr;
        }
    }
    ~ValueGuard() { std::free(copy_); }
    ValueGuard(const ValueGuard&) = delete;
    ValueGuard& operator=(const ValueGuard&) = delete;
    bool failed() const { return failed_; }
    const void* value() const { return value_; }

private:
    const void* value_;
    void* copy_ = nullptr;
    bool failed_ = false;
};

bool CTransTLVS::ItemSize(const char* name, uint32_t length, size_t* size) const {
    if (name == nullptr) return false;
    const size_t name_length = std::strlen(name);
    if (name_length > 0xFF) return false;
    // Counts length_ in as well, so that callers can add length_ + item_size without wrapping.
    if (length > std::numeric_limits<size_t>::max() - name_length - kItemOverhead - length_) return false;
    *size = name_length + kItemOverhead + length;
    return true;
}

bool CTransTLVS::Append(const char* name, uint8_t type, uint32_t length, const void* value) {
    size_t item_size = 0;
    if (!ItemSize(name, length, &item_size)) return false;
    // Must come before Grow, which frees the buffer the value may point into.
    ValueGuard guard(*this, value, length);
    if (guard.failed() || !Grow(length_ + item_size)) return false;
    WriteItem(name, type, length, guard.value());
    return true;
}

void CTransTLVS::WriteItem(const char* name, uint8_t type, uint32_t length, const void* value) {
    const size_t name_length = std::strlen(name);
    uint8_t* p = buffer_ + length_;
    *p++ = static_cast<uint8_t>(name_length);
    std::memcpy(p, name, name_length);
    p += name_length;
    *p++ = type;
    WriteLe32(p, length);
    p += 4;
    if (value != nullptr && length != 0) std::memcpy(p, value, length);
    p += length;
    p[0] = 0;
    p[1] = 0;
    // Advanced last, once the item is complete: "Result" with a 4-byte value takes 6 + 8 + 4 = 18
    // bytes.
    length_ += name_length + kItemOverhead + length;
}

bool CTransTLVS::FindFrom(size_t start, const char* name, size_t name_length, Item* item) const {
    size_t offset = start;
    while (offset < length_) {
        const size_t stored_length = buffer_[offset];
        // The fixed part must fit before the length field is read; an item cut short ends the
        // search as not found.
        if (offset + stored_length + kItemOverhead > length_) return false;
        const uint8_t* header = buffer_ + offset + 1 + stored_length;
        const uint32_t value_length = ReadLe32(header + 1);
        const size_t item_size = stored_length + kItemOverhead + value_length;
        // Compared with the bytes left, so a length field reaching past the end is caught before
        // the value is handed out.
        if (item_size > length_ - offset) return false;
        if (stored_length == name_length && NameEquals(buffer_ + offset + 1, name, name_length)) {
            if (item != nullptr) {
                item->offset = offset;
                item->type = header[0];
                item->length = value_length;
                // Skips the type byte and 4 length bytes. The pointer leads into the buffer, so it
                // holds only until the record next changes.
                item->value = header + 5;
            }
            return true;
        }
        offset += item_size;
    }
    return false;
}

bool CTransTLVS::Find(const char* name, Item* item) {
    if (name == nullptr) return false;
    Item found;
    if (!FindFrom(0, name, std::strlen(name), &found)) return false;
    // The cursor moves only on a hit; a failed search leaves it where it was.
    current_ = found.offset;
    next_ = found.offset + buffer_[found.offset] + kItemOverhead + found.length;
    if (item != nullptr) *item = found;
    return true;
}

bool CTransTLVS::Set(const char* name, uint8_t type, uint32_t length, const void* value) {
    Item found;
    // A null name also ends up in Append, where ItemSize refuses it. Of several items with one
    // name, only the first is replaced.
    if (!Find(name, &found)) return Append(name, type, length, value);

    const size_t name_length = buffer_[found.offset];
    uint8_t* type_byte = buffer_ + found.offset + 1 + name_length;
    if (found.length == length) {
        // memmove, because this path takes no guard and the value may overlap the item itself.
        if (value != nullptr && length != 0) std::memmove(type_byte + 5, value, length);
        *type_byte = type;
        return true;
    }
    // Reserve room before touching the old item, so a failed allocation leaves it intact.
    size_t item_size = 0;
    if (!ItemSize(name, length, &item_size)) return false;
    ValueGuard guard(*this, value, length);
    if (guard.failed() || !Grow(length_ + item_size)) return false;
    // Uses the offset, as Grow may have moved the buffer and left type_byte dangling. The length
    // byte stays, so a walk can still step over the blanked item.
    std::memset(buffer_ + found.offset + 1, 0, name_length);
    // The new item goes to the end, so a change of length also changes the order of the items.
    WriteItem(name, type, length, guard.value());
    RemoveZeroNamedItems();
    return true;
}

void CTransTLVS::RemoveZeroNamedItems() {
    size_t offset = 0;
    while (offset < length_) {
        const size_t name_length = buffer_[offset];
        const size_t item_size = name_length + kItemOverhead + ReadLe32(buffer_ + offset + 2 + name_length);
        // An item with an empty name has no zeroed bytes to show and is kept.
        bool zero_name = name_length != 0;
        for (size_t i = 0; zero_name && i < name_length; ++i) zero_name = buffer_[offset + 1 + i] == 0;
        if (zero_name) {
            std::memmove(buffer_ + offset, buffer_ + offset + item_size, length_ - offset - item_size);
            length_ -= item_size;
            offset = 0;   // search again from the start
        } else {
            offset += item_size;
        }
    }
    // Removal shifts the items behind the gap, so the old cursor offsets no longer point at item
    // starts.
    current_ = 0;
    next_ = 0;
}

bool CTransTLVS::ReadFlag(uint32_t* value) {
    Item item;
    if (!Find("Flag", &item)) return false;
    uint32_t result = 0;
    // The type code decides how many bytes count, whatever the stored length; text is read as
    // hexadecimal. Other types return false and leave *value untouched.
    switch (item.type) {
        case 1: case 6: result = ReadUnsigned(item.value, item.length, 1); break;
        case 2: case 7: result = ReadUnsigned(item.value, item.length, 2); break;
        case 3: case 4: case 5: case 8: case 9: case 10:
            result = ReadUnsigned(item.value, item.length, 4);
            break;
        case TLV_ANSI: result = ReadHexText(item.value, item.length); break;
        default: return false;
    }
    if (value != nullptr) *value = result;
    return true;
}

int CTransTLVS::CountEntries() const {
    static const char kEntryName[] = "MatchInfo";
    constexpr size_t kEntryNameLength = sizeof(kEntryName) - 1;
    int count = 0;
    size_t offset = 0;
    while (offset < length_) {
        const size_t name_length = buffer_[offset];
        // Same bounds as in FindFrom, but a damaged item ends the count and the entries before it
        // still count. The cursor is not moved.
        if (offset + name_length + kItemOverhead > length_) break;
        const size_t item_size = name_length + kItemOverhead + ReadLe32(buffer_ + offset + 2 + name_length);
        if (item_size > length_ - offset) break;
        if (name_length == kEntryNameLength && NameEquals(buffer_ + offset + 1, kEntryName, kEntryNameLength)) {
            ++count;
        }
        offset += item_size;
    }
    return count;
}

void CTransTLVS::Clear() {
    // Old bytes remain in the buffer, but the walks stop at length_ and the next item overwrites
    // them.
    length_ = 0;
    current_ = 0;
    next_ = 0;
}

bool CTLVSItem::SetText(const char* text) {
    if (text == nullptr) return false;
    // Stored without the terminating zero, so readers must go by the item's length.
    return container_->Set(name_.c_str(), TLV_ANSI, static_cast<uint32_t>(std::strlen(text)), text);
}

bool CTLVSItem::SetText(const std::string& text) {
    // Takes the size from the string, so zero bytes inside the text are kept.
    return container_->Set(name_.c_str(), TLV_ANSI, static_cast<uint32_t>(text.size()), text.data());
}

bool CTLVSItem::SetWideText(const nxchar* text) {
    if (text == nullptr) return false;
    const size_t units = std::char_traits<nxchar>::length(text);
    // The length is in bytes, not units: three characters of one unit each are stored as 6.
    return container_->Set(name_.c_str(), TLV_WIDE, static_cast<uint32_t>(units * sizeof(nxchar)), text);
}

// UTF-16LE: both targets are little-endian, so the units are stored as they lie in memory.
bool CTLVSItem::SetWideText(const nxstring& text) {
    return container_->Set(name_.c_str(), TLV_WIDE, static_cast<uint32_t>(text.size() * sizeof(nxchar)),
                           text.data());
}

bool CTLVSItem::SetValue(uint8_t type, uint32_t length, const void* value) {
    return container_->Set(name_.c_str(), type, length, value);
}

}  // namespace norvex
