// The Office automation parsers and routes against the stand-in automation server: the calls made, their arguments and what the flows do with the answers.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "office_automation/office_parsers.h"
#include "engine/office_workers.h"
#include "support/engine_fixture.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/tlv_items.h"
#include "text/convert.h"

using namespace norvex;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kHangLimitMs = 1500;

fs::path ProgramFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

std::string Utf8(const fs::path& path) { return WideToUtf8(path.wstring()); }

std::string Repeat(const std::string& part, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += part;
    return text;
}

// The server's configuration and call log for one test.
class ServerSession {
public:
    explicit ServerSession(const std::string& powerpoint_version = "16.0") {
        log_ = work_.path() / "calls.log";
        std::ofstream config(ProgramFolder() / "automation_server.cfg", std::ios::binary | std::ios::trunc);
        config << "log=" << Utf8(log_) << "\npowerpoint_version=" << powerpoint_version << "\n";
    }
    ~ServerSession() {
        std::error_code error;
        fs::remove(ProgramFolder() / "automation_server.cfg", error);
    }

    // Every call the server received, one line each.
    std::vector<std::string> Calls() const {
        std::ifstream in(log_, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    fs::path Write(const std::string& name, const std::string& text) const {
        const fs::path path = work_.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    fs::path Stem() const { return work_.path() / "~NXSFD00000A1C"; }

private:
    TempFolder work_;
    fs::path log_;
};

// True once the process `id` has ended (waits up to ten seconds for it).
bool ProcessEnded(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) return true;
    const bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

const OfficeOptions kOptions{NX("#"), NX("0869"), 60000};

// ---- the call sequences -------------------------------------------------------

TEST(OfficeAutomationWin32Only, WordOpensSavesHtmlClosesAndQuits) {
    ServerSession server;
    const fs::path source = server.Write("report.doc", "top secret");
    {
        CParseDOC word(kOptions);
        ASSERT_EQ(word.Init(), 1);
        EXPECT_EQ(word.Parse(source.wstring(), server.Stem().wstring()), OFFICE_PARSE_DONE);
        EXPECT_EQ(word.Quit(), 1);
    }
    const std::string stem = Utf8(server.Stem());
    const std::vector<std::string> expected = {
        "Word.Application PUT 0x17 BOOL:0",
        "Word.Application PUT 0x5E I4:0",
        "Word.Application GET 0x18",
        "Word.Application GET 0x6",
        "Word.Collection CALL 0x13 &BSTR:" + Utf8(source) +
            " &I2:0 &I2:1 &OMITTED &BSTR:# &OMITTED &OMITTED &BSTR:# &OMITTED &OMITTED &OMITTED &I2:0 &I2:0"
            " &OMITTED &OMITTED &OMITTED",
        "Word.Document CALL 0x178 &BSTR:" + stem + ".HTML &I2:8" + Repeat(" &OMITTED", 14),
        "Word.Document CALL 0x451 OMITTED OMITTED OMITTED",
        "Word.Application CALL 0x451 I2:0 OMITTED OMITTED",
    };
    EXPECT_EQ(server.Calls(), expected);
    std::ifstream html(stem + ".HTML", std::ios::binary);
    std::stringstream saved;
    saved << html.rdbuf();
    EXPECT_NE(saved.str().find("top secret"), std::string::npos);
}

TEST(OfficeAutomationWin32Only, ExcelOpensSavesHtmlClosesAndQuits) {
    ServerSession server;
    const fs::path source = server.Write("book.xls", "secret sheet");
    {
        CParseXLS excel(kOptions);
        ASSERT_EQ(excel.Init(), 1);
        EXPECT_EQ(excel.Parse(source.wstring(), server.Stem().wstring()), OFFICE_PARSE_DONE);
        EXPECT_EQ(excel.Quit(), 1);
    }
    const std::string stem = Utf8(server.Stem());
    const std::vector<std::string> expected = {
        "Excel.Application PUT 0x22E BOOL:0",
        "Excel.Application PUT 0x157 BOOL:0",
        "Excel.Application PUT 0x4BA BOOL:0",
        "Excel.Application GET 0x188",
        "Excel.Application GET 0x23C",
        "Excel.Collection CALL 0x783 BSTR:" + Utf8(source) + " OMITTED I2:1 OMITTED BSTR:0869" +
            Repeat(" OMITTED", 7) + " I2:0 OMITTED OMITTED",
        "Excel.Document CALL 0x785 BSTR:" + stem + ".HTML I2:44 OMITTED OMITTED OMITTED I2:0 I4:0" +
            Repeat(" OMITTED", 5),
        "Excel.Document CALL 0x115 OMITTED OMITTED OMITTED",
        "Excel.Application CALL 0x12E",
    };
    EXPECT_EQ(server.Calls(), expected);
    EXPECT_TRUE(fs::exists(stem + ".files/sheet001.htm"));
}

// PowerPoint saves HTML (format 12) when its version begins with 11 or 12, else PDF (format 32).
TEST(OfficeAutomationWin32Only, PowerPointChoosesHtmlOrPdfByVersion) {
    const struct {
        const char* version;
        const char* output;
    } cases[] = {{"12.0", ".HTML I4:12"}, {"11.0", ".HTML I4:12"}, {"16.0", ".PDF I4:32"}, {"14.0", ".PDF I4:32"},
                 {"1", ".PDF I4:32"}};
    for (const auto& c : cases) {
        ServerSession server(c.version);
        const fs::path source = server.Write("slides.ppt", "secret slide");
        {
            CParsePPT powerpoint(kOptions);
            ASSERT_EQ(powerpoint.Init(), 1) << c.version;
            EXPECT_EQ(powerpoint.Parse(source.wstring(), server.Stem().wstring()), OFFICE_PARSE_DONE) << c.version;
            EXPECT_EQ(powerpoint.Quit(), 1);
        }
        const std::vector<std::string> expected = {
            "PowerPoint.Application PUT 0x801 I4:0",
            "PowerPoint.Application GET 0x7DE",
            "PowerPoint.Application GET 0x7D1",
            "PowerPoint.Collection CALL 0x7D5 BSTR:" + Utf8(source) + " I4:1 I4:-1 I4:0",
            "PowerPoint.Document CALL 0x7F4 BSTR:" + Utf8(server.Stem()) + c.output + " I4:0",
            "PowerPoint.Document CALL 0x7F7",
            "PowerPoint.Application CALL 0x7E5",
        };
        EXPECT_EQ(server.Calls(), expected) << c.version;
    }
}

// What the open call's answer makes of the parse: a wrong password, an error, no document.
TEST(OfficeAutomationWin32Only, OpenErrorsGiveTheirCodes) {
    const struct {
        const char* file;
        int word;
        int excel;
        int powerpoint;
    } cases[] = {
        {"locked.doc", OFFICE_PARSE_PASSWORD, OFFICE_PARSE_PASSWORD, OFFICE_PARSE_PASSWORD},
        {"silent.doc", OFFICE_PARSE_ERROR, OFFICE_PARSE_ERROR, OFFICE_PARSE_PASSWORD},   // no text
        {"nodoc.doc", OFFICE_PARSE_NO_DOCUMENT, OFFICE_PARSE_NO_DOCUMENT, OFFICE_PARSE_NO_DOCUMENT},
    };
    for (const auto& c : cases) {
        ServerSession server;
        const fs::path source = server.Write(c.file, "secret");
        const nxstring stem = server.Stem().wstring();
        LogCapture capture;
        CParseDOC word(kOptions);
        CParseXLS excel(kOptions);
        CParsePPT powerpoint(kOptions);
        ASSERT_EQ(word.Init() + excel.Init() + powerpoint.Init(), 3);
        EXPECT_EQ(word.Parse(source.wstring(), stem), c.word) << c.file;
        EXPECT_EQ(excel.Parse(source.wstring(), stem), c.excel) << c.file;
        EXPECT_EQ(powerpoint.Parse(source.wstring(), stem), c.powerpoint) << c.file;
        for (const std::string& call : server.Calls()) EXPECT_EQ(call.find("CALL 0x178"), std::string::npos);
        if (c.word == OFFICE_PARSE_NO_DOCUMENT) {
            EXPECT_TRUE(capture.Contains("[E] [Norvex.dll] [ParseDOC,")) << capture.text();
            EXPECT_TRUE(capture.Contains("Open Failed, Error ")) << capture.text();
        }
        if (c.word == OFFICE_PARSE_PASSWORD) {
            EXPECT_TRUE(capture.Contains("密码不正确")) << capture.text();
        }
    }
}

// A server that stops answering: the open call ends at the call limit as an automation
// error, and the parser serves no further document.
TEST(OfficeAutomationWin32Only, HungServerEndsAtTheCallLimit) {
    ServerSession server;
    const fs::path source = server.Write("hang.doc", "secret");
    {
        CParseDOC word({NX("#"), NX("0869"), kHangLimitMs});
        ASSERT_EQ(word.Init(), 1);
        LogCapture capture;
        EXPECT_EQ(word.Parse(source.wstring(), server.Stem().wstring()), OFFICE_PARSE_ERROR);
        EXPECT_FALSE(word.initialised());
        EXPECT_TRUE(capture.Contains("did not answer")) << capture.text();
        EXPECT_EQ(word.Quit(), 1);
    }
    const std::vector<std::string> calls = server.Calls();
    ASSERT_FALSE(calls.empty());
    ASSERT_EQ(calls.back().rfind("HANG ", 0), 0u);
    // The time-out ended the server itself.
    EXPECT_TRUE(ProcessEnded(static_cast<DWORD>(std::stoul(calls.back().substr(5)))));
}

// ---- the routes through the per-file driver -------------------------------------

class OfficeRoutesWin32Only : public EngineFixture {
protected:
    int Scan(const nxstring& path) {
        record_.Reset();
        record_.reported_path = path;
        return engine_.ScanFile(context(), path, record_);
    }
    std::vector<platform::DirectoryEntry> TempRootFiles() {
        std::vector<platform::DirectoryEntry> entries;
        platform::ListDirectory(Internals(engine_).folders().temp_root, NX("~NXSF*"), entries);
        return entries;
    }
};

// A hit in the saved pages is a find of the document, without a converter run; the
// outputs and the supporting folder are gone afterwards. PowerPoint 16 saves a PDF,
// which only the converter reads; PowerPoint 12 saves HTML.
TEST_F(OfficeRoutesWin32Only, HitsInSavedPagesAndCleanUp) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    const struct {
        const char* name;
        const char* powerpoint_version;
        int found;
        const char* converter_switch;
    } cases[] = {
        {"report.doc", "16.0", 1, nullptr}, {"notes.wps", "16.0", 1, nullptr},
        {"book.xls", "16.0", 1, nullptr},   {"sheet.et", "16.0", 1, nullptr},
        {"slides.ppt", "12.0", 1, nullptr}, {"show.dps", "12.0", 1, nullptr},
        {"slides.ppt", "16.0", 0, "/ppt"},  {"show.dps", "16.0", 0, "/ppt"},
    };
    for (const auto& c : cases) {
        ServerSession server(c.powerpoint_version);
        const WorkerOfficeParsers office(context(), Internals(engine_).settings());
        const nxstring path = Write(c.name, "top secret text");
        LogCapture capture;
        EXPECT_EQ(Scan(path), c.found) << c.name << " " << c.powerpoint_version;
        // The converter's switch shows in its log line when it runs (Windows paths hold no '/').
        for (const std::string conversion_switch : {"/doc", "/xls", "/ppt"}) {
            const bool expected = c.converter_switch != nullptr && conversion_switch == c.converter_switch;
            EXPECT_EQ(capture.Contains(conversion_switch), expected) << c.name << " " << conversion_switch;
        }
        EXPECT_TRUE(TempRootFiles().empty()) << c.name;
    }
}

// A record decided by the HTML page (here: its one allowed hit) skips the PDF and supporting
// folder scans, and their outputs are removed all the same.
TEST_F(OfficeRoutesWin32Only, DecidedRecordLeavesNoOutputs) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    Internals(engine_).settings().max_matched_times = 1;
    ServerSession server;
    const WorkerOfficeParsers office(context(), Internals(engine_).settings());
    const nxstring path = Write("report.doc", "secret and secret");
    EXPECT_EQ(Scan(path), 1);
    EXPECT_TRUE(record_.Stopped());
    EXPECT_TRUE(TempRootFiles().empty());
}

// The dummy passwords are the engine's settings, handed to the servers and never logged.
TEST_F(OfficeRoutesWin32Only, DummyPasswordsComeFromTheSettings) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    Internals(engine_).settings().word_dummy_password = NX("Q");
    Internals(engine_).settings().excel_dummy_password = NX("pw-Zq9");
    ServerSession server;
    LogCapture capture;
    {
        const WorkerOfficeParsers office(context(), Internals(engine_).settings());
        EXPECT_EQ(Scan(Write("report.doc", "secret")), 1);
        EXPECT_EQ(Scan(Write("book.xls", "secret")), 1);
    }
    size_t word_opens = 0;
    size_t excel_opens = 0;
    for (const std::string& call : server.Calls()) {
        if (call.rfind("Word.Collection CALL 0x13 ", 0) == 0) {
            ++word_opens;
            EXPECT_NE(call.find("&OMITTED &BSTR:Q &OMITTED &OMITTED &BSTR:Q &OMITTED"), std::string::npos) << call;
        }
        if (call.rfind("Excel.Collection CALL 0x783 ", 0) == 0) {
            ++excel_opens;
            EXPECT_NE(call.find(" OMITTED BSTR:pw-Zq9 OMITTED"), std::string::npos) << call;
        }
    }
    EXPECT_EQ(word_opens, 1u);
    EXPECT_EQ(excel_opens, 1u);
    EXPECT_FALSE(capture.Contains("pw-Zq9"));
}

// A password-protected document is delivered as encrypted, and the converter does not run.
TEST_F(OfficeRoutesWin32Only, PasswordProtectedIsEncrypted) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    ServerSession server;
    const WorkerOfficeParsers office(context(), Internals(engine_).settings());
    const nxstring path = Write("locked.doc", "secret");
    LogCapture capture;
    EXPECT_EQ(Scan(path), 1);
    EXPECT_EQ(record_.state, STATE_FOUND | STATE_FINISHED | STATE_ENCRYPTED);
    uint32_t flag = 0;
    ASSERT_TRUE(record_.result.ReadFlag(&flag));
    EXPECT_EQ(flag & kResultFlagEncrypted, kResultFlagEncrypted);
    EXPECT_FALSE(capture.Contains("/doc")) << capture.text();
}

// No keyword, no document and a hung server all end in the converter route.
TEST_F(OfficeRoutesWin32Only, NothingFoundGoesToTheConverter) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    ServerSession server;
    Internals(engine_).settings().automation_call_limit_ms = kHangLimitMs;
    const WorkerOfficeParsers office(context(), Internals(engine_).settings());
    for (const char* name : {"plain.doc", "nodoc.doc", "hang.doc", "after-hang.doc"}) {
        const nxstring path = Write(name, std::string(name) == "plain.doc" ? "nothing here" : "secret");
        LogCapture capture;
        EXPECT_EQ(Scan(path), 0) << name;
        EXPECT_TRUE(capture.Contains("/doc")) << name << "\n" << capture.text();
    }
    // The hung server was left alone after its time-out: the last document never reached it.
    for (const std::string& call : server.Calls()) EXPECT_EQ(call.find("after-hang"), std::string::npos) << call;
}

// Files pushed during a background scan reach the parse threads' own parsers: a hit is
// delivered with its keyword, a protected document as encrypted, and at the stop every
// server has been asked to quit.
TEST_F(OfficeRoutesWin32Only, ParseThreadsUseTheirOwnParsers) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    ServerSession server;
    const nxstring report = Write("report.doc", "top secret text");
    const nxstring locked = Write("locked.xls", "secret");
    ASSERT_EQ(engine_.StartScan(), 1);
    // One file at a time: the fixture's result callback is not made for concurrent calls.
    for (const nxstring& path : {report, locked}) {
        ASSERT_EQ(engine_.PushFile(path.c_str(), path.c_str(), 0), 1);
        while (engine_.QueueCount() != 0) Sleep(10);
        engine_.WaitAllThreadIdle();
    }
    ASSERT_EQ(engine_.StopScan(), 1);

    ASSERT_EQ(delivered_.size(), 2u);
    for (const Bytes& record : delivered_) {
        std::string path;
        uint32_t flag = 0;
        bool matched = false;
        for (const TlvItem& item : TlvItems(record.data(), record.size())) {
            if (item.name == "FilePath") {
                for (size_t i = 0; i + 1 < item.value.size(); i += 2) path.push_back(static_cast<char>(item.value[i]));
            }
            if (item.name == "Flag" && item.value.size() == 4) flag = item.value[0];
            if (item.name == "MatchInfo") matched = true;
        }
        const bool is_locked = path.find("locked.xls") != std::string::npos;
        EXPECT_EQ(flag & kResultFlagEncrypted, is_locked ? kResultFlagEncrypted : 0u) << path;
        EXPECT_EQ(matched, !is_locked) << path;
    }
    // Three parse threads and the walker each started, and quit, their three servers.
    size_t quits = 0;
    for (const std::string& call : server.Calls()) {
        if (call == "Word.Application CALL 0x451 I2:0 OMITTED OMITTED" || call == "Excel.Application CALL 0x12E" ||
            call == "PowerPoint.Application CALL 0x7E5") {
            ++quits;
        }
    }
    EXPECT_EQ(quits, 12u);
}

}  // namespace
