// The MHT route: pages in the charsets it reads, attachments written under the worker's tag and scanned, and the whole-file fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine_worker.h"
#include "log/format.h"
#include "support/engine_fixture.h"
#include "support/mail_text.h"
#include "text/convert.h"

using namespace norvex;
using norvex_test::Base64;
using norvex_test::kGbkSecret;
using norvex_test::kUtf8Secret;
using norvex_test::Multipart;

namespace fs = std::filesystem;

namespace {

// These tests build MIME pages as strings, write them to disk and pass them through the engine,
// mostly as page.mht via Scan. Each case checks whether the keyword was found and that no file
// under the worker's tag stays in the temporary root. Text is often base64-encoded so that the raw
// bytes hold no keyword; a hit then proves that the part was decoded, while plain text can also be
// found by the whole-file fallback. Scan resets `record_`, so hit counts describe the latest scan.
const std::string kUtf16Secret("\x3A\x67\xC6\x5B", 4);               // 机密 in UTF-16LE

// `root_headers` must end each header line with CRLF, because the CRLF added after it forms the
// blank line that separates headers from body.
std::string Page(const std::string& root_headers, const std::string& body) {
    return "From: <Saved by a browser>\r\nSubject: page\r\nMIME-Version: 1.0\r\n" + root_headers + "\r\n" + body;
}

// A page of one attachment named `name` holding "secret", beside an empty text part.
std::string PageWithAttachment(const std::string& name) {
    // `name` goes into the quoted parameter unchanged, so slashes and backslashes reach the parser
    // as written. The base64 of "secret" does not contain the word, so the fallback cannot find it
    // in the page itself.
    return Page("Content-Type: multipart/related; boundary=\"b\"\r\n",
                Multipart("b", {{"Content-Type: text/html; charset=utf-8\r\n", "<p>nothing</p>"},
                                {"Content-Type: application/octet-stream; name=\"" + name +
                                     "\"\r\nContent-Transfer-Encoding: base64\r\n",
                                 Base64("secret")}}));
}

class MhtRouteTest : public EngineFixture {
protected:
    void SetUp() override {
        InitEngine(NORVEX_FLAG_CONTENT_SCAN | NORVEX_FLAG_BUILTIN_DOC_TYPES);
        // Adds to the keywords rather than replacing them: the cases below expect hits for
        // "secret" as well.
        engine_.SetKeyword(Utf8ToWide("机密").c_str());
    }

    int Scan(const std::string& name, const std::string& bytes) {
        // Without the reset, hits of the preceding case would still be counted.
        record_.Reset();
        const nxstring path = Write(name, bytes);
        record_.reported_path = path;
        return engine_.ScanFileData(context(), path, record_, 0);
    }

    fs::path TempRoot() { return fs::path(WideToUtf8(Internals(engine_).folders().temp_root)); }
    std::string Tag() {
        EngineWorker services(engine_, context());
        return WideToUtf8(FormatText(NX("~NXMHT%08X"), services.WorkerThreadId()));
    }
    // The files of the route's tag left in the temporary root.
    int LeftOver() {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(TempRoot())) {
            if (entry.path().filename().u8string().rfind(Tag(), 0) == 0 && entry.is_regular_file()) ++count;
        }
        return count;
    }
};

TEST_F(MhtRouteTest, PagesAreReadInTheCharsetsOfTheirParts) {
    // The two base64 gbk and plain gbk cases belong together: both parts are skipped, but only the
    // plain one leaves "secret" readable in the raw file. The UTF-16 text passes its length, six
    // letters of two bytes, because the string would otherwise end at its first zero byte.
    const struct {
        const char* what;
        std::string page;
        int found;
    } cases[] = {
        {"UTF-8 in capitals, base64 HTML",
         Page("Content-Type: multipart/related; charset=\"UTF-8\"; boundary=\"b\"\r\n",
              Multipart("b", {{"Content-Type: text/html; charset=\"UTF-8\"\r\nContent-Transfer-Encoding: base64\r\n",
                               Base64("<p>" + kUtf8Secret + "</p>")}})),
         1},
        {"GB2312, quoted-printable",
         Page("Content-Type: multipart/related; boundary=\"b\"\r\n",
              Multipart("b", {{"Content-Type: text/html; charset=gb2312\r\nContent-Transfer-Encoding: quoted-printable\r\n",
                               "<p>=BB=FA=C3=DC</p>"}})),
         1},
        {"no charset: the subject in the ANSI code page",
         "Subject: " + kGbkSecret + "\r\nContent-Type: text/plain\r\n\r\nnothing\r\n", 1},
        {"an encoded subject in its own charset",
         "Subject: =?utf-8?B?" + Base64(kUtf8Secret) + "?=\r\nContent-Type: text/plain; charset=gb2312\r\n\r\nnothing\r\n", 1},
        {"unicode: the content's bytes as UTF-16",
         Page("Content-Type: text/plain; charset=unicode\r\nContent-Transfer-Encoding: base64\r\n", Base64(kUtf16Secret)), 1},
        {"multipart/alternative inside multipart/related",
         Page("Content-Type: multipart/related; boundary=\"outer\"\r\n",
              Multipart("outer", {{"Content-Type: multipart/alternative; boundary=\"inner\"\r\n",
                                   Multipart("inner", {{"Content-Type: text/plain; charset=utf-8\r\n", "plain"},
                                                       {"Content-Type: text/html; charset=utf-8\r\n"
                                                        "Content-Transfer-Encoding: base64\r\n",
                                                        Base64(kUtf8Secret)}})}})),
         1},
        {"gbk is not read: the part is skipped, the whole file has no UTF-8 keyword",
         Page("Content-Type: text/plain; charset=gbk\r\nContent-Transfer-Encoding: base64\r\n", Base64(kGbkSecret)), 0},
        {"gbk is not read, the fallback finds the raw text",
         Page("Content-Type: text/plain; charset=gbk\r\n", "top secret"), 1},
        {"us-ascii is not read either", Page("Content-Type: text/plain; charset=us-ascii\r\n", "a secret"), 1},
        {"a keyword only in an undecoded header", "X-Note: secret\r\nContent-Type: text/plain\r\n\r\nnothing", 1},
        {"not a mail, UTF-8 text", "no header here\n" + kUtf8Secret, 1},
        {"not a mail, UTF-16 text", std::string("s\0e\0c\0r\0e\0t\0", 12), 1},
        {"a multipart without its boundary", "Content-Type: multipart/mixed\r\n\r\n--x\r\n\r\nsecret\r\n", 1},
        {"nothing anywhere", Page("Content-Type: text/plain; charset=utf-8\r\n", "nothing"), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Scan("page.mht", c.page), c.found) << c.what;
        // Checked within the loop so that a leftover is blamed on the page that caused it.
        EXPECT_EQ(LeftOver(), 0) << c.what;
    }
}

TEST_F(MhtRouteTest, AttachmentsOfWantedTypesAreWrittenUnderTheTagAndScanned) {
    engine_.SetKeyword(NX(".final.txt"));   // with the name match: the name the attachment was scanned under
    // Added to the flags from SetUp, so content is still scanned and one attachment can hit by
    // name and by content.
    Internals(engine_).settings().flag |= NORVEX_FLAG_FILE_NAME_MATCH;
    // The ending kept starts at the first dot: notes.final.txt retains ".final.txt" and hits by
    // name, whereas a cut at the last dot would leave ".txt" and no name hit. The capitals in
    // notes.TXT show that the type lookup ignores case.
    const struct {
        const char* name;
        int found;
        int name_hits;
    } cases[] = {
        {"notes.final.txt", 1, 1},    // written as tag + ".final.txt"
        {"notes.TXT", 1, 0},
        {"photo", 0, 0},              // no '.': skipped
        {"data.qqq", 0, 0},           // in no type list: not written
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Scan("page.mht", PageWithAttachment(c.name)), c.found) << c.name;
        EXPECT_EQ(record_.HitCount(".final.txt"), c.name_hits) << c.name;
        // `found` doubles as the exact count, so an attachment scanned twice would fail.
        EXPECT_EQ(record_.HitCount("secret"), c.found) << c.name;
        EXPECT_EQ(LeftOver(), 0) << c.name;
    }
}

TEST_F(MhtRouteTest, AttachmentNamesNeverLeaveTheTemporaryRoot) {
    // What a name with parent steps would reach from the temporary root, were it kept whole.
    const fs::path outside = TempRoot().parent_path() / "x.txt";
    std::ofstream(outside) << "keep";
    std::error_code ignored;
    // Tag plus "./../../x.txt" passes through this folder: the first parent step returns to the
    // temporary root, the second leaves it, and the path ends at `outside`. Without the folder,
    // POSIX could not resolve the path and the case would prove nothing.
    fs::create_directory(TempRoot() / (Tag() + "."), ignored);   // lets the parent steps resolve on POSIX
    for (const char* name : {"a.\\..\\..\\x.txt", "a./../../x.txt", "C:x.txt", "a.txt/"}) {
        // The first three names must still be written somewhere under the tag and found; the one
        // ending in a slash yields no hit.
        EXPECT_EQ(Scan("page.mht", PageWithAttachment(name)), std::string(name) == "a.txt/" ? 0 : 1) << name;
        std::ifstream kept(outside);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep") << name;
        EXPECT_EQ(LeftOver(), 0) << name;
    }
}

TEST_F(MhtRouteTest, MalformedPagesEndCleanly) {
    std::string deep;
    // Each round opens a multipart inside the previous one and none is closed, so the nesting
    // reaches 10000 levels. A parser recursing without a limit could exhaust its stack here.
    for (int i = 0; i < 10000; ++i) {
        const std::string boundary = "b" + std::to_string(i);
        deep += "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n\r\n--" + boundary + "\r\n";
    }
    // Sizes are shifts by 20 bits: a header name of 3 MiB, and 50 MiB of the letter A, which
    // base64 decodes to zero bytes and therefore to no keyword.
    const struct {
        const char* what;
        std::string page;
        int found;
    } cases[] = {
        {"ten thousand nested multiparts", deep + "\r\nsecret", 1},
        {"endless headers", "Subject: a\r\n" + std::string(3 << 20, 'h') + ": secret", 1},
        {"a 50 MB base64 line", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                     std::string(50u << 20, 'A'), 0},
        {"empty", "", 0},
        {"only a delimiter", Page("Content-Type: multipart/mixed; boundary=b\r\n", "--b--\r\n"), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Scan("page.mht", c.page), c.found) << c.what;
        EXPECT_EQ(LeftOver(), 0) << c.what;
    }
}

}  // namespace

namespace {

// Goes through the exported function instead of Scan, so the outcome is read from what was
// delivered rather than from `record_`.
TEST_F(MhtRouteTest, ParseFileDeliversThePagesRecord) {
    const nxstring path = Write("page.mht", Page("Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n",
                                                 Base64("<p>" + kUtf8Secret + "</p>")));
    EXPECT_EQ(Norvex_ParseFile(handle_, path.c_str(), path.c_str(), 0), 1);
    // Has to be fatal, because the next line reads the first element.
    ASSERT_EQ(delivered_.size(), 1u);
    // Copied into a byte string so that the record can be searched for text even if it contains
    // zero bytes.
    const std::string record(delivered_[0].begin(), delivered_[0].end());
    EXPECT_NE(record.find("MatchInfo"), std::string::npos);
    EXPECT_EQ(LeftOver(), 0);
}

}  // namespace
