// norvex-scan.exe as a Windows user runs it: the samples found as their readme says, UTF-16 paths and arguments, every companion of the layout reached from it, and the OCR channel.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sample_findings.h"

namespace norvex {

namespace {

namespace fs = std::filesystem;

// A copy that can be removed again: the sources may be read-only, which Windows keeps on the copy.
void CopyWritable(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to);
    fs::permissions(to, fs::perms::owner_write, fs::perm_options::add);
}

RunResult RunScanTool(std::vector<std::string> args, const std::string& program = NORVEX_SCAN_TOOL) {
    args.insert(args.begin(), program);
    return RunProgram(std::move(args));
}

// The JSON output's lines by their FilePath (JSON escapes undone), relative to `root` with '/'.
std::map<std::string, std::string> LinesByFile(const std::string& out, const std::string& root) {
    std::map<std::string, std::string> by_file;
    std::istringstream stream(out);
    const std::string key = "{\"FilePath\":\"";
    for (std::string line; std::getline(stream, line);) {
        if (line.compare(0, key.size(), key) != 0) {
            ADD_FAILURE() << "not a record line: " << line;
            continue;
        }
        std::string path;
        for (size_t i = key.size(); i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            path += line[i];
        }
        EXPECT_EQ(path.compare(0, root.size() + 1, root + "\\"), 0) << path;
        std::string relative = path.substr(root.size() + 1);
        for (char& c : relative) {
            if (c == '\\') c = '/';
        }
        by_file[relative] = line;
    }
    return by_file;
}

std::set<std::string> Files(const std::map<std::string, std::string>& by_file) {
    std::set<std::string> files;
    for (const auto& [file, line] : by_file) files.insert(file);
    return files;
}

// A private folder below the temporary folder whose name is Chinese and holds a blank.
class ScanToolWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / fs::u8path(u8"norvex-scan 测试-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "base");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Utf8(const fs::path& path) const { return path.u8string(); }
    std::vector<std::string> WorkingFolderArgs() const { return WorkingFolderArgs(folder_ / "base"); }
    std::vector<std::string> WorkingFolderArgs(const fs::path& base) const {
        return {"--base-folder", Utf8(base), "--temp-name", "CliTest", "--no-progress", "--no-color"};
    }

    fs::path folder_;
};

TEST_F(ScanToolWin32Test, BackgroundScanOfTheSamplesFindsWhatTheReadmeSays) {
    const std::string samples = Utf8(fs::canonical(NORVEX_SAMPLES_DIR));
    std::vector<std::string> args = WorkingFolderArgs();
    for (const char* arg : {"--json", "--exclude-keyword", "已解密"}) args.push_back(arg);
    args.push_back(samples);
    const RunResult run = RunScanTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::string, std::string> by_file = LinesByFile(run.out, samples);
    EXPECT_EQ(by_file.size(), std::size(kSampleFindings)) << run.out;
    for (const SampleFinding& expected : kSampleFindings) {
        const auto found = by_file.find(expected.file);
        ASSERT_NE(found, by_file.end()) << expected.file << " missing in\n" << run.out;
        const std::string& line = found->second;
        EXPECT_NE(line.find("\"Result\":1,\"Flag\":" + std::to_string(expected.flag) + ","), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("\"Keyword\":\"") + expected.keyword + "\""), std::string::npos) << line;
        EXPECT_NE(line.find("\"PageIndex\":" + std::to_string(expected.page) + ","), std::string::npos) << line;
        // A converted document's text ends its lines with "\n" on Windows as elsewhere.
        if (expected.page != 0) {
            EXPECT_EQ(line.find("\\r\\n"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(fs::is_empty(folder_ / "base"));
}

// Each file reaches its companion from the layout beside norvex-scan.exe: the converter (PDF,
// DOCX, DOC), the archive library (zip and 7z, a member with a Chinese name), both OCR
// programs' language data (an image), and the MSG program when the sample message is there.
// The files and the base folder (where the companions write) lie in a folder with a Chinese
// name; the second name has a character outside the ANSI code page (GBK), which the companions
// get whole only from their UTF-16 command lines.
TEST_F(ScanToolWin32Test, EveryCompanionIsReachedFromFoldersWithChineseNames) {
    for (const char* name : {u8"机密 文件", u8"\U00020BB7 文件"}) {
        SCOPED_TRACE(name);
        const fs::path files = folder_ / fs::u8path(name);
        const fs::path base = files.parent_path() / fs::u8path(std::string(name) + " base");
        fs::create_directories(files);
        fs::create_directories(base);
        const fs::path fixtures(NORVEX_FIXTURES_DIR);
        for (const char* fixture : {"documents/report.pdf", "documents/report.docx", "office_binary/chinese.doc",
                                    "images/english.png", "archives/docs.zip", "archives/docs.7z"}) {
            CopyWritable(fixtures / fixture, files / fs::path(fixture).filename());
        }
        std::set<std::string> expected = {"report.pdf",       "report.docx",       "chinese.doc",
                                          "english.png",      "docs.zip|plan.txt", u8"docs.zip|中文名.txt",
                                          "docs.7z|plan.txt", u8"docs.7z|中文名.txt"};
        const fs::path message = fs::path(NORVEX_MAIL_SAMPLES) / "msg" / "unicode.msg";
        if (fs::exists(message)) {
            CopyWritable(message, files / "unicode.msg");
            expected.insert("unicode.msg");
        }
        std::vector<std::string> args = WorkingFolderArgs(base);
        for (const char* arg : {"--json", "--keyword", u8"secret|TOPSECRET|experiment|机密"}) args.push_back(arg);
        args.push_back(Utf8(files));
        const RunResult run = RunScanTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Files(LinesByFile(run.out, Utf8(files))), expected) << run.out;
        EXPECT_TRUE(fs::is_empty(base));
    }
}

// Without res\Pylith.dll the image goes to generation 8: res8\Pylith.dll started by the engine,
// the request through the channel, the UTF-16 text back.
TEST_F(ScanToolWin32Test, TheChannelProgramRecognisesImagesWhenTheFirstGenerationIsMissing) {
    const fs::path layout = folder_ / "layout";
    const fs::path tool(NORVEX_SCAN_TOOL);
    fs::create_directories(layout);
    for (const char* file : {"norvex-scan.exe", "Norvex.dll", "Unvelo.dll", "Draxum.dll", "Kavrin.dll"}) {
        fs::copy_file(tool.parent_path() / file, layout / file);
    }
    fs::copy(tool.parent_path() / "res8", layout / "res8", fs::copy_options::recursive);
    const fs::path images = folder_ / "images";
    fs::create_directories(images);
    CopyWritable(fs::path(NORVEX_FIXTURES_DIR) / "images" / "english.png", images / "english.png");
    std::vector<std::string> args = WorkingFolderArgs();
    for (const char* arg : {"--json", "--keyword", "TOPSECRET"}) args.push_back(arg);
    args.push_back(Utf8(images));
    const RunResult run = RunScanTool(args, Utf8(layout / "norvex-scan.exe"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::string, std::string> by_file = LinesByFile(run.out, Utf8(images));
    ASSERT_EQ(Files(by_file), std::set<std::string>{"english.png"}) << run.out;
    EXPECT_NE(by_file.begin()->second.find("Quarterly report: TOPSECRET plans"), std::string::npos);
}

TEST_F(ScanToolWin32Test, ASingleFileWithAChineseNameIsReportedUnderThatName) {
    const fs::path file = folder_ / fs::u8path(u8"绝密 报告.txt");
    CopyWritable(fs::path(NORVEX_SAMPLES_DIR) / "plain-utf8.txt", file);
    std::vector<std::string> args = WorkingFolderArgs();
    for (const char* arg : {"--json", "--files"}) args.push_back(arg);
    args.push_back(Utf8(file));
    const RunResult run = RunScanTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Files(LinesByFile(run.out, Utf8(folder_))), std::set<std::string>{u8"绝密 报告.txt"}) << run.out;
}

// -f and --html name their files by UTF-8 paths, which the tool opens as UTF-16.
TEST_F(ScanToolWin32Test, KeywordFileAndReportWithChineseNames) {
    const fs::path file = folder_ / "notes.txt";
    CopyWritable(fs::path(NORVEX_SAMPLES_DIR) / "plain-utf8.txt", file);
    const fs::path keywords = folder_ / fs::u8path(u8"关键词.txt");
    { std::ofstream(keywords, std::ios::binary) << "Quarterly\r\n"; }
    const fs::path report = folder_ / fs::u8path(u8"报告.html");
    std::vector<std::string> args = WorkingFolderArgs();
    for (const std::string& arg : {std::string("-l"), std::string("-f"), Utf8(keywords), std::string("--html"),
                                   Utf8(report), Utf8(file)}) {
        args.push_back(arg);
    }
    const RunResult run = RunScanTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("notes.txt"), std::string::npos) << run.out;
    std::ifstream page(report, std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("Quarterly"), std::string::npos);
}

}  // namespace

}  // namespace norvex
