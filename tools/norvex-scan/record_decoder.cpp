// Decoder of the library's result records: splits items, reads numbers and texts, builds the finding.
#include "record_decoder.h"

#include "text_codec.h"

namespace nxscan {
namespace {

// Turns the bytes of one result record into a ResultRecord by going down three levels of the same
// item layout: record, match list, match entry. DecodeResultRecord splits the outer container with
// SplitItems, picks the items it knows by name and hands "MatchInfo" to DecodeEntryList, which
// splits again and calls DecodeEntry for each entry. Split items only point into the input, so the
// bytes must stay alive while decoding runs; the finished record holds its own copies of the
// texts. The first failure at any level ends the decoding with false and a reason in `error`.
constexpr size_t kItemOverhead = 8;  // name length, type, value length, trailer

// Goes from the last byte to the first, so the highest byte is shifted up furthest: the bytes 34
// 12 give 0x12, then 0x1234. `count` may be 4 at most, or the upper bytes are shifted out of the
// result.
uint32_t ReadLe(const uint8_t* bytes, size_t count) {
    uint32_t value = 0;
    for (size_t i = count; i > 0; --i) value = (value << 8) | bytes[i - 1];
    return value;
}

// Compares without regard to ASCII case and without the locale. The final size check rejects a
// name that merely begins with `expected`, such as "FlagX" for "Flag".
bool SameName(const std::string& name, const char* expected) {
    size_t i = 0;
    for (; expected[i] != '\0'; ++i) {
        if (i >= name.size()) return false;
        char a = name[i];
        char b = expected[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return i == name.size();
}

// Item names are ASCII; anything else is shown as '?' so output stays valid UTF-8.
std::string PrintableName(const std::string& name) {
    std::string printable = name;
    for (char& c : printable) {
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    return printable;
}

std::string Describe(const RecordItem& item) {
    return "item \"" + PrintableName(item.name) + "\" has type " + std::to_string(item.type);
}

// Splits a nested container, prefixing any error with the item that holds it.
bool SplitNested(const RecordItem& holder, std::vector<RecordItem>& items, std::string& error) {
    if (SplitItems(holder.value, holder.length, items, error)) return true;
    error = "inside \"" + PrintableName(holder.name) + "\": " + error;
    return false;
}

bool DecodeEntry(const RecordItem& holder, MatchEntry& entry, std::string& error) {
    std::vector<RecordItem> items;
    if (!SplitNested(holder, items, error)) return false;
    for (const RecordItem& item : items) {
        // Stays null for a name not listed below, which skips the item before its type is looked
        // at; an unknown item of a non-text type therefore does not spoil the entry.
        std::string* target = nullptr;
        if (SameName(item.name, "Keyword")) target = &entry.keyword;
        else if (SameName(item.name, "MatchText")) target = &entry.match_text;
        else if (SameName(item.name, "PageIndex")) target = &entry.page_index;
        else if (SameName(item.name, "Content")) target = &entry.content;
        if (target == nullptr) continue;  // items this host does not show
        if (!ReadText(item, *target)) {
            error = "in a match entry, " + Describe(item);
            return false;
        }
        // Set even when the text is empty, so that the JSON output can tell an empty summary from
        // an absent one.
        if (target == &entry.content) entry.has_content = true;
    }
    return true;
}

bool DecodeEntryList(const RecordItem& holder, std::vector<MatchEntry>& matches,
                     std::string& error) {
    std::vector<RecordItem> items;
    if (!SplitNested(holder, items, error)) return false;
    for (const RecordItem& item : items) {
        if (!SameName(item.name, "MatchInfo")) continue;
        if (item.type != NORVEX_ITEM_ENTRY) {
            error = "in the match list, " + Describe(item);
            return false;
        }
        // A fresh entry for each item, so a field missing here cannot keep the value of the entry
        // before it.
        MatchEntry entry;
        if (!DecodeEntry(item, entry, error)) return false;
        matches.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

bool SplitItems(const uint8_t* data, size_t length, std::vector<RecordItem>& items,
                std::string& error) {
    items.clear();
    size_t offset = 0;
    while (offset < length) {
        const size_t left = length - offset;
        const uint8_t* item = data + offset;
        const size_t name_length = item[0];
        const size_t header = 1 + name_length + 1 + 4;
        // The offset counts from the start of this container. For a nested one, SplitNested puts
        // the name of the holding item in front.
        const std::string where = "item at offset " + std::to_string(offset);
        // Must come before the length field is read, because the name length alone decides where
        // that field lies. With the name "Flag" the header takes 1 + 4 + 1 + 4 = 10 bytes and the
        // length field starts at byte 6.
        if (left < header) {
            error = where + ": header runs past the end of the data (" + std::to_string(left) +
                    " bytes left)";
            return false;
        }
        const uint32_t value_length = ReadLe(item + 2 + name_length, 4);
        // The first test keeps `left - header - 2` from wrapping around, as these are unsigned
        // values. With 16 bytes left and a header of 10, a value of up to 4 bytes fits.
        if (left - header < 2 || value_length > left - header - 2) {
            error = where + ": value of " + std::to_string(value_length) +
                    " bytes runs past the end of the data (" + std::to_string(left) + " bytes left)";
            return false;
        }
        const uint8_t* trailer = item + header + value_length;
        if (trailer[0] != 0 || trailer[1] != 0) {
            error = where + ": not followed by two zero bytes";
            return false;
        }
        RecordItem parsed;
        parsed.name.assign(reinterpret_cast<const char*>(item + 1), name_length);
        parsed.type = item[1 + name_length];
        parsed.value = item + header;
        parsed.length = value_length;
        items.push_back(std::move(parsed));
        // Moves past header, value and trailer: "Flag" with a 4-byte value takes 4 + 4 + 8 = 16
        // bytes.
        offset += name_length + value_length + kItemOverhead;
    }
    return true;
}

bool ReadInteger(const RecordItem& item, uint32_t& value) {
    size_t width;
    switch (item.type) {
    case 1: case 6: width = 1; break;
    case 2: case 7: width = 2; break;
    case 3: case 4: case 5: case 8: case 9: case 10: width = 4; break;
    case NORVEX_ITEM_ANSI: {
        value = 0;
        // Eight hexadecimal digits fill the 32 bits, so reading stops there, or earlier at a zero
        // byte. An empty value gives 0 and counts as success.
        for (size_t i = 0; i < item.length && i < 8 && item.value[i] != 0; ++i) {
            const uint8_t c = item.value[i];
            uint32_t digit = 0;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            // A character that is no hexadecimal digit counts as 0 but still takes a place: "1F"
            // gives 31, "1x2" gives 0x102.
            value = value * 16 + digit;
        }
        return true;
    }
    default: return false;
    }
    // Only a value that is too short fails; of a longer one the first `width` bytes are used.
    if (item.length < width) return false;
    value = ReadLe(item.value, width);
    return true;
}

bool ReadText(const RecordItem& item, std::string& text) {
    if (item.type == NORVEX_ITEM_ANSI) {
        text = AnsiToUtf8(item.value, item.length);
        return true;
    }
    if (item.type == NORVEX_ITEM_WIDE) {
        text = Utf16LeToUtf8(item.value, item.length);
        return true;
    }
    return false;
}

bool DecodeResultRecord(const uint8_t* data, size_t length, ResultRecord& record,
                        std::string& error) {
    record = ResultRecord();
    std::vector<RecordItem> items;
    if (!SplitItems(data, length, items, error)) return false;
    bool has_path = false;
    for (const RecordItem& item : items) {
        bool ok = true;
        if (SameName(item.name, "Result")) {
            ok = ReadInteger(item, record.result);
        } else if (SameName(item.name, "Flag")) {
            ok = ReadInteger(item, record.flag);
        } else if (SameName(item.name, "FilePath")) {
            // A wide path turns back into its bytes; an ANSI one is shown as text.
            ok = item.type == NORVEX_ITEM_WIDE ? true : ReadText(item, record.file_path);
            if (item.type == NORVEX_ITEM_WIDE) record.file_path = Utf16LeToFileName(item.value, item.length);
            has_path = true;
        } else if (SameName(item.name, "Unreadable")) {
            ok = ReadText(item, record.unreadable);
        } else if (SameName(item.name, "MatchInfo")) {
            if (item.type != NORVEX_ITEM_ENTRY_LIST) {
                ok = false;
            } else if (!DecodeEntryList(item, record.matches, error)) {
                return false;
            }
        } else if (!item.name.empty()) {
            std::string text;
            if (ReadText(item, text)) record.extra_texts.emplace_back(PrintableName(item.name), std::move(text));
        }
        if (!ok) {
            error = Describe(item);
            return false;
        }
    }
    if (!has_path) {
        error = "no \"FilePath\" item";
        return false;
    }
    return true;
}

}  // namespace nxscan
