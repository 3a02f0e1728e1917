// The group pairs of a DXF drawing (a group code and its value), read from the ASCII or the binary form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace norvex {

// Where a drawing's bytes come from.
class DxfSource {
public:
    virtual ~DxfSource() = default;
    // Reads up to `length` bytes; the count, 0 at the end, -1 on a read error.
    virtual int64_t Read(void* buffer, size_t length) = 0;
};

// Why a drawing could not be read to its end.
enum class DxfError {
    kNone,
    kUnreadable,     // the file could not be opened or read
    kTruncated,      // the data ends inside a group or before the EOF marker
    kBadGroupCode,   // a code line that is not a group code, or a code of no known type
    kLineTooLong,    // one value longer than kMaxDxfValueBytes
    kTextTooLong,    // one text item longer than kMaxDxfItemBytes
    kTooMuchText,    // the blocks held for INSERTs exceed kMaxDxfHeldBytes
};

// A plain description of `error` for log lines.
const char* DxfErrorText(DxfError error);

// Bounds that keep the memory of a hostile drawing small.
inline constexpr size_t kMaxDxfValueBytes = 1 << 20;
inline constexpr size_t kMaxDxfItemBytes = 1 << 20;
inline constexpr size_t kMaxDxfHeldBytes = 64 << 20;

struct DxfGroup {
    int code = 0;
    std::string value;   // the text of a string group; in the ASCII form the line of any group
};

// Reads the pairs in order. The binary form is told by its sentinel; its
// values are decoded by the type each group code range has.
class DxfGroupReader {
public:
    explicit DxfGroupReader(DxfSource& source);

    // The next pair; false at the end of the data or on an error (error() tells).
    bool Next(DxfGroup& group);
    DxfError error() const { return error_; }
    // True when the data ended cleanly between two pairs.
    bool AtEnd() const { return at_end_; }

private:
    int Peek();
    int Take();
    bool Fail(DxfError error);
    void DetectForm();
    bool NextAscii(DxfGroup& group);
    bool NextBinary(DxfGroup& group);
    bool ReadLine(std::string& line, bool& ended);
    bool ReadBinaryCode(int& code, bool& ended);
    bool ReadBinaryValue(int code, std::string& value);
    bool ReadZeroEnded(std::string& value);
    bool Skip(size_t count);

    DxfSource& source_;
    std::vector<uint8_t> buffer_;
    size_t position_ = 0;
    size_t filled_ = 0;
    bool source_done_ = false;
    bool detected_ = false;
    bool binary_ = false;
    bool wide_codes_ = false;   // binary form with two-byte group codes (R13 and later)
    bool at_end_ = false;
    DxfError error_ = DxfError::kNone;
};

}  // namespace norvex
