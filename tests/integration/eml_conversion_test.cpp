// The converter's "/eml" run as the engine runs it: the header lines, text parts and attachments it writes, by name and content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/mail_text.h"
#include "support/private_companion.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

using namespace norvex;
using norvex_test::Base64;
using norvex_test::Multipart;

namespace fs = std::filesystem;

namespace {

class EmlConversionTest : public ::testing::Test {
protected:
    // Converts `mail` and returns the outputs by name without the stem; `status` gets the exit code.
    std::map<std::string, std::string> Convert(const std::string& mail, int& status) {
        const fs::path source = work_.path() / "mail.eml";
        std::ofstream(source, std::ios::binary) << mail;
        const fs::path outputs = work_.path() / ("out" + std::to_string(++runs_));
        fs::create_directories(outputs);
        status = RunProgram({PrivateProgram(KAVRIN_PROGRAM), "/eml", "/src_file", source.u8string(), "/dst_file",
                             (outputs / "~NXEML00000A1C").u8string(), "/tmp_path", outputs.u8string()})
                     .status;
        std::map<std::string, std::string> written;
        for (const auto& entry : fs::directory_iterator(outputs)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string name = entry.path().filename().u8string();
            EXPECT_EQ(name.rfind("~NXEML00000A1C", 0), 0u) << name;
            written[name.substr(14)] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return written;
    }

    TempFolder work_;
    int runs_ = 0;
};

TEST_F(EmlConversionTest, HeaderLinesTextPartsAndAttachmentsAreWritten) {
    const std::string mail =
        "From: =?utf-8?B?" + Base64("张三") + "?= <zs@example.org>\r\nTo: bob@example.org\r\n"
        "Subject: =?GBK?B?u/rD3A==?= plan\r\nCc: not written\r\n"
        "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n" +
        Multipart("mix", {{"Content-Type: text/html; charset=gb2312\r\nContent-Transfer-Encoding: quoted-printable\r\n",
                           "<html><head><style>p {}</style><script>var a = '</p>';</script></head>"
                           "<body><p>=BB=FA=C3=DC&amp;more</p><!-- note --><br/>line&#32;2</body></html>"},
                          {"Content-Type: text/plain; charset=iso-8859-1\r\n", "caf\xE9"},
                          {"Content-Type: application/octet-stream; name=\"a.\\..\\..\\x.docx\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n",
                           Base64("PK bytes")},
                          {"Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n", Base64("png")},
                          {"Content-Type: application/pdf; name*=utf-8''%E8%AE%A1%E5%88%92.PDF\r\n", "%PDF"}});
    int status = -1;
    const auto written = Convert(mail, status);
    EXPECT_EQ(status, 0);
    const std::map<std::string, std::string> expected = {
        {"TXT_ID1.TXT", "Subject: 机密 plan\nFrom: 张三 <zs@example.org>\nTo: bob@example.org\n"},
        {"TXT_ID2.TXT", "\n机密&more\n\nline 2"},
        {"TXT_ID3.TXT", "café"},
        {"ATT_ID1.docx", "PK bytes"},
        {"ATT_ID2.png", "png"},
        {"ATT_ID3.PDF", "%PDF"},
    };
    EXPECT_EQ(written, expected);
}

TEST_F(EmlConversionTest, WhatCannotBeTakenApartIsWrittenWhole) {
    const std::string unknown_charset = "Subject: a\r\nContent-Type: text/plain; charset=x-mystery\r\n\r\nsecret";
    const std::string attached_mail =
        "Subject: outer\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n" +
        Multipart("b", {{"Content-Type: message/rfc822\r\n", "Subject: inner\r\n\r\ninner text"}});
    const struct {
        const char* what;
        std::string mail;
        int status;
        std::map<std::string, std::string> written;
    } cases[] = {
        {"not a mail", "plain words", 3, {{"TXT_ID1.TXT", "plain words"}}},
        {"an unknown charset", unknown_charset, 0, {{"TXT_ID1.TXT", "Subject: a\n"}, {"TXT_ID2.TXT", unknown_charset}}},
        {"an attached mail is taken apart", attached_mail, 0,
         {{"TXT_ID1.TXT", "Subject: outer\n"}, {"TXT_ID2.TXT", "Subject: inner\n"}, {"TXT_ID3.TXT", "inner text"}}},
        {"an empty file", "", 3, {}},
    };
    for (const auto& c : cases) {
        int status = -1;
        EXPECT_EQ(Convert(c.mail, status), c.written) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
}

}  // namespace
