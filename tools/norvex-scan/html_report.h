// The --html report of norvex-scan: one self-contained page with the summary, a row per found file and its hits.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "record_decoder.h"

namespace nxscan {

// What the page says about the scan as a whole. A count of -1 is unknown and shown as "–".
struct ReportSummary {
    std::vector<std::string> scan_paths;  // UTF-8
    std::string started;                  // local time, "YYYY-MM-DD hh:mm:ss"
    double seconds = 0;                   // wall-clock time of the scan
    int scanned = -1;
    int encrypted = -1;   // files (archives as one file) found encrypted or damaged
    bool interrupted = false;
    // What was asked for, as given: the audit trail of the scan.
    std::vector<std::string> keywords;
    std::vector<std::string> exclude_keywords;
    std::vector<std::string> exclude_paths;
    std::vector<std::string> types;   // -t/-g; empty = the library's built-in lists
    uint32_t flag = 0;
    // The paths that could not be read, with the reasons.
    std::vector<std::pair<std::string, std::string>> unreadable;
};

// Reads the three counts of the library's closing progress text
// ("…已检查文件数：<scanned>，命中文件数：<found>，加密文件数：<encrypted>"):
// the decimal numbers after its first three full-width colons. False when the text
// has not that form; the counts are then left unchanged.
bool ParseClosingSummary(const std::string& text, int& scanned, int& found, int& encrypted);

// The whole page, UTF-8. Every text from records or the file system is escaped; the
// page loads nothing and runs no script (its content security policy forbids both).
// It lists the settings of the scan, the hits per keyword, the paths that could not be
// read, and one row per found file (records with Result 1; an archive member names its
// archive), each with a section that folds (<details>) and a file:// link. In each hit's
// context every occurrence of the matched text (or, when the context lacks it, of the
// keyword) is wrapped in <mark>.
std::string FormatHtmlReport(const ReportSummary& summary, const std::vector<ResultRecord>& records);

// Text for HTML content and attribute values: & < > " ' as entities, control
// characters other than tab and line breaks as U+FFFD.
std::string HtmlEscape(const std::string& text);

}  // namespace nxscan
