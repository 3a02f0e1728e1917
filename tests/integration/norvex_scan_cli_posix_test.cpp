// End-to-end tests of norvex-scan: the real program and libnorvex.so over the samples/ corpus.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/sample_findings.h"

namespace {

using norvex::kSampleFindings;
using norvex::RunProgram;
using norvex::RunResult;
using norvex::SampleFinding;

namespace fs = std::filesystem;

// Runs norvex-scan with the arguments.
RunResult RunScanTool(std::vector<std::string> args) {
    args.insert(args.begin(), NORVEX_SCAN_TOOL);
    return RunProgram(std::move(args));
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The JSON line of one file, keyed by its path relative to the samples folder.
std::map<std::string, std::string> LinesByFile(const std::string& out, const std::string& root) {
    std::map<std::string, std::string> by_file;
    const std::string prefix = "{\"FilePath\":\"" + root + "/";
    for (const std::string& line : Lines(out)) {
        EXPECT_TRUE(StartsWith(line, prefix)) << line;
        EXPECT_EQ(line.back(), '}') << line;
        const size_t end = line.find('"', prefix.size());
        by_file[line.substr(prefix.size(), end - prefix.size())] = line;
    }
    return by_file;
}

// A private working folder for the library, removed with everything below it.
class ScanToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        samples_ = fs::canonical(NORVEX_SAMPLES_DIR).string();
        std::string pattern = (fs::temp_directory_path() / "norvex-scan-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        if (!base_.empty()) fs::remove_all(base_, ignored);
    }
    std::vector<std::string> WorkingFolderArgs() const {
        return {"--base-folder", base_, "--temp-name", "CliTest", "--no-progress", "--no-color"};
    }

    std::string samples_;
    std::string base_;
};


TEST_F(ScanToolTest, BackgroundScanOfTheSamplesFindsWhatTheReadmeSays) {
    std::vector<std::string> args = WorkingFolderArgs();
    for (const char* arg : {"--json", "--exclude-keyword", "已解密"}) args.push_back(arg);
    args.push_back(samples_);
    const RunResult run = RunScanTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::map<std::string, std::string> by_file = LinesByFile(run.out, samples_);
    EXPECT_EQ(by_file.size(), std::size(kSampleFindings)) << run.out;
    for (const SampleFinding& expected : kSampleFindings) {
        const auto found = by_file.find(expected.file);
        ASSERT_NE(found, by_file.end()) << expected.file << " missing in\n" << run.out;
        const std::string& line = found->second;
        EXPECT_NE(line.find("\"Result\":1,\"Flag\":" + std::to_string(expected.flag) + ","),
                  std::string::npos) << line;
        EXPECT_NE(line.find(std::string("\"Keyword\":\"") + expected.keyword + "\""),
                  std::string::npos) << line;
        EXPECT_NE(line.find("\"PageIndex\":" + std::to_string(expected.page) + ","), std::string::npos) << line;
        EXPECT_NE(line.find("\"Content\":\""), std::string::npos) << line;
    }
    // Excluded by keyword, below a '~' folder, or without a keyword.
    for (const char* absent : {"declassified.txt", "~tmp/scratch.txt", "nested/level1/public-note.txt"}) {
        EXPECT_EQ(by_file.count(absent), 0u) << absent;
    }
    // The library removed its temporary folder again.
    EXPECT_TRUE(fs::is_empty(base_)) << base_;
}

TEST_F(ScanToolTest, SingleFilesAreScannedOneByOneInReadableForm) {
    std::vector<std::string> args = WorkingFolderArgs();
    args.push_back("--files");
    for (const char* file : {"report-gbk.txt", "nested/level1/public-note.txt", "declassified.txt"}) {
        args.push_back(samples_ + "/" + file);
    }
    const RunResult run = RunScanTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;  // two files of one hit each, then the total
    EXPECT_EQ(lines[0], samples_ + "/report-gbk.txt");
    EXPECT_TRUE(StartsWith(lines[1], "    绝密  ")) << lines[1];
    EXPECT_EQ(lines[2], samples_ + "/declassified.txt");  // no exclude keyword this time
    EXPECT_TRUE(StartsWith(lines[3], "    机密  ")) << lines[3];
    EXPECT_EQ(lines[4], "2 files with findings.");
}

TEST_F(ScanToolTest, BadOptionsExitWithStatusTwoAndOneLineReason) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--max-records", "-1", samples_},
        {"--from", "2024-02-30x", samples_},
        {"--temp-name", "../x", samples_},
        {"--files", samples_},
        {samples_ + "/no-such-file"},
        {"--no-such-option", samples_},
        {"--html", samples_ + "/no-such-folder/report.html", samples_},
        {"--html", samples_, samples_},
    };
    for (const std::vector<std::string>& args : cases) {
        const RunResult run = RunScanTool(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(StartsWith(run.err, "norvex-scan: ")) << run.err;
    }
}

// grep's convention: 0 when a file holds a keyword, 1 when none does, 2 for an error.
TEST_F(ScanToolTest, ExitStatusTellsFoundFromNothingFoundFromError) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> extra;
        int status;
    };
    const Case cases[] = {
        {{"marked-notice.txt"}, {}, 0},
        {{"nested/level1/public-note.txt", "marked-notice.txt"}, {}, 0},
        {{"nested/level1/public-note.txt"}, {}, 1},
        {{"marked-notice.txt"}, {"-k", "no-such-keyword"}, 1},
        // The scan itself runs, but its report cannot be written.
        {{"marked-notice.txt"}, {"--html", "/proc/self/report.html"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = WorkingFolderArgs();
        args.push_back("--files");
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        for (const std::string& file : c.files) args.push_back(samples_ + "/" + file);
        const RunResult run = RunScanTool(args);
        EXPECT_EQ(run.status, c.status) << c.files[0] << "\n" << run.err;
    }
}

}  // namespace
