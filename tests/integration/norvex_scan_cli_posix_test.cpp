// End-to-end tests of norvex-scan: the real program and libnorvex.so over the samples/ corpus.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstdint>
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
    // The program path goes in front because RunProgram takes the program as the first element of
    // its list.
    args.insert(args.begin(), NORVEX_SCAN_TOOL);
    return RunProgram(std::move(args));
}

// A text shorter than the prefix simply compares unequal, since compare clamps the length to what
// is there.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A final newline adds no entry: "a\nb\n" gives two lines and an empty text gives none, so the
// line counts below can be exact.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The JSON line of one file, keyed by its path relative to the samples folder.
std::map<std::string, std::string> LinesByFile(const std::string& out, const std::string& root) {
    std::map<std::string, std::string> by_file;
    // The root is put in as it stands, so the match needs a path that JSON writes without escapes.
    const std::string prefix = "{\"FilePath\":\"" + root + "/";
    for (const std::string& line : Lines(out)) {
        EXPECT_TRUE(StartsWith(line, prefix)) << line;
        EXPECT_EQ(line.back(), '}') << line;
        // The search starts behind the prefix and so stops at the quote that closes the path. With
        // root "/s" the prefix is 16 characters long, and "/s/page.html" ends at 25, which leaves
        // the key "page.html".
        const size_t end = line.find('"', prefix.size());
        // A second line for the same file replaces the first, so the map's size counts distinct
        // files, not lines.
        by_file[line.substr(prefix.size(), end - prefix.size())] = line;
    }
    return by_file;
}

// A private working folder for the library, removed with everything below it.
class ScanToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare printed paths as text, so the folder is made absolute and free of
        // symbolic links first.
        samples_ = fs::canonical(NORVEX_SAMPLES_DIR).string();
        std::string pattern = (fs::temp_directory_path() / "norvex-scan-test-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, hence the mutable string.
        // base_ is set only after it succeeds; TearDown runs even when this assertion fails and
        // then finds base_ empty.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed cleanup does not fail the
        // test.
        std::error_code ignored;
        if (!base_.empty()) fs::remove_all(base_, ignored);
    }
    // Progress and colour are switched off because the tests expect an empty error stream and
    // compare output lines as plain text.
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
    EXPECT_EQ(lines[4], "3 files scanned, 2 files with findings.");
}

TEST_F(ScanToolTest, BadOptionsExitWithStatusTwoAndOneLineReason) {
    // The first row gives no path at all. The last two differ in why the report cannot be written:
    // its folder does not exist, or the path names a folder itself.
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
        // The reason may end in a newline, which Lines does not count as a second line.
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
        {{"marked-notice.txt"}, {"-e", "no-such-keyword"}, 1},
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

// A small tree of its own for the option tests, readable by the unprivileged user that
// root runs the tool as (root reads every file, so it could not meet an unreadable one).
class OwnTreeTest : public ScanToolTest {
protected:
    void SetUp() override {
        ScanToolTest::SetUp();
        tree_ = base_ + "/tree";
        work_ = base_ + "/work";
        fs::create_directories(tree_ + "/sub");
        fs::create_directories(work_);
        Write("a.txt", "top secret plan\n");
        Write("sub/b.log", "secret, and secret again\n");
        Write("prices.csv", "id,\xBB\xFA\xC3\xDC\n");   // 机密 in GBK
        Write("Makefile", "x,y secret\n");            // a type no route knows
        std::ofstream(base_ + "/keywords.txt") << "plan\nx,y\n";
        chmod(base_.c_str(), 0755);
        if (geteuid() == 0) {
            for (const auto& entry : fs::recursive_directory_iterator(base_)) {
                lchown(entry.path().c_str(), 65534, 65534);
            }
            lchown(base_.c_str(), 65534, 65534);
        }
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(tree_ + "/" + name) << text; }

    // The tool run on the arguments, as an unprivileged user when this is root, with stdin from `input`.
    RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
        std::string command = "cd '" + tree_ + "' && printf '%s' '" + input + "' | ";
        if (geteuid() == 0) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        command += std::string("'") + NORVEX_SCAN_TOOL + "' --base-folder '" + work_ +
                   "' --no-progress --no-color";
        for (const std::string& arg : args) command += " '" + arg + "'";
        return RunProgram({"/bin/sh", "-c", command});
    }

    std::string tree_;
    std::string work_;
};

// What each grep-like option prints and how the tool exits.
TEST_F(OwnTreeTest, OptionsBehaveAsInGrep) {
    const struct {
        std::vector<std::string> args;
        const char* input;
        int status;
        const char* out;
    } cases[] = {
        {{"-l", "-e", "secret", "."}, "", 0, "TREE/a.txt\nTREE/sub/b.log\n"},
        {{"-c", "-e", "secret", "sub/b.log"}, "", 0, "TREE/sub/b.log:2\n"},
        {{"-c", "-m", "1", "-e", "secret", "sub/b.log"}, "", 0, "TREE/sub/b.log:1\n"},
        {{"-q", "-e", "secret", "."}, "", 0, ""},
        {{"-q", "-e", "nothing-like-it", "."}, "", 1, ""},
        {{"-l", "-e", "x,y", "Makefile", "a.txt"}, "", 0, "TREE/Makefile\n"},   // a comma is kept
        {{"-l", "-e", "nothing|plan", "."}, "", 0, "TREE/a.txt\n"},
        {{"-l", "-f", "../keywords.txt", "Makefile", "a.txt"}, "", 0, "TREE/Makefile\nTREE/a.txt\n"},
        {{"-l", "-e", "机密", "."}, "", 1, ""},                        // csv is no built-in type
        {{"-l", "-t", "csv", "-e", "机密", "."}, "", 0, "TREE/prices.csv\n"},
        {{"-l", "-g", "*.csv", "-e", "机密", "."}, "", 0, "TREE/prices.csv\n"},
        {{"-l", "-t", "text", "-e", "secret", "."}, "", 0, "TREE/a.txt\nTREE/sub/b.log\n"},
        {{"-l", "-t", "pdf", "-e", "secret", "."}, "", 1, ""},
        {{"-l", "-e", "secret", "-"}, "a secret", 0, "(standard input)\n"},
        {{"-c", "-e", "secret", "-", "a.txt"}, "secret secret", 0, "TREE/a.txt:1\n(standard input):2\n"},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& arg : c.args) trace += arg + " ";
        SCOPED_TRACE(trace);
        const RunResult run = Run(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << run.err;
        std::string expected = c.out;
        for (size_t at; (at = expected.find("TREE")) != std::string::npos;) expected.replace(at, 4, tree_);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
    }
}

// Unreadable files and folders, and missing paths, are named on stderr one line each, the
// rest is still scanned, and the exit status is 2 (0 with -q and a finding, as grep's).
TEST_F(OwnTreeTest, UnreadablePathsAreNamedAndMakeTheStatusTwo) {
    Write("locked.txt", "secret");
    fs::create_directories(tree_ + "/closed");
    Write("closed/c.txt", "secret");
    chmod((tree_ + "/locked.txt").c_str(), 0);
    chmod((tree_ + "/closed").c_str(), 0);
    if (geteuid() == 0) lchown((tree_ + "/locked.txt").c_str(), 65534, 65534);
    if (geteuid() == 0) lchown((tree_ + "/closed").c_str(), 65534, 65534);
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out;
        std::vector<std::string> err;
    } cases[] = {
        {{"-l", "-e", "secret", "."}, 2, "TREE/a.txt\nTREE/sub/b.log\n",
         {"norvex-scan: TREE/closed: Permission denied", "norvex-scan: TREE/locked.txt: Permission denied"}},
        {{"-l", "-e", "secret", "--files", "locked.txt", "missing.txt", "a.txt"}, 2, "TREE/a.txt\n",
         {"norvex-scan: TREE/locked.txt: Permission denied", "norvex-scan: missing.txt: No such file or directory"}},
        {{"-e", "secret", "locked.txt"}, 2,
         "1 file scanned, 0 files with findings, 1 could not be read.\n",
         {"norvex-scan: TREE/locked.txt: Permission denied"}},
        {{"-q", "-e", "secret", "locked.txt", "a.txt"}, 0, "", {"norvex-scan: TREE/locked.txt: Permission denied"}},
        {{"-s", "-l", "-e", "secret", "locked.txt"}, 2, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 1]);
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        std::string expected = c.out;
        for (size_t at; (at = expected.find("TREE")) != std::string::npos;) expected.replace(at, 4, tree_);
        EXPECT_EQ(run.out, expected);
        std::vector<std::string> err = Lines(run.err);
        std::sort(err.begin(), err.end());
        std::vector<std::string> expected_err;
        for (std::string line : c.err) {
            for (size_t at; (at = line.find("TREE")) != std::string::npos;) line.replace(at, 4, tree_);
            expected_err.push_back(line);
        }
        std::sort(expected_err.begin(), expected_err.end());
        EXPECT_EQ(err, expected_err);
    }
}

// A name that is not UTF-8 comes back in --json as its bytes, so a script can open it again.
TEST_F(OwnTreeTest, JsonKeepsTheBytesOfANameThatIsNotUtf8) {
    Write("caf\xE9.txt", "secret");
    if (geteuid() == 0) lchown((tree_ + "/caf\xE9.txt").c_str(), 65534, 65534);
    const RunResult run = Run({"--json", "-e", "secret", "-t", "txt", "."});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string base64;
    {
        const std::string bytes = tree_ + "/caf\xE9.txt";
        static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (size_t i = 0; i < bytes.size(); i += 3) {
            uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
            if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
            if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
            for (int k = 0; k < 4; ++k) {
                base64 += k <= static_cast<int>(bytes.size() - i) ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
            }
        }
    }
    EXPECT_NE(run.out.find("{\"FilePath\":{\"bytes\":\"" + base64 + "\"},\"Result\":1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("{\"FilePath\":\"" + tree_ + "/a.txt\""), std::string::npos) << run.out;
}

// --help names the options a grep user reaches for, and --version answers.
TEST_F(OwnTreeTest, HelpAndVersionAnswerAsGrepDoes) {
    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"-e, --regexp", "-f, --file", "-l, --files-with-matches", "-c, --count",
                               "-q, --quiet", "-s, --no-messages", "-m, --max-count", "-t, --type", "-g, --glob",
                               "-V, --version", "'-' for standard input"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("norvex-scan ", 0), 0u) << version.out;
}

// The closing line counts files as the library does (an archive is one file, its matching
// members are reported one by one) and says so in English beside the library's own line.
TEST_F(OwnTreeTest, ClosingLineCountsArchivesAsFilesAndNamesTheMembers) {
    fs::create_directories(base_ + "/zip");
    std::ofstream(base_ + "/zip/m1.txt") << "secret one";
    std::ofstream(base_ + "/zip/m2.txt") << "secret two";
    ASSERT_EQ(RunProgram({"/bin/sh", "-c", "cd '" + base_ + "/zip' && zip -q '" + tree_ + "/sub/box.zip' m1.txt m2.txt"})
                  .status, 0);
    if (geteuid() == 0) lchown((tree_ + "/sub/box.zip").c_str(), 65534, 65534);
    const RunResult run = Run({"-e", "secret", "sub"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[lines.size() - 2], "2 files scanned, 2 files with findings (2 archive members reported one by one).");
    EXPECT_EQ(lines.back(), "检查完成，已检查文件数：2，命中文件数：2，加密文件数：0");
}

// A host folder without the companions: norvex-scan says which document routes are lost
// instead of silently finding less. The library tells it through its own debug output, which a
// running viewer would hold: then there is nothing to see.
TEST_F(ScanToolTest, MissingCompanionsAreNamedAsWarnings) {
    const fs::path socket = "/tmp/norvex-" + std::to_string(geteuid()) + "/norvex-debug-output";
    if (fs::exists(socket)) GTEST_SKIP() << "a debug viewer may hold " << socket;
    const fs::path alone = fs::path(base_) / "bin" / "norvex-scan";
    fs::create_directories(alone.parent_path());
    fs::copy_file(NORVEX_SCAN_TOOL, alone);
    std::vector<std::string> args = {alone.string(), "-e", "secret"};
    for (const std::string& arg : WorkingFolderArgs()) args.push_back(arg);
    args.push_back(samples_ + "/plain-utf8.txt");
    const RunResult run = RunProgram(args);
    EXPECT_NE(run.err.find("norvex-scan: warning: Companion Kavrin.dll not found, no text from PDF"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("norvex-scan: warning: Companion Tessvar.dll not found"), std::string::npos) << run.err;
}

}  // namespace
