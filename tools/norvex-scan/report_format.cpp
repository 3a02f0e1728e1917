// Formatting of decoded result records as JSON lines and as readable text.
#include "report_format.h"

#include <cstdint>
#include <cstdio>

#include "text_codec.h"

namespace nxscan {
namespace {

// Turns one decoded record into output text, either a JSON object on a single line or an indented
// block for a terminal. Both forms are built by appending to a string, and nothing is kept between
// calls. In the JSON form texts are quoted by JsonString, or by JsonPath for the path. In the
// readable form they pass through Printable or OneLine first and only then through Paint, because
// Printable would escape the colour sequences too.
constexpr char kBold[] = "\033[1m";
constexpr char kRed[] = "\033[31m";
constexpr char kYellow[] = "\033[33m";
constexpr char kMagenta[] = "\033[35m";
constexpr char kDim[] = "\033[2m";
constexpr char kReset[] = "\033[0m";

bool IsDecimal(const std::string& text) {
    // Nine digits give at most 999999999, which fits a 32-bit long, so std::stol in JsonPageIndex
    // cannot throw for a text accepted here.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string JsonPageIndex(const std::string& page) {
    if (!IsDecimal(page)) return JsonString(page);
    // Going through a number drops leading zeros, which JSON does not allow: "007" becomes 7.
    return std::to_string(std::stol(page));
}

// Runs of blanks and line breaks become one blank so that a summary stays on one
// line; other control characters are escaped.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\r' || c == '\n' || c == '\t';
        // A blank is dropped at the start or after one already written, so "a\r\n b" becomes "a
        // b".
        if (blank && (line.empty() || line.back() == ' ')) continue;
        line += blank ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Escaping comes last: line breaks and tabs are plain blanks by now and do not show up as
    // "\x0A" or "\x09".
    return Printable(line);
}

std::string Paint(const std::string& text, const char* colour, bool color) {
    return color ? colour + text + kReset : text;
}

}  // namespace

// Outside text with each control character written as "\xNN": a file name cannot
// start a line of its own or send sequences to the terminal.
std::string Printable(const std::string& text) {
    std::string out;
    // The unsigned type matters: as negative chars, UTF-8 bytes from 0x80 up would fail the test
    // against 0x20 and be escaped.
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
        out += escaped;
    }
    return out;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // JSON requires escapes below 0x20; DEL is escaped as well. Bytes from 0x80 up are
            // copied, so the result is valid JSON only for UTF-8 input.
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// A path that is valid UTF-8 as a JSON string, any other as {"bytes": base64 of its bytes},
// so that a script can open the very file again.
std::string JsonPath(const std::string& path) {
    if (IsUtf8(path)) return JsonString(path);
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (size_t i = 0; i < path.size(); i += 3) {
        // Up to three bytes fill 24 bits from the top, missing ones staying zero. The casts keep a
        // negative char from spreading its sign over the other bits.
        uint32_t group = static_cast<uint8_t>(path[i]) << 16;
        if (i + 1 < path.size()) group |= static_cast<uint8_t>(path[i + 1]) << 8;
        if (i + 2 < path.size()) group |= static_cast<uint8_t>(path[i + 2]);
        encoded += kDigits[(group >> 18) & 63];
        encoded += kDigits[(group >> 12) & 63];
        // Padding marks the missing bytes: the single byte 0xFF gives "/w==".
        encoded += i + 1 < path.size() ? kDigits[(group >> 6) & 63] : '=';
        encoded += i + 2 < path.size() ? kDigits[group & 63] : '=';
    }
    return "{\"bytes\":\"" + encoded + "\"}";
}

std::string FormatJsonLine(const ResultRecord& record) {
    std::string line = "{\"FilePath\":" + JsonPath(record.file_path) +
                       ",\"Result\":" + std::to_string(record.result) +
                       ",\"Flag\":" + std::to_string(record.flag);
    for (const auto& [name, text] : record.extra_texts) {
        // The item's own name becomes a key beside the fixed ones; items with equal names are
        // written as repeated keys, not merged.
        line += "," + JsonString(name) + ":" + JsonString(text);
    }
    line += ",\"MatchInfo\":[";
    for (size_t i = 0; i < record.matches.size(); ++i) {
        const MatchEntry& entry = record.matches[i];
        if (i > 0) line += ",";
        line += "{\"Keyword\":" + JsonString(entry.keyword) +
                ",\"MatchText\":" + JsonString(entry.match_text) +
                ",\"PageIndex\":" + JsonPageIndex(entry.page_index);
        // Absent and empty differ here: an item present without text is written as "Content":"".
        if (entry.has_content) line += ",\"Content\":" + JsonString(entry.content);
        line += "}";
    }
    return line + "]}\n";
}

std::string FormatReadable(const ResultRecord& record, bool color) {
    std::string text = Paint(Printable(record.file_path), kBold, color);
    // The flag is tested bit by bit, so a value of 3 shows both tags.
    if (record.flag & kFlagMarkedHit) text += "  " + Paint("[marked]", kRed, color);
    if (record.flag & kFlagUnreadable) text += "  " + Paint("[encrypted or damaged]", kMagenta, color);
    if (record.result == 0) text += "  " + Paint("(no hit)", kDim, color);
    text += "\n";
    for (const auto& [name, value] : record.extra_texts) {
        text += "    " + Printable(name) + ": " + OneLine(value) + "\n";
    }
    for (const MatchEntry& entry : record.matches) {
        text += "    " + Paint(Printable(entry.keyword), kYellow, color);
        // The matched text is shown only where it differs from the keyword.
        if (entry.match_text != entry.keyword) text += " as \"" + OneLine(entry.match_text) + "\"";
        if (entry.page_index != "0" && !entry.page_index.empty()) text += "  page " + Printable(entry.page_index);
        // Unlike the JSON line, this form also leaves out a summary that is present but empty.
        if (entry.has_content && !entry.content.empty()) {
            text += "  " + Paint(OneLine(entry.content), kDim, color);
        }
        text += "\n";
    }
    return text;
}

}  // namespace nxscan
