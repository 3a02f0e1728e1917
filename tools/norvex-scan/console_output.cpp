// Serialised record output, progress bar and closing summary of norvex-scan.
#include "console_output.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "host_system.h"
#include "report_format.h"
#include "text_codec.h"

namespace nxscan {
namespace {

constexpr size_t kBarCells = 20;
constexpr std::chrono::milliseconds kRedrawInterval(50);
constexpr char kClearLine[] = "\r\033[K";
constexpr char kEllipsis[] = "\xE2\x80\xA6";  // U+2026

// Columns a code point takes on a terminal: two for the wide East Asian
// ranges, one otherwise.
size_t CodePointColumns(char32_t code) {
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
    return wide ? 2 : 1;
}

// One UTF-8 character: its bytes and its columns.
struct Glyph {
    std::string bytes;
    size_t columns;
};

std::vector<Glyph> SplitGlyphs(const std::string& text) {
    std::vector<Glyph> glyphs;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
        if (i + length > text.size()) length = text.size() - i;
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k) code = (code << 6) | (text[i + k] & 0x3F);
        const bool control = code < 0x20 || code == 0x7F;
        glyphs.push_back({control ? std::string("?") : text.substr(i, length),
                          control ? 1 : CodePointColumns(code)});
        i += length;
    }
    return glyphs;
}

}  // namespace

std::string FitColumns(const std::string& text, size_t columns) {
    const std::vector<Glyph> glyphs = SplitGlyphs(text);
    size_t total = 0;
    for (const Glyph& glyph : glyphs) total += glyph.columns;
    size_t first = 0;
    if (total > columns) {
        if (columns == 0) return std::string();
        size_t used = total + 1;  // the ellipsis takes one column
        while (first < glyphs.size() && used > columns) used -= glyphs[first++].columns;
    }
    std::string fitted = first > 0 ? kEllipsis : "";
    for (size_t i = first; i < glyphs.size(); ++i) fitted += glyphs[i].bytes;
    return fitted;
}

ConsoleOutput::ConsoleOutput(const ConsoleSettings& settings)
    : settings_(settings), stdout_is_terminal_(IsTerminal(Stream::kOut)) {}

void ConsoleOutput::Record(const unsigned char* data, size_t length) {
    ResultRecord record;
    std::string error;
    const bool decoded = DecodeResultRecord(data, length, record, error);
    const std::string text = !decoded           ? std::string()
                             : settings_.json ? FormatJsonLine(record)
                                              : FormatReadable(record, settings_.color);
    std::lock_guard<std::mutex> lock(mutex_);
    // The bar shares the terminal with whatever this writes there.
    const bool on_bar_terminal = !decoded || stdout_is_terminal_;
    if (on_bar_terminal) ClearBar();
    if (decoded) {
        ++reported_files_;
        if (record.result != 0) ++files_with_hits_;
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        if (settings_.keep_records) kept_records_.push_back(std::move(record));
    } else {
        ++malformed_records_;
        std::fprintf(stderr, "norvex-scan: skipped a malformed result record of %zu bytes: %s\n",
                     length, error.c_str());
    }
    if (on_bar_terminal) DrawBar();
}

void ConsoleOutput::Progress(const std::u16string& text, int percent) {
    std::string utf8 = Utf16ToUtf8(text);
    std::lock_guard<std::mutex> lock(mutex_);
    const bool changed = percent != percent_;
    percent_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    progress_text_ = std::move(utf8);  // kept for the closing summary
    if (!settings_.progress_bar) return;
    const auto now = std::chrono::steady_clock::now();
    if (!changed && percent_ != 100 && now - last_draw_ < kRedrawInterval) return;
    last_draw_ = now;
    DrawBar();
}

void ConsoleOutput::Finish(bool interrupted) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearBar();
    bar_shown_ = false;
    const bool closing_summary = percent_ == 100 && !progress_text_.empty() && !interrupted;
    if (settings_.json) {
        if (settings_.progress_bar && closing_summary) {
            std::fprintf(stderr, "%s\n", progress_text_.c_str());
        }
        return;
    }
    std::printf("%s%d file%s with findings", interrupted ? "Stopped. " : "", files_with_hits_,
                files_with_hits_ == 1 ? "" : "s");
    if (reported_files_ != files_with_hits_) {
        std::printf(", %d reported without a hit", reported_files_ - files_with_hits_);
    }
    std::printf(".\n");
    if (closing_summary) std::printf("%s\n", progress_text_.c_str());
    std::fflush(stdout);
}

int ConsoleOutput::malformed_records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return malformed_records_;
}

int ConsoleOutput::files_with_hits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_with_hits_;
}

std::vector<ResultRecord> ConsoleOutput::kept_records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_records_;
}

std::string ConsoleOutput::closing_text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return percent_ == 100 ? progress_text_ : std::string();
}

void ConsoleOutput::DrawBar() {
    if (!settings_.progress_bar || progress_text_.empty()) return;
    const size_t filled = static_cast<size_t>(percent_) * kBarCells / 100;
    std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') + "] ";
    char percent[8];
    std::snprintf(percent, sizeof(percent), "%3d%% ", percent_);
    line += percent;
    const size_t columns = TerminalColumns();
    const size_t room = columns > line.size() + 1 ? columns - line.size() - 1 : 0;
    line += FitColumns(progress_text_, room);
    std::fprintf(stderr, "%s%s", kClearLine, line.c_str());
    std::fflush(stderr);
    bar_shown_ = true;
}

void ConsoleOutput::ClearBar() {
    if (!bar_shown_) return;
    std::fputs(kClearLine, stderr);
    std::fflush(stderr);
}

}  // namespace nxscan
