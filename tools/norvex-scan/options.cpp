// Command-line parsing and the --help text of norvex-scan.
#include "options.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "host_system.h"
#include "norvex/norvex.h"
#include "text_codec.h"

namespace nxscan {

const char kDefaultKeywords[] = "机密|秘密|绝密|[secret]";

namespace {

constexpr char kListSeparators[] = "|,;";

enum LongOnly {
    kOptDocTypes = 256,
    kOptImgTypes,
    kOptZipTypes,
    kOptFlag,
    kOptFrom,
    kOptTo,
    kOptMaxRecords,
    kOptMaxMatches,
    kOptMaxSummaries,
    kOptBytesFind,
    kOptBaseFolder,
    kOptTempName,
    kOptNoColor,
    kOptNoProgress,
    kOptHtml,
};

const option kLongOptions[] = {
    {"keyword", required_argument, nullptr, 'k'},
    {"exclude-keyword", required_argument, nullptr, 'x'},
    {"exclude-path", required_argument, nullptr, 'e'},
    {"doc-types", required_argument, nullptr, kOptDocTypes},
    {"img-types", required_argument, nullptr, kOptImgTypes},
    {"zip-types", required_argument, nullptr, kOptZipTypes},
    {"flag", required_argument, nullptr, kOptFlag},
    {"from", required_argument, nullptr, kOptFrom},
    {"to", required_argument, nullptr, kOptTo},
    {"max-records", required_argument, nullptr, kOptMaxRecords},
    {"max-matches", required_argument, nullptr, kOptMaxMatches},
    {"max-summaries", required_argument, nullptr, kOptMaxSummaries},
    {"bytes-find", required_argument, nullptr, kOptBytesFind},
    {"base-folder", required_argument, nullptr, kOptBaseFolder},
    {"temp-name", required_argument, nullptr, kOptTempName},
    {"queue", no_argument, nullptr, 'q'},
    {"files", no_argument, nullptr, 'f'},
    {"json", no_argument, nullptr, 'j'},
    {"html", required_argument, nullptr, kOptHtml},
    {"no-color", no_argument, nullptr, kOptNoColor},
    {"no-progress", no_argument, nullptr, kOptNoProgress},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
constexpr char kShortOptions[] = ":k:x:e:qfjh";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

bool ToUtf16(const std::string& text, const std::string& what, std::u16string& out,
             std::string& error) {
    if (Utf8ToUtf16(text, out)) return true;
    error = what + ": " + Quoted(text) + " is not valid UTF-8";
    return false;
}

std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    std::string item;
    for (char c : list) {
        if (std::string_view(kListSeparators).find(c) != std::string_view::npos) {
            if (!item.empty()) items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty()) items.push_back(item);
    return items;
}

// A list option: valid UTF-8 with at least one item.
bool AddList(const std::string& list, const std::string& what, std::vector<std::u16string>& to,
             std::string& error) {
    if (SplitList(list).empty()) {
        error = what + ": " + Quoted(list) + " holds no item";
        return false;
    }
    std::u16string wide;
    if (!ToUtf16(list, what, wide, error)) return false;
    to.push_back(wide);
    return true;
}

bool ParseInteger(const std::string& text, const std::string& what, long long maximum,
                  long long& value, std::string& error) {
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < 0 || value > maximum ||
        text[0] == '+' || text[0] == '-' || text[0] == ' ') {
        error = what + ": " + Quoted(text) + " is not a whole number from 0 to " +
                std::to_string(maximum);
        return false;
    }
    return true;
}

bool ParseFlag(const std::string& text, uint32_t& flag, std::string& error) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
    if (digits.empty() || *end != '\0' || errno == ERANGE || value > 0xFFFFFFFFull ||
        !std::isxdigit(static_cast<unsigned char>(digits[0]))) {
        error = "--flag: " + Quoted(text) + " is not a 32-bit number (decimal or 0x hexadecimal)";
        return false;
    }
    flag = static_cast<uint32_t>(value);
    return true;
}

// Reads `count` digits at `at` into value; false when any is not a digit.
bool Digits(const std::string& text, size_t at, size_t count, int& value) {
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss"; a bare date is completed with
// `day_time` so that the window covers the whole day.
bool ParseDate(const std::string& text, const std::string& what, const char* day_time,
               std::string& out, std::string& error) {
    int year, month, day, hour = 0, minute = 0, second = 0;
    const bool date_ok = (text.size() == 10 || text.size() == 19) && text[4] == '-' &&
                         text[7] == '-' && Digits(text, 0, 4, year) && Digits(text, 5, 2, month) &&
                         Digits(text, 8, 2, day) && month >= 1 && month <= 12 && day >= 1 &&
                         day <= 31;
    const bool time_ok = text.size() == 10 ||
                         (text[10] == ' ' && text[13] == ':' && text[16] == ':' &&
                          Digits(text, 11, 2, hour) && Digits(text, 14, 2, minute) &&
                          Digits(text, 17, 2, second) && hour <= 23 && minute <= 59 &&
                          second <= 59);
    if (!date_ok || !time_ok) {
        error = what + ": " + Quoted(text) + " is not a date like 2024-05-31 or '2024-05-31 18:00:00'";
        return false;
    }
    out = text.size() == 10 ? text + " " + day_time : text;
    return true;
}

bool HasListSeparator(const std::string& path) {
    return path.find_first_of(kListSeparators) != std::string::npos;
}

// A scan operand: an existing file (or, unless only files are wanted, folder)
// whose absolute path the library's list syntax can carry.
bool AddOperand(const std::string& operand, ScanOptions& options, std::string& error) {
    const PathKind kind = KindOf(operand);
    if (kind == PathKind::kMissing) {
        error = Quoted(operand) + ": no such file or folder";
        return false;
    }
    if (options.single_files && kind != PathKind::kFile) {
        error = Quoted(operand) + ": not a regular file (--files scans single files)";
        return false;
    }
    if (!options.single_files && kind == PathKind::kOther) {
        error = Quoted(operand) + ": neither a file nor a folder";
        return false;
    }
    const std::string absolute = AbsolutePath(operand);
    if (!options.single_files && HasListSeparator(absolute)) {
        error = Quoted(absolute) + ": scan paths cannot contain '|', ',' or ';' (use --files for single files)";
        return false;
    }
    std::u16string wide;
    if (!ToUtf16(absolute, "path", wide, error)) return false;
    options.paths.push_back(wide);
    options.display_paths.push_back(absolute);
    return true;
}

bool AddExcludePaths(const std::string& list, ScanOptions& options, std::string& error) {
    const std::vector<std::string> items = SplitList(list);
    if (items.empty()) {
        error = "--exclude-path: " + Quoted(list) + " holds no path";
        return false;
    }
    for (const std::string& item : items) {
        const std::string absolute = AbsolutePath(item);
        if (HasListSeparator(absolute)) {
            error = "--exclude-path: " + Quoted(absolute) + " cannot contain '|', ',' or ';'";
            return false;
        }
        std::u16string wide;
        if (!ToUtf16(absolute, "--exclude-path", wide, error)) return false;
        options.exclude_paths.push_back(wide);
    }
    return true;
}

bool SetBaseFolder(const std::string& folder, ScanOptions& options, std::string& error) {
    if (KindOf(folder) != PathKind::kFolder) {
        error = "--base-folder: " + Quoted(folder) + " is not an existing folder";
        return false;
    }
    return ToUtf16(AbsolutePath(folder), "--base-folder", options.base_folder, error);
}

// The temporary folder is emptied and removed by the library, so its name
// must stay a single name inside the base folder.
bool SetTempName(const std::string& name, ScanOptions& options, std::string& error) {
    if (name.size() > 64 || name.find_first_of("/\\") != std::string::npos) {
        error = "--temp-name: " + Quoted(name) + " must be a plain name of at most 64 bytes without '/' or '\\'";
        return false;
    }
    return ToUtf16(name, "--temp-name", options.temp_name, error);
}

// The report file: a name in an existing folder that is not itself a folder.
bool SetHtmlPath(const std::string& path, ScanOptions& options, std::string& error) {
    if (path.empty() || std::string(kPathSeparators).find(path.back()) != std::string::npos ||
        KindOf(path) == PathKind::kFolder) {
        error = "--html: " + Quoted(path) + " names a folder, not a file";
        return false;
    }
    const size_t slash = path.find_last_of(kPathSeparators);
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    if (KindOf(folder) != PathKind::kFolder) {
        error = "--html: the folder " + Quoted(folder) + " does not exist";
        return false;
    }
    options.html_path = path;
    return true;
}

bool ParseCount32(const char* text, const char* what, int32_t& to, std::string& error) {
    long long value;
    if (!ParseInteger(text, what, INT32_MAX, value, error)) return false;
    to = static_cast<int32_t>(value);
    return true;
}

// What the options say about the Flag word while they are read.
struct FlagState {
    bool given = false;       // --flag seen
    uint32_t extra_bits = 0;  // bits other options ask for
};

// Applies one option; false with a reason.
bool ApplyOption(int code, const char* value, ScanOptions& options, FlagState& flag,
                 std::string& error) {
    switch (code) {
    case 'k': return AddList(value, "--keyword", options.keywords, error);
    case 'x': return AddList(value, "--exclude-keyword", options.exclude_keywords, error);
    case 'e': return AddExcludePaths(value, options, error);
    case kOptDocTypes: return AddList(value, "--doc-types", options.doc_types, error);
    case kOptImgTypes: return AddList(value, "--img-types", options.img_types, error);
    case kOptZipTypes: return AddList(value, "--zip-types", options.zip_types, error);
    case kOptFlag:
        flag.given = true;
        return ParseFlag(value, options.flag, error);
    case kOptFrom: return ParseDate(value, "--from", "00:00:00", options.date_from, error);
    case kOptTo: return ParseDate(value, "--to", "23:59:59", options.date_to, error);
    case kOptMaxRecords: return ParseCount32(value, "--max-records", options.max_records, error);
    case kOptMaxMatches: return ParseCount32(value, "--max-matches", options.max_matches, error);
    case kOptMaxSummaries:
        return ParseCount32(value, "--max-summaries", options.max_summaries, error);
    case kOptBytesFind: {
        long long bytes;
        if (!ParseInteger(value, "--bytes-find", LLONG_MAX, bytes, error)) return false;
        options.bytes_find = bytes;
        return true;
    }
    case kOptBaseFolder: return SetBaseFolder(value, options, error);
    case kOptTempName: return SetTempName(value, options, error);
    case 'q': flag.extra_bits |= NORVEX_FLAG_QUEUE_MODE; return true;
    case 'f': options.single_files = true; return true;
    case 'j': options.json = true; return true;
    case kOptHtml: return SetHtmlPath(value, options, error);
    case kOptNoColor: options.color = false; return true;
    case kOptNoProgress: options.progress = false; return true;
    case 'h': options.show_help = true; return true;
    }
    error = "internal: unhandled option";
    return false;
}

// The option getopt_long stopped at, as the user wrote it.
std::string OffendingOption(char** argv) {
    const std::string word = argv[optind - 1];
    if (word.compare(0, 2, "--") == 0) return word.substr(0, word.find('='));
    return std::string("-") + static_cast<char>(optopt);
}

bool IsLongOption(const std::string& word) {
    for (const option* o = kLongOptions; o->name != nullptr; ++o) {
        if (word == std::string("--") + o->name) return true;
    }
    return false;
}

}  // namespace

bool ParseOptions(int argc, char** argv, ScanOptions& options, std::string& error) {
    options = ScanOptions();
    options.temp_name = u"Scan" + [] {
        std::u16string pid;
        for (char c : std::to_string(ProcessId())) pid += static_cast<char16_t>(c);
        return pid;
    }();
    FlagState flag;
    opterr = 0;
    optind = 0;  // full re-initialisation of getopt
    int code;
    while ((code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1) {
        if (code == '?') {
            error = IsLongOption(OffendingOption(argv))
                        ? "option '" + OffendingOption(argv) + "' takes no value"
                        : "unknown option '" + OffendingOption(argv) + "'";
            return false;
        }
        if (code == ':') {
            error = "option '" + OffendingOption(argv) + "' needs a value";
            return false;
        }
        if (!ApplyOption(code, optarg, options, flag, error)) return false;
    }
    if (options.show_help) return true;

    if (!flag.given || options.flag == 0) options.flag = NORVEX_FLAG_DEFAULT;
    if (!options.date_from.empty() || !options.date_to.empty()) {
        flag.extra_bits |= NORVEX_FLAG_DATE_WINDOW;
    }
    options.flag |= flag.extra_bits;
    if (!options.date_from.empty() && !options.date_to.empty() && options.date_from > options.date_to) {
        error = "--from " + Quoted(options.date_from) + " is later than --to " + Quoted(options.date_to);
        return false;
    }
    if (options.keywords.empty()) {
        std::u16string defaults;
        Utf8ToUtf16(kDefaultKeywords, defaults);
        options.keywords.push_back(defaults);
    }
    if (optind >= argc) {
        error = "no path to scan given (see --help)";
        return false;
    }
    for (int i = optind; i < argc; ++i) {
        if (!AddOperand(argv[i], options, error)) return false;
    }
    return true;
}

std::string HelpText(const char* program) {
    std::string text = "Usage: ";
    text += program;
    text += R"( [OPTION]... PATH...
Scans files and folders with the Norvex library (libnorvex.so) and prints every
file whose text holds a keyword: a readable summary, or one JSON object per
line with --json.

PATH is a folder (walked recursively) or a file. The library skips names that
begin with '$', '.' or '~', files of 0 bytes or of 500 MiB and more, system
folders (anything below /usr/), its own working folder and the folder of this
program. Scan paths cannot contain '|', ',' or ';'.

Lists (LIST) hold items separated by '|', ',' or ';'; blanks are kept as
written. A list option may be given several times; the items add up.

What to look for:
  -k, --keyword LIST          keywords that make a file a finding; default:
                              机密|秘密|绝密|[secret]
  -x, --exclude-keyword LIST  keywords that exclude a file: a file that holds
                              one is not reported, whatever else it holds

What to scan:
  -e, --exclude-path LIST     paths to skip: every path beginning with one of
                              them (a plain prefix: /data also skips /database)
      --doc-types LIST        document extensions without the dot (doc|txt)
      --img-types LIST        image extensions without the dot
      --zip-types LIST        archive extensions without the dot
                              (the three type lists count only when --flag
                              clears the matching built-in-list bit below)
      --from DATE             only files last written at or after DATE
      --to DATE               only files last written at or before DATE;
                              DATE is 2024-05-31 (the whole day) or
                              '2024-05-31 18:00:00', local time
  -f, --files                 each PATH is a single file, scanned at once on
                              this thread (Norvex_ParseFile) instead of a
                              background scan
  -q, --queue                 queue mode: the folder walk queues files for the
                              library's three parse threads (Flag 0x80000)

Limits (0 = no limit):
      --max-records N         stop the scan after N reported files
      --max-matches N         keyword hits kept per file
      --max-summaries N       hits per keyword and file that carry a content
                              summary ("Content")
      --bytes-find N          bytes of a plain file that are searched; the
                              library reads in 1 MiB blocks and stops after the
                              block that reaches N

Library set-up:
      --flag WORD             the whole Flag word, decimal or 0x hexadecimal;
                              default (and 0) 0x0003C380. --queue, --from and
                              --to add their bits to it. Bits:
                                0x40     hits count only with a classification
                                         mark ([..], 【..】, ★, a marker word or
                                         a line of its own)
                                0x80     read file contents
                                0x100    also match the file's own name
                                0x200    scan pictures of converted documents
                                0x400    date window (set by --from/--to)
                                0x800    OCR: also try the flipped image
                                0x1000   OCR: also try the turned images
                                0x2000   all file types; unknown ones raw
                                0x4000   built-in document types
                                0x8000   built-in image types
                                0x10000  built-in archive types
                                0x20000  first hit of a keyword ends the file
                                0x40000  OCR: also try the threshold image
                                0x80000  queue mode (set by --queue)
                                0x100000 report images without hits too
                                0x200000 archives: also the --img-types
                                0x400000 scan images that come out of mail
      --base-folder DIR       existing folder for the library's working files;
                              default /var/tmp/~NXFileTemp (the library removes
                              that default folder again when it finishes)
      --temp-name NAME        working folder name inside it, '~NX' + NAME;
                              default Scan<process id>. Emptied at start and end.

Output:
  -j, --json                  one JSON object per reported file on stdout:
                              FilePath, Result, Flag (1 = a hit carried a
                              classification mark, 2 = unreadable or
                              encrypted), mail items when present, MatchInfo
                              [{Keyword, MatchText, PageIndex, Content}]
      --html FILE             also write the findings as one self-contained
                              HTML page: a summary, a row per found file and
                              each hit in its context with the keyword marked
      --no-color              no colours (they are used only when stdout is a
                              terminal and NO_COLOR is not set)
      --no-progress           no progress bar (it is shown on stderr only when
                              stderr is a terminal)
  -h, --help                  this text

Ctrl-C stops the scan cleanly (a second Ctrl-C ends the program at once).

Exit status (as grep's):
  0    at least one file holds a keyword
  1    the scan ran to its end and no file holds a keyword
  2    an error: bad options or operands (the reason is printed on one line),
       the library could not be set up or started, it delivered a result
       record that could not be decoded, or the --html file could not be written
  130  stopped by Ctrl-C (143 by SIGTERM); what was found so far is printed

Examples:
  )";
    text += program;
    text += R"( samples/
  )";
    text += program;
    text += R"( --json -k 'confidential|internal' -x draft ~/Documents
  )";
    text += program;
    text += R"( --from 2024-01-01 --max-records 10 -e /srv/data/cache /srv/data
  )";
    text += program;
    text += R"( --files report.txt notes.html
  )";
    text += program;
    text += R"( --html report.html ~/Documents && echo 'findings: see report.html'
)";
    return text;
}

}  // namespace nxscan
