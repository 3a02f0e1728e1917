// Word, Excel and PowerPoint binary files and their WPS, ET and DPS relatives scanned end to end through the real converter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "record/file_info.h"
#include "support/engine_fixture.h"
#include "support/private_companion.h"
#include "support/tlv_items.h"

namespace norvex {
namespace {

namespace fs = std::filesystem;

uint32_t Le32(const std::vector<uint8_t>& value) {
    return value.size() < 4 ? 0 : value[0] | value[1] << 8 | value[2] << 16 | static_cast<uint32_t>(value[3]) << 24;
}

// The parts of a delivered record these tests look at.
struct Delivered {
    uint32_t result = 0;
    uint32_t flag = 0;
    std::set<std::pair<std::string, std::string>> hits;   // keyword (ANSI bytes), page index
};

Delivered Decode(const std::vector<uint8_t>& record) {
    Delivered out;
    for (const TlvItem& item : TlvItems(record.data(), record.size())) {
        if (item.name == "Result") out.result = Le32(item.value);
        if (item.name == "Flag") out.flag = Le32(item.value);
        if (item.name != "MatchInfo") continue;
        for (const TlvItem& entry : TlvItems(item.value.data(), item.value.size())) {
            std::string keyword, page;
            for (const TlvItem& field : TlvItems(entry.value.data(), entry.value.size())) {
                if (field.name == "Keyword") keyword.assign(field.value.begin(), field.value.end());
                if (field.name == "PageIndex") page.assign(field.value.begin(), field.value.end());
            }
            out.hits.insert({keyword, page});
        }
    }
    return out;
}

class OfficeBinaryRouteTest : public EngineFixture {
protected:
    void SetUp() override {
        // Every hit is recorded (not only the first), so each keyword shows the page it is on.
        InitEngine(NORVEX_FLAG_DEFAULT & ~NORVEX_FLAG_FIRST_HIT);
        UsePrivateCompanion(work_.path(), "Kavrin.dll");
        Norvex_SetKeyword(handle_, NX("PAGEMARK|HEADERMARK|SHEETMARK|LASTSHAREDMARK|COMMENTMARK|SLIDEMARK|NOTESMARK|")
                                       NX("\u673A\u5BC6\u6587\u4EF6"));
    }

    // Copies a fixture under `name` (its extension picks the route) and parses it as a host does.
    Delivered Parse(const char* fixture, const std::string& name) {
        std::ifstream in(fs::path(NORVEX_OFFICE_FIXTURES) / fixture, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        const nxstring path = Write(name, bytes);
        delivered_.clear();
        engine_.ParseFile(path.c_str(), path.c_str(), 0);
        EXPECT_EQ(delivered_.size(), 1u) << name;
        return delivered_.empty() ? Delivered{} : Decode(delivered_.back());
    }
};

const std::string kGbkMarked = "\xBB\xFA\xC3\xDC\xCE\xC4\xBC\xFE";   // 机密文件

TEST_F(OfficeBinaryRouteTest, KeywordsAreFoundOnTheirPagesSheetsAndSlides) {
    using Hits = std::set<std::pair<std::string, std::string>>;
    const struct {
        const char* fixture;
        std::vector<std::string> names;   // doc-like names reach "/doc", and so on
        Hits hits;
    } cases[] = {
        {"page_break.doc", {"report.doc", "report.WPS", "template.wpt"}, {{"PAGEMARK", "2"}, {"HEADERMARK", "1"}}},
        {"chinese.doc", {"chinese.doc"}, {{kGbkMarked, "2"}}},
        {"sheets.xls", {"book.xls", "book.et", "book.ett"}, {{"COMMENTMARK", "1"}, {"SHEETMARK", "2"}, {"LASTSHAREDMARK", "3"}}},
        {"slides.ppt", {"deck.ppt", "deck.dps", "deck.dpt", "deck.pps"}, {{"SLIDEMARK", "3"}, {"NOTESMARK", "2"}}},
    };
    for (const auto& c : cases) {
        for (const std::string& name : c.names) {
            const Delivered delivered = Parse(c.fixture, name);
            EXPECT_EQ(delivered.result, 1u) << name;
            EXPECT_EQ(delivered.flag & kResultFlagEncrypted, 0u) << name;
            EXPECT_EQ(delivered.hits, c.hits) << name;
        }
    }
}

TEST_F(OfficeBinaryRouteTest, PasswordProtectedFilesAreDeliveredAsEncrypted) {
    for (const auto& [fixture, name] : {std::pair<const char*, const char*>{"locked.doc", "locked.doc"},
                                        {"locked.xls", "locked.xls"}}) {
        const Delivered delivered = Parse(fixture, name);
        EXPECT_EQ(delivered.result, 1u) << name;
        EXPECT_NE(delivered.flag & kResultFlagEncrypted, 0u) << name;
    }
}

}  // namespace
}  // namespace norvex
