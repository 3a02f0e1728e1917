// The --html report of norvex-scan: its escaping and highlighting, and the page of a real scan rendered in Chromium.
#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "html_report.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nxscan::FormatHtmlReport;
using nxscan::HtmlEscape;
using nxscan::MatchEntry;
using nxscan::ResultRecord;
using norvex::RunProgram;
using norvex::RunResult;

// These tests check the HTML report at two levels. The HtmlReport tests call the escaping, page
// and summary functions directly with small inputs. RenderedReportTest runs the scan tool once for
// both its JSON lines and its HTML page, loads that page in headless Chromium, and rebuilds a map
// of file to matched texts from the resulting DOM. That map must equal the one read from the JSON,
// so the helpers here undo each format's escaping before the comparison.
const char kHostileName[] = "<img src=x onerror=alert(1)>.txt";

// The texts between each `open` and the next `close` after it.
std::vector<std::string> Between(const std::string& text, const std::string& open, const std::string& close) {
    // The search resumes behind each `close`, so parts cannot overlap, and an `open` without a
    // `close` ends it: with "[" and "]", the text "[a][b" yields just "a".
    std::vector<std::string> parts;
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        at += open.size();
        const size_t end = text.find(close, at);
        if (end == std::string::npos) break;
        parts.push_back(text.substr(at, end - at));
        at = end + close.size();
    }
    return parts;
}

// Text content of serialised HTML: tags dropped, the entities a serialiser writes decoded.
std::string TextOf(const std::string& html) {
    std::string text;
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '<') {
            // Leaves `i` on the '>', which the loop's increment then steps over. An unclosed tag
            // must break here, because incrementing npos would wrap to 0 and start the scan again.
            i = html.find('>', i);
            if (i == std::string::npos) break;
            continue;
        }
        text += html[i];
    }
    // &amp; has to come last. Text shown as "&lt;" is serialised as "&amp;lt;"; decoding the
    // ampersand first would create a new "&lt;" and turn it into "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities) {
        // Each replacement is shorter than its entity, so searching from the start again still
        // terminates.
        for (size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), character);
    }
    return text;
}

// The value of a JSON string literal that starts at `at` (the opening quote).
std::string JsonStringAt(const std::string& json, size_t at) {
    std::string value;
    // Stops at the first quote that no backslash precedes, since an escaped one is consumed
    // together with its backslash below.
    for (size_t i = at + 1; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] != '\\') {
            value += json[i];
            continue;
        }
        const char escaped = json[++i];
        value += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped == 't' ? '\t' : escaped;
    }
    return value;
}

// Found file -> its hits' matched texts, from norvex-scan's JSON lines.
std::map<std::string, std::vector<std::string>> HitsFromJson(const std::string& out) {
    std::map<std::string, std::vector<std::string>> hits;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Quotes inside a JSON string are escaped, so neither this pattern nor the MatchText key
        // below can match within a path or a matched text.
        if (line.find("\"Result\":1") == std::string::npos) continue;
        // The path is taken from the line's first field, whose opening quote must directly follow
        // the first colon. Indexing creates the entry even when no matched text follows, and a
        // repeated path appends to its earlier texts.
        std::vector<std::string>& texts = hits[JsonStringAt(line, line.find(':') + 1)];
        const std::string key = "\"MatchText\":";
        for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
            texts.push_back(JsonStringAt(line, at + key.size()));
        }
    }
    return hits;
}

// Builds a hit with its context present; has_content is set even if `content` is empty.
MatchEntry Hit(const std::string& keyword, const std::string& match, const std::string& content) {
    MatchEntry entry;
    entry.keyword = keyword;
    entry.match_text = match;
    entry.page_index = "0";
    entry.content = content;
    entry.has_content = true;
    return entry;
}

TEST(HtmlReport, EscapesMarkupQuotesAndControlCharacters) {
    // The literals are split before "bell" because b and e are hex digits and would otherwise
    // extend the \x escape. Control characters become U+FFFD, while newline and tab pass
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"a & b", "a &amp; b"},
        {kHostileName, "&lt;img src=x onerror=alert(1)&gt;.txt"},
        {"\"x\" 'y'", "&quot;x&quot; &#39;y&#39;"},
        {"line\nnext\ttab", "line\nnext\ttab"},
        {"nul\x01" "bell\x07", "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD"},
        {"机密", "机密"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(HtmlEscape(text), escaped) << text;
}

TEST(HtmlReport, MarksEveryOccurrenceOfTheMatchedTextInTheEscapedContext) {
    ResultRecord record;
    record.file_path = "/data/a<b>.txt";
    record.result = 1;
    // Keyword and matched text differ in case here, so the marks around "Secret" show that the
    // text as found is searched for, not the keyword.
    record.matches = {Hit("secret", "Secret", "<p>Secret</p> and Secret & more"),
                      // The context lacks the matched text: the keyword is marked instead.
                      Hit("机密", "机 密", "本文件【机密】"),
                      // Neither is in the context: nothing is marked, nothing is lost.
                      Hit("x", "y", "plain")};
    const std::string page = FormatHtmlReport(nxscan::ReportSummary(), {record});
    // The marks are real elements while the context's own markup around them is escaped, and both
    // occurrences are wrapped.
    EXPECT_NE(page.find("&lt;p&gt;<mark>Secret</mark>&lt;/p&gt; and <mark>Secret</mark> &amp; more"),
              std::string::npos) << page;
    EXPECT_NE(page.find("本文件【<mark>机密</mark>】"), std::string::npos);
    // The cell's start tag is directly followed by the text, so no mark was put before it.
    EXPECT_NE(page.find(">plain</td>"), std::string::npos);
    // The path a<b>.txt would put this tag into the page if it were inserted unescaped.
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

// What an audit needs: the settings, hits per keyword, what could not be read, members
// told from files with a file:// link to what can be opened, and sections that fold.
TEST(HtmlReport, NamesSettingsKeywordCountsUnreadablePathsAndArchiveMembers) {
    ResultRecord file;
    file.file_path = "/data/my report.txt";
    file.result = 1;
    file.matches = {Hit("secret", "secret", "a secret"), Hit("secret", "secret", "the secret"),
                    Hit("机密", "机密", "机密")};
    ResultRecord member;
    member.file_path = "/data/box.zip|inner/plan.txt";
    member.result = 1;
    member.matches = {Hit("secret", "secret", "secret plan")};
    nxscan::ReportSummary summary;
    summary.keywords = {"secret", "机密"};
    summary.exclude_keywords = {"draft"};
    summary.exclude_paths = {"/data/cache"};
    summary.types = {"pdf"};
    summary.flag = 0x0383C380;
    summary.unreadable = {{"/data/locked<1>.txt", "Permission denied"}};
    const std::string page = FormatHtmlReport(summary, {file, member});
    for (const char* expected : {
             "<dt>Keywords</dt><dd>secret<br>机密</dd>", "<dt>Exclude keywords</dt><dd>draft</dd>",
             "<dt>Excluded paths</dt><dd>/data/cache</dd>", "<dt>Types</dt><dd>pdf</dd>",
             "<dt>Flag</dt><dd>0x0383C380</dd>",
             "<tr><td>secret</td><td>3</td><td>2</td></tr>", "<tr><td>机密</td><td>1</td><td>1</td></tr>",
             "<td class=\"path\">/data/locked&lt;1&gt;.txt</td><td>Permission denied</td>",
             "<dt>Of them archive members</dt><dd>1</dd>",
             "<td>member of <a href=\"file:///data/box.zip\">/data/box.zip</a></td>", "<td>file</td>",
             "<a href=\"file:///data/my%20report.txt\">open</a>", "<details open>\n<summary><h2 class=\"path\">",
         }) {
        EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n" << page;
    }
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(HtmlReport, SummaryCountsComeFromTheLibrarysClosingText) {
    // -1 is no possible count, so a value the parser left alone can be told from a parsed one.
    int scanned = -1, found = -1, encrypted = -1;
    // The text reads: check complete, files checked 11, files hit 9, encrypted files 2.
    EXPECT_TRUE(nxscan::ParseClosingSummary("检查完成，已检查文件数：11，命中文件数：9，加密文件数：2",
                                            scanned, found, encrypted));
    EXPECT_EQ(scanned, 11);
    EXPECT_EQ(found, 9);
    EXPECT_EQ(encrypted, 2);
    // In the last two texts the first number is valid and a later one is bad or absent. `scanned`
    // must still be -1 afterwards, so results may be stored only once the whole text has parsed.
    for (const char* malformed : {"", "检查完成", "已检查文件数：11，命中文件数：x，加密文件数：2",
                                  "已检查文件数：11，命中文件数：9"}) {
        scanned = found = encrypted = -1;
        EXPECT_FALSE(nxscan::ParseClosingSummary(malformed, scanned, found, encrypted)) << malformed;
        EXPECT_EQ(scanned, -1) << malformed;
    }
}

// A background scan of samples/ and of a folder with a hostile file name, rendered by Chromium.
class RenderedReportTest : public ::testing::Test {
protected:
    // A fatal failure in here makes the test body be skipped, so a missing browser is reported
    // before any scan starts.
    void SetUp() override {
        ASSERT_TRUE(work_.ok());
        ASSERT_TRUE(fs::exists(NORVEX_CHROMIUM)) << "headless Chromium is needed (scripts/install-deps.sh): "
                                                 << NORVEX_CHROMIUM;
        fs::create_directories(work_.path() / "base");
        fs::create_directories(work_.path() / "hostile");
        // The name has no '/', so POSIX accepts it as a single file name. The content holds the
        // keyword because the file must be found to appear in the report. The temporary stream
        // closes at the end of the statement, before the scan reads the file.
        std::ofstream(work_.path() / "hostile" / kHostileName) << "这份文件属于机密，请勿外传。\n";
        report_ = (work_.path() / "report.html").string();
    }

    // Needs the report to exist already, so the scan has to run first. The profile lies in the
    // work folder, which keeps the run apart from a user's own browser profile.
    RunResult RunChromium(const std::vector<std::string>& extra) const {
        std::vector<std::string> args = {NORVEX_CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu",
                                         "--user-data-dir=" + (work_.path() / "profile").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // `report_` must be absolute: its leading slash completes the file URL.
        args.push_back("file://" + report_);
        return RunProgram(args);
    }

    norvex::TempFolder work_;
    std::string report_;
};

TEST_F(RenderedReportTest, EveryHitIsHighlightedInTheRenderedPageAndNamesStayText) {
    // The canonical path is absolute and free of symbolic links.
    const std::string samples = fs::canonical(NORVEX_SAMPLES_DIR).string();
    const std::string hostile = (work_.path() / "hostile").string();
    const RunResult scan = RunProgram({NORVEX_SCAN_TOOL, "--json", "--no-progress", "--base-folder",
                                       (work_.path() / "base").string(), "--html", report_, samples, hostile});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const std::map<std::string, std::vector<std::string>> expected = HitsFromJson(scan.out);
    ASSERT_EQ(expected.count(hostile + "/" + kHostileName), 1u) << scan.out;
    // These two checks keep the final comparison from passing on empty or nearly empty maps.
    ASSERT_GE(expected.size(), 9u) << scan.out;

    // This prints the DOM after parsing, so markup that slipped through from a file name would
    // show up as an element.
    const RunResult dump = RunChromium({"--dump-dom"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    const std::string& dom = dump.out;
    // The hostile name became text; no element came out of it.
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    EXPECT_NE(dom.find("&lt;img src=x onerror=alert(1)&gt;.txt"), std::string::npos);

    std::map<std::string, std::vector<std::string>> rendered;
    // The opening text stops short of the tag's end, so further attributes may follow the class.
    for (const std::string& section : Between(dom, "<section class=\"file\"", "</section>")) {
        const std::vector<std::string> headings = Between(section, "<h2 class=\"path\">", "</h2>");
        ASSERT_EQ(headings.size(), 1u) << section;
        // The entry is created before its rows are read, so a section without hits still counts as
        // a reported file.
        std::vector<std::string>& texts = rendered[TextOf(headings[0])];
        for (const std::string& row : Between(section, "<tr class=\"hit\">", "</tr>")) {
            const std::vector<std::string> match = Between(row, "<td class=\"match\">", "</td>");
            const std::vector<std::string> marks = Between(row, "<mark>", "</mark>");
            ASSERT_EQ(match.size(), 1u) << row;
            texts.push_back(TextOf(match[0]));
            // Each hit's context carries its matched text, highlighted.
            ASSERT_FALSE(marks.empty()) << row;
            // A mark around the keyword alone, the fallback for a context lacking the matched
            // text, fails here whenever the two differ.
            for (const std::string& mark : marks) EXPECT_EQ(TextOf(mark), texts.back()) << row;
        }
    }
    // Compares the order and number of hits per file as well, so a dropped, doubled or reordered
    // row fails.
    EXPECT_EQ(rendered, expected);

    fs::create_directories(NORVEX_ARTIFACTS_DIR);
    const std::string screenshot = std::string(NORVEX_ARTIFACTS_DIR) + "/html_report.png";
    // An image from an earlier run would otherwise satisfy the existence check below.
    fs::remove(screenshot);
    const RunResult shot = RunChromium({"--screenshot=" + screenshot, "--window-size=1280,2400"});
    EXPECT_EQ(shot.status, 0) << shot.err;
    ASSERT_TRUE(fs::exists(screenshot)) << shot.err;
    EXPECT_GT(fs::file_size(screenshot), 10000u);
}

}  // namespace
