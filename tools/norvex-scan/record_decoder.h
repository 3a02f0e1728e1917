// Decoder of the library's result records: the tag-length-value item layout and the finding it describes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "norvex/norvex.h"

namespace nxscan {

// One item of a container; `value` points into the decoded bytes.
struct RecordItem {
    std::string name;
    uint8_t type = 0;
    const uint8_t* value = nullptr;
    uint32_t length = 0;
};

// Splits a container (u8 name length N, N name bytes, u8 type (NORVEX_ITEM_*),
// u32le value length L, L value bytes, two zero bytes; repeated to the end) into its items.
// Returns false with a reason when an item runs past the end or its trailer is
// not two zero bytes; nothing outside [data, data + length) is ever read.
bool SplitItems(const uint8_t* data, size_t length, std::vector<RecordItem>& items,
                std::string& error);

// The integer value of a numeric item by its type code: 1 and 6 one byte,
// 2 and 7 two bytes, 3, 4, 5, 8, 9 and 10 four bytes (little-endian), 11 up to
// eight hexadecimal digits. False for other types or a value too short for its type.
bool ReadInteger(const RecordItem& item, uint32_t& value);

// Text of a text item as UTF-8: type 11 from the ANSI code page, type 13 from
// UTF-16LE. False for other types.
bool ReadText(const RecordItem& item, std::string& text);

// One keyword hit ("MatchInfo" entry); texts in UTF-8.
struct MatchEntry {
    std::string keyword;
    std::string match_text;
    std::string page_index;  // decimal digits as the library wrote them
    std::string content;
    bool has_content = false;
};

// One decoded result record; texts in UTF-8.
struct ResultRecord {
    std::string file_path;   // the name's bytes, as the file system holds them (not always UTF-8)
    std::string unreadable;  // why the path could not be opened ("Flag" NORVEX_RESULT_UNREADABLE)
    uint32_t result = 0;
    uint32_t flag = 0;  // 1 = a hit carried a classification mark, 2 = unreadable/encrypted
    // Further text items in record order, such as the mail header items of MSG files.
    std::vector<std::pair<std::string, std::string>> extra_texts;
    std::vector<MatchEntry> matches;
};

// Result flag bits.
constexpr uint32_t kFlagMarkedHit = 1;
constexpr uint32_t kFlagUnreadable = 2;   // encrypted or damaged: opened, but not read through
constexpr uint32_t kFlagNotOpened = NORVEX_RESULT_UNREADABLE;

// Decodes one whole record. False with a reason for malformed bytes, for a
// known item of the wrong type, and for a record without "FilePath".
bool DecodeResultRecord(const uint8_t* data, size_t length, ResultRecord& record,
                        std::string& error);

}  // namespace nxscan
