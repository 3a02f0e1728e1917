// The terminal side of norvex-scan: serialised record output, the progress bar and the closing summary.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "options.h"
#include "record_decoder.h"

namespace nxscan {

struct ConsoleSettings {
    OutputMode mode = OutputMode::Readable;
    bool messages = true;       // a line on stderr for each path that could not be read
    bool color = false;         // colours on stdout
    bool progress_bar = false;  // progress bar on stderr
    bool keep_records = false;  // keep every decoded record for a report at the end
};

// Every method may be called from several threads at once; output of one
// record or one bar update is never interleaved with another.
class ConsoleOutput {
public:
    explicit ConsoleOutput(const ConsoleSettings& settings);

    // Decodes and prints one result record; a record that cannot be decoded is
    // reported on stderr and counted, as is a path the library could not read.
    void Record(const unsigned char* data, size_t length);
    // One progress report of the library: the file being visited (or, at the
    // end, the library's summary text) and the percent done.
    void Progress(const std::u16string& text, int percent);
    // A path that could not be scanned, named on stderr (unless -s) and counted.
    void Unreadable(const std::string& path, const std::string& reason);
    // Removes the bar; in readable mode prints the totals. `scanned` counts the files the
    // library looked at (archives as one file), -1 when unknown.
    void Finish(bool interrupted, int scanned);

    int malformed_records() const;
    int files_with_hits() const;
    // Files (not archive members) reported encrypted or damaged, as the library counts them.
    int encrypted_files() const;
    // The paths that could not be read, with their reasons, in the order they came.
    std::vector<std::pair<std::string, std::string>> unreadable_paths() const;
    // The records kept with `keep_records`, in the order they came.
    std::vector<ResultRecord> kept_records() const;
    // The library's closing summary text, or empty before the scan has ended.
    std::string closing_text() const;

private:
    void DrawBar();   // mutex held
    void ClearBar();  // mutex held

    const ConsoleSettings settings_;
    const bool stdout_is_terminal_;
    mutable std::mutex mutex_;
    int reported_files_ = 0;
    int files_with_hits_ = 0;
    int members_with_hits_ = 0;
    std::set<std::string> archives_with_hits_;   // the archives of those members
    int encrypted_files_ = 0;
    int hits_ = 0;
    std::vector<std::pair<std::string, std::string>> unreadable_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    int malformed_records_ = 0;
    bool bar_shown_ = false;
    int percent_ = 0;
    int visited_ = 0;  // progress reports so far: about one per file visited
    std::string progress_text_;  // latest progress text, UTF-8
    std::chrono::steady_clock::time_point last_draw_{};
    std::vector<ResultRecord> kept_records_;
};

// Shortens UTF-8 text to at most `columns` terminal columns by dropping its
// beginning (a leading "…" marks the cut); wide East Asian characters take two.
std::string FitColumns(const std::string& text, size_t columns);

}  // namespace nxscan
