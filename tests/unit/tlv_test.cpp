// Tests of the result record container: byte layout, set in place or moved, searches, flag reading, growth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/scan_records.h"
#include "record/tlv.h"

using namespace norvex;

namespace {

// Builds record containers item by item and checks their raw bytes, the lookups and the growth of
// the buffer. An item is a name length byte, the name, a type byte, a four-byte length with the
// low byte first, the value and two zero bytes, so it takes name + value + 8 bytes. Names walks
// this layout without the container's own search, while Number reads values through Find. Pointers
// that Find hands out lead into the container's buffer, so the tests look an item up again after a
// change.
std::vector<uint8_t> Bytes(const CTransTLVS& tlv) { return {tlv.data(), tlv.data() + tlv.size()}; }

// Item names in container order, read back through the documented layout.
std::vector<std::string> Names(const CTransTLVS& tlv) {
    std::vector<std::string> names;
    size_t offset = 0;
    while (offset < tlv.size()) {
        const uint8_t* p = tlv.data() + offset;
        const size_t n = p[0];
        uint32_t length = 0;
        std::memcpy(&length, p + 2 + n, 4);
        names.emplace_back(reinterpret_cast<const char*>(p + 1), n);
        EXPECT_EQ(p[6 + n + length], 0);
        EXPECT_EQ(p[7 + n + length], 0);
        offset += n + length + 8;
    }
    // A wrong length in an item would carry the walk past the end or onto other bytes, so stopping
    // exactly at size() shows that the items join without gaps.
    EXPECT_EQ(offset, tlv.size());
    return names;
}

uint32_t Number(CTransTLVS& tlv, const char* name) {
    CTransTLVS::Item item;
    EXPECT_TRUE(tlv.Find(name, &item));
    uint32_t value = 0;
    std::memcpy(&value, item.value, sizeof(value));
    return value;
}

TEST(TlvTest, ItemTypeCodesAreThePublicRecordFormatCodes) {
    const struct {
        TlvType engine;
        int published;
        int code;
    } cases[] = {
        {TLV_FLAG, NORVEX_ITEM_FLAG, 3},   {TLV_NUMBER, NORVEX_ITEM_NUMBER, 8},
        {TLV_ANSI, NORVEX_ITEM_ANSI, 11},  {TLV_ENTRY, NORVEX_ITEM_ENTRY, 12},
        {TLV_WIDE, NORVEX_ITEM_WIDE, 13},  {TLV_ENTRY_LIST, NORVEX_ITEM_ENTRY_LIST, 14},
    };
    // Both sides are held against the literal code, so changing the enum and the published
    // constant together still fails.
    for (const auto& c : cases) {
        EXPECT_EQ(c.engine, c.code);
        EXPECT_EQ(c.published, c.code);
    }
}

TEST(TlvTest, FreshFileRecordIsTheEighteenByteResultItem) {
    CFileInfo record;
    // The length byte 6 and six letters, type 8, length 4, a zero value and two closing zeros: 1 +
    // 6 + 1 + 4 + 4 + 2 = 18.
    const std::vector<uint8_t> expected = {0x06, 0x52, 0x65, 0x73, 0x75, 0x6C, 0x74, 0x08, 0x04,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(record.result), expected);

    const uint32_t one = 1;
    ASSERT_TRUE(record.result.Set("Result", TLV_NUMBER, 4, &one));
    EXPECT_EQ(record.result.size(), 18u);
    // The value starts at 1 + 6 + 1 + 4 = 12, low byte first.
    EXPECT_EQ(record.result.data()[12], 1);
    EXPECT_EQ(Number(record.result, "Result"), 1u);
}

TEST(TlvTest, SetKeepsPlaceForSameLengthAndMovesToEndOtherwise) {
    CTransTLVS tlv;
    const uint32_t a = 7, b = 9;
    ASSERT_TRUE(tlv.Append("Result", TLV_NUMBER, 4, &a));
    ASSERT_TRUE(tlv.Append("Flag", TLV_FLAG, 4, &a));
    ASSERT_TRUE(tlv.Append("FilePath", TLV_WIDE, 4, "x\0y\0"));

    // Same length, other type: value and type change in place.
    ASSERT_TRUE(tlv.Set("flag", TLV_NUMBER, 4, &b));
    // The lookup ignores case, yet an item set in place keeps its old spelling.
    EXPECT_EQ(Names(tlv), (std::vector<std::string>{"Result", "Flag", "FilePath"}));
    CTransTLVS::Item item;
    ASSERT_TRUE(tlv.Find("Flag", &item));
    EXPECT_EQ(item.type, TLV_NUMBER);
    EXPECT_EQ(Number(tlv, "FLAG"), 9u);

    // A 6-byte value for a 4-byte item moves it behind all others, under the new spelling.
    const size_t before = tlv.size();
    ASSERT_TRUE(tlv.Set("RESULT", TLV_ANSI, 6, "abcdef"));
    EXPECT_EQ(Names(tlv), (std::vector<std::string>{"Flag", "FilePath", "RESULT"}));
    // Only the two extra value bytes are added, so the old item is taken out whole and leaves no
    // gap.
    EXPECT_EQ(tlv.size(), before + 2);
    ASSERT_TRUE(tlv.Find("result", &item));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item.value), item.length), "abcdef");
    EXPECT_EQ(item.type, TLV_ANSI);
}

TEST(TlvTest, NamesMatchOnlyWithEqualLength) {
    CTransTLVS tlv;
    const uint32_t v = 1;
    ASSERT_TRUE(tlv.Append("Flags", TLV_FLAG, 4, &v));
    EXPECT_FALSE(tlv.Find("Flag"));
    EXPECT_FALSE(tlv.Find("Flagss"));
    EXPECT_TRUE(tlv.Find("fLAGS"));
    uint32_t flag = 0;
    EXPECT_FALSE(tlv.ReadFlag(&flag));
}

TEST(TlvTest, SetMayTakeItsValueFromTheContainerItself) {
    CTransTLVS tlv;
    std::string big(5000, 'q');
    ASSERT_TRUE(tlv.Append("A", TLV_ANSI, static_cast<uint32_t>(big.size()), big.data()));
    CTransTLVS::Item item;
    ASSERT_TRUE(tlv.Find("A", &item));
    // Copying 5000 bytes of the buffer into a new item forces a growth while the source lives in it.
    ASSERT_TRUE(tlv.Set("B", TLV_ANSI, item.length, item.value));
    // Looked up again because the growth may have moved the buffer that item.value pointed into.
    ASSERT_TRUE(tlv.Find("B", &item));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item.value), item.length), big);
}

// The type code decides how the value is read. Types 1 and 6 use one byte, 2 and 7 two, and 3, 4,
// 5, 8, 9 and 10 up to four, low byte first: 34 12 FF FF under type 2 gives 0x1234. Type 11 is
// text read as hex digits, at most eight of them, so "123456789" gives 0x12345678 and "FFz1" gives
// 0xFF01. The codes 12 to 14, and 0 and 15, give no number.
TEST(TlvTest, ReadFlagByTypeCode) {
    const struct {
        uint8_t type;
        std::vector<uint8_t> value;
        bool numeric;
        uint32_t expected;
    } cases[] = {
        {1, {0xFE, 0xFF, 0xFF, 0xFF}, true, 0xFE},
        {6, {0x80, 0x01}, true, 0x80},
        {2, {0x34, 0x12, 0xFF, 0xFF}, true, 0x1234},
        {7, {0xFF, 0xFF, 0x01}, true, 0xFFFF},
        {3, {0x02, 0x00, 0x00, 0x80}, true, 0x80000002},
        {4, {1, 2, 3, 4, 5}, true, 0x04030201},
        {5, {1, 0, 0, 0}, true, 1},
        {8, {3, 0, 0, 0}, true, 3},
        {9, {0, 1, 0, 0}, true, 0x100},
        {10, {0, 0, 1, 0}, true, 0x10000},
        {3, {0x05}, true, 5},                     // shorter than four bytes: what is there
        {11, {'1', 'f'}, true, 31},
        {11, {'F', 'F', 'z', '1'}, true, 0xFF01},  // a non-digit adds a zero digit
        {11, {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, true, 0x12345678},
        {11, {'a', 0, 'b'}, true, 0xA},          // a zero byte ends the text
        {12, {1, 0, 0, 0}, false, 0},
        {13, {'1', 0}, false, 0},
        {14, {1, 0, 0, 0}, false, 0},
        {0, {1, 0, 0, 0}, false, 0},
        {15, {1, 0, 0, 0}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type));
        CTransTLVS tlv;
        ASSERT_TRUE(tlv.Append("Flag", c.type, static_cast<uint32_t>(c.value.size()), c.value.data()));
        // A refused type must leave the output as it was, which this preset value makes visible.
        uint32_t flag = 0xDEAD;
        EXPECT_EQ(tlv.ReadFlag(&flag), c.numeric);
        EXPECT_EQ(flag, c.numeric ? c.expected : 0xDEADu);
    }
    CTransTLVS empty;
    uint32_t flag = 0;
    EXPECT_FALSE(empty.ReadFlag(&flag));
}

TEST(TlvTest, CountEntriesCountsMatchInfoItemsInAnyCase) {
    CTransTLVS list;
    EXPECT_EQ(list.CountEntries(), 0);
    ASSERT_TRUE(list.Append("MatchInfo", TLV_ENTRY, 3, "abc"));
    ASSERT_TRUE(list.Append("matchinfo", TLV_ENTRY, 0, nullptr));
    ASSERT_TRUE(list.Append("MatchInfos", TLV_ENTRY, 1, "x"));
    // The word stands in the value here, not in the name, so a plain byte search would count one
    // too many.
    ASSERT_TRUE(list.Append("Keyword", TLV_ANSI, 9, "MatchInfo"));
    ASSERT_TRUE(list.Append("MATCHINFO", TLV_ENTRY, 2, "yz"));
    EXPECT_EQ(list.CountEntries(), 3);
}

TEST(TlvTest, GrowthInPageStepsKeepsContentAndClearKeepsBuffer) {
    CTransTLVS tlv;
    EXPECT_EQ(tlv.capacity(), 0u);
    ASSERT_TRUE(tlv.Append("A", TLV_ANSI, 1, "a"));
    EXPECT_EQ(tlv.capacity(), 4096u);

    // 4088 value bytes + 9 overhead + the first item's 10 bytes: one page more.
    std::string big(4088, 'b');
    ASSERT_TRUE(tlv.Append("B", TLV_ANSI, static_cast<uint32_t>(big.size()), big.data()));
    EXPECT_EQ(tlv.capacity(), 8192u);
    std::string huge(20000, 'c');
    ASSERT_TRUE(tlv.Append("C", TLV_ANSI, static_cast<uint32_t>(huge.size()), huge.data()));
    EXPECT_EQ(tlv.capacity(), 24576u);   // 10 + 4097 + 20009 = 24116: four pages more
    EXPECT_EQ(Names(tlv), (std::vector<std::string>{"A", "B", "C"}));
    CTransTLVS::Item item;
    ASSERT_TRUE(tlv.Find("B", &item));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item.value), item.length), big);
    ASSERT_TRUE(tlv.Find("A", &item));
    EXPECT_EQ(item.value[0], 'a');

    // Only the size goes back to zero. Old bytes may still lie in the kept buffer, so Find must
    // stop at size() and not at capacity().
    tlv.Clear();
    EXPECT_EQ(tlv.size(), 0u);
    EXPECT_EQ(tlv.capacity(), 24576u);
    EXPECT_FALSE(tlv.Find("A"));
}

// Many entries (a file with tens of thousands of hits) grow the buffer a few
// times, not once per page, and every item keeps its bytes.
TEST(TlvTest, ManyAppendsGrowTheBufferGeometrically) {
    CTransTLVS tlv;
    std::string expected;
    std::vector<size_t> capacities;
    for (int i = 0; i < 65000; ++i) {
        const std::string value = "entry " + std::to_string(i);
        ASSERT_TRUE(tlv.Append("MatchInfo", TLV_ENTRY, static_cast<uint32_t>(value.size()), value.data()));
        // One length byte and three zeros are enough, as the longest value, "entry 64999", has 11
        // characters. The 11 passed for the literal is 1 + 9 + 1: length byte, name and type,
        // without the literal's own closing zero.
        expected += std::string("\x09MatchInfo\x0C", 11) + static_cast<char>(value.size()) + std::string(3, '\0') +
                    value + std::string(2, '\0');
        if (capacities.empty() || capacities.back() != tlv.capacity()) capacities.push_back(tlv.capacity());
    }
    // The items fill 1,808,890 bytes, or 442 pages, so growing by one page at a time would take
    // 442 steps. Each entry in the list stands for one growth, the first allocation included.
    EXPECT_LE(capacities.size(), 16u);
    EXPECT_EQ(tlv.capacity() % 4096, 0u);
    ASSERT_EQ(tlv.size(), expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tlv.data()), tlv.size()), expected);
    EXPECT_EQ(tlv.CountEntries(), 65000);
}

TEST(TlvTest, RefusesNamesLongerThanALengthByte) {
    CTransTLVS tlv;
    const std::string name(256, 'n');
    EXPECT_FALSE(tlv.Append(name.c_str(), TLV_ANSI, 1, "x"));
    EXPECT_FALSE(tlv.Set(name.c_str(), TLV_ANSI, 1, "x"));
    EXPECT_EQ(tlv.size(), 0u);
    // 255 is the largest length that one byte can hold. An empty value may come with a null
    // pointer.
    EXPECT_TRUE(tlv.Append(std::string(255, 'n').c_str(), TLV_ANSI, 0, nullptr));
    EXPECT_EQ(tlv.size(), 255u + 8u);
}

TEST(TlvTest, ItemHandleWritesNarrowAndWideText) {
    CTransTLVS tlv;
    CTLVSItem keyword(&tlv, "Keyword");
    EXPECT_FALSE(keyword.SetText(static_cast<const char*>(nullptr)));
    EXPECT_EQ(tlv.size(), 0u);
    ASSERT_TRUE(keyword.SetText("abc"));
    ASSERT_TRUE(CTLVSItem(&tlv, "Content").SetWideText(NX("hé")));
    // A null text is refused without touching the item: the checks below still find the earlier
    // value.
    EXPECT_FALSE(CTLVSItem(&tlv, "Content").SetWideText(static_cast<const nxchar*>(nullptr)));

    CTransTLVS::Item item;
    ASSERT_TRUE(tlv.Find("Keyword", &item));
    EXPECT_EQ(item.type, TLV_ANSI);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item.value), item.length), "abc");
    ASSERT_TRUE(tlv.Find("Content", &item));
    EXPECT_EQ(item.type, TLV_WIDE);
    // Two UTF-16 units, low byte first, and no closing zero unit counted in the value.
    EXPECT_EQ(std::vector<uint8_t>(item.value, item.value + item.length),
              (std::vector<uint8_t>{'h', 0, 0xE9, 0}));
}

}  // namespace
