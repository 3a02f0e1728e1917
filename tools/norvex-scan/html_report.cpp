// The --html report: summary, a table of found files and, per file, each hit with its context highlighted.
#include "html_report.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "host_system.h"

namespace nxscan {
namespace {

// Turns a scan summary and decoded records into one HTML string. FormatHtmlReport selects the
// records with a nonzero result, counts the archive members, and then appends the summary,
// settings, keyword totals and unreadable paths, followed by a FileRow and a FileSection for each
// found file. The row and the section are tied together by the same index. Element inserts its
// text as it is, so text from outside goes through HtmlEscape before it gets there.
// ParseClosingSummary stands apart from the page building and only extracts counts from a line of
// text.
constexpr char kFullWidthColon[] = "\xEF\xBC\x9A";  // U+FF1A
constexpr char kReplacement[] = "\xEF\xBF\xBD";     // U+FFFD
constexpr char kDash[] = "\xE2\x80\x93";            // U+2013

// Embedded in the page's own style element, since the content policy allows inline styles only.
// The class names must match those written by the functions below, such as "path", "context",
// "note" and "summary".
constexpr char kStyle[] = R"(
body { font-family: sans-serif; margin: 2em; color: #222; }
h1 { font-size: 1.4em; }
h2 { font-size: 1.05em; margin: 1.6em 0 .4em; word-break: break-all; }
table { border-collapse: collapse; margin-bottom: 1em; }
th, td { border: 1px solid #ccc; padding: .3em .6em; text-align: left; vertical-align: top; }
th { background: #f2f2f2; }
td.path { word-break: break-all; }
td.context { max-width: 60em; }
mark { background: #ffe04a; font-weight: bold; }
dl.summary { display: grid; grid-template-columns: max-content auto; gap: .2em 1em; }
dl.summary dt { font-weight: bold; }
summary h2 { display: inline; }
summary { cursor: pointer; margin: 1.2em 0 .4em; }
.note { color: #a00; }
)";

std::string Count(int value) { return value < 0 ? kDash : std::to_string(value); }

// The text is inserted without escaping, so callers can nest markup such as links and <br>; plain
// text must be escaped first. Element("td", "3", "page") gives <td class="page">3</td>.
std::string Element(const char* tag, const std::string& escaped, const char* css_class = nullptr) {
    std::string open = std::string("<") + tag;
    if (css_class != nullptr) open += std::string(" class=\"") + css_class + "\"";
    return open + ">" + escaped + "</" + tag + ">";
}

// The extension of a path in upper case, or "–".
std::string FileType(const std::string& path) {
    const size_t slash = path.find_last_of(kPathSeparators);
    const size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder name: in "a.d/readme" the dot is at 1
    // and the slash at 3, so there is no extension. A name that ends in a dot has none either.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) {
        return kDash;
    }
    std::string type = path.substr(dot + 1);
    for (char& c : type) {
        // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters stay intact and
        // the locale plays no part.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return type;
}

// Page 0 stands for a text without pages.
bool HasPage(const MatchEntry& entry) { return !entry.page_index.empty() && entry.page_index != "0"; }

// The distinct values of one field of the hits, in first-seen order, joined by ", ".
template <typename Field>
std::string DistinctJoined(const std::vector<MatchEntry>& matches, Field field) {
    std::set<std::string> seen;
    std::string joined;
    for (const MatchEntry& entry : matches) {
        const std::string* value = field(entry);
        // A null pointer means that the hit has no value for this field. The set only detects
        // repeats, while the string keeps the order: pages 3, 1, 3 give "3, 1".
        if (value == nullptr || !seen.insert(*value).second) continue;
        if (!joined.empty()) joined += ", ";
        joined += *value;
    }
    return joined.empty() ? kDash : joined;
}

// The context, escaped, with every occurrence of the matched text (else of the keyword) marked.
std::string HighlightedContext(const MatchEntry& entry) {
    const std::string& context = entry.content;
    std::string needle = entry.match_text;
    // The matched text may be missing from the stored context; the keyword is then tried instead.
    // If that isn't found either, the loop below marks nothing and the whole context is returned
    // escaped.
    if (needle.empty() || context.find(needle) == std::string::npos) needle = entry.keyword;
    // An empty needle would be found at every position without moving `from` forward, so the loop
    // would never end.
    if (needle.empty()) return HtmlEscape(context);
    std::string html;
    size_t from = 0;
    // Searches the raw text and escapes the pieces afterwards; in escaped text the needle "amp"
    // would also match inside "&amp;". Matches don't overlap: "aa" in "aaa" marks the first two
    // letters and leaves the third.
    for (size_t at; (at = context.find(needle, from)) != std::string::npos; from = at + needle.size()) {
        html += HtmlEscape(context.substr(from, at - from));
        html += Element("mark", HtmlEscape(needle));
    }
    return html + HtmlEscape(context.substr(from));
}

// An archive member's path is the archive's path, '|', the member's path inside it.
size_t MemberSeparator(const std::string& path) { return path.find('|'); }

std::string Notes(const ResultRecord& record) {
    std::string notes;
    if (record.flag & kFlagMarkedHit) notes += "marked";
    // The two flags are independent; with both set the note reads "marked, encrypted or damaged".
    if (record.flag & kFlagUnreadable) notes += std::string(notes.empty() ? "" : ", ") + "encrypted or damaged";
    return notes;
}

// A file:// address of a local path (for an archive member, of its archive), every byte
// outside the unreserved set and '/' percent-encoded.
std::string FileUrl(const std::string& path) {
    // Without a separator the position is npos, and substr then takes the whole path.
    const std::string file = path.substr(0, MemberSeparator(path));
    std::string url = "file://";
    // The byte must be unsigned: a negative char would be widened with its sign and print as more
    // than two hex digits. A space becomes %20, and the two bytes of "é" become %C3%A9.
    for (unsigned char c : file) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        char encoded[4];
        std::snprintf(encoded, sizeof(encoded), "%%%02X", c);
        url += plain ? std::string(1, static_cast<char>(c)) : std::string(encoded);
    }
    return url;
}

// Escapes the items itself and joins them with <br>, so the result is ready for Element. `none` is
// inserted unescaped and must already be valid HTML.
std::string Joined(const std::vector<std::string>& items, const char* none) {
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : "<br>") + HtmlEscape(item);
    return joined.empty() ? none : joined;
}

// The settings of the scan as the user gave them.
std::string SettingsList(const ReportSummary& summary) {
    char flag[16];
    // Padded to eight digits, so a flag of 5 shows as 0x00000005.
    std::snprintf(flag, sizeof(flag), "0x%08X", summary.flag);
    const std::pair<const char*, std::string> items[] = {
        {"Keywords", Joined(summary.keywords, kDash)},
        {"Exclude keywords", Joined(summary.exclude_keywords, "none")},
        {"Excluded paths", Joined(summary.exclude_paths, "none")},
        {"Types", Joined(summary.types, "the library's built-in lists")},
        {"Flag", flag},
    };
    std::string html = "<h2>Settings</h2>\n<dl class=\"summary\">\n";
    for (const auto& [term, value] : items) html += Element("dt", term) + Element("dd", value) + "\n";
    return html + "</dl>\n";
}

// Hits and files per keyword, in the order the keywords first appear.
std::string KeywordTable(const std::vector<const ResultRecord*>& found) {
    // The map sorts by keyword, so this vector keeps the order of first appearance for the rows.
    std::vector<std::string> order;
    std::map<std::string, std::pair<int, int>> counts;   // keyword -> hits, files
    for (const ResultRecord* record : found) {
        std::set<std::string> in_file;
        for (const MatchEntry& entry : record->matches) {
            // This lookup has to come before the increment, because counts[...] creates the entry
            // and the keyword would then never look new.
            if (counts.find(entry.keyword) == counts.end()) order.push_back(entry.keyword);
            ++counts[entry.keyword].first;
            // The set starts empty for each record, so a file counts once per keyword. Three hits
            // in one file and one in another give 4 hits and 2 files.
            if (in_file.insert(entry.keyword).second) ++counts[entry.keyword].second;
        }
    }
    if (order.empty()) return "";
    std::string html = "<h2>Hits per keyword</h2>\n<table class=\"keywords\">\n<tr><th>Keyword</th><th>Hits</th>"
                       "<th>Files</th></tr>\n";
    for (const std::string& keyword : order) {
        html += "<tr>" + Element("td", HtmlEscape(keyword)) + Element("td", std::to_string(counts[keyword].first)) +
                Element("td", std::to_string(counts[keyword].second)) + "</tr>\n";
    }
    return html + "</table>\n";
}

std::string UnreadableTable(const ReportSummary& summary) {
    if (summary.unreadable.empty()) return "";
    std::string html = "<h2>Could not be read</h2>\n<table class=\"unreadable\">\n<tr><th>Path</th><th>Reason</th></tr>\n";
    for (const auto& [path, reason] : summary.unreadable) {
        html += "<tr>" + Element("td", HtmlEscape(path), "path") + Element("td", HtmlEscape(reason)) + "</tr>\n";
    }
    return html + "</table>\n";
}

// The three counts passed in come from the records, while the other figures come from the summary,
// where a negative count shows as a dash. The item values go into the page unescaped, so paths and
// the start time are escaped as they are put in the list.
std::string SummaryList(const ReportSummary& summary, int found, int members, int damaged_members) {
    char seconds[32];
    std::snprintf(seconds, sizeof(seconds), "%.1f s", summary.seconds);
    std::string paths;
    for (const std::string& path : summary.scan_paths) {
        paths += (paths.empty() ? "" : "<br>") + HtmlEscape(path);
    }
    const std::pair<const char*, std::string> items[] = {
        {"Scanned", paths},
        {"Started", HtmlEscape(summary.started)},
        {"Time", std::string(seconds) + (summary.interrupted ? " (stopped before the end)" : "")},
        {"Files scanned", Count(summary.scanned)},
        {"Files with findings", Count(found)},
        {"Of them archive members", Count(members)},
        {"Files encrypted or damaged", Count(summary.encrypted)},
        {"Archive members encrypted or damaged", Count(damaged_members)},
        {"Paths that could not be read", Count(static_cast<int>(summary.unreadable.size()))},
    };
    std::string html = "<dl class=\"summary\">\n";
    for (const auto& [term, value] : items) html += Element("dt", term) + Element("dd", value) + "\n";
    return html + "</dl>\n";
}

// Where a found file lies: a file of its own, or a member of an archive (linked to the archive).
std::string Container(const ResultRecord& record) {
    const size_t separator = MemberSeparator(record.file_path);
    // Cuts the path at the first '|': "a.zip|b/c.txt" shows as a member of a.zip, with the link
    // leading to the archive itself.
    const std::string file = record.file_path.substr(0, separator);
    const std::string link = "<a href=\"" + HtmlEscape(FileUrl(record.file_path)) + "\">" + HtmlEscape(file) + "</a>";
    return separator == std::string::npos ? "file" : "member of " + link;
}

std::string FileRow(const ResultRecord& record, size_t index) {
    // Must equal the id that FileSection writes for the same index, or the link in the row leads
    // nowhere.
    const std::string anchor = "file-" + std::to_string(index);
    const std::string keywords =
        DistinctJoined(record.matches, [](const MatchEntry& e) { return &e.keyword; });
    // Hits without a page yield null and are skipped, so a file with no paged hit shows a dash.
    // The lambdas return pointers into the record, which avoids copying the strings.
    const std::string pages = DistinctJoined(
        record.matches, [](const MatchEntry& e) { return HasPage(e) ? &e.page_index : nullptr; });
    return "<tr><td class=\"path\"><a href=\"#" + anchor + "\">" + HtmlEscape(record.file_path) +
           "</a></td>" + Element("td", Container(record)) + Element("td", HtmlEscape(FileType(record.file_path))) +
           Element("td", HtmlEscape(keywords)) + Element("td", HtmlEscape(pages)) +
           Element("td", HtmlEscape(Notes(record)), "note") + "</tr>\n";
}

std::string FileSection(const ResultRecord& record, size_t index) {
    // Each file folds: the heading and its hit count stay in view.
    std::string html = "<section class=\"file\" id=\"file-" + std::to_string(index) + "\">\n<details open>\n<summary>" +
                       Element("h2", HtmlEscape(record.file_path), "path") + " " +
                       std::to_string(record.matches.size()) + (record.matches.size() == 1 ? " hit" : " hits") +
                       " &middot; <a href=\"" + HtmlEscape(FileUrl(record.file_path)) + "\">open</a></summary>\n";
    if (!record.extra_texts.empty()) {
        html += "<dl class=\"summary\">";
        for (const auto& [name, value] : record.extra_texts) {
            html += Element("dt", HtmlEscape(name)) + Element("dd", HtmlEscape(value));
        }
        html += "</dl>\n";
    }
    // A record can count as found and still carry no hits. This early return has to close the
    // details and section elements itself, as the normal end does.
    if (record.matches.empty()) {
        return html + "<p>No keyword hit is recorded for this file.</p>\n</details>\n</section>\n";
    }
    html += "<table class=\"hits\">\n<tr><th>Page</th><th>Keyword</th><th>Matched text</th><th>Context</th></tr>\n";
    for (const MatchEntry& entry : record.matches) {
        // HighlightedContext escapes its own output, so it isn't escaped again here; that would
        // show the mark tags as text. A hit without stored context gets a dash.
        html += "<tr class=\"hit\">" + Element("td", HasPage(entry) ? HtmlEscape(entry.page_index) : kDash, "page") +
                Element("td", HtmlEscape(entry.keyword), "keyword") +
                Element("td", HtmlEscape(entry.match_text), "match") +
                Element("td", entry.has_content ? HighlightedContext(entry) : kDash, "context") + "</tr>\n";
    }
    return html + "</table>\n</details>\n</section>\n";
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Each input character is replaced once and the output is not scanned again, so the '&' of an
    // inserted entity is not escaped a second time.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '\t': case '\n': case '\r': out += c; break;
        default:
            // Where char is signed, UTF-8 bytes from 0x80 up are negative and thus below 0x20; the
            // test for c >= 0 keeps them from being replaced as control characters.
            if ((c >= 0 && c < 0x20) || c == 0x7F) {
                out += kReplacement;
            } else {
                out += c;
            }
        }
    }
    return out;
}

bool ParseClosingSummary(const std::string& text, int& scanned, int& found, int& encrypted) {
    // The counts are collected here first and handed over only when all three have been read, so a
    // failure halfway leaves the caller's values alone.
    int counts[3];
    size_t at = 0;
    for (int& count : counts) {
        at = text.find(kFullWidthColon, at);
        if (at == std::string::npos) return false;
        // sizeof includes the terminating zero, so this steps over the colon's 3 bytes.
        at += sizeof(kFullWidthColon) - 1;
        // With a colon at 0 followed by "12" and a comma, `at` is 3, the digits end at 5, and the
        // count is 12. If the text ends in digits, the search returns npos and the text's size is
        // used instead.
        const size_t digits_end = text.find_first_not_of("0123456789", at);
        const size_t digits = (digits_end == std::string::npos ? text.size() : digits_end) - at;
        // Nine digits reach at most 999999999, which fits a 32-bit int, so stoi can't throw for
        // range. A colon not directly followed by a digit fails here too.
        if (digits == 0 || digits > 9) return false;
        count = std::stoi(text.substr(at, digits));
        at += digits;
    }
    scanned = counts[0];
    found = counts[1];
    encrypted = counts[2];
    return true;
}

std::string FormatHtmlReport(const ReportSummary& summary, const std::vector<ResultRecord>& records) {
    // Holds pointers into `records`, which stays unchanged during the call, so no record is
    // copied.
    std::vector<const ResultRecord*> found;
    int members = 0;
    int damaged_members = 0;
    for (const ResultRecord& record : records) {
        const bool member = MemberSeparator(record.file_path) != std::string::npos;
        if (record.result != 0) found.push_back(&record);
        if (record.result != 0 && member) ++members;
        // Counted whatever the result is, so a damaged member without a finding is included here
        // but not in `members`.
        if ((record.flag & kFlagUnreadable) != 0 && member) ++damaged_members;
    }
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<title>Norvex scan report</title>\n<style>" +
        std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>Norvex scan report</h1>\n" +
        SummaryList(summary, static_cast<int>(found.size()), members, damaged_members) + SettingsList(summary) +
        KeywordTable(found) + UnreadableTable(summary);
    // With nothing found, the page ends here with its own closing tags; the summary, settings and
    // unreadable paths are already in it.
    if (found.empty()) return html + "<p>No file holds a keyword.</p>\n</body>\n</html>\n";
    html += "<h2>Files with findings</h2>\n<table class=\"files\">\n<tr><th>File</th><th>Where</th><th>Type</th>"
            "<th>Keywords</th><th>Pages</th><th>Notes</th></tr>\n";
    // Two passes put the complete table ahead of the first section. Both pass i + 1, so the first
    // file is "file-1" in its row and in its section.
    for (size_t i = 0; i < found.size(); ++i) html += FileRow(*found[i], i + 1);
    html += "</table>\n";
    for (size_t i = 0; i < found.size(); ++i) html += FileSection(*found[i], i + 1);
    return html + "</body>\n</html>\n";
}

}  // namespace nxscan
