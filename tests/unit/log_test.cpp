// Tests of the diagnostic line writer and the UTF-16 formatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "log/format.h"
#include "log/log.h"
#include "support/log_capture.h"
#include "text/convert.h"

using namespace norvex;

// Sets the unit name that NX_LOG puts into the prefix, which the first test expects to read back
// as "NorvexDll".
NX_LOG_UNIT("NorvexDll");

namespace {

TEST(LogTest, MessageIsPrefixStringThenTextString) {
    LogCapture capture;
    // Both statements must stay on one line, as __LINE__ has to equal the number that the macro
    // records.
    const int line = __LINE__; NX_LOG(LOG_E, "Norvex_FreeHandle", NX("Invalid Parameter!\n"));
    const std::vector<std::string> strings = capture.strings();
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[0],
              "[E] [Norvex.dll] [NorvexDll," + std::to_string(line) + "] Norvex_FreeHandle : ");
    EXPECT_EQ(strings[1], "Invalid Parameter!\n");
}

TEST(LogTest, TraceLinesAndUnitNames) {
    LogCapture capture;
    TraceEnter(NX("norvex"), 12, NX("CNorvex::Initialize"));
    TraceLeave(NX("norvex"), 34, NX("CNorvex::Initialize"));
    LogPrefix(LOG_I, nullptr, 5, NX("f"));
    LogPrefix(LOG_W, NX("C:\\src\\engine\\norvex"), 6, NX("g"));
    EXPECT_EQ(capture.strings(),
              (std::vector<std::string>{
                  "[T] [Norvex.dll] [norvex,12] CNorvex::Initialize : ++++++++\n",
                  "[T] [Norvex.dll] [norvex,34] CNorvex::Initialize : --------\n",
                  "[I] [Norvex.dll] [???,5] f : ",
                  "[W] [Norvex.dll] [norvex,6] g : ",
              }));
}

TEST(LogTest, LongMessageIsCutAfter256Units) {
    LogCapture capture;
    // 299 letters and a newline make 300 units. The cut at 256 takes the newline along with the
    // surplus letters, so a cut message has no line end.
    const nxstring message = nxstring(299, u'x') + NX("\n");
    LogMessage(NX("%s"), message.c_str());
    ASSERT_EQ(capture.strings().size(), 1u);
    EXPECT_EQ(capture.strings()[0], std::string(256, 'x'));
}

// A file name carrying a newline cannot forge a line: control characters of the
// arguments are escaped, the message's own line end is kept.
TEST(LogTest, ControlCharactersOfArgumentsAreEscaped) {
    // Each control character becomes four visible ones, such as \x0A for a newline, and DEL (0x7F)
    // counts as one too. Backslashes pass unchanged, so ordinary Windows paths stay readable.
    const struct {
        const nxchar* argument;
        const char* logged;
    } cases[] = {
        {NX("/data/a\n[E] [Norvex.dll] [norvex,1] forged : x.txt"),
         "open /data/a\\x0A[E] [Norvex.dll] [norvex,1] forged : x.txt\n"},
        {NX("tab\tcr\rdel\x7F"), "open tab\\x09cr\\x0Ddel\\x7F\n"},
        {NX("C:\\plain\\name.txt"), "open C:\\plain\\name.txt\n"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each case sees only its own message.
        LogCapture capture;
        LogMessage(NX("open %ws\n"), c.argument);
        ASSERT_EQ(capture.strings().size(), 1u);
        EXPECT_EQ(capture.strings()[0], c.logged);
    }
    LogCapture capture;
    // Narrow strings and single characters go through the same escaping as wide strings.
    LogMessage(NX("%S|%c\n"), "bell\a", 0x1B);
    EXPECT_EQ(capture.strings(), std::vector<std::string>{"bell\\x07|\\x1B\n"});
    // The general formatter keeps its arguments as they are.
    EXPECT_EQ(FormatText(NX("%s"), NX("a\nb")), NX("a\nb"));
}

TEST(LogTest, LevelLetters) {
    // Only the low 16 bits count, and they must equal one known level: 0x10008 reads as 8 and
    // gives 'I', whereas 3 combines two levels and gives '?'.
    const struct {
        uint32_t level;
        nxchar letter;
    } cases[] = {{1, u'E'},  {2, u'F'},       {4, u'W'},     {8, u'I'},       {16, u'T'},
                 {3, u'?'},  {0x10008, u'I'}, {0, u'?'},     {32, u'?'},      {0x10000, u'?'},
                 {0xFFFF0001u, u'E'}};
    for (const auto& c : cases) {
        EXPECT_EQ(LogLevelLetter(c.level), c.letter) << "level 0x" << std::hex << c.level;
    }
}

// Runs FormatWide through a variable argument list. Results must stay below 512 units, because
// text that is cut gets no terminator and the conversion to UTF-8 needs one.
std::string Format(const nxchar* format, ...) {
    nxchar buffer[512];
    va_list args;
    va_start(args, format);
    FormatWide(buffer, 512, format, args);
    va_end(args);
    return WideToUtf8(buffer);
}

TEST(FormatTest, Conversions) {
    // Pointers are padded with zeros to their full width, 16 digits in a 64-bit build and 8 in a
    // 32-bit one.
    const std::string pointer = sizeof(void*) == 8 ? "0000000012345678" : "12345678";
    // `%s` takes wide text and `%S` narrow text in the ANSI code page. The sign counts towards a
    // zero-padded width, so -42 in `%05d` gives -0042. An unknown conversion such as `%q` is
    // copied as it stands.
    const struct {
        std::string got, expected;
    } cases[] = {
        {Format(NX("%08X"), 0xBEEFu), "0000BEEF"},
        {Format(NX("%sPDF%08X"), NX("~NX"), 0x1A2Bu), "~NXPDF00001A2B"},
        {Format(NX("%I64d|%I64d"), static_cast<long long>(1234567890123LL), LLONG_MIN),
         "1234567890123|-9223372036854775808"},
        {Format(NX("%I64u"), ULLONG_MAX), "18446744073709551615"},
        {Format(NX("%d %i %u"), -42, INT_MIN, 0xFFFFFFFFu), "-42 -2147483648 4294967295"},
        {Format(NX("[%5d][%-5d][%05d][%+d][%.3d]"), 42, 42, -42, 7, 5), "[   42][42   ][-0042][+7][005]"},
        {Format(NX("%x %#x %X %o"), 255u, 255u, 0xABCu, 8u), "ff 0xff ABC 10"},
        {Format(NX("%C%c"), 'E', static_cast<int>(u'机')), "E机"},
        {Format(NX("%S|%hs"), "\xBB\xFA\xC3\xDC", "abc"), "机密|abc"},
        {Format(NX("%s|%ws|%ls"), NX("密"), NX("ws"), NX("ls")), "密|ws|ls"},
        {Format(NX("[%6s][%-4s][%.2s]"), NX("ab"), NX("ab"), NX("abcd")), "[    ab][ab  ][ab]"},
        {Format(NX("%*d|%-*d|%.*s"), 4, 1, 3, 2, 1, NX("xyz")), "   1|2  |x"},
        {Format(NX("%s %S"), static_cast<const nxchar*>(nullptr), static_cast<const char*>(nullptr)),
         "(null) (null)"},
        {Format(NX("100%% %q %")), "100% %q %"},
        {Format(NX("%p"), reinterpret_cast<void*>(0x12345678)), pointer},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(FormatTest, CutTextIsCountedAndNotTerminated) {
    nxchar buffer[8];
    // The filler makes a write past the limit visible, since the buffer holds 8 units and
    // FormatWide is told 4.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    auto format = [&buffer](const nxchar* f, ...) {
        va_list args;
        va_start(args, f);
        const size_t n = FormatWide(buffer, 4, f, args);
        va_end(args);
        return n;
    };
    // Returns the length of the whole text, 6, although only "abcd" fits. The fifth unit is still
    // '#', so no terminator was written beyond the limit.
    EXPECT_EQ(format(NX("abc%s"), NX("def")), 6u);
    EXPECT_EQ(nxstring(buffer, 5), NX("abcd#"));
    EXPECT_EQ(format(NX("ab")), 2u);
    // Compares three units including the zero. The previous call left 'c' in that place, so the
    // terminator must be newly written.
    EXPECT_EQ(nxstring(buffer, 3), nxstring(NX("ab\0"), 3));
    const nxstring long_text(600, u'k');
    // FormatText has no such limit: all 605 units come back.
    EXPECT_EQ(FormatText(NX("%s-%04d"), long_text.c_str(), 7), long_text + NX("-0007"));
}

}  // namespace
