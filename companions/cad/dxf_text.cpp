// Turns the bytes of DXF string groups into UTF-16 text, with escapes, control codes and MTEXT formatting resolved.
#include "dxf_text.h"

#include "platform/platform.h"
#include "text/convert.h"

namespace norvex {

namespace {

// The code pages of the \M+N escapes, by N.
const unsigned kMultiByteCodePages[] = {0, 932, 950, 949, 1361, 936};

int HexValue(nxchar c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of `count` hexadecimal digits at `at`, or -1.
long HexAt(const nxstring& text, size_t at, size_t count) {
    if (at + count > text.size()) return -1;
    long value = 0;
    for (size_t i = 0; i < count; ++i) {
        const int digit = HexValue(text[at + i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

class TextDecoder {
public:
    TextDecoder(const nxstring& text, bool formatted) : text_(text), formatted_(formatted) {}

    nxstring Run() {
        while (at_ < text_.size()) {
            const nxchar c = text_[at_];
            if (c == '\\' && Escape()) continue;
            if (c == '%' && ControlCode()) continue;
            if (formatted_ && (c == '{' || c == '}')) {
                ++at_;
                continue;
            }
            out_.push_back(c);
            ++at_;
        }
        return out_;
    }

private:
    // \U+XXXX and \M+NXXXX in every string; the formatting codes in MTEXT.
    bool Escape() {
        if (at_ + 1 >= text_.size()) return false;
        const nxchar kind = text_[at_ + 1];
        if ((kind == 'U' || kind == 'u') && at_ + 2 < text_.size() && text_[at_ + 2] == '+') {
            const long unit = HexAt(text_, at_ + 3, 4);
            if (unit < 0) return false;
            out_.push_back(static_cast<nxchar>(unit));
            at_ += 7;
            return true;
        }
        if ((kind == 'M' || kind == 'm') && at_ + 2 < text_.size() && text_[at_ + 2] == '+') {
            const long page = HexAt(text_, at_ + 3, 1);
            const long bytes = HexAt(text_, at_ + 4, 4);
            if (page < 1 || page > 5 || bytes < 0) return false;
            out_ += MultiByteCharacter(kMultiByteCodePages[page], bytes);
            at_ += 8;
            return true;
        }
        return formatted_ && FormattingCode(kind);
    }

    // The two bytes of a \M+ escape; a code page other than the ANSI one cannot be converted here.
    static nxstring MultiByteCharacter(unsigned code_page, long bytes) {
        if (code_page == platform::AnsiCodePage()) {
            const char pair[] = {static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xFF), 0};
            nxstring wide = AnsiToWide(pair);
            if (!wide.empty()) return wide;
        }
        return nxstring(1, '?');
    }

    bool FormattingCode(nxchar kind) {
        switch (kind) {
            case 'P':
            case 'X': Emit('\n', 2); return true;
            case '~': Emit(' ', 2); return true;
            case '\\':
            case '{':
            case '}': Emit(kind, 2); return true;
            case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': case 'N':
                at_ += 2;
                return true;
            case 'A': case 'C': case 'c': case 'f': case 'F': case 'H': case 'h':
            case 'Q': case 'T': case 'W': case 'p':
                SkipPastSemicolon(nullptr);
                return true;
            case 'S':
                SkipPastSemicolon(&out_);   // a stacked fraction keeps its parts as "top/bottom"
                return true;
            default: return false;
        }
    }

    void Emit(nxchar c, size_t consumed) {
        out_.push_back(c);
        at_ += consumed;
    }

    // Skips the code and its argument up to the ';' (or the end); a stack's parts go to `keep`.
    void SkipPastSemicolon(nxstring* keep) {
        size_t i = at_ + 2;
        for (; i < text_.size() && text_[i] != ';'; ++i) {
            if (keep == nullptr) continue;
            const nxchar c = text_[i];
            keep->push_back(c == '^' || c == '#' ? nxchar('/') : c);
        }
        at_ = i < text_.size() ? i + 1 : i;
    }

    // %%d, %%p, %%c, %%% and the %%u/%%o toggles of TEXT strings.
    bool ControlCode() {
        if (at_ + 2 >= text_.size() || text_[at_ + 1] != '%') return false;
        switch (text_[at_ + 2]) {
            case 'd': case 'D': Emit(0x00B0, 3); return true;
            case 'p': case 'P': Emit(0x00B1, 3); return true;
            case 'c': case 'C': Emit(0x2300, 3); return true;
            case '%': Emit('%', 3); return true;
            case 'u': case 'U': case 'o': case 'O':
                at_ += 3;
                return true;
            default: return false;
        }
    }

    const nxstring& text_;
    const bool formatted_;
    size_t at_ = 0;
    nxstring out_;
};

}  // namespace

void DxfEncoding::SetVersion(const std::string& version) {
    // Versions are "AC" and four digits, so they compare as strings.
    utf8_ = version.size() == 6 && version.compare(0, 2, "AC") == 0 && version >= "AC1021";
}

void DxfEncoding::SetCodePage(const std::string& code_page) {
    code_page_ = 0;
    const std::string prefix = "ANSI_";
    if (code_page.size() <= prefix.size() || !EqualsNoCase(code_page.substr(0, prefix.size()), prefix)) return;
    unsigned value = 0;
    for (size_t i = prefix.size(); i < code_page.size() && value < 100000; ++i) {
        if (code_page[i] < '0' || code_page[i] > '9') return;
        value = value * 10 + static_cast<unsigned>(code_page[i] - '0');
    }
    code_page_ = value;
}

nxstring DxfEncoding::DecodeBytes(const std::string& bytes) const {
    if (utf8_) return Utf8ToWide(bytes);
    if (code_page_ == 0 || code_page_ == platform::AnsiCodePage()) return AnsiToWide(bytes);
    // Another code page than the system's: its ASCII part is certain, the rest is not.
    nxstring text;
    for (const char c : bytes) text.push_back(static_cast<unsigned char>(c) < 0x80 ? nxchar(c) : nxchar('?'));
    return text;
}

nxstring DxfEncoding::Decode(const std::string& bytes, bool formatted) const {
    return TextDecoder(DecodeBytes(bytes), formatted).Run();
}

}  // namespace norvex
