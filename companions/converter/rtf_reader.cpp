// The RTF tokenizer and the group states behind ReadRtf.
#include "rtf_reader.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "font_charsets.h"

namespace kavrin {

namespace {

// Destinations whose text is not the document's: tables, metadata, pictures and object data,
// shape properties, note separators. Field instructions are read apart (MACROBUTTON shows text).
constexpr const char* kSkippedDestinations[] = {
    "colortbl", "stylesheet", "info", "pict", "objdata", "objclass", "objname", "themedata",
    "colorschememapping", "datastore", "latentstyles", "xmlnstbl", "rsidtbl", "listtable", "listoverridetable",
    "filetbl", "revtbl", "generator", "nonshppict", "blipuid", "sp", "picprop", "ftnsep", "ftnsepc",
    "aftnsep", "aftnsepc", "atnid", "atnauthor", "pgdsctbl", "protusertbl", "userprops", "docvar", "template",
};

struct Replacement {
    const char* word;
    const char16_t* text;
};

constexpr Replacement kReplacements[] = {
    {"par", u"\n"},       {"line", u"\n"},      {"row", u"\n"},       {"sect", u"\n"},
    {"tab", u"\t"},       {"cell", u"\t"},      {"page", u"\f"},      {"emdash", u"\u2014"},
    {"endash", u"\u2013"}, {"bullet", u"\u2022"}, {"lquote", u"\u2018"}, {"rquote", u"\u2019"},
    {"ldblquote", u"\u201C"}, {"rdblquote", u"\u201D"}, {"emspace", u" "}, {"enspace", u" "},
    {"qmspace", u" "},
};

struct GroupState {
    bool skip = false;   // inside a destination whose text is not shown
    bool starred = false;       // this group opened with \* (its skip comes from that alone)
    bool instruction = false;   // inside a field instruction, whose text is collected apart
    bool font_table = false;    // inside the font table, whose \fN and \fcharsetN are read
    int unicode_fallback = 1;   // \ucN: characters that follow each \uN for readers without Unicode
    int64_t font = -1;          // \fN in effect; -1: the default font \deffN
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class RtfParser {
public:
    RtfParser(std::string_view rtf, const CodePageDecoder& decode, std::u16string& text)
        : in_(rtf), decode_(decode), out_(text) {}

    RtfStatus Run() {
        if (in_.substr(0, 5) != "{\\rtf") return RtfStatus::kNotRtf;
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '{') {
                FlushBytes();
                if (groups_.size() >= kMaxRtfDepth) return RtfStatus::kTooDeep;
                groups_.push_back(state_);
                state_.starred = false;
                fallback_left_ = 0;
                ++pos_;
            } else if (c == '}') {
                FlushBytes();
                ++pos_;
                if (groups_.empty()) return RtfStatus::kRead;   // a stray brace after the document
                const bool closed_instruction = state_.instruction;
                state_ = groups_.back();
                groups_.pop_back();
                fallback_left_ = 0;
                if (closed_instruction && !state_.instruction) ShowFieldInstruction();
                if (groups_.empty()) return RtfStatus::kRead;
            } else if (c == '\\') {
                ++pos_;
                Control();
            } else {
                ++pos_;
                if (c != '\r' && c != '\n') Literal(c);
            }
        }
        FlushBytes();
        return RtfStatus::kTruncated;
    }

private:
    void Control() {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        if (IsLetter(c)) return Word();
        ++pos_;
        if (c == '\'') {
            const int high = pos_ < in_.size() ? HexValue(in_[pos_]) : -1;
            const int low = pos_ + 1 < in_.size() ? HexValue(in_[pos_ + 1]) : -1;
            if (high < 0 || low < 0) return;
            pos_ += 2;
            Byte(static_cast<char>(high * 16 + low));
        } else if (c == '*') {
            // An optional destination: none is read, but a field instruction (\*\fldinst).
            if (!state_.skip) state_.starred = true;
            state_.skip = true;
            state_.instruction = false;
        } else if (c == '\\' || c == '{' || c == '}') {
            Literal(c);
        } else if (c == '~') {
            Emit(u" ");
        } else if (c == '_') {
            Emit(u"-");
        } else if (c == '\r' || c == '\n') {
            Emit(u"\n");
        }
    }

    void Word() {
        const size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_]) && pos_ - start < 32) ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        bool has_parameter = false;
        bool negative = false;
        int64_t parameter = 0;
        // A hyphen is a sign only when a digit follows; otherwise it ends the word and stays in
        // the text.
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && IsDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        for (int digits = 0; pos_ < in_.size() && IsDigit(in_[pos_]); ++digits, ++pos_) {
            // Only the first ten digits count, which keeps the value well within 64 bits. Further
            // digits are still consumed so that they do not turn into text.
            if (digits < 10) parameter = parameter * 10 + (in_[pos_] - '0');
            has_parameter = true;
        }
        if (negative) parameter = -parameter;
        // One space after a control word ends it and is not text; a second space is.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        Handle(word, has_parameter, parameter);
    }

    void Handle(std::string_view word, bool has_parameter, int64_t parameter) {
        if (word == "bin") {
            // Binary data: skipped by its length, wherever it stands.
            if (has_parameter && parameter > 0) {
                pos_ += static_cast<size_t>(parameter) < in_.size() - pos_ ? static_cast<size_t>(parameter) : in_.size() - pos_;
            }
            return;
        }
        if (state_.font_table) return FontTableWord(word, has_parameter, parameter);
        if (word == "fldinst" && (!state_.skip || state_.starred)) {
            state_.skip = true;
            state_.instruction = true;
            instruction_.clear();
            return;
        }
        if (state_.instruction && word == "u" && has_parameter && parameter > 0 && parameter < 65536) {
            instruction_ += static_cast<char16_t>(parameter);
            fallback_left_ = state_.unicode_fallback;
            return;
        }
        if (state_.skip) return;
        if (fallback_left_ > 0) {
            --fallback_left_;   // a control word counts as one fallback character
            return;
        }
        if (word == "f" && has_parameter) {
            FlushBytes();   // bytes so far are in the font before
            state_.font = parameter;
        } else if (word == "deff" && has_parameter) default_font_ = parameter;
        else if (word == "fonttbl") {
            state_.font_table = true;
            state_.skip = true;   // font names are no text
        } else if (word == "ansicpg" && has_parameter) code_page_ = static_cast<int>(parameter);
        else if (word == "ansi") code_page_ = 1252;
        else if (word == "mac") code_page_ = 10000;
        else if (word == "pc") code_page_ = 437;
        else if (word == "pca") code_page_ = 850;
        else if (word == "uc" && has_parameter) state_.unicode_fallback = parameter < 0 ? 0 : parameter > 16 ? 16 : static_cast<int>(parameter);
        else if (word == "u" && has_parameter) Unicode(parameter);
        else if (IsSkippedDestination(word)) state_.skip = true;
        else {
            for (const Replacement& replacement : kReplacements) {
                if (word == replacement.word) return Emit(replacement.text);
            }
        }
    }

    // \fN names the font that \fcharsetN or \cpgN describe.
    void FontTableWord(std::string_view word, bool has_parameter, int64_t parameter) {
        if (!has_parameter) return;
        if (word == "f") table_font_ = parameter;
        else if (word == "fcharset") font_code_pages_[table_font_] = CharsetCodePage(parameter);
        else if (word == "cpg" && parameter > 0 && parameter < 65536) font_code_pages_[table_font_] = static_cast<int>(parameter);
    }

    // The code page bytes of the current font are read in: the font's own, else the document's.
    int CodePageInEffect() const {
        const auto found = font_code_pages_.find(state_.font >= 0 ? state_.font : default_font_);
        return found != font_code_pages_.end() && found->second != 0 ? found->second : code_page_;
    }

    static bool IsSkippedDestination(std::string_view word) {
        for (const char* skipped : kSkippedDestinations) {
            if (word == skipped) return true;
        }
        return false;
    }

    void Unicode(int64_t value) {
        // A value outside 16 bits is ignored without setting a fallback count, so the replacement
        // characters after it are shown instead.
        if (value < -32768 || value > 65535) return;
        FlushBytes();
        out_ += static_cast<char16_t>(value < 0 ? value + 65536 : value);
        fallback_left_ = state_.unicode_fallback;
    }

    void Literal(char c) {
        if (state_.instruction) {
            if (fallback_left_ > 0) --fallback_left_;
            else if (static_cast<unsigned char>(c) < 0x80 && instruction_.size() < kMaxInstruction) instruction_ += static_cast<char16_t>(c);
            return;
        }
        if (static_cast<unsigned char>(c) >= 0x80) return Byte(c);
        if (state_.skip) return;
        if (fallback_left_ > 0) {
            --fallback_left_;
            return;
        }
        FlushBytes();
        out_ += static_cast<char16_t>(c);
    }

    // A byte of the document's code page, \'hh or literal.
    void Byte(char c) {
        if (state_.instruction && fallback_left_ > 0) --fallback_left_;   // bytes of other code pages are left out there
        if (state_.skip) return;
        if (fallback_left_ > 0) {
            --fallback_left_;
            return;
        }
        bytes_ += c;
    }

    // For words from the replacement table Handle has already dealt with skipping and fallback;
    // the tests here serve the symbols that Control passes directly.
    void Emit(const char16_t* text) {
        if (state_.skip) return;
        if (fallback_left_ > 0) {
            --fallback_left_;
            return;
        }
        FlushBytes();
        out_ += text;
    }

    // A MACROBUTTON field shows the text after its macro name, often with no result of its
    // own: templates put their "<Company Name>" placeholders there. Other instructions show nothing.
    void ShowFieldInstruction() {
        static constexpr std::u16string_view kMacroButton = u"MACROBUTTON";
        const std::u16string_view instruction(instruction_);
        size_t at = instruction.find_first_not_of(u' ');
        if (at == std::u16string_view::npos || instruction.compare(at, kMacroButton.size(), kMacroButton) != 0) return;
        at = instruction.find_first_not_of(u' ', at + kMacroButton.size());      // the macro name
        at = at == std::u16string_view::npos ? at : instruction.find(u' ', at);   // the text after it
        if (at == std::u16string_view::npos || state_.skip) return;
        FlushBytes();
        out_.append(instruction.substr(at + 1));
        out_ += u' ';
    }

    void FlushBytes() {
        if (bytes_.empty()) return;
        decode_(CodePageInEffect(), bytes_, out_);
        bytes_.clear();
    }

    std::string_view in_;
    const CodePageDecoder& decode_;
    std::u16string& out_;
    size_t pos_ = 0;
    std::vector<GroupState> groups_;
    GroupState state_;
    int fallback_left_ = 0;
    static constexpr size_t kMaxInstruction = 4096;   // characters of one field instruction kept
    std::u16string instruction_;
    int code_page_ = 1252;   // the default of the format, \ansi
    std::map<int64_t, int> font_code_pages_;   // by font number, from the font table
    int64_t table_font_ = -1;
    int64_t default_font_ = -1;
    std::string bytes_;
};

}  // namespace

// When the status is kTruncated or kTooDeep, text still holds what was decoded up to that point,
// so the caller must look at the status before using it.
RtfStatus ReadRtf(std::string_view rtf, const CodePageDecoder& decode, std::u16string& text) {
    return RtfParser(rtf, decode, text).Run();
}

}  // namespace kavrin
