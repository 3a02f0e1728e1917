// Serialised record output, progress bar and closing summary of norvex-scan.
#include "console_output.h"

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "host_system.h"
#include "report_format.h"
#include "text_codec.h"

namespace nxscan {
namespace {

// Prints scan results as they arrive while a one-line progress bar shares the terminal. Record
// decodes and formats a result, then erases the bar, writes and redraws it; Progress stores the
// newest text and percent and redraws at a limited rate. Finish erases the bar and, outside JSON
// mode, prints the totals. One mutex guards the counters, the bar state and the latest text, and
// DrawBar and ClearBar rely on their caller holding it.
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
        // The top bits of the lead byte give the length: 0xE6 >> 4 is 14, so three bytes. The next
        // line shortens a sequence that the end of the text cuts off, which keeps the reads inside
        // the string.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
        if (i + length > text.size()) length = text.size() - i;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. Each later byte adds six bits.
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k) code = (code << 6) | (text[i + k] & 0x3F);
        // A line break or escape byte would move the cursor away from the bar, so these codes
        // become a one-column question mark.
        const bool control = code < 0x20 || code == 0x7F;
        glyphs.push_back({control ? std::string("?") : text.substr(i, length),
                          control ? 1 : CodePointColumns(code)});
        i += length;
    }
    return glyphs;
}

// An archive member's path: the archive's path, '|', the member's path inside it.
bool IsArchiveMember(const std::string& path) { return path.find('|') != std::string::npos; }

// What one file with findings prints in each output mode.
std::string FormatRecord(const ResultRecord& record, const ConsoleSettings& settings) {
    switch (settings.mode) {
    case OutputMode::Json: return FormatJsonLine(record);
    case OutputMode::FilesWithMatches: return record.result != 0 ? Printable(record.file_path) + "\n" : "";
    case OutputMode::Count:
        return record.result != 0 ? Printable(record.file_path) + ":" + std::to_string(record.matches.size()) + "\n"
                                  : "";
    case OutputMode::Quiet: return "";
    case OutputMode::Readable: break;
    }
    return FormatReadable(record, settings.color);
}

std::string Plural(int count, const char* one, const char* more) {
    return std::to_string(count) + " " + (count == 1 ? one : more);
}

}  // namespace

std::string FitColumns(const std::string& text, size_t columns) {
    const std::vector<Glyph> glyphs = SplitGlyphs(text);
    size_t total = 0;
    for (const Glyph& glyph : glyphs) total += glyph.columns;
    size_t first = 0;
    if (total > columns) {
        if (columns == 0) return std::string();
        // For "abcdef" in 4 columns, used starts at 7 and three glyphs go before it reaches 4,
        // which leaves the ellipsis and "def". A wide character frees two columns at once, so the
        // result can end one column short.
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
    if (decoded && (record.flag & kFlagNotOpened) != 0) {
        Unreadable(record.file_path, record.unreadable);
        return;
    }
    const std::string text = decoded ? FormatRecord(record, settings_) : std::string();
    std::lock_guard<std::mutex> lock(mutex_);
    // The bar shares the terminal with whatever this writes there.
    const bool on_bar_terminal = !decoded || stdout_is_terminal_;
    if (on_bar_terminal) ClearBar();
    if (decoded) {
        ++reported_files_;
        if (record.result != 0) ++files_with_hits_;
        if (record.result != 0 && IsArchiveMember(record.file_path)) {
            ++members_with_hits_;
            archives_with_hits_.insert(record.file_path.substr(0, record.file_path.find('|')));
        }
        if ((record.flag & kFlagUnreadable) != 0 && !IsArchiveMember(record.file_path)) ++encrypted_files_;
        hits_ += static_cast<int>(record.matches.size());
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
    std::lock_guard<std::mutex> lock(mutex_);
    const bool changed = percent != percent_;
    percent_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    // Kept for the bar and the closing summary; without a bar only a text at 100 % is ever shown.
    if (settings_.progress_bar || percent_ == 100) progress_text_ = Utf16ToUtf8(text);
    ++visited_;
    if (!settings_.progress_bar) return;
    const auto now = std::chrono::steady_clock::now();
    if (!changed && percent_ != 100 && now - last_draw_ < kRedrawInterval) return;
    last_draw_ = now;
    DrawBar();
}

void ConsoleOutput::Unreadable(const std::string& path, const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    unreadable_.emplace_back(path, reason);
    if (!settings_.messages) return;
    ClearBar();
    std::fprintf(stderr, "norvex-scan: %s: %s\n", Printable(path).c_str(), reason.c_str());
    DrawBar();
}

void ConsoleOutput::Finish(bool interrupted, int scanned) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearBar();
    bar_shown_ = false;
    if (settings_.mode != OutputMode::Readable) return;
    // Files are counted as the library counts them: an archive with matching members is one
    // file with findings; its members are the reports beyond that.
    const int files = files_with_hits_ - members_with_hits_ + static_cast<int>(archives_with_hits_.size());
    std::string line = interrupted ? "Stopped. " : "";
    if (scanned >= 0) line += Plural(scanned, "file", "files") + " scanned, ";
    line += Plural(files, "file", "files") + " with findings";
    if (members_with_hits_ > 0) {
        line += " (" + Plural(members_with_hits_, "archive member", "archive members") + " reported one by one)";
    }
    if (encrypted_files_ > 0) line += ", " + std::to_string(encrypted_files_) + " encrypted or damaged";
    if (!unreadable_.empty()) line += ", " + std::to_string(unreadable_.size()) + " could not be read";
    if (reported_files_ != files_with_hits_) {
        line += ", " + std::to_string(reported_files_ - files_with_hits_) + " reported without a hit";
    }
    std::printf("%s.\n", line.c_str());
    const bool closing_summary = percent_ == 100 && !progress_text_.empty() && !interrupted;
    if (closing_summary) std::printf("%s\n", progress_text_.c_str());
    std::fflush(stdout);
}

int ConsoleOutput::encrypted_files() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return encrypted_files_;
}

std::vector<std::pair<std::string, std::string>> ConsoleOutput::unreadable_paths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unreadable_;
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
    char counts[96];
    std::snprintf(counts, sizeof(counts), "%3d%% %d files %d found ", percent_, visited_, files_with_hits_);
    line += counts;
    // Time left from the pace so far, once there is a pace to go by.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (percent_ >= 2 && percent_ < 100 && elapsed >= 1) {
        const long left = static_cast<long>(elapsed * (100 - percent_) / percent_);
        char remaining[32];
        std::snprintf(remaining, sizeof(remaining), "%ld:%02ld left ", left / 60, left % 60);
        line += remaining;
    }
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
