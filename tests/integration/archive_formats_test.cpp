// The archive route over an archive of each format, made before the tests by Debian's tools (fixtures/archives/make_format_set.sh): members under "archive|member", nested and encrypted archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "companion_clients/unvelo_api.h"
#include "support/delivered_records.h"
#include "support/engine_fixture.h"

namespace norvex {

namespace {

namespace fs = std::filesystem;

class ArchiveFormatsTest : public EngineFixture {
protected:
    void SetUp() override {
        // Norvex.dll loads the library when it is attached, a POSIX program when it starts; a
        // Windows test program, which links the engine statically, loads it here.
        ASSERT_EQ(Unvelo_Load(), 1);
        InitEngine(NORVEX_FLAG_DEFAULT);
    }

    // Scans a copy of the fixture `name` and returns the delivered display paths, after
    // "<archive>|", with the records' Flag words.
    std::set<std::pair<std::string, uint32_t>> Scan(const std::string& name) {
        const fs::path copy = files_ / name;
        fs::copy_file(fs::path(NORVEX_ARCHIVE_SET) / name, copy);
        delivered_.clear();
        record_.Reset();
        const nxstring path = TempFolder::Text(copy);
        record_.reported_path = path;
        result_ = engine_.ScanFile(context(), path, record_);
        const std::string base = copy.u8string() + "|";
        std::set<std::pair<std::string, uint32_t>> members;
        for (const auto& record : delivered_) {
            const Delivered item = Decode(record);
            EXPECT_EQ(item.path.compare(0, base.size(), base), 0) << item.path;
            members.insert({item.path.substr(base.size()), item.flag & kResultFlagEncrypted});
        }
        EXPECT_TRUE(fs::is_empty(Internals(engine_).folders().extract_root)) << "an extraction folder was left behind";
        return members;
    }

    int result_ = 0;
};

TEST_F(ArchiveFormatsTest, EachFormatDeliversItsMatchingMembers) {
    const struct {
        const char* archive;
        const char* member_prefix;   // what a member path starts with inside this format
    } formats[] = {
        {"docs.zip", ""},    {"docs.7z", ""},  {"docs.tar.gz", ""}, {"docs.tar.bz2", ""},
        {"docs.tar", ""},    {"docs.cab", ""}, {"docs.iso", ""},    {"docs.deb", "data.tar.xz/./usr/"},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.archive);
        std::set<std::pair<std::string, uint32_t>> expected;
        for (const char* member : {"docs/plan.txt", "page.html", "gbk.txt"}) {
            expected.insert({std::string(format.member_prefix) + member, 0});
        }
        EXPECT_EQ(Scan(format.archive), expected);
        EXPECT_EQ(result_, 1);
    }
}

TEST_F(ArchiveFormatsTest, NestedAndEncryptedArchivesAreReadAsFarAsTheyOpen) {
    EXPECT_EQ(Scan("nested.tar.gz"), (std::set<std::pair<std::string, uint32_t>>{
                                         {"page.html", 0}, {"mid.7z|gbk.txt", 0}, {"mid.7z|inner.zip|docs/plan.txt", 0}}));
    EXPECT_TRUE(Scan("locked.zip").empty());
    EXPECT_EQ(record_.state, STATE_FOUND | STATE_FINISHED | STATE_ENCRYPTED);
}

}  // namespace

}  // namespace norvex
