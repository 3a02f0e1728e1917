// A small RTF reader for message bodies: groups, control words, hex and Unicode characters, and the \htmltag groups of HTML-made bodies.
#include "rtf_text.h"

#include <cstdlib>
#include <vector>

#include "base/utf8.h"
#include "code_page.h"

namespace tessvar {

namespace {

// Turns an RTF body into UTF-8 in one pass. ReadRtfBody hands what follows the first brace to a
// Reader, whose loop moves pos_ through the bytes and sends braces to the group stack, backslashes
// to ControlWord and other text to Byte. The top GroupState decides whether text is kept. Kept
// bytes wait in pending_ until Flush decodes them into out_, so code that appends to out_ directly
// or changes the code page has to flush first.
constexpr size_t kMaxDepth = 256;

struct GroupState {
    bool skip = false;      // a destination whose text is not part of the body
    bool html_tag = false;  // inside {\*\htmltag...}: HTML of the original
    bool html_rtf = false;  // inside \htmlrtf ... \htmlrtf0: RTF-only text of an HTML-made body
    int unicode_skip = 1;   // \ucN: characters that stand in for each \uN
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Compares whole words, so a word that merely begins like one of these is not hidden. These
// destinations are hidden even without a leading \*, which OpenGroup handles.
bool IsHiddenDestination(std::string_view word) {
    static const char* const kHidden[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "object",
                                          "header", "footer", "listtable", "listoverridetable",
                                          "revtbl", "themedata", "datastore", "xmlnstbl", "generator"};
    for (const char* hidden : kHidden) {
        if (word == hidden) return true;
    }
    return false;
}

// Good for one Read call: the position, the group stack and the output are not reset.
class Reader {
public:
    // The first entry stands for the outermost group, whose brace ReadRtfBody has already passed.
    // Read never pops it, so state() has a top at any time.
    explicit Reader(std::string_view rtf) : rtf_(rtf) { groups_.emplace_back(); }

    RtfBody Read() {
        while (pos_ < rtf_.size()) {
            const char c = rtf_[pos_++];
            if (c == '{') {
                OpenGroup();
            } else if (c == '}') {
                if (groups_.size() == 1) break;   // the body's own group is closed
                Flush();
                groups_.pop_back();
            } else if (c == '\\') {
                ControlWord();
            } else if (c != '\r' && c != '\n') {
                Byte(c);
            }
        }
        Flush();
        RtfBody body;
        body.from_html = from_html_;
        (from_html_ ? body.html : body.text) = std::move(out_);
        return body;
    }

private:
    GroupState& state() { return groups_.back(); }
    // A hidden group wins over the HTML flags. In an HTML-made body, text in an htmltag group is
    // kept even under \htmlrtf, and other text is kept while \htmlrtf is off. In a plain body the
    // two HTML flags have no say.
    bool Emitting() const {
        const GroupState& s = groups_.back();
        if (s.skip) return false;
        return from_html_ ? (s.html_tag || !s.html_rtf) : true;
    }

    void OpenGroup() {
        Flush();
        if (groups_.size() >= kMaxDepth) return;   // read on as one flat group
        // The new group starts as a copy of its parent, so a plain group inside a hidden one is
        // hidden too, and what it changes ends at its closing brace.
        groups_.push_back(groups_.back());
        // "{\*\word": a destination that readers who do not know it leave out.
        if (rtf_.substr(pos_, 2) == "\\*") {
            pos_ += 2;
            // The word is only peeked at here; the main loop then reads it through ControlWord,
            // which also consumes its number and the space after it.
            const std::string_view word = PeekWord();
            if (word.substr(0, 7) == "htmltag" || word.substr(0, 8) == "mhtmltag") {
                state().html_tag = true;
                state().skip = false;
            } else {
                state().skip = true;
            }
        }
    }

    std::string_view PeekWord() const {
        size_t at = pos_;
        if (at < rtf_.size() && rtf_[at] == '\\') ++at;
        const size_t begin = at;
        while (at < rtf_.size() && IsLetter(rtf_[at])) ++at;
        return rtf_.substr(begin, at - begin);
    }

    void ControlWord() {
        if (pos_ >= rtf_.size()) return;
        const char c = rtf_[pos_];
        if (!IsLetter(c)) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        const size_t begin = pos_;
        while (pos_ < rtf_.size() && IsLetter(rtf_[pos_])) ++pos_;
        const std::string_view word = rtf_.substr(begin, pos_ - begin);
        bool has_value = false;
        long value = 0;
        const size_t number = pos_;
        // The number takes at most 11 characters with its sign, enough for -2147483648; further
        // digits are read as text.
        if (pos_ < rtf_.size() && (rtf_[pos_] == '-' || (rtf_[pos_] >= '0' && rtf_[pos_] <= '9'))) {
            ++pos_;
            while (pos_ < rtf_.size() && rtf_[pos_] >= '0' && rtf_[pos_] <= '9' && pos_ - number < 11) ++pos_;
            value = std::strtol(std::string(rtf_.substr(number, pos_ - number)).c_str(), nullptr, 10);
            has_value = true;
        }
        // One space ends a control word and belongs to it; a second one is body text. The data of
        // \bin starts right after this space.
        if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;
        Word(word, has_value, value);
    }

    void ControlSymbol(char c) {
        if (c == '\'') {
            if (pos_ + 2 <= rtf_.size() && HexValue(rtf_[pos_]) >= 0 && HexValue(rtf_[pos_ + 1]) >= 0) {
                // Two hex digits make one byte: \'e9 gives 14 * 16 + 9 = 233. It waits in pending_
                // beside its neighbours, so a double-byte character written as \'c4\'e3 is decoded
                // whole in code page 936.
                Byte(static_cast<char>(HexValue(rtf_[pos_]) * 16 + HexValue(rtf_[pos_ + 1])));
                pos_ += 2;
            }
        } else if (c == '\\' || c == '{' || c == '}') {
            Byte(c);
        } else if (c == '~') {
            Byte(' ');
        } else if (c == '\r' || c == '\n') {
            Text("\r\n");
        }
    }

    void Word(std::string_view word, bool has_value, long value) {
        if (word == "fromhtml") {
            from_html_ = true;
        } else if (word == "ansicpg" && has_value && value > 0) {
            // Bytes already collected belong to the old code page and are decoded before it
            // changes.
            Flush();
            code_page_ = static_cast<unsigned>(value);
        } else if (word == "htmlrtf") {
            Flush();
            // \htmlrtf and \htmlrtf1 switch this on, \htmlrtf0 switches it off, within the current
            // group.
            state().html_rtf = !has_value || value != 0;
        } else if (word == "uc" && has_value && value >= 0) {
            state().unicode_skip = static_cast<int>(value);
        } else if (word == "u" && has_value) {
            Unicode(value);
        } else if (word == "bin" && has_value && value > 0) {
            // Raw bytes follow; they are data, never RTF.
            pos_ = static_cast<size_t>(value) < rtf_.size() - pos_ ? pos_ + static_cast<size_t>(value) : rtf_.size();
        } else if (word == "par" || word == "line") {
            Text("\r\n");
        } else if (word == "tab") {
            Text("\t");
        } else if (IsHiddenDestination(word)) {
            Flush();
            // Hides the rest of the current group, up to its closing brace.
            state().skip = true;
        }
    }

    void Unicode(long value) {
        const char32_t code_point = static_cast<char32_t>(value < 0 ? value + 65536 : value);
        if (Emitting()) {
            Flush();
            norvex::base::AppendUtf8(out_, code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)
                                               ? norvex::base::kReplacementCharacter
                                               : code_point);
        }
        // The stand-in characters that follow are for readers without Unicode.
        for (int i = 0; i < state().unicode_skip && pos_ < rtf_.size(); ++i) {
            if (rtf_[pos_] == '\\' && pos_ + 1 < rtf_.size() && rtf_[pos_ + 1] == '\'') {
                pos_ = pos_ + 4 <= rtf_.size() ? pos_ + 4 : rtf_.size();
            } else if (rtf_[pos_] == '{' || rtf_[pos_] == '}' || rtf_[pos_] == '\\') {
                break;
            } else {
                ++pos_;
            }
        }
    }

    void Byte(char c) {
        if (Emitting()) pending_.push_back(c);
    }
    void Text(const char* text) {
        if (!Emitting()) return;
        // Earlier bytes are decoded first to keep the order. The text itself is ASCII and needs no
        // decoding.
        Flush();
        out_ += text;
    }
    // Bytes collected so far decoded in the body's code page.
    void Flush() {
        if (pending_.empty()) return;
        out_ += CodePageToUtf8(pending_, code_page_);
        pending_.clear();
    }

    std::string_view rtf_;
    size_t pos_ = 0;
    std::vector<GroupState> groups_;
    bool from_html_ = false;
    unsigned code_page_ = 1252;
    std::string pending_;
    std::string out_;
};

}  // namespace

RtfBody ReadRtfBody(std::string_view rtf) {
    // The body is the content of its outermost group.
    const size_t open = rtf.find('{');
    // Without a brace there is no group to read, so the body comes back empty.
    if (open == std::string_view::npos) return RtfBody{};
    return Reader(rtf.substr(open + 1)).Read();
}

}  // namespace tessvar
