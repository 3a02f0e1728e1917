// The MIME parser: folded and encoded header fields, extended parameters, nested multiparts, transfer decoding and its bounds.
#include <gtest/gtest.h>

#include <string>

#include "readers/mime_decode.h"
#include "readers/mime_headers.h"
#include "readers/mime_message.h"
#include "text/charsets.h"
#include "text/convert.h"

using namespace norvex;

namespace {

// Expected texts are written as UTF-8 literals and widened here, so they compare directly with the
// nxstring results.
nxstring U(const char* utf8) { return Utf8ToWide(utf8); }

TEST(MimeDecodeTest, TransferEncodingsDecodeAsWritten) {
    const struct {
        const char* what;
        // The decoder runs while the table is built, so a row already holds its result. The junk
        // row shows two rules: characters outside the alphabet are skipped, and the first '=' ends
        // the data, or AAAA would add three zero bytes. Five characters such as YWJjZ give three
        // bytes; the fifth carries only six bits and is dropped.
        std::string decoded;
        std::string expected;
    } cases[] = {
        {"base64 with line breaks", DecodeBase64("c2Bo\r\ndpG5LZ8r\nkWN="), "secret note"},
        {"base64 junk and padding", DecodeBase64("c2!Vj*cmV0=AAAA"), "secret"},
        {"base64 two dangling", DecodeBase64("YWI"), "ab"},
        {"base64 one dangling dropped", DecodeBase64("YWJjZ"), "abc"},
        {"quoted-printable escapes", DecodeQuotedPrintable("a=3Db=C4=E3"), "a=b\xC4\xE3"},
        {"quoted-printable soft breaks", DecodeQuotedPrintable("sec=\r\nret=  \nok="), "secretok"},
        {"quoted-printable lone equals", DecodeQuotedPrintable("1=2 =zz"), "1=2 =zz"},
        {"Q underscores", DecodeQuotedPrintable("top_secret=5F", true), "top secret_"},
        {"percent escapes", DecodePercentEscapes("a%20b%zz%4"), "a b%zz%4"},
    };
    // The quoted-printable and percent rows share a rule: an escape that is not followed by two
    // hex digits stays as written, as =zz and %4 do. White space between a soft break's '=' and
    // the line end goes with the break. With the second argument true an underscore means a space,
    // so a real one has to arrive as =5F.
    for (const auto& c : cases) EXPECT_EQ(c.decoded, c.expected) << c.what;
}

TEST(MimeHeadersTest, FieldsAreUnfoldedAndFoundByName) {
    // Unfolding removes the line break but keeps the white space that begins the next line, hence
    // one space before "part" and a tab before "and more"; blanks at the value's end are trimmed.
    MimeHeaders headers;
    ASSERT_TRUE(headers.Parse("From nobody Thu\r\nSubject: first\r\n part\r\n\tand more  \r\nX-Empty:\r\n"
                              "not a field\r\nsubject: second\r\n"));
    // A fatal check, because the next line dereferences the result. Two fields match this name
    // without regard to case, and Find gives the first.
    ASSERT_NE(headers.Find("SUBJECT"), nullptr);
    EXPECT_EQ(*headers.Find("SUBJECT"), "first part\tand more");
    EXPECT_EQ(*headers.Find("x-empty"), "");
    EXPECT_EQ(headers.Find("To"), nullptr);
    // Subject, X-Empty and the second subject: a repeated name is kept as a field of its own, and
    // the two lines without a colon are skipped without failing the parse.
    EXPECT_EQ(headers.fields().size(), 3u);
}

TEST(MimeHeadersTest, EncodedWordsDecodeInTheirOwnCharsets) {
    const struct {
        const char* raw;
        // The default for bytes that name no usable charset: raw bytes outside encoded words, and
        // words whose charset is unknown.
        unsigned code_page;
        const char* expected;
    } cases[] = {
        {"=?GBK?B?u/rD3A==?=", kUtf8OrAnsi, "机密"},                          // GBK in base64
        {"=?gb2312?Q?=BB=FA=C3=DC?= file", kUtf8OrAnsi, "机密 file"},
        {"=?utf-8?B?5py6?= \r\n =?UTF-8?B?5a+G?=", kUtf8OrAnsi, "机密"},         // adjacent words join
        {"=?gbk?B?uw==?= =?gbk?B?+sPc?=", kUtf8OrAnsi, "机密"},                  // a character split between words
        {"a =?utf-8?Q?b?= c", kUtf8OrAnsi, "a b c"},                            // plain white space stays
        {"=?iso-8859-1*en?Q?caf=E9?=", kUtf8OrAnsi, "café"},                    // language suffix
        {"=?x-unknown?Q?abc?=", kUtf8OrAnsi, "abc"},                            // unknown charset: the default
        {"=?utf-8?B?broken", kUtf8OrAnsi, "=?utf-8?B?broken"},                  // not an encoded word
        {"=?utf-8?Q?a b?=", kUtf8OrAnsi, "=?utf-8?Q?a b?="},                     // no white space inside
        {"\xBB\xFA\xC3\xDC", kAnsiCodePage, "机密"},                              // raw bytes in the default
        {"\xE6\x9C\xBA\xE5\xAF\x86", kUtf8OrAnsi, "机密"},
    };
    // In the split-character row the first word holds one byte of 机 and the second word the rest.
    // Converting each word alone would break the character, so the bytes of neighbouring words
    // have to be joined before the charset is applied. White space between two encoded words
    // disappears, while that next to plain text stays.
    for (const auto& c : cases) EXPECT_EQ(HeaderText(c.raw, c.code_page), U(c.expected)) << c.raw;
    // HeaderBytes undoes the base64 or Q coding only; the result is still GBK, not text.
    EXPECT_EQ(HeaderBytes("=?GBK?B?u/rD3A==?= x"), "\xBB\xFA\xC3\xDC x");
}

TEST(MimeHeadersTest, ParametersWithQuotesContinuationsAndCharsets) {
    const struct {
        const char* value;
        const char* name;
        const char* expected;   // as text
        // Filled only by the extended form (name*=charset'language'value), whose percent escapes
        // are in that charset. In the sectioned row it comes from section 0 and holds for the
        // whole value.
        const char* charset;
    } cases[] = {
        {"text/plain; charset=GBK", "charset", "GBK", ""},
        {"text/plain;charset=\"utf-8\" ; format=flowed", "CHARSET", "utf-8", ""},
        {"application/x; name=\"a \\\"b\\\".doc\"", "name", "a \"b\".doc", ""},
        {"attachment; filename*=gb2312''%BB%FA%C3%DC.docx", "filename", "机密.docx", "gb2312"},
        {"attachment; filename*0*=utf-8''%E6%9C%BA; filename*1=\".docx\"", "filename", "机.docx", "utf-8"},
        {"attachment; filename*1=\"b.txt\"; filename*0=\"a\"", "filename", "ab.txt", ""},   // sections out of order
        {"attachment; filename*0=\"a\"; filename*2=\"c\"", "filename", "a", ""},              // a gap ends it
        {"attachment; filename=\"plain.doc\"; filename*=utf-8''better.doc", "filename", "better.doc", "utf-8"},
        {"application/x; name=\"=?utf-8?B?5py65a+GLmRvY3g=?=\"", "name", "机密.docx", ""},  // encoded word
        {"text/plain", "charset", "", ""},
    };
    for (const auto& c : cases) {
        // The name matches without regard to case, and sections are joined by number, not by
        // position. With 0 and 2 present, joining stops after 0 and gives "a". When both filename
        // and filename* exist, the extended one wins.
        const MimeParameter parameter = FieldParameter(c.value, c.name);
        // Conversion is a second step: a parameter with its own charset is read in that, others in
        // the default given here, and encoded words inside a quoted value are decoded too.
        EXPECT_EQ(ParameterText(parameter, kUtf8OrAnsi), U(c.expected)) << c.value;
        EXPECT_EQ(parameter.charset, c.charset) << c.value;
    }
    // The token is what precedes the first semicolon, trimmed and in lower case, so callers can
    // compare it directly.
    EXPECT_EQ(FieldToken(" Multipart/Mixed ; boundary=x"), "multipart/mixed");
}

// A nested message: related holds alternative (plain, html) and an image; a preamble and an
// epilogue that must not become parts.
const char kNested[] =
    "Subject: =?GBK?B?u/rD3A==?=\r\n"
    "Content-Type: multipart/related; boundary=\"outer\"\r\n"
    "\r\n"
    "preamble --outer not at a line start\r\n"
    "--outer\r\n"
    "Content-Type: multipart/alternative;\r\n boundary=inner\r\n"
    "\r\n"
    "--inner\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "c2VjcmV0IHBsYW4=\r\n"
    "--inner\r\n"
    "Content-Type: text/html; charset=gb2312\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "<p>=BB=FA=C3=DC</p>\r\n"
    "--inner--\r\n"
    "--outer  \r\n"
    "Content-Type: image/png; name=\"pic.png\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "iVBORw0K\r\n"
    "--outer--\r\n"
    "epilogue\r\n";

TEST(MimeMessageTest, NestedMultipartsGiveTheirInnermostLeaves) {
    MimeMessage message;
    ASSERT_TRUE(message.Load(kNested));
    EXPECT_EQ(HeaderText(*message.root().headers().Find("Subject"), kUtf8OrAnsi), U("机密"));
    const auto leaves = message.Leaves();
    // Leaves come in document order and leave out the two multipart containers. The second outer
    // delimiter has trailing blanks and must still count, or the image would be lost.
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[0]->media_type(), "text/plain");
    // The line break before a delimiter belongs to the delimiter, so no CRLF follows the content.
    EXPECT_EQ(leaves[0]->DecodedContent(), "secret plan");
    // DecodedContent undoes the transfer encoding alone. The bytes stay in gb2312, and a caller
    // needs the charset parameter to turn them into text.
    EXPECT_EQ(leaves[1]->DecodedContent(), "<p>\xBB\xFA\xC3\xDC</p>");
    EXPECT_EQ(leaves[1]->Parameter("Content-Type", "charset").value, "gb2312");
    EXPECT_FALSE(leaves[2]->IsText());
    // The image part has no Content-Disposition, so the name comes from the Content-Type field's
    // name parameter.
    EXPECT_EQ(leaves[2]->FileName(kUtf8OrAnsi), U("pic.png"));
    EXPECT_EQ(leaves[2]->DecodedContent(), "\x89PNG\r\n");
}

TEST(MimeMessageTest, SimpleAndUnusualMessagesLoad) {
    const struct {
        const char* what;
        std::string text;
        size_t leaves;
        // The break before a delimiter is cut ("first"), but a single part keeps its final one
        // ("secret\n"). Content in an unknown transfer encoding is passed on unchanged.
        const char* first_content;
    } cases[] = {
        {"single part, LF lines", "Subject: a\nContent-Type: text/plain\n\nsecret\n", 1, "secret\n"},
        {"no Content-Type is text", "Subject: a\r\n\r\nbody", 1, "body"},
        {"headers only", "Subject: a\r\n", 1, ""},
        {"no closing delimiter", "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nfirst\n--b\n\nlast", 2, "first"},
        {"part without headers", "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b--\n", 1, "x"},
        {"unknown transfer encoding", "Content-Transfer-Encoding: x-uue\n\nraw=41", 1, "raw=41"},
    };
    for (const auto& c : cases) {
        MimeMessage message;
        ASSERT_TRUE(message.Load(c.text)) << c.what;
        const auto leaves = message.Leaves();
        ASSERT_EQ(leaves.size(), c.leaves) << c.what;
        EXPECT_EQ(leaves[0]->DecodedContent(), c.first_content) << c.what;
        // Several rows have no Content-Type at all; such a part counts as text.
        EXPECT_TRUE(leaves[0]->IsText()) << c.what;
    }
}

// Builds depth multiparts, each opened inside the one before and none closed. Every level adds its
// header, a blank line and its delimiter, so the next level's header starts right after that
// delimiter. The final blank line ends the innermost part's empty header block.
std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        const std::string boundary = "b" + std::to_string(i);
        text += "Content-Type: multipart/mixed; boundary=" + boundary + "\n\n--" + boundary + "\n";
    }
    return text + "\nsecret\n";
}

TEST(MimeMessageTest, MalformedMessagesAreNotLoaded) {
    std::string many_parts = "Content-Type: multipart/mixed; boundary=b\n\n";
    // The <= makes one part more than kMaxMimeParts.
    for (size_t i = 0; i <= kMaxMimeParts; ++i) many_parts += "--b\n\nx\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no header field", "just some text\nwithout a colon\n"},
        {"multipart without boundary", "Content-Type: multipart/mixed\n\n--x\n\nbody\n"},
        {"boundary never found", "Content-Type: multipart/mixed; boundary=b\n\nbody\n--c\n"},
        {"boundary too long", "Content-Type: multipart/mixed; boundary=" + std::string(kMaxBoundaryLength + 1, 'b') + "\n\n"},
        {"endless headers", "Subject: x\n" + std::string(kMaxHeaderBytes, 'a') + ": b\n"},
        {"too many fields", [] { std::string t; for (size_t i = 0; i <= kMaxHeaderFields; ++i) t += "X: y\n"; return t; }()},
        {"too deep", Nested(kMaxMimeDepth + 1)},
        {"ten thousand levels", Nested(10000)},
        {"too many parts", many_parts},
    };
    for (const auto& c : cases) {
        MimeMessage message;
        // The size rows go just past their limits: one boundary character or one field too many,
        // or a header block longer than kMaxHeaderBytes. With ten thousand levels the depth limit
        // has to end the descent, not the end of the input.
        EXPECT_FALSE(message.Load(c.text)) << c.what;
    }
    MimeMessage deep;
    // Together with the kMaxMimeDepth + 1 row this fixes the limit as inclusive.
    EXPECT_TRUE(deep.Load(Nested(kMaxMimeDepth))) << "the deepest nesting allowed";
}

TEST(MimeMessageTest, ALongBase64LineDecodes) {
    // The length, 52,428,800, is a multiple of four, so no padding is needed and every four
    // characters give three zero bytes: 39,321,600 in all.
    const std::string line(50u << 20, 'A');   // 50 MB of base64 on one line
    const std::string text = "Content-Transfer-Encoding: base64\r\n\r\n" + line;
    MimeMessage message;
    ASSERT_TRUE(message.Load(text));
    EXPECT_EQ(message.Leaves().front()->DecodedContent().size(), line.size() / 4 * 3);
}

TEST(CharsetsTest, NamesMapToCodePages) {
    const struct {
        const char* name;
        // 0 stands for an unknown charset. ISO 8859 names map to 28590 plus their part number, so
        // part 15 gives 28605, but part 12 does not exist and gives 0, as does a windows- number
        // that is no known code page.
        unsigned code_page;
    } cases[] = {
        {"UTF-8", 65001}, {"gb2312", 936},        {"GBK", 936},           {"GB18030", 54936}, {"Big5", 950},
        {"ISO-8859-1", 28591}, {"iso-8859-2", 28592}, {"ISO_8859-15", 28605}, {"iso-8859-12", 0},
        {"windows-1252", 1252}, {"cp1251", 1251},  {"us-ascii", 20127},    {"koi8-r", 20866},
        {"x-unknown", 0},   {"", 0},               {"windows-99999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CodePageOfCharset(c.name), c.code_page) << c.name;
}

TEST(CharsetsTest, TextDecodesInEachCodePage) {
    const struct {
        const char* charset;
        // A std::string because the UTF-16 row contains zero bytes; its length is given
        // explicitly, as a plain literal would end at the first zero. The fifth byte is half a
        // unit and is dropped without failing the call.
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"utf-8", "\xE6\x9C\xBA\xE5\xAF\x86", "机密"},
        {"gb2312", "\xBB\xFA\xC3\xDC", "机密"},
        {"gb18030", "\xBB\xFA\xC3\xDC", "机密"},   // four-byte forms: charsets_posix_test
        {"big5", "\xBE\xF7\xB1\x4B", "機密"},
        {"iso-8859-1", "caf\xE9", "café"},
        {"iso-8859-5", "\xB0", "А"},
        {"windows-1252", "\x80", "€"},
        {"utf-16le", std::string("a\0b\0c", 5), "ab"},
    };
    for (const auto& c : cases) {
        nxstring text;
        EXPECT_TRUE(DecodeText(CodePageOfCharset(c.charset), c.bytes, text)) << c.charset;
        EXPECT_EQ(text, U(c.expected)) << c.charset;
    }
    // The old content shows that a failed call empties its output. Code page 0 has to be refused
    // here, although the Windows API uses that number for the system's ANSI code page.
    nxstring text = U("left");
    EXPECT_FALSE(DecodeText(CodePageOfCharset("x-unknown"), "abc", text));
    EXPECT_TRUE(text.empty());
}

}  // namespace
