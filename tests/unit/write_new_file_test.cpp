// platform::WriteNewFile: the bytes written whole, whatever was at the path replaced, a link never written through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "support/temp_folder.h"

using namespace norvex;

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes untranslated. A file that cannot be opened reads as an empty string,
// just like an empty file, which is why the empty write below is checked by file type and size
// instead.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WriteNewFileTest, WritesTheBytesAndReplacesWhatWasThere) {
    TempFolder work;
    ASSERT_TRUE(work.ok());
    const fs::path path = work.path() / "part.bin";
    // The explicit length keeps the zero byte and what follows it.
    const std::string bytes("a\0b\xFF", 4);
    EXPECT_EQ(platform::WriteNewFile(TempFolder::Text(path), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(Read(path), bytes);
    EXPECT_EQ(platform::WriteNewFile(TempFolder::Text(path), "x", 1), 0);   // a longer file is replaced, not overwritten
    EXPECT_EQ(Read(path), "x");
    EXPECT_EQ(platform::WriteNewFile(TempFolder::Text(path), "", 0), 0);
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    // A missing parent folder is an error, and it must not be created on the way.
    EXPECT_NE(platform::WriteNewFile(TempFolder::Text(work.path() / "no-folder" / "part.bin"), "x", 1), 0);
    EXPECT_FALSE(fs::exists(work.path() / "no-folder"));
}

TEST(WriteNewFileTest, ALinkAtThePathIsReplacedNotWrittenThrough) {
    TempFolder work;
    ASSERT_TRUE(work.ok());
    const fs::path target = work.path() / "target.txt";
    std::ofstream(target) << "keep";
    const fs::path link = work.path() / "part.txt";
    std::error_code error;
    fs::create_symlink(target, link, error);
    // Creating links can need a privilege, on Windows for example, so a refusal skips the test.
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
    EXPECT_EQ(platform::WriteNewFile(TempFolder::Text(link), "new", 3), 0);
    EXPECT_EQ(Read(target), "keep");
    // Reading through a surviving link would also give "new"; only this check and the untouched
    // target tell replacement from writing through.
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(Read(link), "new");
}

}  // namespace
