// Without Office the automation routes fall through to the converter exactly as a worker without parsers does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/office_workers.h"
#include "support/engine_fixture.h"
#include "text/convert.h"

namespace norvex {
namespace {

namespace fs = std::filesystem;

// A converter script that records its arguments and writes the source's bytes as its text output.
class OfficeFallbackTest : public EngineFixture {
protected:
    void SetUp() override {
        InitEngine(NORVEX_FLAG_CONTENT_SCAN);
        const fs::path companions = work_.path() / "~NXTMP";
        fs::create_directories(companions);
        const fs::path script = companions / "Kavrin.dll";
        std::ofstream out(script);
        // Each run appends its arguments as one line to the call log. The loop then shifts through
        // them, keeps the values after /src_file and /dst_file, and copies the source unchanged to
        // the destination prefix plus "TXT_1.TXT". Plain text can therefore stand in for real
        // Office files.
        out << "#!/bin/sh\necho \"$@\" >> '" << Calls().string() << "'\n"
               "while [ $# -gt 1 ]; do case $1 in /src_file) SRC=$2;; /dst_file) DST=$2;; esac; shift; done\n"
               "cat \"$SRC\" > \"${DST}TXT_1.TXT\"\n";
        // Closing flushes the buffered script and ends the write access before a scan tries to
        // execute it.
        out.close();
        fs::permissions(script, fs::perms::owner_all);
    }
    fs::path Calls() const { return work_.path() / "calls.txt"; }
    // Reads the log and removes it, so the next scan starts with an empty one. If the converter
    // was not run, the result is an empty string.
    std::string TakeCalls() {
        std::ifstream in(Calls());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        fs::remove(Calls());
        return text;
    }
    int Scan(const nxstring& path) {
        // The record is shared by all scans of a test, so results of the previous one are cleared
        // first.
        record_.Reset();
        record_.reported_path = path;
        return engine_.ScanFile(context(), path, record_);
    }
};

TEST_F(OfficeFallbackTest, AutomationRoutesRunTheConverterAsWithoutParsers) {
    const struct {
        const char* name;
        const char* text;
        const char* conversion_switch;
    } cases[] = {
        {"a.doc", "top secret", "/doc"}, {"a.wps", "top secret", "/doc"}, {"a.xls", "top secret", "/xls"},
        {"a.et", "top secret", "/xls"},  {"a.ppt", "top secret", "/ppt"}, {"a.dps", "top secret", "/ppt"},
        {"b.doc", "nothing", "/doc"},    {"b.xls", "nothing", "/xls"},    {"b.ppt", "nothing", "/ppt"},
    };
    for (const auto& c : cases) {
        const nxstring path = Write(c.name, c.text);
        const int found_without = Scan(path);
        const std::string calls_without = TakeCalls();
        int found_with = 0;
        std::string calls_with;
        {
            // The parsers exist only inside this block. They are gone before the next case makes
            // its scan without them.
            const WorkerOfficeParsers office(context(), Internals(engine_).settings());
            found_with = Scan(path);
            calls_with = TakeCalls();
        }
        EXPECT_EQ(found_with, found_without) << c.name;
        EXPECT_EQ(found_with, std::string(c.text) == "top secret" ? 1 : 0) << c.name;
        EXPECT_EQ(calls_with, calls_without) << c.name;
        // The switch must be the very first argument, since the script logs them in order.
        EXPECT_EQ(calls_with.rfind(c.conversion_switch, 0), 0u) << calls_with;
        EXPECT_NE(calls_with.find("/src_file " + WideToUtf8(path)), std::string::npos) << calls_with;
    }
}

}  // namespace
}  // namespace norvex
