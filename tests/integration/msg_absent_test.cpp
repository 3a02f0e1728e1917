// Without Tessvar.dll beside the program (it runs from a folder of its own) the MSG flow says so and finds nothing.
#include <gtest/gtest.h>

#include "support/engine_fixture.h"
#include "support/log_capture.h"

namespace norvex {

namespace {

class MsgAbsentTest : public EngineFixture {};

TEST_F(MsgAbsentTest, TheFlowFailsCleanly) {
    InitEngine(NORVEX_FLAG_CONTENT_SCAN);
    const nxstring message = Write("mail.msg", "secret, but no companion to read it");
    LogCapture capture;
    record_.Reset();
    EXPECT_EQ(engine_.ScanFileData(context(), message, record_, 0), 0);
    EXPECT_TRUE(capture.Contains("CreateDebugProcess Failed, CommandLine = "));
    EXPECT_TRUE(capture.HasMessage("E", "norvex", "CNorvex::ScanFileDataMSG", "TransTessvarProcess Failed!\n"));
    EXPECT_EQ(record_.HitCount("secret"), 0);
}

}  // namespace

}  // namespace norvex
