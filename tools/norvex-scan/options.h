// Command-line options of norvex-scan: what the host asks of the library and how it shows the findings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nxscan {

// Keywords used when no --keyword option is given.
extern const char kDefaultKeywords[];

struct ScanOptions {
    // Lists in the library's list syntax (items separated by '|', ',' or ';'), UTF-16.
    std::vector<std::u16string> keywords;
    std::vector<std::u16string> exclude_keywords;
    std::vector<std::u16string> doc_types;
    std::vector<std::u16string> img_types;
    std::vector<std::u16string> zip_types;
    std::vector<std::u16string> exclude_paths;  // one absolute path per element
    std::vector<std::u16string> paths;          // absolute scan paths or files
    std::vector<std::string> display_paths;     // the same, UTF-8, for messages

    uint32_t flag = 0;  // the Flag word handed to the library (never 0 after parsing)
    std::string date_from;  // "YYYY-MM-DD hh:mm:ss" or empty
    std::string date_to;
    int32_t max_records = 0;
    int32_t max_matches = 0;
    int32_t max_summaries = 0;
    int64_t bytes_find = 0;
    std::u16string base_folder;  // empty = the library's default
    std::u16string temp_name;

    bool single_files = false;  // Norvex_ParseFile per operand instead of a background scan
    bool json = false;
    std::string html_path;  // --html: the report page to write; empty = none
    bool color = true;      // wanted; shown only on a terminal
    bool progress = true;   // wanted; shown only when stderr is a terminal
    bool show_help = false;
};

// Parses the command line. Returns false with a one-line reason for a bad
// option, value or operand; with --help it returns true and sets show_help.
bool ParseOptions(int argc, char** argv, ScanOptions& options, std::string& error);

// The --help text.
std::string HelpText(const char* program);

}  // namespace nxscan
