// Command-line options of norvex-scan: what the host asks of the library and how it shows the findings.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nxscan {

// Keywords used when neither -e nor -f is given.
extern const char kDefaultKeywords[];

// What is printed for the files with findings.
enum class OutputMode {
    Readable,          // each file with its hits, then the totals
    Json,              // --json: one JSON object per file
    FilesWithMatches,  // -l: the path of each file with findings
    Count,             // -c: path:hits of each file with findings
    Quiet,             // -q: nothing; the exit status tells
};

// A path named on the command line, in both forms.
struct Operand {
    std::u16string path;   // absolute, UTF-16, for the library
    std::string display;   // absolute, as bytes, for messages
};

struct ScanOptions {
    // Keyword lists split at '|' and line breaks only (NORVEX_FLAG_BAR_KEYWORD_LISTS), UTF-16.
    std::vector<std::u16string> keywords;
    std::vector<std::u16string> exclude_keywords;
    // Type lists in the library's list syntax (items separated by '|', ',' or ';'), UTF-16.
    std::vector<std::u16string> doc_types;
    std::vector<std::u16string> img_types;
    std::vector<std::u16string> zip_types;
    // -t/-g: the only extensions scanned (empty = every type the library knows).
    std::vector<std::u16string> only_types;
    std::vector<std::u16string> exclude_paths;  // one absolute path per element
    std::vector<Operand> folders;               // walked by a background scan
    std::vector<Operand> files;                 // scanned one by one (Norvex_ParseFile)
    bool read_stdin = false;                    // "-": standard input, scanned as one file
    // Each operand that cannot be scanned (missing, a folder with --files): path and reason.
    std::vector<std::pair<std::string, std::string>> operand_errors;

    uint32_t flag = 0;  // the Flag word handed to the library (never 0 after parsing)
    std::string date_from;  // "YYYY-MM-DD hh:mm:ss" or empty
    std::string date_to;
    int32_t max_records = 0;
    int32_t max_matches = 0;
    int32_t max_summaries = 0;
    int64_t bytes_find = 0;
    std::u16string base_folder;  // empty = the library's default
    std::u16string temp_name;

    OutputMode output = OutputMode::Readable;
    bool no_messages = false;  // -s: no lines about unreadable or missing paths
    std::string html_path;     // --html: the report page to write; empty = none
    bool color = true;         // wanted; shown only on a terminal
    bool progress = true;      // wanted; shown only when stderr is a terminal
    bool show_help = false;
    bool show_version = false;
    bool show_type_list = false;
    // What the user asked for, as given, for the report (keywords, exclusions, types).
    std::vector<std::string> keyword_texts;
    std::vector<std::string> exclude_keyword_texts;
    std::vector<std::string> exclude_path_texts;
    std::vector<std::string> type_texts;
};

// Parses the command line. Returns false with a one-line reason for a bad
// option or value; with --help, --version or --type-list it returns true and
// sets the matching show_ member. A missing operand is not an error here: it is
// listed in operand_errors and the others are scanned.
bool ParseOptions(int argc, char** argv, ScanOptions& options, std::string& error);

// The --help text.
std::string HelpText(const char* program);

// The --type-list text: each type name with its extensions.
std::string TypeListText();

}  // namespace nxscan
