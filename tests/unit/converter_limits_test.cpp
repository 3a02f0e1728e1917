// The converter's time-out by the size of its source, and the clean-up of its outputs by pattern.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "companion_clients/output_files.h"
#include "routes/scan_limits.h"
#include "support/temp_folder.h"
#include "text/convert.h"

namespace norvex {
namespace {

namespace fs = std::filesystem;

TEST(ConverterTimeout, GrowsWithTheSourceSize) {
    TempFolder folder;
    // resize_file needs an existing file, hence the empty one first. It sets the length alone, so
    // even the 4 GiB case writes no contents.
    const auto sized = [&](const std::string& name, uintmax_t size) {
        const fs::path path = folder.path() / name;
        std::ofstream(path).close();
        fs::resize_file(path, size);
        return TempFolder::Text(path);
    };
    EXPECT_EQ(ConverterTimeoutMs(nullptr), 10000u);
    // Sizes lie on or near the steps: 307200 bytes (300 KiB) already gets 20 seconds, 1048575 is
    // one byte short of 1 MiB and still gets 20, and 10485760 (10 MiB) gets 60. The last size is 1
    // modulo 2^32, so a size cut to 32 bits would give 10 seconds instead of 60.
    const std::pair<nxstring, uint32_t> cases[] = {
        {TempFolder::Text(folder.path() / "missing.pdf"), 10000},
        {folder.text(), 10000},   // a folder counts as size 0
        {sized("a", 200 * 1024), 10000},
        {sized("b", 307200), 20000},
        {sized("c", 1048575), 20000},
        {sized("d", 5 * 1048576), 30000},
        {sized("e", 10485760), 60000},
        {sized("f", (uintmax_t(4) << 30) + 1), 60000},
    };
    for (const auto& [path, timeout_ms] : cases) EXPECT_EQ(ConverterTimeoutMs(&path), timeout_ms) << WideToUtf8(path);
}

TEST(DeleteFilesByPattern, DeletesMatchingFilesReadOnlyIncludedButNeverFolders) {
    TempFolder folder;
    const fs::path root = folder.path();
    std::ofstream(root / "~NXTR1TXT_1.TXT") << "a";
    std::ofstream(root / "~NXTR1TXT_2.TXT") << "b";
    fs::permissions(root / "~NXTR1TXT_2.TXT", fs::perms::owner_read);
    std::ofstream(root / "other.TXT") << "c";
    fs::create_directories(root / "~NXTR1TXT_dir.TXT");
    // Three names match the pattern, but the folder is neither deleted nor counted, which leaves
    // 2, the read-only file among them.
    EXPECT_EQ(DeleteFilesByPatternW(NX("~NXTR1TXT*.TXT"), folder.text()), 2);
    EXPECT_TRUE(fs::exists(root / "other.TXT"));
    EXPECT_TRUE(fs::is_directory(root / "~NXTR1TXT_dir.TXT"));
    EXPECT_EQ(DeleteFilesByPatternW(NX("nothing*"), folder.text()), 0);
}

}  // namespace
}  // namespace norvex
