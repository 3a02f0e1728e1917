// Tests of the norvex-scan result-record decoder on hand-built byte fixtures, malformed ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "record_decoder.h"
#include "support/record_bytes.h"
#include "report_format.h"
#include "text_codec.h"

using namespace norvex;

namespace {

using record_bytes::Ascii;
using record_bytes::Bytes;
using record_bytes::Item;
using record_bytes::Join;
using record_bytes::Utf16Le;
using record_bytes::Le32;
using nxscan::DecodeResultRecord;
using nxscan::RecordItem;
using nxscan::ResultRecord;

// GBK bytes of 机密 and 秘密.
const Bytes kGbkJimi = {0xBB, 0xFA, 0xC3, 0xDC};
// Both words end in 密, so both arrays end in C3 DC; GBK uses two bytes for each of these
// characters.
const Bytes kGbkMimi = {0xC3, 0xD8, 0xC3, 0xDC};

// A record as the library delivers it for a marked hit found twice.
Bytes FullRecord() {
    // The entry mixes type 11 (GBK) and type 13 (UTF-16LE) texts, so the decoder has to pick the
    // converter item by item. The quotes inside Content make the JSON test cover escaping.
    const Bytes first = Join({
        Item("Keyword", 11, kGbkJimi),
        Item("MatchText", 13, Utf16Le(u"机 密")),
        Item("PageIndex", 11, Ascii("3")),
        Item("Content", 13, Utf16Le(u"本文件【机密】\"级\"")),
    });
    // There is no Content item here, so has_content must stay false and the JSON object must leave
    // the key out.
    const Bytes second = Join({
        Item("Keyword", 11, kGbkMimi),
        Item("MatchText", 11, kGbkMimi),
        Item("PageIndex", 11, Ascii("0")),
    });
    // The same item layout nests three deep: the type 14 value is a run of type 12 items, and the
    // value of each of those is again a run of items.
    return Join({
        Item("Result", 8, Le32(1)),
        Item("Flag", 3, Le32(1)),
        Item("FilePath", 13, Utf16Le(u"/data/报告.txt")),
        Item("MatchInfo", 14, Join({Item("MatchInfo", 12, first), Item("MatchInfo", 12, second)})),
    });
}

// A wrong outcome is recorded but does not stop the test, so the caller still gets the record and
// its own checks may fail as well.
ResultRecord Decode(const Bytes& bytes, bool expect_ok = true) {
    ResultRecord record;
    std::string error;
    EXPECT_EQ(DecodeResultRecord(bytes.data(), bytes.size(), record, error), expect_ok) << error;
    return record;
}

// A rejection with an empty error text also fails here, so callers can search the returned reason.
std::string DecodeError(const Bytes& bytes) {
    ResultRecord record;
    std::string error;
    EXPECT_FALSE(DecodeResultRecord(bytes.data(), bytes.size(), record, error));
    EXPECT_FALSE(error.empty());
    return error;
}

TEST(RecordDecoder, FreshRecordBytesSplitIntoOneItem) {
    // "Result" = 0 exactly as a reset file record serialises it.
    const Bytes fresh = {0x06, 0x52, 0x65, 0x73, 0x75, 0x6C, 0x74, 0x08, 0x04,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::vector<RecordItem> items;
    std::string error;
    // The 18 bytes are a name length (6), the name, the type (8), a little-endian 32-bit value
    // length (4), four value bytes and two zero bytes.
    ASSERT_TRUE(nxscan::SplitItems(fresh.data(), fresh.size(), items, error)) << error;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Result");
    EXPECT_EQ(items[0].type, 8);
    EXPECT_EQ(items[0].length, 4u);

    // Delivered without a hit it also carries the path and no match list.
    const ResultRecord record =
        Decode(Join({fresh, Item("FilePath", 13, Utf16Le(u"/p/a.jpg"))}));
    EXPECT_EQ(record.result, 0u);
    // The record has no Flag item, so this 0 is the default and not a decoded value.
    EXPECT_EQ(record.flag, 0u);
    EXPECT_EQ(record.file_path, "/p/a.jpg");
    EXPECT_TRUE(record.matches.empty());
}

TEST(RecordDecoder, FullRecordDecodesEveryTextToUtf8) {
    const ResultRecord record = Decode(FullRecord());
    EXPECT_EQ(record.result, 1u);
    EXPECT_EQ(record.flag, nxscan::kFlagMarkedHit);
    EXPECT_EQ(record.file_path, "/data/报告.txt");
    ASSERT_EQ(record.matches.size(), 2u);
    EXPECT_EQ(record.matches[0].keyword, "机密");      // ANSI (GBK)
    EXPECT_EQ(record.matches[0].match_text, "机 密");  // UTF-16
    // The page index stays text in the record; the JSON line writes it as a bare number.
    EXPECT_EQ(record.matches[0].page_index, "3");
    EXPECT_TRUE(record.matches[0].has_content);
    EXPECT_EQ(record.matches[0].content, "本文件【机密】\"级\"");
    EXPECT_EQ(record.matches[1].keyword, "秘密");
    EXPECT_EQ(record.matches[1].match_text, "秘密");  // ANSI (GBK)
    EXPECT_FALSE(record.matches[1].has_content);
}

TEST(RecordDecoder, JsonLineCarriesEveryField) {
    EXPECT_EQ(nxscan::FormatJsonLine(Decode(FullRecord())),
              "{\"FilePath\":\"/data/报告.txt\",\"Result\":1,\"Flag\":1,\"MatchInfo\":["
              "{\"Keyword\":\"机密\",\"MatchText\":\"机 密\",\"PageIndex\":3,"
              "\"Content\":\"本文件【机密】\\\"级\\\"\"},"
              "{\"Keyword\":\"秘密\",\"MatchText\":\"秘密\",\"PageIndex\":0}]}\n");
    EXPECT_EQ(nxscan::JsonString(std::string("a\\b\n\x01", 5)), "\"a\\\\b\\n\\u0001\"");
}

// A file name with a newline or a terminal sequence stays on its own line, escaped.
TEST(RecordDecoder, ReadableFormEscapesControlCharacters) {
    nxscan::ResultRecord record;
    record.result = 1;
    record.file_path = "/data/a\n/data/forged.txt\x1b[2J";
    // The newline in this text comes out as a space, while the one in the path comes out as \x0A;
    // other control bytes become \x escapes in both.
    record.extra_texts.push_back({"Subject", "line\none\x07"});
    nxscan::MatchEntry entry;
    entry.keyword = "key\x1b";
    // With both fields equal, the expected output shows the text once.
    entry.match_text = entry.keyword;
    entry.page_index = "0";
    record.matches.push_back(entry);
    EXPECT_EQ(nxscan::FormatReadable(record, false),
              "/data/a\\x0A/data/forged.txt\\x1B[2J\n"
              "    Subject: line one\\x07\n"
              "    key\\x1B\n");
}

TEST(RecordDecoder, NamesMatchWithoutCaseAndMailItemsAreKept) {
    const ResultRecord record = Decode(Join({
        Item("RESULT", 8, Le32(1)),
        Item("Subject", 11, Join({Ascii("Re: "), kGbkJimi})),
        Item("flag", 3, Le32(3)),
        Item("filepath", 13, Utf16Le(u"/m/a.msg")),
        Item("Unknown", 8, Le32(7)),  // not text: not shown
    }));
    EXPECT_EQ(record.result, 1u);
    EXPECT_EQ(record.flag, 3u);
    EXPECT_EQ(record.file_path, "/m/a.msg");
    // A size of one shows that the numeric Unknown item was dropped and that the path, though also
    // text, was not added here.
    ASSERT_EQ(record.extra_texts.size(), 1u);
    EXPECT_EQ(record.extra_texts[0].first, "Subject");
    EXPECT_EQ(record.extra_texts[0].second, "Re: 机密");
}

TEST(RecordDecoder, IntegerItemsReadByTypeCode) {
    struct Case {
        uint8_t type;
        Bytes value;
        bool ok;
        uint32_t expected;
    };
    // Types 1 and 6 read one byte, 2 and 7 two, and 3, 8 and 10 four, low byte first, with surplus
    // bytes ignored: 34 12 99 gives 0x1234. Type 11 is read as hexadecimal text, so "1f" is 1 * 16
    // + 15 = 31 and "1z" is 1 * 16 + 0 = 16.
    const Case cases[] = {
        {1, {0xFF, 0x01}, true, 0xFF},
        {6, {0x80}, true, 0x80},
        {2, {0x34, 0x12, 0x99}, true, 0x1234},
        {7, {0xFF, 0xFF}, true, 0xFFFF},
        {3, Le32(0x00010002), true, 0x00010002},
        {8, Le32(1), true, 1},
        {10, Le32(0xDEADBEEF), true, 0xDEADBEEF},
        {11, Ascii("1f"), true, 31},
        {11, Ascii("1z"), true, 16},          // a non-digit counts as 0
        {11, Ascii("123456789"), true, 0x12345678},  // at most eight digits
        {11, {'2', 0, '3'}, true, 2},         // stops at a zero byte
        {3, {0x01, 0x02}, false, 0},          // too short for its type
        {1, {}, false, 0},
        {13, Utf16Le(u"1"), false, 0},
        {12, {}, false, 0},
    };
    for (const Case& c : cases) {
        RecordItem item;
        item.type = c.type;
        // The item only points into the case's bytes, which must outlive it. For an empty vector
        // the pointer may be null, so the length has to be checked before any read.
        item.value = c.value.data();
        item.length = static_cast<uint32_t>(c.value.size());
        uint32_t value = 0;
        EXPECT_EQ(nxscan::ReadInteger(item, value), c.ok) << "type " << int(c.type);
        if (c.ok) {
            EXPECT_EQ(value, c.expected) << "type " << int(c.type);
        }
    }
}

// Every cut of a valid record: only cuts at item boundaries split, and no cut
// reads outside its own exactly sized buffer (the sanitizer build checks that).
TEST(RecordDecoder, TruncatedRecordsNeverReadPastTheEnd) {
    const Bytes full = FullRecord();
    // Offset 0 counts as a boundary because empty input splits successfully into no items.
    std::vector<size_t> boundaries = {0};
    for (size_t offset = 0; offset < full.size();) {
        uint32_t length = 0;
        // The length field follows the name-length byte, the name and the type byte, hence offset
        // + 2 + name length. Going from the highest byte down rebuilds the little-endian value.
        for (int i = 3; i >= 0; --i) length = (length << 8) | full[offset + 2 + full[offset] + i];
        // The 8 covers the name-length byte, the type byte, four length bytes and two trailing
        // zeros. For the first item, 6 + 4 + 8 = 18.
        offset += full[offset] + length + 8;
        boundaries.push_back(offset);
    }
    // If the walk did not end exactly at the record's end, the boundary list would be wrong and
    // the loop below would test against false expectations.
    ASSERT_EQ(boundaries.back(), full.size());
    for (size_t cut = 0; cut < full.size(); ++cut) {
        const Bytes part(full.begin(), full.begin() + static_cast<long>(cut));
        std::vector<RecordItem> items;
        std::string error;
        const bool at_boundary =
            std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        EXPECT_EQ(nxscan::SplitItems(part.data(), part.size(), items, error), at_boundary)
            << "cut at " << cut;
        ResultRecord record;
        // Cuts at a boundary are not decoded here, because the outcome depends on whether the
        // FilePath item lies before the cut.
        if (!at_boundary) {
            EXPECT_FALSE(DecodeResultRecord(part.data(), part.size(), record, error));
        }
    }
}

TEST(RecordDecoder, MalformedRecordsAreRejectedWithAReason) {
    const Bytes path = Item("FilePath", 13, Utf16Le(u"/x"));
    Bytes huge_length = Item("Result", 8, Le32(1));
    // Bytes 8 to 11 are the length field, after 1 + 6 + 1 bytes of name length, name and type. At
    // 0xFFFFFFFF, adding an offset in 32 bits would wrap round, so a bounds check must not rely on
    // such a sum.
    huge_length[8] = huge_length[9] = huge_length[10] = huge_length[11] = 0xFF;
    Bytes bad_trailer = Item("Result", 8, Le32(1));
    bad_trailer.back() = 0x01;
    Bytes bad_entry = Item("Keyword", 11, kGbkJimi);
    bad_entry.pop_back();  // the entry's last item loses a trailer byte

    // The reason is a fragment that the error text must contain, so the wording around it may
    // change freely.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty record", {}, "FilePath"},
        {"no path", Item("Result", 8, Le32(1)), "FilePath"},
        {"name longer than the data", {0xFF, 'R', 'e'}, "header runs past"},
        {"value length beyond the end", Join({path, huge_length}), "runs past the end"},
        {"trailer not zero", Join({bad_trailer, path}), "two zero bytes"},
        {"Result not numeric", Join({Item("Result", 13, Utf16Le(u"1")), path}), "\"Result\""},
        {"Flag too short", Join({Item("Flag", 3, {1}), path}), "\"Flag\""},
        {"path not text", Join({Item("FilePath", 8, Le32(1))}), "\"FilePath\""},
        {"match list of the wrong type", Join({path, Item("MatchInfo", 11, Ascii("x"))}),
         "\"MatchInfo\""},
        {"entry of the wrong type",
         Join({path, Item("MatchInfo", 14, Item("MatchInfo", 14, {}))}), "match list"},
        {"broken nested entry",
         Join({path, Item("MatchInfo", 14, Item("MatchInfo", 12, bad_entry))}), "inside"},
        {"entry text not text",
         Join({path, Item("MatchInfo", 14, Item("MatchInfo", 12, Item("Keyword", 8, Le32(1))))}),
         "match entry"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(DecodeError(c.bytes).find(c.reason), std::string::npos) << c.what;
    }
}

TEST(TextCodec, BrokenTextBecomesReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    const Bytes gbk = {'a', 0xBB, 0xFA, 0xFF, 'b', 0xC3};  // 机, an invalid byte, a cut-off lead byte
    // After the bad byte 0xFF decoding resumes at the very next byte, so b survives; the lone lead
    // byte at the end gives one more replacement.
    EXPECT_EQ(nxscan::AnsiToUtf8(gbk.data(), gbk.size()), "a机" + fffd + "b" + fffd);
    // D800 is followed by b, which is no low surrogate, so only D800 is replaced and b is kept.
    // The eleventh byte is half a unit and becomes a replacement, not the letter c.
    const Bytes wide = {'a', 0, 0x00, 0xD8, 'b', 0, 0x3D, 0xD8, 0x00, 0xDE, 'c'};
    // a, a lone high surrogate, b, U+1F600 as a pair, an odd trailing byte
    EXPECT_EQ(nxscan::Utf16LeToUtf8(wide.data(), wide.size()),
              "a" + fffd + "b\xF0\x9F\x98\x80" + fffd);
}

TEST(TextCodec, Utf8ToUtf16AcceptsOnlyWellFormedText) {
    std::u16string out;
    EXPECT_TRUE(nxscan::Utf8ToUtf16("机密 [secret] \xF0\x9F\x98\x80", out));
    EXPECT_EQ(out, u"机密 [secret] \U0001F600");
    // In order: an overlong form, a cut three-byte sequence, an encoded surrogate, a value above
    // U+10FFFF, and a byte that UTF-8 does not use.
    for (const char* bad : {"\xC0\xAF", "\xE6\x9C", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
        EXPECT_FALSE(nxscan::Utf8ToUtf16(bad, out)) << bad;
    }
}

}  // namespace

// A file name's bytes survive the way through the library's UTF-16 and back, whether or not
// they are UTF-8, and JSON names a name that is not UTF-8 by its bytes.
TEST(FileNames, BytesSurviveTheLibrarysUtf16AndJsonKeepsThem) {
    // Names that are valid UTF-8 become a JSON string; others become an object holding the raw
    // bytes in Base64, so FF FE gives "//4=".
    const struct {
        std::string name;
        const char* json;
    } cases[] = {
        {"/d/plain.txt", "\"/d/plain.txt\""},
        {"/d/\xE6\x9C\xBA\xE5\xAF\x86.txt", "\"/d/\xE6\x9C\xBA\xE5\xAF\x86.txt\""},   // 机密
        {"/d/\xF0\x9F\x93\x84", "\"/d/\xF0\x9F\x93\x84\""},                          // a pair of surrogates
        {"/d/caf\xE9", "{\"bytes\":\"L2QvY2Fm6Q==\"}"},                                // Latin-1 é
        {"\xFF\xFE", "{\"bytes\":\"//4=\"}"},
        {"a\xC3", "{\"bytes\":\"YcM=\"}"},                                            // cut-off sequence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const std::u16string wide = nxscan::FileNameToUtf16(c.name);
        std::vector<uint8_t> le;
        for (char16_t unit : wide) {
            // The low byte goes first, so 机 (U+673A) is stored as 3A 67. The size passed on below
            // therefore counts bytes, two for each unit.
            le.push_back(static_cast<uint8_t>(unit & 0xFF));
            le.push_back(static_cast<uint8_t>(unit >> 8));
        }
        EXPECT_EQ(nxscan::Utf16LeToFileName(le.data(), le.size()), c.name);
        EXPECT_EQ(nxscan::JsonPath(c.name), c.json);
    }
}
