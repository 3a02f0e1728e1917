// Tests of the OCR request payload: its exact bytes, and the reader's refusal of every malformed one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/ocr_request.h"

using namespace norvex;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(OcrRequestTest, OneFilePathItemInTheRecordLayout) {
    const nxstring path = NX("C:\\a\\b.BMP");   // 10 units
    const Bytes request = BuildOcrRequest(path);
    // Name length, name, type byte, then the value's length in four bytes, low byte first: 10
    // units of two bytes make 20. The closing zero unit is not counted in it, so the total is 1 +
    // 8 + 1 + 4 + 20 + 2 = 36.
    Bytes expected = {8, 'F', 'i', 'l', 'e', 'P', 'a', 't', 'h', 13, 20, 0, 0, 0};
    for (nxchar unit : path) {
        expected.push_back(static_cast<uint8_t>(unit));
        expected.push_back(static_cast<uint8_t>(unit >> 8));
    }
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(request, expected);
    EXPECT_EQ(request.size(), 36u);

    nxstring read;
    ASSERT_TRUE(ParseOcrRequest(request.data(), request.size(), read));
    EXPECT_EQ(read, path);
    const nxstring wide = NX("/tmp/\x673A\x5BC6/~NXOCRHW00000A1C.BMP");
    const Bytes wide_request = BuildOcrRequest(wide);
    ASSERT_TRUE(ParseOcrRequest(wide_request.data(), wide_request.size(), read));
    EXPECT_EQ(read, wide);
}

TEST(OcrRequestTest, MalformedPayloadsAreRefused) {
    const Bytes good = BuildOcrRequest(NX("/tmp/a.BMP"));
    // Offsets follow the layout above: 0 name length, 1 name, 9 type, 10 the length's low byte, 14
    // the path. Zeroing byte 14 clears a whole unit, because the high byte of '/' is already zero.
    auto changed = [&good](size_t at, uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", Bytes()},
        {"cut in the value", Bytes(good.begin(), good.end() - 4)},
        {"other name length", changed(0, 7)},
        {"other name", changed(1, 'X')},
        {"ANSI type", changed(9, 11)},
        {"odd length", changed(10, 19)},
        {"length beyond the payload", changed(10, 200)},
        {"zero length", changed(10, 0)},
        {"zero unit in the path", changed(14, 0)},
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that a refusal also empties the output.
        nxstring read = NX("stale");
        EXPECT_FALSE(ParseOcrRequest(c.bytes.data(), c.bytes.size(), read)) << c.what;
        EXPECT_TRUE(read.empty()) << c.what;
    }
    nxstring read;
    // The temporary vector lives until the full expression ends, so its data() stays valid during
    // the call.
    EXPECT_TRUE(ParseOcrRequest(changed(1, 'f').data(), good.size(), read));   // the name's case is free
}

}  // namespace
