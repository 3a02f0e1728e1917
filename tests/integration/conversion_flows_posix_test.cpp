// The converter flows against a scripted converter: command lines, time-outs, outputs scanned and cleaned up, fallbacks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "protocol/companion_outputs.h"
#include "support/engine_fixture.h"
#include "support/log_capture.h"
#include "text/convert.h"

namespace norvex {
namespace {

namespace fs = std::filesystem;

// A converter written as a shell script: it appends its arguments, one per line and a
// blank line after each run, to calls.txt, then runs `body` with $SW (the switch),
// $DST (the destination) and $SRC (the source) set.
class ConversionFlowTest : public EngineFixture {
protected:
    void SetUp() override {
        InitEngine(CNorvex::kDefaultFlag);
        companions_ = work_.path() / "~NXTMP";
        fs::create_directories(companions_);
    }

    // Calling this again replaces the script, because the stream truncates the file. With
    // `executable` false the script exists but has no execute bit, so starting it fails.
    void Converter(const std::string& body, bool executable = true) {
        const fs::path script = companions_ / "Kavrin.dll";
        std::ofstream out(script);
        // The arguments are logged before anything is shifted, and SW is taken while the switch is
        // still $1. The loop shifts one place at a time and stops with one argument left, so an
        // option it matches has its value in $2.
        out << "#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
            << (work_.path() / "calls.txt").string()
            << "'\necho >> '" << (work_.path() / "calls.txt").string()
            << "'\nSW=$1; SRC=''; DST=''\n"
               "while [ $# -gt 1 ]; do case $1 in /src_file) SRC=$2;; /dst_file) DST=$2;; esac; shift; done\n"
            << body << "\n";
        // Closing first puts the whole text on disk and leaves no writer: Linux refuses to execute
        // a file that is open for writing.
        out.close();
        fs::permissions(script, executable ? fs::perms::owner_all : fs::perms::owner_read);
    }

    // Each run's arguments.
    std::vector<std::vector<std::string>> Calls() const {
        // One empty run is there from the start so that back() is valid at the first line. A blank
        // line opens the next run, so two runs give three lists and the last, empty one is dropped
        // below. A missing calls.txt gives no runs.
        std::vector<std::vector<std::string>> calls(1);
        std::ifstream in(work_.path() / "calls.txt");
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) calls.emplace_back();
            else calls.back().push_back(line);
        }
        calls.pop_back();
        return calls;
    }

    // The record is cleared first, so the page_index and state checked afterwards belong to this
    // scan.
    int Scan(const nxstring& path) {
        record_.Reset();
        return engine_.ScanFile(context(), path, record_);
    }

    std::string TempRoot() { return WideToUtf8(Internals(engine_).folders().temp_root); }

    // The thread id is padded to eight upper-case hexadecimal digits: kind PDF and thread 0x1A2B
    // give ~NXPDF00001A2B.
    std::string Tag(const std::string& kind) {
        char id[16];
        std::snprintf(id, sizeof id, "%08X", context().thread_id.load());
        return "~NX" + kind + id;
    }

    // The files left in the temporary root (which also holds the extraction folder).
    std::vector<std::string> Leftovers() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(TempRoot())) {
            if (!entry.is_directory()) names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path companions_;
};

// The keyword is in the text of page 2 alone and not in the PDF body, so both the find and
// page_index 2 must come from the converter's outputs.
TEST_F(ConversionFlowTest, PdfGoesAsACopyAndPageTextsAreScannedThenRemoved) {
    // The last command copies the source if it differs from an empty file. The copy, seen.bin, is
    // not named like a text or picture output, so it outlives the clean-up and proves that the
    // source had content while the converter ran.
    Converter("printf 'nothing here' > \"${DST}TXT_PAGE1_ID1.TXT\"\n"
              "printf 'the secret plan' > \"${DST}TXT_PAGE2_ID1.TXT\"\n"
              "cmp -s \"$SRC\" /dev/null || cp \"$SRC\" \"${DST}seen.bin\"");
    const nxstring pdf = Write("report.pdf", std::string("%PDF-1.4 body"));
    EXPECT_EQ(Scan(pdf), 1);
    EXPECT_EQ(record_.page_index, 2);

    const std::vector<std::vector<std::string>> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    const std::string stem = TempRoot() + "/" + Tag("PDF");
    EXPECT_EQ(calls[0], (std::vector<std::string>{"/pdf", "/src_file", stem + "PDF.PDF", "/dst_file", stem,
                                                  "/tmp_path", TempRoot()}));
    // The converter saw the file's bytes through the copy; the copy and the texts are gone.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{Tag("PDF") + "seen.bin"});
}

// A shell command that writes `bytes` to "${DST}<name>", every byte as an octal escape.
std::string WriteOutput(const std::string& name, const std::string& bytes) {
    std::string command = "printf '";
    char escape[8];
    for (const char c : bytes) {
        std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(c));
        command += escape;
    }
    return command + "' > \"${DST}" + name + "\"\n";
}

// A paged-text file of UTF-8 pieces, each (page, text).
std::string PagedText(const std::vector<std::pair<int, std::string>>& pieces) {
    std::string file = outputs::kPagedSignature;
    for (const auto& [page, text] : pieces) {
        file += outputs::PagedPieceHeader(page, 1, static_cast<uint32_t>(text.size())) + text;
    }
    return file;
}

TEST_F(ConversionFlowTest, PagedTextPiecesAreScannedInThePlaceOfTheirPageFilesThenRemoved) {
    const struct {
        const char* what;
        std::vector<std::pair<int, std::string>> pieces;
        std::string page_file;   // a page file "TXT_PAGE2_ID1.TXT" written as well, when not empty
        size_t cut;              // bytes cut off the paged-text file's end
        int page;                // the record's page after the scan
    } cases[] = {
        {"the page of the matching piece", {{1, "nothing here"}, {3, "the secret plan"}, {4, "secret"}}, "", 0, 3},
        // Listed by name, "TXT_PAGE10_ID1.TXT" comes before "TXT_PAGE2_ID1.TXT": the piece wins.
        {"pieces and page files in name order", {{10, "the secret plan"}}, "the secret plan", 0, 10},
        {"a page file beside pieces without a find", {{1, "nothing"}}, "the secret plan", 0, 2},
        {"a piece cut short is left unread", {{1, "nothing"}, {5, "the secret plan"}}, "", 1, 1},
        {"a header cut short is left unread", {{1, "nothing"}, {5, ""}}, "", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string paged = PagedText(c.pieces);
        paged.resize(paged.size() - c.cut);
        std::string body = WriteOutput(outputs::kPagedText, paged);
        if (!c.page_file.empty()) body += WriteOutput("TXT_PAGE2_ID1.TXT", c.page_file);
        Converter(body);
        const nxstring pdf = Write("report.pdf", std::string("%PDF-1.4 body"));
        EXPECT_EQ(Scan(pdf), c.cut == 0 ? 1 : 0);
        EXPECT_EQ(record_.page_index, c.page);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

TEST_F(ConversionFlowTest, PicturesAreScannedOnlyWhenTheFlagAllowsAndAlwaysRemoved) {
    Converter("printf 'x' > \"${DST}IMG_PAGE3_ID1.BMP\"");
    const nxstring pdf = Write("scan.pdf", std::string("%PDF-1.4"));
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        // This refers to the live settings: changing the one bit counts for the next scan and
        // leaves the other flags alone.
        uint32_t& flag = Internals(engine_).settings().flag;
        flag = allowed ? flag | NORVEX_FLAG_SCAN_PICTURES : flag & ~NORVEX_FLAG_SCAN_PICTURES;
        LogCapture capture;
        Scan(pdf);
        // A picture that is scanned reaches the per-file driver under its output name.
        EXPECT_EQ(capture.Contains(Tag("PDF") + "IMG_PAGE3_ID1.BMP"), allowed);
        EXPECT_TRUE(Leftovers().empty());
    }
}

// The script creates the marker as an empty file, so its name alone has to set STATE_ENCRYPTED.
TEST_F(ConversionFlowTest, EncryptedOutputMarksTheSource) {
    Converter("printf '' > \"${DST}TXT_ENCRYPTED.TXT\"");
    EXPECT_EQ(Scan(Write("locked.pdf", std::string("%PDF-1.4"))), 0);
    EXPECT_TRUE(record_.state & STATE_ENCRYPTED);
}

// The exit code alone tells an encrypted source; a failed conversion still has what it wrote scanned.
TEST_F(ConversionFlowTest, ExitCodesTellEncryptedSourcesAndFailuresKeepTheirOutputs) {
    const std::string secret_page = "printf 'the secret plan' > \"${DST}TXT_PAGE1_ID1.TXT\"; ";
    const struct {
        std::string body;
        int found;
        bool encrypted;
    } cases[] = {
        {"exit 4", 0, true},
        {secret_page + "exit 0", 1, false},
        {secret_page + "exit 3", 1, false},
        {secret_page + "exit 5", 1, false},
    };
    for (const char* name : {"locked.pdf", "locked.eml"}) {
        const nxstring file = Write(name, std::string("%PDF-1.4"));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.body);
            Converter(c.body);
            EXPECT_EQ(Scan(file), c.found);
            EXPECT_EQ((record_.state & STATE_ENCRYPTED) != 0, c.encrypted);
            EXPECT_TRUE(Leftovers().empty());
        }
    }
}

TEST_F(ConversionFlowTest, RoutesChooseTheirSwitchesAndFallBackOnlyWithoutAFind) {
    // Deleting the log after reading it lets the next file start with an empty list of runs.
    const auto switches = [&] {
        std::vector<std::string> seen;
        for (const auto& call : Calls()) seen.push_back(call.at(0));
        fs::remove(work_.path() / "calls.txt");
        return seen;
    };
    // A converter that writes nothing: every first route is followed by its fallback.
    Converter("");
    const std::pair<const char*, std::vector<std::string>> silent[] = {
        {"a.docx", {"/xunzipdocx", "/docx"}}, {"b.xlsx", {"/xunzipxlsx", "/xlsx"}},
        {"c.pptx", {"/xunzippptx", "/pptx"}}, {"d.pps", {"/pptx"}},
        {"e.wpt", {"/doc"}},                  {"f.ett", {"/xls"}},
        {"g.dpt", {"/ppt"}},                  {"h.doc", {"/doc"}},
    };
    for (const auto& [file, expected] : silent) {
        EXPECT_EQ(Scan(Write(file, std::string("x"))), 0) << file;
        EXPECT_EQ(switches(), expected) << file;
    }
    // The unpacking route reads its texts as UTF-16 only: a UTF-8 text is found by the fallback.
    const std::pair<const char*, std::vector<std::string>> finding[] = {
        {"printf '\\377\\376s\\000e\\000c\\000r\\000e\\000t\\000' > \"${DST}TXT_PAGE1_ID1.TXT\"", {"/xunzipdocx"}},
        {"printf 'secret' > \"${DST}TXT_PAGE1_ID1.TXT\"", {"/xunzipdocx", "/docx"}},
    };
    // The octal escapes of the first script give FF FE and then the letters of "secret" with a
    // zero byte after each, which is UTF-16LE with its mark. The second writes plain bytes, so
    // /xunzipdocx yields no find and /docx has to run.
    for (const auto& [script, expected] : finding) {
        Converter(script);
        EXPECT_EQ(Scan(Write("found.docx", std::string("x"))), 1) << script;
        EXPECT_EQ(switches(), expected) << script;
    }
}

TEST_F(ConversionFlowTest, RtfOutputIsOneFileScannedAsAnsi) {
    Converter("printf 'top secret' > \"$DST\"");
    EXPECT_EQ(Scan(Write("memo.rtf", std::string("{\\rtf1 x}"))), 1);
    const std::vector<std::vector<std::string>> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at(0), "/rtf");
    // Index 4 is the value of /dst_file. For RTF it is a complete file name, not a stem that
    // output names are added to.
    EXPECT_EQ(calls[0].at(4), TempRoot() + "/" + Tag("RTF") + ".TMP");
    EXPECT_TRUE(Leftovers().empty());
}

// The script body is the one that gives a find in the test above; the missing execute bit is the
// only difference.
TEST_F(ConversionFlowTest, RtfFindsNothingWhenTheConverterCannotStart) {
    Converter("printf 'top secret' > \"$DST\"", /*executable=*/false);
    LogCapture capture;
    EXPECT_EQ(Scan(Write("memo.rtf", std::string("{\\rtf1 x}"))), 0);
    EXPECT_TRUE(capture.Contains("CreateDebugProcess Failed, CommandLine = "));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(ConversionFlowTest, AConverterPlantedByAnotherUserInTheBaseFolderNeverRuns) {
    Converter("printf 'top secret' > \"$DST\"");
    const fs::path planted = companions_ / "Kavrin.dll";
    const bool as_root = geteuid() == 0;
    // Root gives the program to another user; anyone else makes it writable by others.
    if (as_root) ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
    else fs::permissions(planted, fs::perms::others_write, fs::perm_options::add);
    LogCapture capture;
    Scan(Write("memo.rtf", std::string("{\\rtf1 x}")));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(capture.Contains(planted.string() + " refused"));
}

// A walked file swapped for a link between the walk and the conversion: the companion reads
// the file the walk opened, not what the link leads to.
TEST_F(ConversionFlowTest, CompanionsReadTheWalkedFileEvenWhenItsPathIsSwapped) {
    const fs::path secret = work_.path() / "private" / "secret.txt";
    fs::create_directories(secret.parent_path());
    std::ofstream(secret) << "secret of another user";
    struct Case {
        const char* file;
        const char* companion;
        const char* arguments;   // sets SRC and DST from the command line
    };
    const Case cases[] = {
        {"report.wpt", "Kavrin.dll",
         "while [ $# -gt 1 ]; do case $1 in /src_file) SRC=$2;; /dst_file) DST=$2;; esac; shift; done"},
        {"mail.msg", "Tessvar.dll", "SRC=$1; DST=$2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const nxstring walked = Write(c.file, std::string("harmless"));
        const fs::path program = companions_ / c.companion;
        std::ofstream(program) << "#!/bin/sh\n" << c.arguments << "\nln -sf '" << secret.string() << "' '"
                               << WideToUtf8(walked) << "'\ncat \"$SRC\" > \"${DST}TXT_1.TXT\"\n";
        fs::permissions(program, fs::perms::owner_all);
        delivered_.clear();
        EXPECT_EQ(Norvex_ScanPath(handle_, FilesFolder().c_str()), 1);
        EXPECT_TRUE(delivered_.empty());
        fs::remove(WideToUtf8(walked));
    }
}

}  // namespace
}  // namespace norvex
