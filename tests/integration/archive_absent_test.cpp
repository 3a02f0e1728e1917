// Without Unvelo.dll beside the program (it runs from a folder of its own) the loader says so and every archive is delivered as unreadable.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "companion_clients/unvelo_api.h"
#include "support/engine_fixture.h"
#include "support/log_capture.h"

namespace norvex {

namespace {

class ArchiveAbsentTest : public EngineFixture {};

// The error the loader reports for a library file that is not there.
#if defined(_WIN32)
constexpr int kModuleNotFound = 126;   // ERROR_MOD_NOT_FOUND
#else
constexpr int kModuleNotFound = ENOENT;
#endif

TEST_F(ArchiveAbsentTest, TheLoaderFailsCleanlyAndArchivesAreUnreadable) {
    {
        LogCapture capture;
        EXPECT_EQ(Unvelo_Load(), 0);
        EXPECT_TRUE(capture.Contains("LoadLibrary(\"Unvelo.dll\") Failed, Error " + std::to_string(kModuleNotFound) + "."));
        UnveloRequest request;
        EXPECT_EQ(E7zExtract(&request), 0);
        EXPECT_TRUE(capture.Contains("Invalid Handle!"));
    }
    InitEngine(NORVEX_FLAG_DEFAULT);
    const nxstring zip = Write("report.zip", "PK\x03\x04 secret");
    LogCapture capture;
    EXPECT_EQ(engine_.ParseFile(zip.c_str(), zip.c_str(), 0), 1);
    EXPECT_TRUE(capture.Contains("E7zExtract("));
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_TRUE(Internals(engine_).folders().extract_root.empty() ||
                std::filesystem::is_empty(std::filesystem::path(Internals(engine_).folders().extract_root)));
}

}  // namespace

}  // namespace norvex
