// Header blocks unfolded into fields, RFC 2047 encoded words, and RFC 2231 parameters of structured fields.
#include "readers/mime_headers.h"

#include <map>

#include "readers/mime_decode.h"
#include "text/charsets.h"

namespace norvex {

namespace {

// Turns raw header lines into fields, and field values into bytes, tokens, parameters or text.
// SplitHeaders finds the block and MimeHeaders::Parse unfolds it; values stay encoded until a
// caller passes one to the free functions. HeaderBytes and HeaderText share SplitEncodedWords,
// while FieldParameter builds on ReadParameters and yields what ParameterText takes. Malformed
// pieces are skipped or kept as plain text; Parse alone rejects its input, when a block is beyond
// the bounds.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\r' || c == '\n'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A field name: printable ASCII without the colon and without white space.
bool IsFieldName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, the second catches them.
        if (c <= ' ' || c >= 127 || c == ':') return false;
    }
    return true;
}

// One piece of a field value: plain text, or the bytes of encoded words in one charset.
struct ValuePiece {
    std::string bytes;
    std::string charset;   // empty for plain text
};

// Reads the encoded word at `value[at]` ("=?charset?B?text?="); false when it is none.
bool ReadEncodedWord(std::string_view value, size_t at, ValuePiece& word, size_t& end) {
    if (value.compare(at, 2, "=?") != 0) return false;
    const size_t charset_end = value.find('?', at + 2);
    if (charset_end == std::string_view::npos || charset_end == at + 2 || charset_end - at > 80) return false;
    // Demands exactly one character between the second and third '?', which also makes the read of
    // the encoding letter below stay in range.
    if (charset_end + 2 >= value.size() || value[charset_end + 2] != '?') return false;
    const char encoding = LowerAscii(value[charset_end + 1]);
    if (encoding != 'b' && encoding != 'q') return false;
    const size_t text_start = charset_end + 3;
    // The search starts behind the third '?', so in "=?utf-8?Q?=41?=" the "?=" formed by that mark
    // and the first escape is not taken for the end.
    const size_t text_end = value.find("?=", text_start);
    if (text_end == std::string_view::npos) return false;
    const std::string_view text = value.substr(text_start, text_end - text_start);
    for (const char c : text) {
        // White space means the word was never closed and the "?=" found belongs to something
        // later; the caller then keeps the characters as plain text.
        if (IsSpace(c)) return false;
    }
    std::string_view charset = value.substr(at + 2, charset_end - at - 2);
    charset = charset.substr(0, charset.find('*'));   // an RFC 2231 language suffix
    word.charset.assign(charset);
    word.bytes = encoding == 'b' ? DecodeBase64(text) : DecodeQuotedPrintable(text, true);
    end = text_end + 2;
    return true;
}

// The value split into plain runs and encoded words, adjacent words of one charset joined (a
// character may be split between them) and the white space between encoded words dropped.
std::vector<ValuePiece> SplitEncodedWords(std::string_view value) {
    std::vector<ValuePiece> pieces;
    std::string plain;
    // Set at the first word and not reset: `plain` holds just what came since the latest word, so
    // text in between shows there.
    bool after_word = false;
    size_t i = 0;
    while (i < value.size()) {
        ValuePiece word;
        size_t end = 0;
        if (value[i] == '=' && ReadEncodedWord(value, i, word, end)) {
            const bool only_space = Trim(plain).empty();
            if (!(after_word && only_space) && !plain.empty()) pieces.push_back({plain, std::string()});
            plain.clear();
            // Joining bytes before any charset decoding keeps split characters whole:
            // "=?utf-8?B?5Lg=?= =?utf-8?B?rQ==?=" gives E4 B8 and AD, which are one character only
            // together. Base64 is undone per word, since each has its own padding.
            if (after_word && only_space && !pieces.empty() && SameNoCase(pieces.back().charset, word.charset)) {
                pieces.back().bytes += word.bytes;
            } else {
                pieces.push_back(std::move(word));
            }
            after_word = true;
            i = end;
            continue;
        }
        plain.push_back(value[i]);
        ++i;
    }
    if (!plain.empty()) pieces.push_back({plain, std::string()});
    return pieces;
}

// Tries `code_page` first and falls back when it is 0 or the decoding fails. A failure of the
// fallback is not reported to the caller.
nxstring DecodeIn(unsigned code_page, std::string_view bytes, unsigned fallback) {
    nxstring text;
    if (code_page != 0 && DecodeText(code_page, bytes, text)) return text;
    DecodeText(fallback, bytes, text);
    return text;
}

// One parameter as written: its attribute (lower case) and value (quotes removed).
struct RawParameter {
    std::string attribute;
    std::string value;
};

// Reads the parameters after the first ';' of `value`, at most `limit` of them.
std::vector<RawParameter> ReadParameters(std::string_view value, size_t limit) {
    std::vector<RawParameter> parameters;
    // Skips the field's leading token; a value without ';' has no parameters and gives an empty
    // list.
    size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size() && parameters.size() < limit) {
        while (i < value.size() && (IsSpace(value[i]) || value[i] == ';')) ++i;
        const size_t name_start = i;
        while (i < value.size() && value[i] != '=' && value[i] != ';') ++i;
        RawParameter parameter;
        for (const char c : Trim(value.substr(name_start, i - name_start))) parameter.attribute.push_back(LowerAscii(c));
        if (i < value.size() && value[i] == '=') {
            ++i;
            while (i < value.size() && IsSpace(value[i])) ++i;
            if (i < value.size() && value[i] == '"') {
                // An unclosed quote runs to the end of the value. A ';' inside quotes is ordinary
                // text, and a backslash gives way to the character after it.
                for (++i; i < value.size() && value[i] != '"'; ++i) {
                    if (value[i] == '\\' && i + 1 < value.size()) ++i;
                    parameter.value.push_back(value[i]);
                }
                if (i < value.size()) ++i;   // the closing quote
            } else {
                const size_t start = i;
                while (i < value.size() && value[i] != ';') ++i;
                // Inner blanks survive: `name=my file.txt; x=1` gives "my file.txt".
                parameter.value.assign(Trim(value.substr(start, i - start)));
            }
        }
        // Drops the nameless entry that a trailing ';' produces. A name without '=' is kept with
        // an empty value.
        if (!parameter.attribute.empty()) parameters.push_back(std::move(parameter));
    }
    return parameters;
}

constexpr size_t kMaxParameters = 1000;
constexpr int kMaxSections = 1000;

}  // namespace

bool MimeHeaders::Parse(std::string_view block) {
    fields_.clear();
    if (block.size() > kMaxHeaderBytes) return false;
    bool in_field = false;
    while (!block.empty()) {
        const size_t line_end = block.find('\n');
        std::string_view line = block.substr(0, line_end);
        block.remove_prefix(line_end == std::string_view::npos ? block.size() : line_end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && IsBlank(line.front())) {
            // The leading blank of the continuation stays as the separator: "Subject: a" followed
            // by " b" becomes "a b". After a skipped line the continuation is skipped too, so it
            // cannot attach to an earlier field.
            if (in_field) fields_.back().value.append(line.data(), line.size());
            continue;
        }
        const size_t colon = line.find(':');
        const std::string_view name = colon == std::string_view::npos ? std::string_view() : Trim(line.substr(0, colon));
        in_field = IsFieldName(name);
        if (!in_field) continue;
        // Fields read so far remain in place on this failure, with their values not yet trimmed.
        if (fields_.size() == kMaxHeaderFields) return false;
        fields_.push_back({std::string(name), std::string(line.substr(colon + 1))});
    }
    // Trimming waits until all continuations are appended, so blanks at a fold are not lost.
    for (MimeField& field : fields_) field.value = std::string(Trim(field.value));
    return true;
}

// The pointer leads into `fields_`, so it is good only until the next Parse or the end of this
// object.
const std::string* MimeHeaders::Find(std::string_view name) const {
    for (const MimeField& field : fields_) {
        if (SameNoCase(field.name, name)) return &field.value;
    }
    return nullptr;
}

HeaderSplit SplitHeaders(std::string_view text) {
    // No header fields at all: the text begins with the empty line.
    if (text.compare(0, 2, "\r\n") == 0) return {std::string_view(), 2};
    if (text.compare(0, 1, "\n") == 0) return {std::string_view(), 1};
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        // The block keeps the line break of its last field. In "A: 1\r\n\r\nbody" that '\n' is at
        // 5, so the block is 6 bytes long and the body starts at 5 + 3 = 8.
        if (at + 1 < text.size() && text[at + 1] == '\n') return {text.substr(0, at + 1), at + 2};
        if (at + 2 < text.size() && text[at + 1] == '\r' && text[at + 2] == '\n') return {text.substr(0, at + 1), at + 3};
    }
    return {text, text.size()};
}

std::string HeaderBytes(std::string_view value) {
    std::string bytes;
    for (const ValuePiece& piece : SplitEncodedWords(value)) bytes += piece.bytes;
    return bytes;
}

nxstring HeaderText(std::string_view value, unsigned code_page) {
    nxstring text;
    for (const ValuePiece& piece : SplitEncodedWords(value)) {
        // Plain pieces have no charset and use the caller's code page, which is also the fallback
        // for encoded words.
        const unsigned own = piece.charset.empty() ? code_page : CodePageOfCharset(piece.charset);
        text += DecodeIn(own, piece.bytes, code_page);
    }
    return text;
}

std::string FieldToken(std::string_view value) {
    std::string token;
    for (const char c : Trim(value.substr(0, value.find(';')))) token.push_back(LowerAscii(c));
    return token;
}

MimeParameter FieldParameter(std::string_view value, std::string_view name) {
    struct Section {
        std::string value;
        bool extended;   // percent escapes, and in section 0 the charset'language' prefix
    };
    MimeParameter result;
    std::map<int, Section> sections;   // by section number
    for (RawParameter& parameter : ReadParameters(value, kMaxParameters)) {
        const std::string& attribute = parameter.attribute;
        if (SameNoCase(attribute, name)) {
            // The first plain occurrence wins; later duplicates are ignored.
            if (!result.found) result.value = std::move(parameter.value);
            result.found = true;
            continue;
        }
        // The length test comes first because the character after the name is read next; it must
        // be '*' for an RFC 2231 form.
        if (attribute.size() <= name.size() || !SameNoCase(std::string_view(attribute).substr(0, name.size()), name) ||
            attribute[name.size()] != '*') {
            continue;
        }
        // "name*" (one extended section), "name*N" or "name*N*".
        std::string_view rest = std::string_view(attribute).substr(name.size() + 1);
        bool extended = rest.empty();
        int number = 0;
        if (!rest.empty()) {
            if (rest.back() == '*') {
                extended = true;
                rest.remove_suffix(1);
            }
            // At most three digits, so the number cannot overflow. "name**" leaves nothing here
            // and is skipped.
            if (rest.empty() || rest.size() > 3) continue;
            for (const char c : rest) {
                if (c < '0' || c > '9') {
                    number = -1;
                    break;
                }
                number = number * 10 + (c - '0');
            }
            if (number < 0 || number >= kMaxSections) continue;
        }
        // A repeated section number replaces the earlier one, unlike a repeated plain parameter.
        sections[number] = {std::move(parameter.value), extended};
    }
    // Without a section 0 the plain value, if there was one, stands. Otherwise the sections
    // replace it, wherever they appear in the field.
    if (sections.empty() || sections.begin()->first != 0) return result;
    std::string joined;
    int expected = 0;
    // The map runs in number order, so sections may be written in any order; 0, 1 and 3 yield the
    // first two.
    for (auto& [number, section] : sections) {
        if (number != expected++) break;   // a gap ends the value
        std::string_view text = section.value;
        if (number == 0 && section.extended) {
            // charset'language'value
            const size_t first = text.find('\'');
            const size_t second = first == std::string_view::npos ? first : text.find('\'', first + 1);
            // With fewer than two quotes there is no prefix: the text is kept whole and the
            // charset stays empty.
            if (second != std::string_view::npos) {
                result.charset.assign(text.substr(0, first));
                text.remove_prefix(second + 1);
            }
        }
        // Escapes are undone per section and only where marked: `f*0*=utf-8''a%20; f*1=b%20` gives
        // "a b%20".
        joined += section.extended ? DecodePercentEscapes(text) : std::string(text);
    }
    result.value = std::move(joined);
    result.found = true;
    return result;
}

nxstring ParameterText(const MimeParameter& parameter, unsigned code_page) {
    // Without a charset the value may still hold encoded words, so it goes through HeaderText;
    // with one, its bytes are decoded directly and not searched for them.
    if (parameter.charset.empty()) return HeaderText(parameter.value, code_page);
    return DecodeIn(CodePageOfCharset(parameter.charset), parameter.value, code_page);
}

}  // namespace norvex
