// The EML route through the converter's "/eml": subjects, bodies and attachments found, outputs removed, and malformed mail matched whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/document_builders.h"
#include "support/engine_fixture.h"
#include "support/private_companion.h"
#include "support/mail_text.h"
#include "support/run_program.h"
#include "text/convert.h"

using namespace norvex;
using norvex_test::Base64;
using norvex_test::kGbkSecret;
using norvex_test::kUtf8Secret;
using norvex_test::Multipart;
using norvex_test::Part;

namespace fs = std::filesystem;

namespace {


std::string Mail(const std::string& subject, const std::string& content_type, const std::string& body) {
    return "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: " + subject +
           "\r\nMIME-Version: 1.0\r\n" + content_type + "\r\n" + body;
}

std::string MixedMail(const std::vector<Part>& parts) {
    return Mail("plan", "Content-Type: multipart/mixed; boundary=\"mix\"\r\n", Multipart("mix", parts));
}

Part Attachment(const std::string& name, const std::string& bytes) {
    return {"Content-Type: application/octet-stream; name=\"" + name +
                "\"\r\nContent-Disposition: attachment\r\nContent-Transfer-Encoding: base64\r\n",
            Base64(bytes)};
}

class EmlRouteTest : public EngineFixture {
protected:
    void SetUp() override {
        InitEngine(NORVEX_FLAG_CONTENT_SCAN | NORVEX_FLAG_BUILTIN_DOC_TYPES | NORVEX_FLAG_BUILTIN_ZIP_TYPES);
        UsePrivateCompanion(work_.path(), "Kavrin.dll");
        engine_.SetKeyword(Utf8ToWide("机密").c_str());
        engine_.SetKeyword(Utf8ToWide("機密").c_str());
    }

    int Scan(const std::string& name, const std::string& bytes) {
        record_.Reset();
        const nxstring path = Write(name, bytes);
        record_.reported_path = path;
        return engine_.ScanFileData(context(), path, record_, 0);
    }

    // Files of the EML tag left in the temporary root.
    int LeftOver() {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(WideToUtf8(Internals(engine_).folders().temp_root))) {
            if (entry.path().filename().u8string().rfind("~NXEML", 0) == 0) ++count;
        }
        return count;
    }

    std::string Converter() {
        return WideToUtf8(engine_.CompanionPath(NX("Kavrin.dll")));
    }

    // A one-page DOCX holding `text`.
    std::string Docx(const std::string& text) {
        const fs::path zip = work_.path() / "made.docx";
        EXPECT_TRUE(documents::WriteZip(zip, documents::Docx(documents::WordParagraph(text))));
        std::ifstream in(zip, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(EmlRouteTest, SubjectsBodiesAndPartsAreFound) {
    const struct {
        const char* what;
        std::string mail;
        int found;
    } cases[] = {
        {"a GBK subject in encoded words",
         Mail("=?GBK?B?" + Base64(kGbkSecret.substr(0, 2)) + "?= =?GBK?B?" + Base64(kGbkSecret.substr(2)) + "?=",
              "Content-Type: text/plain; charset=utf-8\r\n", "nothing"),
         1},
        {"a base64 body",
         Mail("plan", "Content-Type: text/plain; charset=gb2312\r\nContent-Transfer-Encoding: base64\r\n",
              Base64("see " + kGbkSecret)),
         1},
        {"a quoted-printable HTML body",
         Mail("plan", "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n",
              "<html><body><b>top</b> sec=\r\nret</body></html>"),
         1},
        {"a nested multipart in Big5",
         MixedMail({{"Content-Type: multipart/alternative; boundary=\"alt\"\r\n",
                     Multipart("alt", {{"Content-Type: text/plain; charset=utf-8\r\n", "nothing"},
                                       {"Content-Type: text/html; charset=big5\r\nContent-Transfer-Encoding: base64\r\n",
                                        Base64("<p>\xBE\xF7\xB1\x4B</p>")}})}}),   // 機密 in Big5
         1},
        {"a nested multipart with the keyword inside",
         MixedMail({{"Content-Type: multipart/alternative; boundary=\"alt\"\r\n",
                     Multipart("alt", {{"Content-Type: text/plain; charset=utf-8\r\n", "nothing"},
                                       {"Content-Type: text/html; charset=gb18030\r\nContent-Transfer-Encoding: base64\r\n",
                                        Base64("<p>" + kGbkSecret + "</p>")}})}}),
         1},
        {"a text attachment", MixedMail({{"Content-Type: text/plain\r\n", "hello"}, Attachment("notes.txt", "secret")}), 1},
        {"an attached mail is taken apart",
         MixedMail({{"Content-Type: message/rfc822\r\n",
                     Mail("inner", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n",
                          Base64("secret"))}}),
         1},
        {"an unknown charset: the whole mail is matched", Mail("plan", "Content-Type: text/plain; charset=x-mystery\r\n",
                                                               "top secret"), 1},
        {"an unknown charset hides a base64 body", Mail("plan", "Content-Type: text/plain; charset=x-mystery\r\n"
                                                                "Content-Transfer-Encoding: base64\r\n", Base64("secret")), 0},
        {"not a mail: matched whole", "just " + kUtf8Secret + " text", 1},
        {"a multipart without its boundary", "Content-Type: multipart/mixed\r\n\r\n--x\r\n\r\nsecret\r\n", 1},
        {"nothing anywhere", Mail("plan", "Content-Type: text/plain\r\n", "nothing"), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Scan("mail.eml", c.mail), c.found) << c.what;
        EXPECT_EQ(LeftOver(), 0) << c.what;
    }
}

TEST_F(EmlRouteTest, ADocxAttachmentReachesTheDriverAsDocx) {
    engine_.SetKeyword(NX("ATT_ID1.docx"));   // with the name match: the name the attachment is scanned under
    Internals(engine_).settings().flag |= NORVEX_FLAG_FILE_NAME_MATCH;
    const std::string docx = Docx("the secret page");
    const std::string mail = MixedMail({{"Content-Type: text/plain\r\n", "see the file"},
                                        Attachment("=?utf-8?B?" + Base64("计划.docx") + "?=", docx)});
    EXPECT_EQ(Scan("mail.eml", mail), 1);
    EXPECT_EQ(record_.HitCount("ATT_ID1.docx"), 1);
    EXPECT_EQ(LeftOver(), 0);
    // The keyword inside is found once the converter reads DOCX.
    const fs::path probe = work_.path() / "probe";
    fs::create_directories(probe);
    RunProgram({Converter(), "/xunzipdocx", "/src_file", (work_.path() / "made.docx").string(), "/dst_file",
                (probe / "p").string(), "/tmp_path", probe.string()});
    if (fs::is_empty(probe)) GTEST_SKIP() << "the converter does not read DOCX yet";
    EXPECT_EQ(record_.HitCount("secret"), 1);
}

TEST_F(EmlRouteTest, AMailInsideAnAttachmentLeavesTheOuterAttachmentsAlone) {
    // The saved page attached first holds a mail, which runs the route again on the same worker
    // while the outer mail's second attachment still waits for its scan.
    const std::string inner = MixedMail({{"Content-Type: text/plain\r\n", "inner"}, Attachment("inner.txt", "nothing")});
    const std::string page = "Subject: page\r\nContent-Type: multipart/related; boundary=\"rel\"\r\n\r\n" +
                             Multipart("rel", {{"Content-Type: text/html; charset=utf-8\r\n", "<p>page</p>"},
                                               {"Content-Type: message/rfc822; name=\"inner.eml\"\r\n"
                                                "Content-Transfer-Encoding: base64\r\n",
                                                Base64(inner)}});
    EXPECT_EQ(Scan("mail.eml", MixedMail({{"Content-Type: text/plain\r\n", "outer"}, Attachment("page.mht", page),
                                          Attachment("notes.txt", "secret")})),
              1);
    EXPECT_EQ(record_.HitCount("secret"), 1);
    EXPECT_EQ(LeftOver(), 0);
}

TEST_F(EmlRouteTest, AMailDecidedByItsTextRemovesItsAttachmentsUnscanned) {
    Internals(engine_).settings().flag |= NORVEX_FLAG_FIRST_HIT;
    EXPECT_EQ(Scan("mail.eml", MixedMail({{"Content-Type: text/plain\r\n", "secret"}, Attachment("more.txt", "secret")})), 1);
    EXPECT_EQ(record_.HitCount("secret"), 1);
    EXPECT_EQ(LeftOver(), 0);
}

TEST_F(EmlRouteTest, AttachmentNamesStayInTheTemporaryRoot) {
    const fs::path outside = fs::path(WideToUtf8(Internals(engine_).folders().temp_root)).parent_path() / "x.txt";
    std::ofstream(outside) << "keep";
    for (const char* name : {"a.\\..\\..\\x.txt", "../../x.txt", "/tmp/x.txt"}) {
        EXPECT_EQ(Scan("mail.eml", MixedMail({Attachment(name, "secret")})), 1) << name;
        std::ifstream kept(outside);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep") << name;
        EXPECT_EQ(LeftOver(), 0) << name;
    }
}

TEST_F(EmlRouteTest, ParseFileDeliversTheMailsRecord) {
    const nxstring path = Write("mail.eml", Mail("=?utf-8?B?" + Base64(kUtf8Secret) + "?=", "Content-Type: text/plain\r\n", "x"));
    EXPECT_EQ(Norvex_ParseFile(handle_, path.c_str(), path.c_str(), 0), 1);
    ASSERT_EQ(delivered_.size(), 1u);
    const std::string record(delivered_[0].begin(), delivered_[0].end());
    EXPECT_NE(record.find("MatchInfo"), std::string::npos);
    EXPECT_EQ(LeftOver(), 0);
}

}  // namespace
