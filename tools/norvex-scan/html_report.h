// The --html report of norvex-scan: one self-contained page with the summary, a row per found file and its hits.
#pragma once

#include <string>
#include <vector>

#include "record_decoder.h"

namespace nxscan {

// What the page says about the scan as a whole. A count of -1 is unknown and shown as "–".
struct ReportSummary {
    std::vector<std::string> scan_paths;  // UTF-8
    std::string started;                  // local time, "YYYY-MM-DD hh:mm:ss"
    double seconds = 0;                   // wall-clock time of the scan
    int scanned = -1;
    int encrypted = -1;
    bool interrupted = false;
};

// Reads the three counts of the library's closing progress text
// ("…已检查文件数：<scanned>，命中文件数：<found>，加密文件数：<encrypted>"):
// the decimal numbers after its first three full-width colons. False when the text
// has not that form; the counts are then left unchanged.
bool ParseClosingSummary(const std::string& text, int& scanned, int& found, int& encrypted);

// The whole page, UTF-8. Every text from records or the file system is escaped; the
// page loads nothing and runs no script (its content security policy forbids both).
// Found files are the records with Result 1; "unreadable" counts those whose Flag has
// bit 2. In each hit's context every occurrence of the matched text (or, when the
// context lacks it, of the keyword) is wrapped in <mark>.
std::string FormatHtmlReport(const ReportSummary& summary, const std::vector<ResultRecord>& records);

// Text for HTML content and attribute values: & < > " ' as entities, control
// characters other than tab and line breaks as U+FFFD.
std::string HtmlEscape(const std::string& text);

}  // namespace nxscan
