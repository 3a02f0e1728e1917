// The Office automation parsers where no Office is installed: every parser fails to start, logs why and stays unused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "office_automation/office_parsers.h"
#include "engine/office_workers.h"
#include "support/engine_fixture.h"
#include "support/log_capture.h"

using namespace norvex;

namespace {

const OfficeOptions kOptions{NX("#"), NX("0869"), 5000};

// A parser's Init fails as "Office missing": the failure text, then the CreateDispatch
// line, between its entry and exit lines, and the parser stays uninitialised.
template <class Parser>
void ExpectInitFails(const std::string& unit, const std::string& class_name) {
    SCOPED_TRACE(class_name);
    Parser parser(kOptions);
    LogCapture capture;
    EXPECT_EQ(parser.Init(), 0);
    EXPECT_FALSE(parser.initialised());
    const std::string function = class_name + "::Init";
    const std::string text = capture.text();
    EXPECT_NE(text.find("[T] [Norvex.dll] [" + unit + ","), std::string::npos) << text;
    EXPECT_NE(text.find(function + " : ++++++++"), std::string::npos) << text;
    EXPECT_NE(text.find(function + " : --------"), std::string::npos) << text;
    EXPECT_NE(text.find("[E] [Norvex.dll] [" + unit + ","), std::string::npos) << text;
    EXPECT_NE(text.find(function + " : CreateDispatch Failed, Error "), std::string::npos) << text;
    EXPECT_EQ(text.find("Version = "), std::string::npos) << text;
}

TEST(OfficeParsersWithoutOffice, InitFailsAndLogsCreateDispatch) {
    ExpectInitFails<CParseDOC>("ParseDOC", "CParseDOC");
    ExpectInitFails<CParseXLS>("ParseXLS", "CParseXLS");
    ExpectInitFails<CParsePPT>("ParsePPT", "CParsePPT");
}

class WorkerParsersWithoutOffice : public EngineFixture {};

// A worker's parsers sit in its context while it runs, each started once, and leave it at the end.
TEST_F(WorkerParsersWithoutOffice, LiveInTheContextWhileTheWorkerRuns) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    {
        LogCapture capture;
        const WorkerOfficeParsers office(context(), Internals(engine_).settings());
        EXPECT_NE(context().word, nullptr);
        EXPECT_NE(context().excel, nullptr);
        EXPECT_NE(context().powerpoint, nullptr);
        EXPECT_EQ(capture.Count("CreateDispatch Failed, Error "), 3u);
    }
    EXPECT_EQ(context().word, nullptr);
    EXPECT_EQ(context().excel, nullptr);
    EXPECT_EQ(context().powerpoint, nullptr);
}

}  // namespace
