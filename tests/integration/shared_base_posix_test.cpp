// A base folder shared with other users: a temporary root another user made first is never used, the engine takes a name of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "norvex/norvex.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(SharedBaseFolder, ATemporaryRootAnotherUserMadeGivesWayToAPrivateOne) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user";
    norvex::TempFolder base;
    fs::permissions(base.path(), fs::perms::all | fs::perms::sticky_bit);   // as /tmp is
    const fs::path foreign = base.path() / "~NXShared";
    fs::create_directories(foreign);
    std::ofstream(foreign / "theirs.txt") << "kept";
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);

    const auto text = norvex::TempFolder::Text(base.path());
    NORVEX_HANDLE handle = nullptr;
    ASSERT_EQ(Norvex_MakeHandle(&handle), 1);
    ScanConfig config = {};
    config.m_cbSize = sizeof(ScanConfig);
    config.m_pszBaseFolder = text.c_str();
    config.m_pszTempName = u"Shared";
    norvex::LogCapture capture;
    EXPECT_EQ(Norvex_Initilize(handle, &config), 1);
    EXPECT_TRUE(capture.Contains("is not ours, using"));
    EXPECT_TRUE(fs::exists(foreign / "theirs.txt"));   // another user's files are never touched
    const fs::path own = base.path() / "~NXShared-1";
    ASSERT_TRUE(fs::is_directory(own));
    struct stat info;
    ASSERT_EQ(stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(Norvex_Uninitialize(handle), 1);
    EXPECT_EQ(Norvex_FreeHandle(handle), 1);
    EXPECT_FALSE(fs::exists(own));
}

}  // namespace
