// The archive route on real archives made by Debian's tools before the tests (fixtures/archives/make_archive_set.sh): members under "archive|member", unreadable archives, safe extraction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "companion_clients/unvelo_api.h"
#include "platform/platform.h"
#include "support/engine_fixture.h"
#include "support/delivered_records.h"
#include "support/document_builders.h"
#include "support/mail_text.h"

namespace norvex {

namespace {

namespace fs = std::filesystem;

const std::string kChineseName = "\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D.txt";   // 中文名.txt

class ArchiveRouteTest : public EngineFixture {
protected:
    void SetUp() override {
        // Norvex.dll loads the library when it is attached, a POSIX program when it starts; a
        // Windows test program, which links the engine statically, loads it here.
        ASSERT_EQ(Unvelo_Load(), 1);
        InitEngine(NORVEX_FLAG_DEFAULT);
    }

    // A copy of the archive `name` of the set in the files folder.
    fs::path Fixture(const std::string& name) {
        const fs::path copy = files_ / fs::u8path(name);
        fs::copy_file(fs::path(NORVEX_ARCHIVE_SET) / fs::u8path(name), copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    // Scans one archive and returns what was delivered, by display path.
    std::map<std::string, Delivered> ScanArchive(const fs::path& archive) {
        delivered_.clear();
        record_.Reset();
        const nxstring path = TempFolder::Text(archive);
        record_.reported_path = path;
        scan_result_ = engine_.ScanFile(context(), path, record_);
        std::map<std::string, Delivered> by_path;
        for (const auto& record : delivered_) {
            const Delivered item = Decode(record);
            EXPECT_TRUE(by_path.emplace(item.path, item).second) << "delivered twice: " << item.path;
        }
        EXPECT_TRUE(ExtractionRootEmpty()) << "an extraction folder was left behind";
        return by_path;
    }

    bool ExtractionRootEmpty() const {
        const fs::path root(Internals(const_cast<CNorvex&>(engine_)).folders().extract_root);
        return fs::is_empty(root);
    }

    std::set<std::string> Paths(const std::map<std::string, Delivered>& delivered) const {
        std::set<std::string> paths;
        for (const auto& [path, item] : delivered) paths.insert(path);
        return paths;
    }

    // Each member of a hostile archive is found under its name in the archive, and nothing is
    // written outside the extraction folder; link members are never written.
    void ExpectOnlyInside(const fs::path& archive, const std::set<std::string>& members, const fs::path& outside) {
        SCOPED_TRACE(archive.filename().u8string());
        std::set<std::string> expected;
        for (const std::string& member : members) expected.insert(archive.u8string() + "|" + member);
        EXPECT_EQ(Paths(ScanArchive(archive)), expected);
        EXPECT_TRUE(fs::is_empty(outside)) << "written outside the extraction folder";
    }

public:
    size_t DeliveredCount() const { return delivered_.size(); }

protected:
    int scan_result_ = 0;
};

struct FormatCase {
    const char* archive;
    const char* separator_prefix;   // what a member path starts with inside this format
};

// Every format a Debian tool can make, each holding text, HTML and GBK members, a text without
// the keyword and a program the type list leaves out.
const FormatCase kFormats[] = {
    {"docs.zip", ""}, {"docs.7z", ""},  {"docs.tar.gz", ""}, {"docs.tgz", ""}, {"docs.tar.bz2", ""},
    {"docs.tar", ""},   // xz inside
    {"docs.cab", ""}, {"docs.iso", ""}, {"docs.jar", ""},    {"docs.deb", "data.tar.xz/./usr/"},
};

TEST_F(ArchiveRouteTest, EachFormatDeliversItsMatchingMembersAndNeverTheArchive) {
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.archive);
        const fs::path archive = Fixture(format.archive);
        const std::string base = archive.u8string() + "|" + format.separator_prefix;
        const std::map<std::string, Delivered> delivered = ScanArchive(archive);
        EXPECT_EQ(scan_result_, 1);
        EXPECT_EQ(Paths(delivered), (std::set<std::string>{base + "docs/plan.txt", base + "page.html", base + "gbk.txt"}));
        for (const auto& [path, item] : delivered) {
            EXPECT_EQ(item.result, 1u) << path;
            EXPECT_EQ(item.flag & kResultFlagEncrypted, 0u) << path;
        }
        EXPECT_NE(record_.state & STATE_FOUND, 0u);
        EXPECT_TRUE(fs::exists(archive));   // the archive itself is never deleted
    }
}

TEST_F(ArchiveRouteTest, NestedArchivesDeliverTheirMembersUnderTheFullDisplayPath) {
    const fs::path outer = Fixture("outer.tar.gz");
    const std::string base = outer.u8string() + "|";
    EXPECT_EQ(Paths(ScanArchive(outer)),
              (std::set<std::string>{base + "page.html", base + "mid.7z|gbk.txt", base + "mid.7z|inner.zip|docs/plan.txt"}));
    EXPECT_EQ(scan_result_, 1);

    // A host's single-file call gets the same members and not the archive.
    delivered_.clear();
    const nxstring path = TempFolder::Text(outer);
    EXPECT_EQ(engine_.ParseFile(path.c_str(), path.c_str(), 0), 1);
    std::set<std::string> parsed;
    for (const auto& record : delivered_) parsed.insert(Decode(record).path);
    EXPECT_EQ(parsed, (std::set<std::string>{base + "page.html", base + "mid.7z|gbk.txt",
                                             base + "mid.7z|inner.zip|docs/plan.txt"}));
}

#if !defined(_WIN32)
// The archive the walk opened is read, even when its path was swapped for a link since (Wine
// makes no links).
TEST_F(ArchiveRouteTest, AnArchiveSwappedForALinkIsReadAsTheWalkOpenedIt) {
    const fs::path walked_archive = Fixture("clean.zip");
    const fs::path other = Fixture("other.zip");
    const nxstring path = TempFolder::Text(walked_archive);
    platform::InputFile walked;
    ASSERT_EQ(walked.Open(path), 0);
    const platform::PinnedPath pinned(path, walked);
    fs::rename(walked_archive, work_.path() / "moved.zip");
    fs::create_symlink(other, walked_archive);
    EXPECT_EQ(Paths(ScanArchive(walked_archive)), std::set<std::string>{});
}
#endif

std::string Le(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// A number as a help file's directory writes it: seven bits a byte, high bits first.
std::string EncodedInteger(uint64_t value) {
    std::string out(1, static_cast<char>(value & 0x7F));
    for (value >>= 7; value != 0; value >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return out;
}

// A compiled HTML help file (ITSF 3) whose files lie uncompressed in content section 0, listed
// in one directory chunk: the form a help compiler writes, short of its LZX section.
std::string HelpFile(const std::vector<std::pair<std::string, std::string>>& files) {
    constexpr size_t kChunk = 4096;
    std::string entries, content;
    for (const auto& [name, bytes] : files) {
        entries += EncodedInteger(name.size()) + name + EncodedInteger(0) + EncodedInteger(content.size()) +
                   EncodedInteger(bytes.size());
        content += bytes;
    }
    std::string chunk = "PMGL" + Le(kChunk - 0x14 - entries.size(), 4) + Le(0, 4) + Le(0xFFFFFFFF, 4) +
                        Le(0xFFFFFFFF, 4) + entries;
    chunk.resize(kChunk, '\0');
    const std::string directory = "ITSP" + Le(1, 4) + Le(0x54, 4) + Le(0x0A, 4) + Le(kChunk, 4) + Le(2, 4) + Le(1, 4) +
                                  Le(0xFFFFFFFF, 4) + Le(0, 4) + Le(0xFFFFFFFF, 4) + Le(1, 4) + Le(0xFFFFFFFF, 4) +
                                  Le(0x409, 4) + std::string(32, '\0') + chunk;
    const size_t header = 0x60, section0 = 0x18;
    const size_t directory_at = header + section0, content_at = directory_at + directory.size();
    const std::string itsf = "ITSF" + Le(3, 4) + Le(header, 4) + Le(1, 4) + Le(0, 4) + Le(0x409, 4) + std::string(32, '\0') +
                             Le(header, 8) + Le(section0, 8) + Le(directory_at, 8) + Le(directory.size(), 8) + Le(content_at, 8);
    const std::string sizes = Le(0x01FE, 4) + Le(0, 4) + Le(content_at + content.size(), 8) + Le(0, 8);
    return itsf + sizes + directory + content;
}

// A help file's pages are its members, its internal objects ("/#", "/$", "::") are not.
TEST_F(ArchiveRouteTest, HelpFilesAreReadPageByPage) {
    const fs::path chm = files_ / "manual.chm";
    std::ofstream(chm, std::ios::binary) << HelpFile({{"/#SYSTEM", "secret internal"},
                                                     {"/$FIftiMain", "secret index"},
                                                     {"/index.htm", "<html><body>welcome</body></html>"},
                                                     {"/html/setup.htm", "<p>the secret setup</p>"},
                                                     {"/images/logo.gif", "GIF89a"}});
#if defined(_WIN32)
    const std::set<std::string> pages;   // the Windows library reads no help files: unreadable
#else
    const std::set<std::string> pages = {chm.u8string() + "|html/setup.htm"};
#endif
    EXPECT_EQ(Paths(ScanArchive(chm)), pages);
    EXPECT_EQ(scan_result_, 1);
    // Not a help file, or one whose directory declares blocks of 3 GB (which the help file library
    // would allocate before reading one): unreadable, as any archive that does not open.
    std::string huge_blocks = HelpFile({{"/index.htm", "<p>secret</p>"}});
    huge_blocks.replace(0x78 + 0x10, 4, Le(0xB3000000u, 4));   // the ITSP header's block length
    std::ofstream(files_ / "fake.chm", std::ios::binary) << "ITSF but nothing else";
    std::ofstream(files_ / "huge.chm", std::ios::binary) << huge_blocks;
    for (const char* name : {"fake.chm", "huge.chm"}) {
        EXPECT_TRUE(ScanArchive(files_ / name).empty()) << name;
        EXPECT_EQ(record_.state, STATE_FOUND | STATE_FINISHED | STATE_ENCRYPTED) << name;
    }
}

// A single compressed file holds one member named after the archive's stem, and is scanned by
// the stem's extension also when the walk hands the archive over as an opened descriptor.
TEST_F(ArchiveRouteTest, SingleCompressedFilesAreNamedAfterTheirStemWhenWalked) {
    const struct {
        const char* archive;
        const char* member;
    } cases[] = {
        {"plan.txt.gz", "plan.txt"},      {"page.html.bz2", "page.html"},    {"page.html.xz", "page.html"},
        {"page.html.zst", "page.html"},
#if !defined(_WIN32)
        {"page.html.lz4", "page.html"},   // the Windows library has no lz4 reader
#endif
        {"docs.tar.xz", "docs/plan.txt"}, {"docs.txz", "docs/plan.txt"}, {"docs.tar.zst", "docs/plan.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const fs::path archive = Fixture(c.archive);
        const nxstring path = TempFolder::Text(archive);
        platform::InputFile walked;
        ASSERT_EQ(walked.Open(path), 0);
        const platform::PinnedPath pinned(path, walked);
        EXPECT_EQ(Paths(ScanArchive(archive)), std::set<std::string>{archive.u8string() + "|" + c.member});
    }
    // An empty file, and a compressed empty file, hold nothing: neither is unreadable.
    for (const char* empty : {"empty.gz", "empty.txt.gz"}) {
        SCOPED_TRACE(empty);
        const fs::path archive = Fixture(empty);
        EXPECT_TRUE(ScanArchive(archive).empty());
        EXPECT_EQ(scan_result_, 0);
        EXPECT_EQ(record_.state, uint32_t{STATE_INITIAL});
    }
}

// A zip with one encrypted member: the others are scanned and delivered, the archive still
// counts as encrypted.
TEST_F(ArchiveRouteTest, ReadableMembersOfAPartlyEncryptedZipAreScanned) {
    const fs::path zip = Fixture("mixed.zip");
    EXPECT_EQ(Paths(ScanArchive(zip)), std::set<std::string>{zip.u8string() + "|docs/plan.txt"});
    EXPECT_EQ(scan_result_, 1);
    EXPECT_EQ(record_.state, STATE_FOUND | STATE_FINISHED | STATE_ENCRYPTED);
}

TEST_F(ArchiveRouteTest, MembersNamedLikeTemporaryFilesAreSkipped) {
    const fs::path zip = Fixture("temp.zip");   // docs/~$plan.txt, docs/~lock.txt and $temp.txt beside docs/plan.txt
    EXPECT_EQ(Paths(ScanArchive(zip)), std::set<std::string>{zip.u8string() + "|docs/plan.txt"});
}

// Members a route reads from memory are never written: with no extraction folder and no temporary
// root to be had, an archive of text members, nested archives, saved pages and drawings is still
// read whole, while one whose member must be written (a document or a mail for the converter) is
// reported unreadable.
TEST_F(ArchiveRouteTest, MembersReadInMemoryNeedNoExtractionFolder) {
    Internals(engine_).settings().flag |= NORVEX_FLAG_ARCHIVE_HOST_IMAGES;   // drawings are in the image list
    // big.log is read by the raw route in 1 MiB blocks, the keyword across the border of the first.
    const fs::path text = Fixture("text.zip");
    const fs::path raw = Fixture("raw.zip");
    const fs::path tgz = Fixture("text.tgz");
    const fs::path nested = Fixture("nested.zip");
    const fs::path needs_disk = Fixture("disk.zip");   // page.html and a report.pdf
    const fs::path pages = Fixture("pages.zip");       // page.mht and plan.dxf
    const fs::path mail = Fixture("mail.zip");         // page.html and note.eml
    Internals(engine_).folders().extract_root = TempFolder::Text(work_.path() / "missing" / "root");
    Internals(engine_).folders().temp_root = TempFolder::Text(work_.path() / "missing" / "temp");
    const struct {
        fs::path archive;
        std::set<std::string> members;   // delivered below the archive
        bool unreadable;
    } cases[] = {
        {text, {"docs/plan.txt", "page.html", "gbk.txt", "notes.ini"}, false},
        {tgz, {"docs/plan.txt", "page.html"}, false},
        {raw, {"big.log"}, false},
        {nested, {"page.html", "inner.zip|docs/plan.txt"}, false},
        {needs_disk, {"page.html"}, true},   // read before the member that needed the folder
        {pages, {"page.mht", "plan.dxf"}, false},
        {mail, {"page.html"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive.u8string());
        delivered_.clear();
        record_.Reset();
        record_.reported_path = TempFolder::Text(c.archive);
        scan_result_ = engine_.ScanFile(context(), record_.reported_path, record_);
        std::set<std::string> expected;
        for (const std::string& member : c.members) expected.insert(c.archive.u8string() + "|" + member);
        std::set<std::string> paths;
        for (const auto& record : delivered_) paths.insert(Decode(record).path);
        EXPECT_EQ(paths, expected);
        EXPECT_EQ(scan_result_, 1);
        EXPECT_EQ((record_.state & STATE_ENCRYPTED) != 0, c.unreadable);
    }
    EXPECT_FALSE(fs::exists(work_.path() / "missing"));
}

// The host's stop query answers yes once a record was delivered.
int NORVEX_CALL StopAfterFirstRecord(void* context) {
    return static_cast<ArchiveRouteTest*>(static_cast<EngineFixture*>(context))->DeliveredCount() > 0 ? 1 : 0;
}

TEST_F(ArchiveRouteTest, AStopDuringTheMemberScanEndsItAndRemovesTheFolder) {
    const fs::path zip = Fixture("three.zip");   // a.txt, b.txt and docs/plan.txt, each with the keyword
    Internals(engine_).callbacks().on_stop = &StopAfterFirstRecord;
    EXPECT_EQ(ScanArchive(zip).size(), 1u);   // the folder check is part of ScanArchive
    EXPECT_EQ(scan_result_, 1);               // the result so far
}

TEST_F(ArchiveRouteTest, ChineseMemberNamesAreReportedIntact) {
    // zip of UTF-8 names, 7z (UTF-16 names), and a zip whose name bytes are GBK without the UTF-8 flag.
    const fs::path zip = Fixture("names.zip");
    EXPECT_EQ(Paths(ScanArchive(zip)), (std::set<std::string>{zip.u8string() + "|" + kChineseName}));
    const fs::path seven = Fixture("names.7z");
    EXPECT_EQ(Paths(ScanArchive(seven)), (std::set<std::string>{seven.u8string() + "|" + kChineseName}));

    const fs::path gbk = Fixture("gbk-names.zip");   // one member, AAAAAA.txt
    std::string bytes;
    {
        std::ifstream in(gbk, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string gbk_name = "\xD6\xD0\xCE\xC4\xC3\xFB.txt";   // 中文名 in GBK, as long as AAAAAA
    for (size_t at = bytes.find("AAAAAA.txt"); at != std::string::npos; at = bytes.find("AAAAAA.txt", at)) {
        bytes.replace(at, gbk_name.size(), gbk_name);
    }
    std::ofstream(gbk, std::ios::binary) << bytes;
    EXPECT_EQ(Paths(ScanArchive(gbk)), (std::set<std::string>{gbk.u8string() + "|" + kChineseName}));
}

TEST_F(ArchiveRouteTest, EncryptedAndDamagedArchivesAreDeliveredAsUnreadable) {
    const fs::path zip = Fixture("plain.zip");
    const fs::path tgz = Fixture("plain.tgz");
    struct Case {
        const char* name;
        fs::path archive;
    } cases[] = {
        {"zipcrypto", Fixture("zipcrypto.zip")},
        {"aes zip", Fixture("aes.zip")},
        {"7z with encrypted names", Fixture("locked.7z")},
        {"7z with encrypted data", Fixture("data.7z")},
        {"not an archive", Fixture("fake.rar")},
        {"no reader for the format", Fixture("fake.arj")},
    };
    auto truncated = [&](const fs::path& from, const std::string& name) {
        const fs::path to = files_ / name;
        fs::copy_file(from, to);
        fs::resize_file(to, fs::file_size(to) / 2);
        return to;
    };
    const Case damaged[] = {{"truncated zip", truncated(zip, "cut.zip")}, {"truncated tgz", truncated(tgz, "cut.tgz")}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_TRUE(ScanArchive(item.archive).empty());
        EXPECT_EQ(scan_result_, 1);
        EXPECT_EQ(record_.state, STATE_FOUND | STATE_FINISHED | STATE_ENCRYPTED);
    }
    for (const Case& item : damaged) {
        SCOPED_TRACE(item.name);
        ScanArchive(item.archive);
        EXPECT_EQ(scan_result_, 1);
        EXPECT_EQ(record_.state & STATE_ENCRYPTED, STATE_ENCRYPTED);
    }
    // Inside another archive, the unreadable one is delivered under its display path.
    const fs::path outer = Fixture("holds-locked.zip");
    const std::map<std::string, Delivered> delivered = ScanArchive(outer);
    ASSERT_EQ(delivered.size(), 1u);
    const Delivered& inner = delivered.begin()->second;
    EXPECT_EQ(inner.path, outer.u8string() + "|zipcrypto.zip");
    EXPECT_EQ(inner.flag & kResultFlagEncrypted, kResultFlagEncrypted);
    EXPECT_EQ(inner.result, 1u);
}

// Zip slip, a drive path, device names.
TEST_F(ArchiveRouteTest, MembersAreWrittenOnlyInsideTheExtractionFolder) {
    const fs::path outside = work_.path() / "outside";
    fs::create_directories(outside);
    ExpectOnlyInside(Fixture("slip.zip"), {"../../outside/evil.txt"}, outside);
    // The library turns a member's backslashes into the native separator.
    std::string drive_member = "C:\\x\\..\\evil.txt";
    std::replace(drive_member.begin(), drive_member.end(), '\\', static_cast<char>(kPathSeparator));
    ExpectOnlyInside(Fixture("drive.tar"), {drive_member}, outside);
    ExpectOnlyInside(Fixture("devices.zip"), {"con.txt"}, outside);
}

#if !defined(_WIN32)
// The absolute path of a folder of the test's own, and a tar whose link points there with a
// member that would be written through it and a hard link to a file outside: made here by tar,
// as they name the test's folder.
TEST_F(ArchiveRouteTest, MembersNamingAFolderOutsideAreWrittenOnlyInsideTheExtractionFolder) {
    const fs::path outside = work_.path() / "outside";
    const fs::path stage = work_.path() / "stage";
    fs::create_directories(outside);
    fs::create_directories(stage);
    std::ofstream(stage / "evil.txt", std::ios::binary) << "secret";
    const std::string commands =
        "cd '" + stage.string() + "' && tar cPf absolute.tar --transform 's,^,/" + outside.relative_path().string() +
        "/,' evil.txt && ln -s '" + outside.string() + "' out && tar cf links.tar out && "
        "tar rf links.tar -P --transform 's,^evil,out/through,' evil.txt && ln -f evil.txt hard.txt && "
        "tar rf links.tar evil.txt hard.txt";
    ASSERT_EQ(std::system(commands.c_str()), 0);
    for (const char* archive : {"absolute.tar", "links.tar"}) fs::rename(stage / archive, files_ / archive);
    ExpectOnlyInside(files_ / "absolute.tar", {outside.relative_path().string() + "/evil.txt"}, outside);
    ExpectOnlyInside(files_ / "links.tar", {"out/through.txt", "evil.txt"}, outside);
}
#endif

TEST_F(ArchiveRouteTest, NestingPastTheBoundIsReportedUnreadable) {
    // Thirty zips, each holding the one before (z1.zip holds a.txt). Sixteen levels are opened
    // (z30 … z15); z14 would be the seventeenth.
    const fs::path outer = Fixture("z30.zip");
    std::string expected = outer.u8string();
    for (int level = 29; level >= 14; --level) expected += "|z" + std::to_string(level) + ".zip";
    const std::map<std::string, Delivered> delivered = ScanArchive(outer);
    ASSERT_EQ(Paths(delivered), std::set<std::string>{expected});
    EXPECT_EQ(delivered.begin()->second.flag & kResultFlagEncrypted, kResultFlagEncrypted);
    EXPECT_EQ(scan_result_, 1);
}

// A saved page of one text part and, when `attachment` is not empty, one attachment of those bytes.
std::string PageHolding(const std::string& text, const std::string& attachment_name, const std::string& attachment) {
    std::vector<norvex_test::Part> parts = {{"Content-Type: text/plain; charset=utf-8\r\n", text}};
    if (!attachment.empty()) {
        parts.push_back({"Content-Type: application/zip; name=\"" + attachment_name +
                             "\"\r\nContent-Transfer-Encoding: base64\r\n",
                         norvex_test::Base64(attachment)});
    }
    return "Subject: page\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n" +
           norvex_test::Multipart("b", parts);
}

// Levels 0, 2, 4 … are zip archives holding the next level's page; levels 1, 3, 5 … are saved
// pages whose attachment is the next level's archive; the deepest level holds the keyword.
TEST_F(ArchiveRouteTest, NestingThroughArchivesAndPageAttachmentsStopsAtOneBound) {
    const struct {
        int levels;
        bool found;   // the keyword at the deepest level is reached
    } cases[] = {{14, true}, {20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        std::string inner;   // the bytes of the level below
        for (int level = c.levels - 1; level >= 1; level -= 2) {
            const std::string page = PageHolding(level == c.levels - 1 ? "the secret plan" : "nothing",
                                                 "a." + std::to_string(level + 1) + ".zip", inner);
            const fs::path zip = work_.path() / "level.zip";
            fs::remove(zip);
            ASSERT_TRUE(documents::WriteZip(zip, {{"m" + std::to_string(level) + ".mht", page}}));
            std::ifstream in(zip, std::ios::binary);
            inner.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const fs::path top = files_ / ("top" + std::to_string(c.levels) + ".zip");
        documents::WriteFile(top, inner);
        const std::map<std::string, Delivered> delivered = ScanArchive(top);

        // Each page's record is delivered; the deepest one read is the last below the bound.
        const int deepest = c.found ? c.levels - 1 : kMaxNestingDepth - 1;
        std::string path = top.u8string();
        for (int level = 1; level <= deepest; level += 2) path += "|m" + std::to_string(level) + ".mht";
        ASSERT_EQ(delivered.count(path), 1u);
        EXPECT_EQ(delivered.at(path).matched, c.found);
        EXPECT_EQ(delivered.at(path).flag & kResultFlagEncrypted, c.found ? 0u : kResultFlagEncrypted);
        for (const auto& [other, item] : delivered) {
            EXPECT_LE(other.size(), path.size()) << "read past the bound: " << other;
            if (other != path) EXPECT_FALSE(item.matched) << other;
        }
    }
}

// An archive of archives that together write more than the file's budget, though each alone
// writes less: the whole file is reported unreadable and the member behind them is never read.
TEST_F(ArchiveRouteTest, ANestedBombEndsAtTheBudgetOfTheWholeFile) {
    // Six zips of two 1 MiB members each, beside docs/plan.txt.
    const fs::path bomb_file = Fixture("budget-bomb.zip");
    const std::string bomb = bomb_file.u8string();
    const struct {
        const char* what;
        ScanBudget budget;
        bool unreadable;
    } cases[] = {
        {"within the default budget", ScanBudget{}, false},
        {"bytes: less than three of the six archives write", ScanBudget{3ull << 21, kFileMemberBudget}, true},
        {"members: fewer than two of the six archives extract", ScanBudget{kFileWriteBudgetBytes, 10}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Internals(engine_).settings().file_budget = c.budget;
        const std::map<std::string, Delivered> delivered = ScanArchive(bomb_file);
        EXPECT_EQ(scan_result_, 1);
        EXPECT_EQ(Paths(delivered), c.unreadable ? std::set<std::string>{} : std::set<std::string>{bomb + "|docs/plan.txt"});
        EXPECT_EQ((record_.state & STATE_ENCRYPTED) != 0, c.unreadable);
        EXPECT_EQ(record_.Stopped(), c.unreadable);
    }
    // The host is handed the bomb itself as unreadable.
    Norvex_ParseFile(handle_, TempFolder::Text(bomb_file).c_str(), TempFolder::Text(bomb_file).c_str(), 0);
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(Decode(delivered_[0]).path, bomb);
    EXPECT_EQ(Decode(delivered_[0]).flag & kResultFlagEncrypted, kResultFlagEncrypted);
    EXPECT_EQ(Decode(delivered_[0]).result, 1u);
}

// The library called directly: the members it reports and what it leaves in the output folder.
class ArchiveLibraryTest : public ArchiveRouteTest {
protected:
    struct Call {
        int result = 0;
        std::vector<std::string> members;   // paths inside the archive
        std::set<std::string> files;        // regular files left in the output folder

        static int NORVEX_CALL OnMember(void* context, uint32_t, uint32_t, UnveloMember* member) {
            static_cast<Call*>(context)->members.push_back(MemberPath(*member));
            return kUnveloTake;
        }
    };

    static std::string MemberPath(const UnveloMember& member) { return fs::path(nxstring(member.member_path)).u8string(); }

    // One call's request on `archive` into a fresh output folder, and what it left there.
    class Target {
    public:
        Target(ArchiveLibraryTest& test, const fs::path& archive, uint32_t format_id, uint32_t stop, void* context,
               UnveloMemberCallback callback, const nxchar* filter)
            : out_(test.work_.path() / ("out" + std::to_string(++test.calls_))),
              archive_path_(TempFolder::Text(archive)),
              out_path_(TempFolder::Text(out_) + kPathSeparator),
              stop_flag_(stop) {
            fs::create_directories(out_);
            request.format_id = format_id;
            request.archive_path = archive_path_.c_str();
            request.output_folder = out_path_.c_str();
            request.context = context;
            request.callback = callback;
            request.stop_flag = &stop_flag_;
            request.member_filter = filter;
        }
        // The regular files below the output folder, by their '/'-joined paths.
        std::set<std::string> Files() const {
            std::set<std::string> files;
            for (const auto& entry : fs::recursive_directory_iterator(out_)) {
                if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), out_).generic_u8string());
            }
            return files;
        }

        UnveloRequest request;

    private:
        fs::path out_;
        nxstring archive_path_;
        nxstring out_path_;
        std::atomic<uint32_t> stop_flag_;
    };

    Call Extract(const fs::path& archive, uint32_t format_id, uintptr_t byte_limit = 0, uint32_t stop = 0,
                 const nxchar* filter = NX("txt|html")) {
        Call call;
        Target target(*this, archive, format_id, stop, &call, &Call::OnMember, filter);
        target.request.byte_limit = byte_limit;
        call.result = E7zExtract(&target.request);
        call.files = target.Files();
        return call;
    }

    // A streamed call: members of `in_memory` extensions are asked in memory (bound `bound`),
    // the others written; what each member came as.
    struct Streamed {
        int result = 0;
        std::map<std::string, std::string> in_memory;   // member path → its bytes
        std::set<std::string> written;                  // member paths reported as written
        std::set<std::string> files;                    // regular files left in the output folder
        int reoffered = 0;                              // offers of a member past the bound

        static int NORVEX_CALL OnMember(void* context, uint32_t, uint32_t, UnveloMember* member) {
            static_cast<Streamed*>(context)->written.insert(MemberPath(*member));
            return kUnveloTake;
        }
        static int NORVEX_CALL Offer(void* context, UnveloMember* member) {
            const std::string path = MemberPath(*member);
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".exe") == 0) return kUnveloSkip;
            if (member->size_low > 1024 || member->size_high != 0) {
                ++static_cast<Streamed*>(context)->reoffered;
                return kUnveloTake;
            }
            return kUnveloInMemory;
        }
        static int NORVEX_CALL MemberBytes(void* context, UnveloMember* member, const uint8_t* bytes, size_t size) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + size, 512), std::string(512, '\0'));
            static_cast<Streamed*>(context)->in_memory[MemberPath(*member)] =
                std::string(reinterpret_cast<const char*>(bytes), size);
            return 1;
        }
    };

    Streamed Stream(const fs::path& archive, uint32_t format_id, uintptr_t bound) {
        Streamed call;
        Target target(*this, archive, format_id, 0, &call, &Streamed::OnMember, NX("txt|html|exe"));
        UnveloStreamCalls calls;
        calls.memory_bound = bound;
        calls.offer = &Streamed::Offer;
        calls.member_bytes = &Streamed::MemberBytes;
        call.result = E7zStream(&target.request, &calls);
        call.files = target.Files();
        return call;
    }

    int calls_ = 0;
};

// The streamed call: small members come in memory, exactly, with nothing written; a member
// found past the memory bound while it is read (a gzip stream declares no size) is offered
// again and written whole; skipped ones are not written.
TEST_F(ArchiveLibraryTest, AStreamedCallHandsSmallMembersInMemoryAndWritesTheRest) {
    ASSERT_TRUE(E7zCanStream());
    // big.txt: 400 lines "line <n> of a long text".
    std::string big;
    for (int i = 0; i < 400; ++i) big += "line " + std::to_string(i) + " of a long text\n";
    const fs::path zip = Fixture("stream.zip");   // docs/plan.txt, page.html, tool.exe and big.txt
    const fs::path gz = Fixture("big.txt.gz");
    const fs::path small_gz = Fixture("page.html.gz");

    const Streamed from_zip = Stream(zip, 1, 1024);
    EXPECT_EQ(from_zip.result, 1);
    EXPECT_EQ(from_zip.in_memory, (std::map<std::string, std::string>{
                                      {"docs/plan.txt", "the secret plan"},
                                      {"page.html", "<html><body><p>secret</p></body></html>"}}));
    EXPECT_EQ(from_zip.written, std::set<std::string>{"big.txt"});   // declared past the bound
    EXPECT_EQ(from_zip.files, std::set<std::string>{"big.txt"});
    EXPECT_EQ(from_zip.reoffered, 1);

    const Streamed from_gz = Stream(gz, 29, 1024);
    EXPECT_EQ(from_gz.result, 1);
    EXPECT_TRUE(from_gz.in_memory.empty());
    EXPECT_EQ(from_gz.written, std::set<std::string>{"big.txt"});
    ASSERT_EQ(from_gz.files, std::set<std::string>{"big.txt"});
    std::ifstream in(work_.path() / ("out" + std::to_string(calls_)) / "big.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), big);

    const Streamed from_small_gz = Stream(small_gz, 29, 1024);
    EXPECT_EQ(from_small_gz.in_memory,
              (std::map<std::string, std::string>{{"page.html", "<html><body><p>secret</p></body></html>"}}));
    EXPECT_TRUE(from_small_gz.files.empty());
}

TEST_F(ArchiveLibraryTest, TheFilterTheBoundsAndTheStopFlagLimitWhatIsWritten) {
    const fs::path zip = Fixture("lib-docs.zip");     // docs/plan.txt, page.html, tool.exe
    const fs::path with_upper = Fixture("upper.zip");  // the same and CLEAN.TXT
    const Call all = Extract(with_upper, archive_format::kZip);
    EXPECT_EQ(all.result, 1);
    EXPECT_EQ(all.files, (std::set<std::string>{"docs/plan.txt", "page.html", "CLEAN.TXT"}));   // never tool.exe
    EXPECT_EQ(Extract(zip, archive_format::kSevenZip).result, 0);   // not a 7z
    EXPECT_EQ(Extract(zip, archive_format::kArj).result, 0);        // no reader
    EXPECT_EQ(Extract(zip, archive_format::kZip, 0, 1).result, 0);  // stopped

    // A 200 MB bomb: written in full by default, refused past a byte bound; a member declared
    // past 500 MiB is never written.
    const fs::path bomb = Fixture("bomb.zip");   // 200 MB of zeros and docs/plan.txt
    const fs::path huge = Fixture("huge.zip");   // a member of 525 MB and docs/plan.txt
    const Call bounded = Extract(bomb, archive_format::kZip, 1 << 20);
    EXPECT_EQ(bounded.result, 0);
    EXPECT_TRUE(bounded.files.empty() || bounded.files == std::set<std::string>{"docs/plan.txt"});
    const Call declared_huge = Extract(huge, archive_format::kZip);
    EXPECT_EQ(declared_huge.result, 1);
    EXPECT_EQ(declared_huge.files, std::set<std::string>{"docs/plan.txt"});

    // Through the engine: the bomb's members are scanned and removed, the huge one skipped.
    EXPECT_EQ(Paths(ScanArchive(bomb)), std::set<std::string>{bomb.u8string() + "|docs/plan.txt"});
    EXPECT_EQ(Paths(ScanArchive(huge)), std::set<std::string>{huge.u8string() + "|docs/plan.txt"});
}

}  // namespace

}  // namespace norvex
