// Command-line parsing and the --help text of norvex-scan.
#include "options.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "host_system.h"
#include "norvex/norvex.h"
#include "text_codec.h"

namespace nxscan {

// Turns the command line into a ScanOptions, or fails with a one-line reason in error.
// ParseOptions runs getopt_long over the words and passes each option to ApplyOption, which hands
// the value to a helper that checks and stores it. Operands are examined after the last option,
// since --files changes which ones are accepted. Flag bits implied by other options are gathered
// in FlagState and merged at the end, so their order relative to --flag does not matter. HelpText
// returns the matching usage text.
const char kDefaultKeywords[] = "机密|秘密|绝密|[secret]";

namespace {

// The same set splits lists and is refused in paths by HasListSeparator, because a separator
// inside a path would cut it in two.
constexpr char kListSeparators[] = "|,;";

enum LongOnly {
    kOptKeyword = 256,
    kOptExcludeKeyword,
    kOptExcludePath,
    kOptDocTypes,
    kOptImgTypes,
    kOptZipTypes,
    kOptTypeList,
    kOptFlag,
    kOptFrom,
    kOptTo,
    kOptMaxRecords,
    kOptMaxSummaries,
    kOptBytesFind,
    kOptBaseFolder,
    kOptTempName,
    kOptQueue,
    kOptFiles,
    kOptGentle,
    kOptJson,
    kOptHtml,
    kOptNoColor,
    kOptNoProgress,
};

const option kLongOptions[] = {
    {"regexp", required_argument, nullptr, 'e'},
    {"keyword", required_argument, nullptr, kOptKeyword},
    {"file", required_argument, nullptr, 'f'},
    {"exclude-keyword", required_argument, nullptr, kOptExcludeKeyword},
    {"files-with-matches", no_argument, nullptr, 'l'},
    {"count", no_argument, nullptr, 'c'},
    {"quiet", no_argument, nullptr, 'q'},
    {"silent", no_argument, nullptr, 'q'},
    {"no-messages", no_argument, nullptr, 's'},
    {"max-count", required_argument, nullptr, 'm'},
    {"type", required_argument, nullptr, 't'},
    {"glob", required_argument, nullptr, 'g'},
    {"type-list", no_argument, nullptr, kOptTypeList},
    {"exclude-path", required_argument, nullptr, kOptExcludePath},
    {"exclude-dir", required_argument, nullptr, kOptExcludePath},
    {"doc-types", required_argument, nullptr, kOptDocTypes},
    {"img-types", required_argument, nullptr, kOptImgTypes},
    {"zip-types", required_argument, nullptr, kOptZipTypes},
    {"flag", required_argument, nullptr, kOptFlag},
    {"from", required_argument, nullptr, kOptFrom},
    {"to", required_argument, nullptr, kOptTo},
    {"max-records", required_argument, nullptr, kOptMaxRecords},
    {"max-matches", required_argument, nullptr, 'm'},
    {"max-summaries", required_argument, nullptr, kOptMaxSummaries},
    {"bytes-find", required_argument, nullptr, kOptBytesFind},
    {"base-folder", required_argument, nullptr, kOptBaseFolder},
    {"temp-name", required_argument, nullptr, kOptTempName},
    {"queue", no_argument, nullptr, kOptQueue},
    {"files", no_argument, nullptr, kOptFiles},
    {"gentle", no_argument, nullptr, kOptGentle},
    {"json", no_argument, nullptr, kOptJson},
    {"html", required_argument, nullptr, kOptHtml},
    {"no-color", no_argument, nullptr, kOptNoColor},
    {"no-progress", no_argument, nullptr, kOptNoProgress},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
constexpr char kShortOptions[] = ":e:f:lcqsm:t:g:hV";

// Named groups of extensions for -t; any other -t value is an extension itself.
struct TypeGroup {
    const char* name;
    const char* extensions;  // '|'-separated
    const char* what;
};
const TypeGroup kTypeGroups[] = {
    {"text", "txt|log|ini|csv|sql|xml|htm|html|json|md", "plain text and markup, in UTF-8, UTF-16 or GBK"},
    {"pdf", "pdf", "PDF documents"},
    {"office", "doc|docx|xls|xlsx|ppt|pptx|pps|rtf|odt|ods|odp|wps|wpt|wpsx|et|ett|dps|dpt",
     "word processor, spreadsheet and presentation documents"},
    {"image", "bmp|jpg|jpeg|tif|tiff|gif|png|dib|emf|wmf", "images, read by OCR"},
    {"archive", "zip|rar|7z|tar|gz|tgz|bz2|iso|cab|jar|deb|rpm", "archives, member by member"},
    {"mail", "eml|mht|msg|pst", "mail messages and stores"},
    {"cad", "dxf", "CAD drawings"},
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The argument what names the option or operand and opens the error message.
bool ToUtf16(const std::string& text, const std::string& what, std::u16string& out,
             std::string& error) {
    if (Utf8ToUtf16(text, out)) return true;
    error = what + ": " + Quoted(text) + " is not valid UTF-8";
    return false;
}

// Empty items are dropped: "a||b;" gives a and b, and ",;" gives nothing. Blanks stay part of
// their item.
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
    // The last item has no separator behind it, so it is added after the loop.
    if (!item.empty()) items.push_back(item);
    return items;
}

// A list option: valid UTF-8 with at least one item.
bool AddList(const std::string& list, const std::string& what, std::vector<std::u16string>& to,
             std::string& error) {
    // The split serves only as a test here. The list is stored whole, separators included, so two
    // --keyword options give two entries.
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
    // strtoll reports overflow through errno and does not reset it on success, so an old ERANGE
    // would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    // The check of *end refuses trailing text, as in "10MB". strtoll accepts a sign, so "-0" would
    // pass as 0 without the look at the first character.
    if (text.empty() || *end != '\0' || errno == ERANGE || value < 0 || value > maximum ||
        text[0] == '+' || text[0] == '-' || text[0] == ' ') {
        error = what + ": " + Quoted(text) + " is not a whole number from 0 to " +
                std::to_string(maximum);
        return false;
    }
    return true;
}

bool ParseFlag(const std::string& text, uint32_t& flag, std::string& error) {
    // A bare "0x" is too short to count as hexadecimal; it is then read as decimal, stops at the x
    // and is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
    // strtoull turns "-1" into a huge number instead of failing, so the first character must be a
    // digit. A hexadecimal letter in a decimal word passes that test but stops the conversion,
    // which *end shows. The upper bound makes the cast below exact.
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
    // For --to, 2024-05-31 becomes 2024-05-31 23:59:59. Both input forms leave here with the same
    // 19-character layout, which ParseOptions needs to compare two dates as strings.
    out = text.size() == 10 ? text + " " + day_time : text;
    return true;
}

bool HasListSeparator(const std::string& path) {
    return path.find_first_of(kListSeparators) != std::string::npos;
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
        options.exclude_paths.push_back(FileNameToUtf16(absolute));
        options.exclude_path_texts.push_back(absolute);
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
    // The limit counts UTF-8 bytes, not characters: 21 characters of three bytes each (63) fit, 22
    // (66) do not.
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
    // The range is checked on the wide value before the cast: 2147483647 passes and 2147483648 is
    // refused, so the cast loses nothing.
    if (!ParseInteger(text, what, INT32_MAX, value, error)) return false;
    to = static_cast<int32_t>(value);
    return true;
}


// Splits a keyword option's value as the library will (NORVEX_FLAG_BAR_KEYWORD_LISTS):
// at '|' and line breaks. Each value must be valid UTF-8 and hold at least one keyword.
bool AddKeywords(const std::string& value, const std::string& what, std::vector<std::u16string>& to,
                 std::vector<std::string>& texts, std::string& error) {
    std::string item;
    std::vector<std::string> items;
    for (size_t i = 0; i <= value.size(); ++i) {
        const char c = i < value.size() ? value[i] : '|';
        if (c != '|' && c != '\n' && c != '\r') {
            item += c;
            continue;
        }
        if (!item.empty()) items.push_back(item);
        item.clear();
    }
    if (items.empty()) {
        error = what + ": " + Quoted(value) + " holds no keyword";
        return false;
    }
    std::u16string wide;
    if (!ToUtf16(value, what, wide, error)) return false;
    to.push_back(wide);
    texts.insert(texts.end(), items.begin(), items.end());
    return true;
}

// -f FILE: one keyword a line ("-" reads them from standard input).
bool AddKeywordFile(const std::string& path, ScanOptions& options, std::string& error) {
    std::FILE* file = path == "-" ? stdin : OpenFile(path, "rb");
    if (file == nullptr) {
        error = "-f: " + Quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    if (file != stdin) std::fclose(file);
    if (failed) {
        error = "-f: " + Quoted(path) + ": could not be read";
        return false;
    }
    return AddKeywords(text, "-f " + path, options.keywords, options.keyword_texts, error);
}

// The extensions of a -t value: a type name of kTypeGroups or extensions, ',' or '|' between them.
bool AddTypes(const std::string& value, ScanOptions& options, std::string& error) {
    const std::vector<std::string> names = SplitList(value);
    if (names.empty()) {
        error = "-t: " + Quoted(value) + " names no type";
        return false;
    }
    for (std::string name : names) {
        if (name[0] == '.') name.erase(0, 1);
        const char* extensions = name.c_str();
        for (const TypeGroup& group : kTypeGroups) {
            if (name == group.name) extensions = group.extensions;
        }
        std::u16string wide;
        if (name.empty() || name.find_first_of("/*?[") != std::string::npos ||
            !ToUtf16(extensions, "-t", wide, error)) {
            if (error.empty()) error = "-t: " + Quoted(name) + " is neither a type name (--type-list) nor an extension";
            return false;
        }
        options.only_types.push_back(wide);
        options.type_texts.push_back(name);
    }
    return true;
}

// -g GLOB: the library filters by extension only, so the glob must be "*.EXT".
bool AddGlob(const std::string& glob, ScanOptions& options, std::string& error) {
    const std::string extension = glob.size() > 2 && glob.compare(0, 2, "*.") == 0 ? glob.substr(2) : "";
    if (extension.empty() || extension.find_first_of("/*?[]{}!,|;") != std::string::npos) {
        error = "-g: " + Quoted(glob) + " is not of the form '*.EXT' (the library filters by extension only)";
        return false;
    }
    options.only_types.push_back(FileNameToUtf16(extension));
    options.type_texts.push_back(glob);
    return true;
}

// A path named on the command line: a folder is walked, anything else is scanned as one
// file, whatever its type. A path that is not there is listed in operand_errors.
void AddOperand(const std::string& operand, bool only_files, ScanOptions& options) {
    if (operand == "-") {
        options.read_stdin = true;
        return;
    }
    const PathKind kind = KindOf(operand);
    if (kind == PathKind::kMissing) {
        options.operand_errors.emplace_back(operand, std::strerror(errno));
        return;
    }
    const std::string absolute = AbsolutePath(operand);
    const Operand named{FileNameToUtf16(absolute), absolute};
    if (kind != PathKind::kFolder) {
        options.files.push_back(named);
    } else if (only_files) {
        options.operand_errors.emplace_back(operand, "is a folder (--files scans single files)");
    } else if (HasListSeparator(absolute)) {
        options.operand_errors.emplace_back(absolute, "a folder to walk cannot contain '|', ',' or ';' "
                                                      "(name its files instead)");
    } else {
        options.folders.push_back(named);
    }
}

// What the options say about the Flag word while they are read.
struct FlagState {
    bool given = false;       // --flag seen
    uint32_t extra_bits = 0;  // bits other options ask for
    uint32_t cleared_bits = 0;  // built-in list bits that own type lists replace
    bool gentle = false;
    bool only_files = false;
};

// Applies one option; false with a reason.
bool ApplyOption(int code, const char* value, ScanOptions& options, FlagState& flag,
                 std::string& error) {
    constexpr uint32_t kBuiltinTypeBits = NORVEX_FLAG_ALL_FILE_TYPES | NORVEX_FLAG_BUILTIN_DOC_TYPES |
                                          NORVEX_FLAG_BUILTIN_IMG_TYPES | NORVEX_FLAG_BUILTIN_ZIP_TYPES;
    switch (code) {
    case 'e':
    case kOptKeyword: return AddKeywords(value, "-e", options.keywords, options.keyword_texts, error);
    case 'f': return AddKeywordFile(value, options, error);
    case kOptExcludeKeyword:
        return AddKeywords(value, "--exclude-keyword", options.exclude_keywords, options.exclude_keyword_texts,
                           error);
    case 'l': options.output = OutputMode::FilesWithMatches; return true;
    case 'c':
        // Every hit counts, not only the first of each keyword.
        flag.cleared_bits |= NORVEX_FLAG_FIRST_HIT;
        options.output = OutputMode::Count;
        return true;
    case 'q': options.output = OutputMode::Quiet; return true;
    case 's': options.no_messages = true; return true;
    case 'm': return ParseCount32(value, "-m", options.max_matches, error);
    case 't':
        flag.cleared_bits |= kBuiltinTypeBits;
        return AddTypes(value, options, error);
    case 'g':
        flag.cleared_bits |= kBuiltinTypeBits;
        return AddGlob(value, options, error);
    case kOptTypeList: options.show_type_list = true; return true;
    case kOptExcludePath: return AddExcludePaths(value, options, error);
    case kOptDocTypes:
        flag.cleared_bits |= NORVEX_FLAG_ALL_FILE_TYPES | NORVEX_FLAG_BUILTIN_DOC_TYPES;
        return AddList(value, "--doc-types", options.doc_types, error);
    case kOptImgTypes:
        flag.cleared_bits |= NORVEX_FLAG_ALL_FILE_TYPES | NORVEX_FLAG_BUILTIN_IMG_TYPES;
        return AddList(value, "--img-types", options.img_types, error);
    case kOptZipTypes:
        flag.cleared_bits |= NORVEX_FLAG_ALL_FILE_TYPES | NORVEX_FLAG_BUILTIN_ZIP_TYPES;
        return AddList(value, "--zip-types", options.zip_types, error);
    case kOptFlag:
        flag.given = true;
        return ParseFlag(value, options.flag, error);
    case kOptFrom: return ParseDate(value, "--from", "00:00:00", options.date_from, error);
    case kOptTo: return ParseDate(value, "--to", "23:59:59", options.date_to, error);
    case kOptMaxRecords: return ParseCount32(value, "--max-records", options.max_records, error);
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
    case kOptQueue: flag.extra_bits |= NORVEX_FLAG_QUEUE_MODE; return true;
    case kOptFiles: flag.only_files = true; return true;
    case kOptGentle: flag.gentle = true; return true;
    case kOptJson: options.output = OutputMode::Json; return true;
    case kOptHtml: return SetHtmlPath(value, options, error);
    case kOptNoColor: options.color = false; return true;
    case kOptNoProgress: options.progress = false; return true;
    case 'h': options.show_help = true; return true;
    case 'V': options.show_version = true; return true;
    }
    error = "internal: unhandled option";
    return false;
}

// The option getopt_long stopped at, as the user wrote it.
std::string OffendingOption(char** argv) {
    const std::string word = argv[optind - 1];
    // "--json=1" is cut to "--json", so that the message and IsLongOption see the bare name.
    if (word.compare(0, 2, "--") == 0) return word.substr(0, word.find('='));
    return std::string("-") + static_cast<char>(optopt);
}

bool IsLongOption(const std::string& word) {
    for (const option* o = kLongOptions; o->name != nullptr; ++o) {
        if (word == std::string("--") + o->name) return true;
    }
    return false;
}

// The Flag word: --flag (or the default), the bits the options ask for, and the bits an
// interactive host wants: unreadable paths reported, named files read whatever their type,
// keywords split at '|' and line breaks only, and no pacing unless --gentle.
uint32_t AssembleFlag(const ScanOptions& options, const FlagState& flag) {
    uint32_t word = flag.given && options.flag != 0 ? options.flag : NORVEX_FLAG_DEFAULT;
    word |= flag.extra_bits | NORVEX_FLAG_REPORT_UNREADABLE | NORVEX_FLAG_PARSE_ANY_TYPE |
            NORVEX_FLAG_BAR_KEYWORD_LISTS;
    if (!flag.gentle) word |= NORVEX_FLAG_NO_PACING;
    if (!options.date_from.empty() || !options.date_to.empty()) word |= NORVEX_FLAG_DATE_WINDOW;
    return word & ~flag.cleared_bits;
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
    if (options.show_help || options.show_version || options.show_type_list) return true;

    options.flag = AssembleFlag(options, flag);
    if (!options.date_from.empty() && !options.date_to.empty() && options.date_from > options.date_to) {
        error = "--from " + Quoted(options.date_from) + " is later than --to " + Quoted(options.date_to);
        return false;
    }
    if (options.keywords.empty()) {
        std::string ignored;
        AddKeywords(kDefaultKeywords, "-e", options.keywords, options.keyword_texts, ignored);
    }
    if (optind >= argc) {
        error = "no path to scan given (see --help)";
        return false;
    }
    for (int i = optind; i < argc; ++i) AddOperand(argv[i], flag.only_files, options);
    return true;
}

std::string TypeListText() {
    std::string text;
    for (const TypeGroup& group : kTypeGroups) {
        std::string extensions = group.extensions;
        for (char& c : extensions) {
            if (c == '|') c = ',';
        }
        text += std::string(group.name) + ": " + extensions + "\n    " + group.what + "\n";
    }
    text += "Any other -t value is an extension itself (-t csv).\n";
    return text;
}

}  // namespace nxscan
