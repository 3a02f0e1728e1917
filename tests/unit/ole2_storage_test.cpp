// The compound file reader: listing, reading under a cap, names in both encodings, and clean failures on bad files.
#include <gtest/gtest.h>

#include <fstream>

#include "ole2_storage.h"
#include "support/compound_file_builder.h"
#include "support/temp_folder.h"

namespace norvex {
namespace {

// A file with a stream in the mini stream, one in sectors of its own, a nested storage and a
// name outside ASCII.
std::string SampleFile() {
    return CompoundFileBuilder()
        .AddStream("WordDocument", std::string(5000, 'w') + "end")
        .AddStream("1Table", "table bytes")
        .AddStream("\x05SummaryInformation", "")
        .AddStream("__attach_version1.0_#00000000/__substg1.0_3701000D", "attached")
        .AddStream(u8"文档", "chinese name")
        .Build();
}

std::string WriteFile(const TempFolder& folder, const std::string& name, const std::string& bytes) {
    const std::string path = (folder.path() / name).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

class Ole2StorageTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        ole2::Error error;
        if (GetParam()) {
            file_ = ole2::CompoundFile::OpenMemory(SampleFile(), &error);
        } else {
            file_ = ole2::CompoundFile::Open(WriteFile(folder_, "sample.bin", SampleFile()), &error);
        }
        ASSERT_NE(file_, nullptr) << error.message;
    }

    TempFolder folder_;
    std::unique_ptr<ole2::CompoundFile> file_;
};

TEST_P(Ole2StorageTest, ListsTheRootWithNamesTypesAndSizes) {
    std::vector<ole2::Entry> children;
    ole2::Error error;
    ASSERT_TRUE(file_->Children("", &children, &error)) << error.message;
    ASSERT_EQ(children.size(), 5u);
    auto find = [&](const std::string& name) -> const ole2::Entry* {
        for (const auto& entry : children) {
            if (entry.name == name) return &entry;
        }
        return nullptr;
    };
    const ole2::Entry* word = find("WordDocument");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->type, ole2::EntryType::kStream);
    EXPECT_EQ(word->size, 5003u);
    EXPECT_EQ(word->utf16_name, u"WordDocument");
    const ole2::Entry* attachment = find("__attach_version1.0_#00000000");
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->type, ole2::EntryType::kStorage);
    const ole2::Entry* chinese = find(u8"文档");
    ASSERT_NE(chinese, nullptr);
    EXPECT_EQ(chinese->utf16_name, u"文档");
    ASSERT_NE(find("\x05SummaryInformation"), nullptr);
}

TEST_P(Ole2StorageTest, ReadsStreamsByPathInEitherEncodingWithoutRegardToCase) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"WordDocument", std::string(5000, 'w') + "end"},
        {"worddocument", std::string(5000, 'w') + "end"},
        {"1Table", "table bytes"},
        {"\x05SummaryInformation", ""},
        {"__attach_version1.0_#00000000/__substg1.0_3701000D", "attached"},
        {"/__ATTACH_version1.0_#00000000//__substg1.0_3701000d", "attached"},
        {u8"文档", "chinese name"},
    };
    for (const Case& c : cases) {
        std::string bytes;
        ole2::Error error;
        EXPECT_TRUE(file_->ReadStream(c.path, 1 << 20, &bytes, &error)) << c.path << ": " << error.message;
        EXPECT_EQ(bytes, c.expected) << c.path;
        EXPECT_TRUE(file_->StreamExists(c.path)) << c.path;
    }
    std::string bytes;
    ASSERT_TRUE(file_->ReadStream(std::u16string_view(u"__attach_version1.0_#00000000/__substg1.0_3701000D"),
                                  100, &bytes, nullptr));
    EXPECT_EQ(bytes, "attached");
    std::vector<ole2::Entry> children;
    ASSERT_TRUE(file_->Children(std::u16string_view(u"__attach_version1.0_#00000000"), &children, nullptr));
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].name, "__substg1.0_3701000D");
}

TEST_P(Ole2StorageTest, ReportsWhatIsMissingTooLargeOrOfTheWrongType) {
    struct Case {
        std::string path;
        size_t cap;
        ole2::ErrorCode code;
    };
    const Case cases[] = {
        {"NoSuchStream", 100, ole2::ErrorCode::kNotFound},
        {"WordDocument/inside", 100, ole2::ErrorCode::kNotFound},
        {"__attach_version1.0_#00000000", 100, ole2::ErrorCode::kWrongType},
        {"WordDocument", 5002, ole2::ErrorCode::kTooLarge},
        {"", 100, ole2::ErrorCode::kWrongType},
    };
    for (const Case& c : cases) {
        std::string bytes = "stale";
        ole2::Error error;
        EXPECT_FALSE(file_->ReadStream(c.path, c.cap, &bytes, &error)) << c.path;
        EXPECT_EQ(error.code, c.code) << c.path;
        EXPECT_FALSE(error.message.empty()) << c.path;
        EXPECT_TRUE(bytes.empty()) << c.path;
    }
    std::string exact;
    EXPECT_TRUE(file_->ReadStream("WordDocument", 5003, &exact, nullptr));
    std::vector<ole2::Entry> children;
    ole2::Error error;
    EXPECT_FALSE(file_->Children("1Table", &children, &error));
    EXPECT_EQ(error.code, ole2::ErrorCode::kWrongType);
    EXPECT_FALSE(file_->StorageExists("1Table"));
    EXPECT_TRUE(file_->StorageExists("__attach_version1.0_#00000000"));
    EXPECT_FALSE(file_->StreamExists("__attach_version1.0_#00000000"));
}

INSTANTIATE_TEST_SUITE_P(FromFileAndMemory, Ole2StorageTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param_info) { return param_info.param ? "Memory" : "File"; });

TEST(Ole2StorageOpen, RefusesWhatIsNotACompoundFile) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string sample = SampleFile();
    // Headers whose table counts or sector sizes do not fit the file: the library under the
    // reader would size its tables from them.
    std::string huge_fat = sample, huge_difat = sample, odd_sectors = sample;
    huge_fat.replace(44, 4, std::string("\x00\x00\x00\x20", 4));
    huge_difat.replace(72, 4, std::string("\xFF\xFF\xFF\x0F", 4));
    odd_sectors[30] = 20;
    const std::string inputs[] = {
        huge_fat,
        huge_difat,
        odd_sectors,
        "",
        "plain text, not a compound file",
        sample.substr(0, 8),     // the signature alone
        sample.substr(0, 512),   // the header without its sectors
        std::string(4096, '\xFF'),
    };
    for (const std::string& bytes : inputs) {
        ole2::Error error;
        EXPECT_EQ(ole2::CompoundFile::OpenMemory(bytes, &error), nullptr) << bytes.size();
        EXPECT_EQ(error.code, ole2::ErrorCode::kOpenFailed);
        EXPECT_EQ(ole2::CompoundFile::Open(WriteFile(folder, "bad.bin", bytes), &error), nullptr) << bytes.size();
        EXPECT_EQ(error.code, ole2::ErrorCode::kOpenFailed);
    }
    ole2::Error error;
    EXPECT_EQ(ole2::CompoundFile::Open((folder.path() / "missing.doc").string(), &error), nullptr);
    EXPECT_EQ(error.code, ole2::ErrorCode::kOpenFailed);
    EXPECT_NE(error.message.find("missing.doc"), std::string::npos) << error.message;
}

// Table sectors and chains the header names that the file does not hold are refused before the
// library reads them: it would allocate its tables from them and, failing, keep them.
TEST(Ole2StorageOpen, RefusesBrokenSectorChainsBeforeTheLibraryReadsThem) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string sample = SampleFile();
    const auto with = [&](size_t at, uint32_t value) {
        std::string bytes = sample;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    const uint32_t directory = static_cast<uint8_t>(sample[48]);   // the sample's sectors are few
    std::string unused_in_tree = sample;
    unused_in_tree[(directory + 1) * 512 + 128 + 66] = 0;   // entry 1, reached from the root, marked unused
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"FAT sector past the end", with(76, 0x00FFFFFF)},
        {"directory chain past the end", with(48, 0x00FFFFFF)},
        {"mini FAT chain past the end", with(60, 0x00FFFFFF)},
        {"mini FAT chain shorter than counted", with(64, 2)},
        {"directory chain looping", with(512 + 4 * directory, directory)},
        {"entries in use outside the tree", with((directory + 1) * 512 + 76, 0xFFFFFFFF)},
        {"an entry reached twice", with((directory + 1) * 512 + 76, 0)},
        {"an unused entry inside the tree", unused_in_tree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ole2::Error error;
        EXPECT_EQ(ole2::CompoundFile::OpenMemory(c.bytes, &error), nullptr);
        EXPECT_EQ(error.code, ole2::ErrorCode::kOpenFailed);
        EXPECT_EQ(ole2::CompoundFile::Open(WriteFile(folder, "broken.bin", c.bytes), &error), nullptr);
        EXPECT_EQ(error.code, ole2::ErrorCode::kOpenFailed);
    }
    ole2::Error error;
    EXPECT_NE(ole2::CompoundFile::OpenMemory(sample, &error), nullptr) << error.message;
}

TEST(Ole2StorageOpen, TellsAnEncryptedOfficePackageFromOtherFiles) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string encrypted = CompoundFileBuilder()
                                      .AddStream("EncryptionInfo", std::string(200, '\x04'))
                                      .AddStream("EncryptedPackage", std::string(6000, '\x5A'))
                                      .Build();
    EXPECT_TRUE(ole2::IsEncryptedPackage(WriteFile(folder, "locked.docx", encrypted)));
    EXPECT_FALSE(ole2::IsEncryptedPackage(WriteFile(folder, "plain.doc", SampleFile())));
    EXPECT_FALSE(ole2::IsEncryptedPackage(WriteFile(folder, "zip.docx", "PK\x03\x04 not a compound file")));
    EXPECT_FALSE(ole2::IsEncryptedPackage((folder.path() / "missing.docx").string()));
    EXPECT_TRUE(ole2::HasCompoundFileSignature(encrypted));
    EXPECT_FALSE(ole2::HasCompoundFileSignature("PK\x03\x04"));
}

}  // namespace
}  // namespace norvex
