// The Office automation parsers where no Office is installed: every parser fails to start, logs why and stays unused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion/office_parsers.h"
#include "engine/office_workers.h"
#include "support/engine_fixture.h"
#include "support/log_capture.h"

using namespace norvex;

namespace {

const OfficeOptions kOptions{NX("#"), NX("0869"), 5000};

// Each parser's Init fails as "Office missing": the failure text, then the CreateDispatch
// line, between its entry and exit lines, and the parser stays uninitialised.
TEST(OfficeParsersWithoutOffice, InitFailsAndLogsCreateDispatch) {
    CParseDOC word(kOptions);
    CParseXLS excel(kOptions);
    CParsePPT powerpoint(kOptions);
    const struct {
        const char* unit;
        const char* class_name;
        int (*init)(void* parser);
        bool (*initialised)(void* parser);
        void* parser;
    } cases[] = {
        {"ParseDOC", "CParseDOC", [](void* p) { return static_cast<CParseDOC*>(p)->Init(); },
         [](void* p) { return static_cast<CParseDOC*>(p)->initialised(); }, &word},
        {"ParseXLS", "CParseXLS", [](void* p) { return static_cast<CParseXLS*>(p)->Init(); },
         [](void* p) { return static_cast<CParseXLS*>(p)->initialised(); }, &excel},
        {"ParsePPT", "CParsePPT", [](void* p) { return static_cast<CParsePPT*>(p)->Init(); },
         [](void* p) { return static_cast<CParsePPT*>(p)->initialised(); }, &powerpoint},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        EXPECT_EQ(c.init(c.parser), 0) << c.unit;
        EXPECT_FALSE(c.initialised(c.parser)) << c.unit;
        const std::string function = std::string(c.class_name) + "::Init";
        const std::string text = capture.text();
        EXPECT_NE(text.find("[T] [Norvex.dll] [" + std::string(c.unit)), std::string::npos) << text;
        EXPECT_NE(text.find(function + " : ++++++++"), std::string::npos) << text;
        EXPECT_NE(text.find(function + " : --------"), std::string::npos) << text;
        EXPECT_NE(text.find("[E] [Norvex.dll] [" + std::string(c.unit)), std::string::npos) << text;
        EXPECT_NE(text.find(function + " : CreateDispatch Failed, Error "), std::string::npos) << text;
        EXPECT_EQ(text.find("Version = "), std::string::npos) << text;
    }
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
