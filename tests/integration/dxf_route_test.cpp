// Tests of the DXF route with the CAD library Draxum.dll: drawings found by their texts, and the library's failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "companion_clients/cad_library.h"
#include "routes/registry.h"
#include "routes/routes.h"
#include "support/dxf_drawings.h"
#include "support/engine_fixture.h"
#include "support/log_capture.h"
#include "text/convert.h"

using namespace norvex;
using namespace norvex::dxf_drawings;

namespace {

class DxfRouteTest : public EngineFixture {
protected:
    void SetUp() override { InitEngine(NORVEX_FLAG_CONTENT_SCAN); }

    // The per-file driver's scan of `path`, reported as `reported` (the path itself when empty).
    int Scan(const nxstring& path, const nxstring& reported = nxstring()) {
        record_.Reset();
        record_.reported_path = reported.empty() ? path : reported;
        return engine_.ScanFileData(context(), path, record_, 0);
    }
};

TEST_F(DxfRouteTest, DrawingsAreFoundByTheirTexts) {
    const std::string gbk_secret = "\xBB\xFA\xC3\xDC";   // 机密
    const struct {
        const char* name;
        const char* keyword;
        std::string bytes;
        int found;
    } cases[] = {
        {"text.dxf", "secret", Ascii(Drawing("AC1015", "ANSI_1252", {{0, "TEXT"}, {1, "top secret"}})), 1},
        {"plan.DXF", "secret", Ascii(Drawing("AC1015", "ANSI_1252", {{0, "TEXT"}, {1, "top secret"}})), 1},
        {"binary.dxf", "secret", Binary(Drawing("AC1015", "ANSI_1252", {{0, "MTEXT"}, {1, "\\Lsecret\\l"}})), 1},
        {"layer.dxf", "secret", Ascii(Drawing("AC1015", "ANSI_1252", {{0, "LINE"}, {8, "secret"}})), 0},
        {"r12-gbk.dxf", "机密", Ascii(Drawing("AC1009", "ANSI_936", {{0, "TEXT"}, {1, gbk_secret}})), 1},
        {"r2000-escapes.dxf", "机密",
         Ascii(Drawing("AC1015", "ANSI_1252", {{0, "MTEXT"}, {1, "\\U+673A\\U+5BC6"}})), 1},
        {"r2007-utf8.dxf", "机密",
         Ascii(Drawing("AC1021", "ANSI_1252", {{0, "MTEXT"}, {3, "{\\C1;机"}, {1, "密}"}})), 1},
    };
    for (const auto& c : cases) {
        const nxstring keyword = Utf8ToWide(c.keyword);
        engine_.SetKeyword(keyword.c_str());   // keywords add up: each case brings its own
        EXPECT_EQ(Scan(Write(c.name, c.bytes)), c.found) << c.name;
        EXPECT_EQ(record_.HitCount(WideToAnsi(keyword)), c.found) << c.name;   // counted by the ANSI form
        // The same drawing held in memory, as an archive member is handed over.
        record_.Reset();
        RouteRun run(engine_, context(), record_, NX("dxf"));
        ASSERT_TRUE(run.route.route.ReadsBytes());
        const MemoryFile bytes{reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()};
        EXPECT_EQ(run.route.route.scan_bytes(run.route, Utf8ToWide(c.name), bytes, record_), c.found) << c.name;
        EXPECT_EQ(record_.HitCount(WideToAnsi(keyword)), c.found) << c.name;
    }
}

// A drawing from an archive is read from the extracted file the driver scans, not
// from the display path it is reported under.
TEST_F(DxfRouteTest, ReadsTheScannedPathNotTheReportedOne) {
    const nxstring path = Write("member.dxf", Ascii(Drawing("AC1015", "ANSI_1252", {{0, "TEXT"}, {1, "secret"}})));
    EXPECT_EQ(Scan(path, FilesFolder() + NX("/plans.zip|member.dxf")), 1);
}

TEST_F(DxfRouteTest, FailuresOfTheLibraryAreLoggedAndFindNothing) {
    {
        LogCapture capture;
        EXPECT_EQ(Scan(Write("junk.dxf", "secret but no drawing")), 0);
        EXPECT_TRUE(capture.HasMessage("E", "norvex", "CNorvex::ScanFileDataDXF", "LoadDXFFile Failed!\n"));
    }
    {
        // A keyword read before the drawing breaks off still counts.
        LogCapture capture;
        const std::string cut = Ascii({{0, "SECTION"}, {2, "ENTITIES"}, {0, "TEXT"}, {1, "secret"}, {0, "TEXT"}});
        EXPECT_EQ(Scan(Write("cut.dxf", cut + "  1\r\n")), 1);
        EXPECT_TRUE(capture.HasMessage("E", "norvex", "CNorvex::ScanFileDataDXF", "LoadDXFFile Failed!\n"));
    }
    {
        LogCapture capture;
        CDraxumLib absent(NX("NoSuchDraxum.dll"));
        EXPECT_FALSE(absent.loaded());
        const nxstring path = Write("absent.dxf", Ascii(Drawing("AC1015", "ANSI_1252", {{0, "TEXT"}, {1, "secret"}})));
        record_.Reset();
        RouteRun run(engine_, context(), record_, NX("dxf"));
        EXPECT_EQ(ScanFileDataDXF(run.route, path, record_, absent), 0);
        EXPECT_TRUE(capture.HasMessage("E", "norvex", "CNorvex::ScanFileDataDXF", "Create Failed!\n"));
    }
}

TEST_F(DxfRouteTest, TheLibraryOffersAllTwentyEntryPoints) { EXPECT_TRUE(CDraxumLib().loaded()); }

#if defined(NORVEX_DXF_SAMPLES)
TEST_F(DxfRouteTest, RealDrawingsAreFoundByTheirTexts) {
    const std::filesystem::path folder(NORVEX_DXF_SAMPLES);
    if (!std::filesystem::exists(folder / "blocks.dxf")) GTEST_SKIP() << "no sample drawings at " << folder;
    const struct {
        const char* file;
        const nxchar* keyword;
        int found;
    } cases[] = {
        // Keywords add up, so the one that must not be found comes first.
        {"mleader.dxf", NX("LEADER_LINE{"), 0},
        {"blocks.dxf", NX("Sheet"), 1},
        {"blocks.dxf", NX("Drawn:"), 1},
        {"mleader.dxf", NX("curvy"), 1},
    };
    for (const auto& c : cases) {
        engine_.SetKeyword(c.keyword);
        EXPECT_EQ(Scan(TempFolder::Text(folder / c.file)), c.found) << c.file;
        EXPECT_EQ(record_.HitCount(WideToAnsi(c.keyword)) > 0, c.found == 1) << c.file;
    }
}
#endif

}  // namespace
