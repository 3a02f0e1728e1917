// The Office automation parsers and routes where no Office is installed: every parser fails to start, and the routes fall through to the converter.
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

class OfficeRoutesWithoutOffice : public EngineFixture {};

// A worker with parsers that could not start sends every Office document to the converter
// with its switch, exactly as a worker without parsers, and leaves no automation output.
TEST_F(OfficeRoutesWithoutOffice, FallThroughToTheConverter) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    {
        LogCapture capture;
        const WorkerOfficeParsers office(context(), Internals(engine_).settings());
        ASSERT_NE(context().word, nullptr);
        ASSERT_NE(context().excel, nullptr);
        ASSERT_NE(context().powerpoint, nullptr);
        EXPECT_EQ(capture.Count("CreateDispatch Failed, Error "), 3u);

        const struct {
            const char* name;
            const char* conversion_switch;
        } cases[] = {{"a.doc", "(/doc)"}, {"a.wps", "(/doc)"}, {"a.xls", "(/xls)"},
                     {"a.et", "(/xls)"},  {"a.ppt", "(/ppt)"}, {"a.dps", "(/ppt)"}};
        for (const auto& c : cases) {
            const nxstring path = Write(c.name, "secret");
            capture.Clear();
            record_.Reset();
            record_.reported_path = path;
            EXPECT_EQ(engine_.ScanFile(context(), path, record_), 0) << c.name;
            EXPECT_TRUE(capture.Contains(c.conversion_switch)) << c.name << "\n" << capture.text();
            EXPECT_FALSE(capture.Contains(" automation route")) << c.name;
            EXPECT_EQ(record_.state & STATE_FOUND, 0u) << c.name;
        }
        std::vector<platform::DirectoryEntry> left;
        platform::ListDirectory(Internals(engine_).folders().temp_root, NX("~NXSF*"), left);
        EXPECT_TRUE(left.empty());
    }
    EXPECT_EQ(context().word, nullptr);
    EXPECT_EQ(context().excel, nullptr);
    EXPECT_EQ(context().powerpoint, nullptr);
}

}  // namespace
