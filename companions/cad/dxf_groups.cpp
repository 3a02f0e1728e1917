// Reads the group pairs of ASCII and binary DXF drawings through a small buffer, bounding every value.
#include "dxf_groups.h"

#include <cstring>

namespace norvex {

namespace {

// DetectForm tests the sentinel and the two bytes after it within the first fill, so the buffer
// must stay larger than both together.
constexpr size_t kBufferBytes = 64 * 1024;
constexpr char kBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";   // followed by a zero byte
// sizeof counts the literal's own terminating zero, giving 22: 18 letters and spaces, CR, LF, 0x1A
// and the zero.
constexpr size_t kSentinelBytes = sizeof(kBinarySentinel);        // the zero byte included
constexpr int kHighestGroupCode = 1071;

// How the binary form stores the value of a group code.
enum class ValueType { kNone, kString, kBinaryChunk, kBool, kInt16, kInt32, kInt64, kDouble };

// Finds the storage type by a linear search of inclusive ranges that do not overlap, so their
// order is free. A code in a gap, such as 85, gives kNone, and the binary reader must stop there:
// without a size it cannot tell where the next group starts.
ValueType TypeOf(int code) {
    struct Range {
        int first, last;
        ValueType type;
    };
    static const Range kRanges[] = {
        {0, 9, ValueType::kString},        {10, 59, ValueType::kDouble},       {60, 79, ValueType::kInt16},
        {90, 99, ValueType::kInt32},       {100, 109, ValueType::kString},     {110, 149, ValueType::kDouble},
        {160, 169, ValueType::kInt64},     {170, 179, ValueType::kInt16},      {210, 239, ValueType::kDouble},
        {270, 289, ValueType::kInt16},     {290, 299, ValueType::kBool},       {300, 309, ValueType::kString},
        {310, 319, ValueType::kBinaryChunk}, {320, 369, ValueType::kString},   {370, 389, ValueType::kInt16},
        {390, 399, ValueType::kString},    {400, 409, ValueType::kInt16},      {410, 419, ValueType::kString},
        {420, 429, ValueType::kInt32},     {430, 439, ValueType::kString},     {440, 459, ValueType::kInt32},
        {460, 469, ValueType::kDouble},    {470, 481, ValueType::kString},     {999, 1003, ValueType::kString},
        {1004, 1004, ValueType::kBinaryChunk}, {1005, 1009, ValueType::kString}, {1010, 1059, ValueType::kDouble},
        {1060, 1070, ValueType::kInt16},   {1071, 1071, ValueType::kInt32},
    };
    for (const Range& range : kRanges) {
        if (code >= range.first && code <= range.last) return range.type;
    }
    return ValueType::kNone;
}

// Gives 0 for strings and chunks, whose length comes from the data; ReadBinaryValue handles those
// before it calls this.
size_t FixedSize(ValueType type) {
    switch (type) {
        case ValueType::kBool: return 1;
        case ValueType::kInt16: return 2;
        case ValueType::kInt32: return 4;
        case ValueType::kInt64:
        case ValueType::kDouble: return 8;
        default: return 0;
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Returns string literals, so the caller frees nothing. The final return serves values outside the
// enumeration.
const char* DxfErrorText(DxfError error) {
    switch (error) {
        case DxfError::kNone: return "no error";
        case DxfError::kUnreadable: return "the drawing cannot be read";
        case DxfError::kTruncated: return "the drawing is truncated";
        case DxfError::kBadGroupCode: return "the drawing holds an invalid group code";
        case DxfError::kLineTooLong: return "a value of the drawing is too long";
        case DxfError::kTextTooLong: return "a text of the drawing is too long";
        case DxfError::kTooMuchText: return "the blocks of the drawing are too large";
    }
    return "unknown error";
}

// Only a reference to the source is kept, so the source must outlive the reader.
DxfGroupReader::DxfGroupReader(DxfSource& source) : source_(source), buffer_(kBufferBytes) {}

// Returns the next byte as 0 to 255 without consuming it, or -1 at the end or on a read error.
// source_done_ makes both final, so the source is not read again.
int DxfGroupReader::Peek() {
    if (position_ == filled_) {
        if (source_done_) return -1;
        const int64_t count = source_.Read(buffer_.data(), buffer_.size());
        if (count < 0) {
            Fail(DxfError::kUnreadable);
            source_done_ = true;
            return -1;
        }
        position_ = 0;
        filled_ = static_cast<size_t>(count);
        if (count == 0) {
            source_done_ = true;
            return -1;
        }
    }
    return buffer_[position_];
}

int DxfGroupReader::Take() {
    const int c = Peek();
    if (c >= 0) ++position_;
    return c;
}

// Keeps the first error. When a read fails inside a value, Peek records kUnreadable, and the
// kTruncated that its caller then reports does not replace it. The constant false lets callers
// return the call directly.
bool DxfGroupReader::Fail(DxfError error) {
    if (error_ == DxfError::kNone) error_ = error;
    return false;
}

void DxfGroupReader::DetectForm() {
    detected_ = true;
    // The sentinel is shorter than the buffer, so one fill holds it when the file does.
    if (Peek() < 0) return;
    if (filled_ >= kSentinelBytes && std::memcmp(buffer_.data(), kBinarySentinel, kSentinelBytes) == 0) {
        binary_ = true;
        // Peek consumed nothing, so the position can be set directly in the first fill. With
        // one-byte codes the next bytes are 0 and 'S', and the test for two zeros fails.
        position_ = kSentinelBytes;
        // The first group is 0 SECTION: two zero bytes when codes take two bytes.
        wide_codes_ = filled_ >= kSentinelBytes + 2 && buffer_[position_] == 0 && buffer_[position_ + 1] == 0;
        return;
    }
    // Left in place, the mark would make the first code line fail as a non-digit.
    if (filled_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) position_ = 3;   // UTF-8 mark
}

bool DxfGroupReader::Next(DxfGroup& group) {
    if (error_ != DxfError::kNone || at_end_) return false;
    if (!detected_) DetectForm();
    return binary_ ? NextBinary(group) : NextAscii(group);
}

// One line without its CR/LF; `ended` when no byte was left before it.
bool DxfGroupReader::ReadLine(std::string& line, bool& ended) {
    line.clear();
    ended = Peek() < 0;
    // A read error also looks like an end to Peek; only a clean end returns true with `ended` set.
    if (ended) return error_ == DxfError::kNone;
    for (int c = Take(); c >= 0 && c != '\n'; c = Take()) {
        // The limit is tested before CR is removed, so a CR counts towards it.
        if (line.size() >= kMaxDxfValueBytes) return Fail(DxfError::kLineTooLong);
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The loop also stops at -1. A last line without a newline is accepted, but one cut short by a
    // read error is not.
    return error_ == DxfError::kNone;
}

bool DxfGroupReader::NextAscii(DxfGroup& group) {
    std::string line;
    bool ended = false;
    if (!ReadLine(line, ended)) return false;
    // The end is clean only here, before a code line; after one it is kTruncated.
    if (ended) {
        at_end_ = true;
        return false;
    }
    size_t begin = 0, end = line.size();
    while (begin < end && IsBlank(line[begin])) ++begin;
    while (end > begin && IsBlank(line[end - 1])) --end;
    if (begin == end) return Fail(DxfError::kBadGroupCode);
    int code = 0;
    for (size_t i = begin; i < end; ++i) {
        if (line[i] < '0' || line[i] > '9') return Fail(DxfError::kBadGroupCode);
        code = code * 10 + (line[i] - '0');
        // Testing after each digit keeps `code` from overflowing: it is at most 1071 before a
        // step, so at most 10719 after it.
        if (code > kHighestGroupCode) return Fail(DxfError::kBadGroupCode);
    }
    // The value keeps its blanks, unlike the code line, and may be empty.
    if (!ReadLine(group.value, ended)) return false;
    if (ended) return Fail(DxfError::kTruncated);   // a group code without its value
    group.code = code;
    return true;
}

bool DxfGroupReader::ReadBinaryCode(int& code, bool& ended) {
    ended = Peek() < 0;
    if (ended) return error_ == DxfError::kNone;
    const int low = Take();
    // In one-byte files, 255 E9 03 (the last two in hex) gives 0xE9 | 0x03 << 8 = 1001, while a
    // plain 10 is the code itself.
    if (!wide_codes_ && low != 255) {
        code = low;
        return true;
    }
    // Two-byte codes, and in one-byte files the escape 255 before a two-byte code.
    const int first = wide_codes_ ? low : Take();
    const int second = Take();
    if (first < 0 || second < 0) return Fail(DxfError::kTruncated);
    code = first | (second << 8);
    return true;
}

bool DxfGroupReader::ReadZeroEnded(std::string& value) {
    value.clear();
    for (;;) {
        const int c = Take();
        if (c < 0) return Fail(DxfError::kTruncated);
        if (c == 0) return true;
        if (value.size() >= kMaxDxfValueBytes) return Fail(DxfError::kLineTooLong);
        value.push_back(static_cast<char>(c));
    }
}

// Goes through Take so that a skip can cross a buffer refill.
bool DxfGroupReader::Skip(size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (Take() < 0) return Fail(DxfError::kTruncated);
    }
    return true;
}

// Only strings reach `value`. Numbers and chunks are stepped over to reach the next group, leaving
// it empty.
bool DxfGroupReader::ReadBinaryValue(int code, std::string& value) {
    value.clear();
    const ValueType type = TypeOf(code);
    switch (type) {
        case ValueType::kNone: return Fail(DxfError::kBadGroupCode);
        case ValueType::kString: return ReadZeroEnded(value);
        case ValueType::kBinaryChunk: {
            // One length byte precedes the chunk, so at most 255 bytes follow.
            const int length = Take();
            if (length < 0) return Fail(DxfError::kTruncated);
            return Skip(static_cast<size_t>(length));
        }
        default: return Skip(FixedSize(type));
    }
}

bool DxfGroupReader::NextBinary(DxfGroup& group) {
    int code = 0;
    bool ended = false;
    if (!ReadBinaryCode(code, ended)) return false;
    if (ended) {
        at_end_ = true;
        return false;
    }
    // The code is stored only after its value was read; on failure group.code keeps its old
    // number, though group.value may have changed.
    if (!ReadBinaryValue(code, group.value)) return false;
    group.code = code;
    return true;
}

}  // namespace norvex
