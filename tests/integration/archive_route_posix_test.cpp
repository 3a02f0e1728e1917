// The archive route on real archives made by Debian's tools: members under "archive|member", unreadable archives, safe extraction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "companion/unvelo_api.h"
#include "platform/platform.h"
#include "support/engine_fixture.h"
#include "support/delivered_records.h"

namespace norvex {

namespace {

namespace fs = std::filesystem;

// The byte 0xBB cannot begin a UTF-8 sequence, so gbk.txt is not valid UTF-8 and its text has to
// be read as GBK. The keyword itself is ASCII and has the same bytes in both encodings.
const std::string kGbkSecret = "\xBB\xFA\xC3\xDC secret";   // 机密 in GBK, then the keyword
const std::string kChineseName = "\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D.txt";   // 中文名.txt

// Tests build their input in stage_ with shell tools, move the finished archive to files_ and scan
// it there. Keeping the two folders apart stops one archive from being packed into the next by a
// command that takes in a whole folder.
class ArchiveRouteTest : public EngineFixture {
protected:
    // Three of the five files should be delivered. clean.txt has a wanted extension but no
    // keyword, and tool.exe has the keyword but an unwanted extension, so a result holding either
    // one shows which of the two checks failed.
    void SetUp() override {
        InitEngine(NORVEX_FLAG_DEFAULT);
        stage_ = work_.path() / "stage";
        fs::create_directories(stage_ / "docs");
        WriteStage("docs/plan.txt", "the secret plan");
        WriteStage("page.html", "<html><body><p>secret</p></body></html>");
        WriteStage("gbk.txt", kGbkSecret);
        WriteStage("clean.txt", "nothing here");
        WriteStage("tool.exe", "secret but unwanted");
    }

    // An existing file of that name is overwritten. Binary mode keeps the GBK bytes as given, and
    // the temporary stream closes at the end of the statement, so a shell command run next sees
    // the complete file.
    void WriteStage(const std::string& name, const std::string& text) {
        fs::create_directories((stage_ / name).parent_path());
        std::ofstream(stage_ / name, std::ios::binary) << text;
    }

    // Runs `command` in the stage folder; the archive it makes is named `archive` there.
    fs::path Make(const std::string& command, const std::string& archive) {
        // The parentheses make the redirection cover a whole chain of commands, and the cd takes
        // effect in the child shell alone, leaving the test's own working folder as it was. The
        // stage path stands in single quotes and so must not contain one.
        const std::string line = "cd '" + stage_.string() + "' && (" + command + ") >/dev/null 2>&1";
        // EXPECT is used because an ASSERT cannot return from a function with a return value. If
        // the command made no archive, the rename below throws and ends the test.
        EXPECT_EQ(std::system(line.c_str()), 0) << command;
        const fs::path made = files_ / archive;
        fs::rename(stage_ / archive, made);
        return made;
    }

    // Scans one archive and returns what was delivered, by display path.
    std::map<std::string, Delivered> ScanArchive(const fs::path& archive) {
        // A test may scan several archives, so the records and the state of the previous scan are
        // dropped first. Afterwards record_ and scan_result_ describe the latest scan and can be
        // checked by the caller.
        delivered_.clear();
        record_.Reset();
        const nxstring path = TempFolder::Text(archive);
        record_.reported_path = path;
        scan_result_ = engine_.ScanFile(context(), path, record_);
        std::map<std::string, Delivered> by_path;
        for (const auto& record : delivered_) {
            const Delivered item = Decode(record);
            // A map would silently merge two records with the same display path, so a failed
            // emplace is reported as a double delivery.
            EXPECT_TRUE(by_path.emplace(item.path, item).second) << "delivered twice: " << item.path;
        }
        // Checked after each scan, so tests of damaged, encrypted and stopped archives cover the
        // cleanup too without a check of their own.
        EXPECT_TRUE(ExtractionRootEmpty()) << "an extraction folder was left behind";
        return by_path;
    }

    bool ExtractionRootEmpty() const {
        // The cast lets a const helper reach the engine's internals, which it just reads here.
        // is_empty throws when the folder does not exist, so the root itself has to outlast the
        // scan while the folders made below it are removed.
        const fs::path root(Internals(const_cast<CNorvex&>(engine_)).folders().extract_root);
        return fs::is_empty(root);
    }

    // Reduces the records to their sorted paths, so a comparison does not depend on the order in
    // which members were delivered.
    std::set<std::string> Paths(const std::map<std::string, Delivered>& delivered) const {
        std::set<std::string> paths;
        for (const auto& [path, item] : delivered) paths.insert(path);
        return paths;
    }

public:
    // Public so that the free function StopAfterFirstRecord can call it from the host callback.
    size_t DeliveredCount() const { return delivered_.size(); }

protected:
    fs::path stage_;
    int scan_result_ = 0;
};

// The command runs in the stage folder and has to leave a file named as in archive there, since
// Make moves that name.
struct FormatCase {
    const char* archive;
    const char* command;
    // Follows the '|' directly. For docs.deb the expected path is
    // "docs.deb|data.tar.xz/./usr/docs/plan.txt": the package's inner tar is joined with '/', not
    // with a second '|', so it does not count as a nested archive in the display path.
    const char* separator_prefix;   // what a member path starts with inside this format
};

// Every format a Debian tool can make, each holding text, HTML and GBK members.
const FormatCase kFormats[] = {
    {"docs.zip", "zip -qr docs.zip docs page.html gbk.txt clean.txt tool.exe", ""},
    {"docs.7z", "7z a -bd docs.7z docs page.html gbk.txt clean.txt tool.exe", ""},
    {"docs.tar.gz", "tar czf docs.tar.gz docs page.html gbk.txt clean.txt tool.exe", ""},
    {"docs.tgz", "tar czf docs.tgz docs page.html gbk.txt clean.txt tool.exe", ""},
    {"docs.tar.bz2", "tar cjf docs.tar.bz2 docs page.html gbk.txt clean.txt tool.exe", ""},
    {"docs.tar", "tar cJf docs.tar docs page.html gbk.txt clean.txt tool.exe", ""},   // xz inside
    {"docs.cab", "gcab -c docs.cab docs/plan.txt page.html gbk.txt clean.txt tool.exe", ""},
    {"docs.iso", "genisoimage -quiet -R -J -graft-points -o docs.iso docs=docs page.html gbk.txt clean.txt tool.exe", ""},
    {"docs.jar", "bsdtar --format zip -cf docs.jar docs page.html gbk.txt clean.txt tool.exe", ""},
    {"docs.deb", "mkdir -p pkg/DEBIAN pkg/usr && cp -r docs page.html gbk.txt clean.txt tool.exe pkg/usr/ && "
                 "printf 'Package: docs\\nVersion: 1\\nArchitecture: all\\nMaintainer: t <t@t>\\nDescription: d\\n' "
                 "> pkg/DEBIAN/control && dpkg-deb -Zxz --build pkg docs.deb",
     "data.tar.xz/./usr/"},
};

TEST_F(ArchiveRouteTest, EachFormatDeliversItsMatchingMembersAndNeverTheArchive) {
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.archive);
        const fs::path archive = Make(format.command, format.archive);
        const std::string base = archive.u8string() + "|" + format.separator_prefix;
        const std::map<std::string, Delivered> delivered = ScanArchive(archive);
        EXPECT_EQ(scan_result_, 1);
        // The exact set also shows that clean.txt, tool.exe and the archive itself were not
        // delivered.
        EXPECT_EQ(Paths(delivered), (std::set<std::string>{base + "docs/plan.txt", base + "page.html", base + "gbk.txt"}));
        for (const auto& [path, item] : delivered) {
            EXPECT_EQ(item.result, 1u) << path;
            EXPECT_EQ(item.flag & kResultFlagEncrypted, 0u) << path;
        }
        // A match in a member marks the archive's own record as found, although no record is
        // delivered for the archive.
        EXPECT_NE(record_.state & STATE_FOUND, 0u);
        EXPECT_TRUE(fs::exists(archive));   // the archive itself is never deleted
    }
}

// Builds three levels from the inside out: inner.zip goes into mid.7z, and that into outer.tar.gz.
// Make leaves each archive in files_, so the inner two are moved back to the stage, where the next
// command can pack them.
TEST_F(ArchiveRouteTest, NestedArchivesDeliverTheirMembersUnderTheFullDisplayPath) {
    Make("zip -q inner.zip docs/plan.txt", "inner.zip");
    fs::rename(files_ / "inner.zip", stage_ / "inner.zip");
    Make("7z a -bd mid.7z inner.zip gbk.txt", "mid.7z");
    fs::rename(files_ / "mid.7z", stage_ / "mid.7z");
    const fs::path outer = Make("tar czf outer.tar.gz mid.7z page.html", "outer.tar.gz");
    const std::string base = outer.u8string() + "|";
    EXPECT_EQ(Paths(ScanArchive(outer)),
              (std::set<std::string>{base + "page.html", base + "mid.7z|gbk.txt", base + "mid.7z|inner.zip|docs/plan.txt"}));
    EXPECT_EQ(scan_result_, 1);

    // A host's single-file call gets the same members and not the archive.
    delivered_.clear();
    const nxstring path = TempFolder::Text(outer);
    // ParseFile takes the path without a record from the caller. delivered_ was cleared above
    // because it still held the records of the ScanArchive call.
    EXPECT_EQ(engine_.ParseFile(path.c_str(), path.c_str(), 0), 1);
    std::set<std::string> parsed;
    for (const auto& record : delivered_) parsed.insert(Decode(record).path);
    EXPECT_EQ(parsed, (std::set<std::string>{base + "page.html", base + "mid.7z|gbk.txt",
                                             base + "mid.7z|inner.zip|docs/plan.txt"}));
}

// The archive the walk opened is read, even when its path was swapped for a link since.
TEST_F(ArchiveRouteTest, AnArchiveSwappedForALinkIsReadAsTheWalkOpenedIt) {
    // clean.zip has no keyword and other.zip has one, so the outcome tells which of them was read.
    // Following the link would deliver "clean.zip|page.html"; reading the file opened earlier
    // delivers nothing.
    const fs::path walked_archive = Make("zip -q clean.zip clean.txt", "clean.zip");
    const fs::path other = Make("zip -q other.zip page.html", "other.zip");
    const nxstring path = TempFolder::Text(walked_archive);
    platform::InputFile walked;
    ASSERT_EQ(walked.Open(path), 0);
    // Ties the path to the file already open in walked. Both objects stay in scope until the scan
    // below has finished.
    const platform::PinnedPath pinned(path, walked);
    // A rename leaves the open file readable through walked and frees the path for the link.
    fs::rename(walked_archive, work_.path() / "moved.zip");
    fs::create_symlink(other, walked_archive);
    EXPECT_EQ(Paths(ScanArchive(walked_archive)), std::set<std::string>{});
}

// The three added files all hold the keyword, so their absence from the result comes from their
// names: "~$", "$" and "~" at the start of the file name, in a subfolder or at the top.
TEST_F(ArchiveRouteTest, MembersNamedLikeTemporaryFilesAreSkipped) {
    WriteStage("docs/~$plan.txt", "secret");
    WriteStage("$temp.txt", "secret");
    WriteStage("docs/~lock.txt", "secret");
    // The single quotes keep the shell from expanding $temp as a variable, which would leave just
    // ".txt".
    const fs::path zip = Make("zip -qr temp.zip docs '$temp.txt'", "temp.zip");
    EXPECT_EQ(Paths(ScanArchive(zip)), std::set<std::string>{zip.u8string() + "|docs/plan.txt"});
}

// The host's stop query answers yes once a record was delivered.
int NORVEX_CALL StopAfterFirstRecord(void* context) {
    // The context is turned back into EngineFixture* before the downcast, as a void pointer has to
    // return to the type it was made from. The downcast holds only while the running test uses
    // ArchiveRouteTest or a class derived from it.
    return static_cast<ArchiveRouteTest*>(static_cast<EngineFixture*>(context))->DeliveredCount() > 0 ? 1 : 0;
}

TEST_F(ArchiveRouteTest, AStopDuringTheMemberScanEndsItAndRemovesTheFolder) {
    WriteStage("a.txt", "secret one");
    WriteStage("b.txt", "secret two");
    const fs::path zip = Make("zip -q three.zip a.txt b.txt docs/plan.txt", "three.zip");
    // Each of the three members matches, so without the stop there would be three records. The
    // callback answers 0 until the first delivery and 1 from then on.
    Internals(engine_).callbacks().on_stop = &StopAfterFirstRecord;
    // Just the number is checked, so the test does not depend on which member is read first.
    EXPECT_EQ(ScanArchive(zip).size(), 1u);   // the folder check is part of ScanArchive
    EXPECT_EQ(scan_result_, 1);               // the result so far
}

TEST_F(ArchiveRouteTest, ChineseMemberNamesAreReportedIntact) {
    WriteStage(kChineseName, "secret");
    // zip of UTF-8 names, 7z (UTF-16 names), and a zip whose name bytes are GBK without the UTF-8 flag.
    const fs::path zip = Make("LC_ALL=C.UTF-8 zip -q names.zip " + kChineseName, "names.zip");
    EXPECT_EQ(Paths(ScanArchive(zip)), (std::set<std::string>{zip.u8string() + "|" + kChineseName}));
    const fs::path seven = Make("LC_ALL=C.UTF-8 7z a -bd names.7z " + kChineseName, "names.7z");
    EXPECT_EQ(Paths(ScanArchive(seven)), (std::set<std::string>{seven.u8string() + "|" + kChineseName}));

    // The placeholder has six ASCII letters because three Chinese characters take two bytes each
    // in GBK. Equal length lets the name be patched in place without disturbing the zip's length
    // fields and offsets.
    WriteStage("AAAAAA.txt", "secret");
    const fs::path gbk = Make("zip -q gbk.zip AAAAAA.txt", "gbk.zip");
    std::string bytes;
    {
        std::ifstream in(gbk, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string gbk_name = "\xD6\xD0\xCE\xC4\xC3\xFB.txt";   // 中文名 in GBK, as long as AAAAAA
    // A zip stores a member's name in its local header and again in the central directory, and
    // both must change. The search may resume at the same position because the replaced bytes no
    // longer match. The checksum covers the member's data, not its name, so it stays valid.
    for (size_t at = bytes.find("AAAAAA.txt"); at != std::string::npos; at = bytes.find("AAAAAA.txt", at)) {
        bytes.replace(at, gbk_name.size(), gbk_name);
    }
    std::ofstream(gbk, std::ios::binary) << bytes;
    // The name goes in as GBK and is expected back as the UTF-8 bytes of the same characters.
    EXPECT_EQ(Paths(ScanArchive(gbk)), (std::set<std::string>{gbk.u8string() + "|" + kChineseName}));
}

TEST_F(ArchiveRouteTest, EncryptedAndDamagedArchivesAreDeliveredAsUnreadable) {
    const fs::path zip = Make("zip -q docs.zip docs/plan.txt page.html", "docs.zip");
    const fs::path tgz = Make("tar czf docs.tgz docs page.html", "docs.tgz");
    struct Case {
        const char* name;
        fs::path archive;
    } cases[] = {
        {"zipcrypto", Make("zip -q -P pass zipcrypto.zip docs/plan.txt", "zipcrypto.zip")},
        {"aes zip", Make("7z a -bd -tzip -mem=AES256 -ppass aes.zip docs/plan.txt", "aes.zip")},
        {"7z with encrypted names", Make("7z a -bd -mhe=on -ppass locked.7z docs/plan.txt", "locked.7z")},
        {"7z with encrypted data", Make("7z a -bd -ppass data.7z docs/plan.txt", "data.7z")},
        {"not an archive", Make("echo secret > fake.rar", "fake.rar")},
        {"no reader for the format", Make("echo secret > fake.arj", "fake.arj")},
    };
    // Halving a zip cuts off the central directory at its end. Halving a tgz ends the gzip stream
    // early, so members before the cut may still be readable.
    auto truncated = [&](const fs::path& from, const std::string& name) {
        const fs::path to = files_ / name;
        fs::copy_file(from, to);
        fs::resize_file(to, fs::file_size(to) / 2);
        return to;
    };
    const Case damaged[] = {{"truncated zip", truncated(zip, "cut.zip")}, {"truncated tgz", truncated(tgz, "cut.tgz")}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // ScanFile reports an unreadable top-level archive through record_.state and the result 1,
        // without delivering a record for it.
        EXPECT_TRUE(ScanArchive(item.archive).empty());
        EXPECT_EQ(scan_result_, 1);
        EXPECT_EQ(record_.state, STATE_FOUND | STATE_FINISHED | STATE_ENCRYPTED);
    }
    for (const Case& item : damaged) {
        SCOPED_TRACE(item.name);
        // The returned members are ignored, since a cut archive may still yield some. The check
        // below therefore tests the encrypted bit alone and not the whole state.
        ScanArchive(item.archive);
        EXPECT_EQ(scan_result_, 1);
        EXPECT_EQ(record_.state & STATE_ENCRYPTED, STATE_ENCRYPTED);
    }
    // Inside another archive, the unreadable one is delivered under its display path.
    fs::rename(files_ / "zipcrypto.zip", stage_ / "zipcrypto.zip");
    const fs::path outer = Make("zip -q outer.zip zipcrypto.zip", "outer.zip");
    const std::map<std::string, Delivered> delivered = ScanArchive(outer);
    // Fatal because the next line dereferences begin(), which is not allowed on an empty map.
    ASSERT_EQ(delivered.size(), 1u);
    const Delivered& inner = delivered.begin()->second;
    EXPECT_EQ(inner.path, outer.u8string() + "|zipcrypto.zip");
    // Here the outer zip opens normally, so the flag belongs to the member's record, unlike the
    // top-level cases above, where the state of the scan carries it.
    EXPECT_EQ(inner.flag & kResultFlagEncrypted, kResultFlagEncrypted);
    EXPECT_EQ(inner.result, 1u);
}

// Every archive has a member whose name could lead a careless extraction astray. Two things are
// checked for each: the member is still scanned and reported under its own name, and the outside
// folder stays empty.
TEST_F(ArchiveRouteTest, MembersAreWrittenOnlyInsideTheExtractionFolder) {
    const fs::path outside = work_.path() / "outside";
    fs::create_directories(outside);
    WriteStage("evil.txt", "secret");
    // Zip slip, absolute and drive paths, device names; a tar whose link points outside and a
    // member that would be written through it; a hard link to a file outside.
    const fs::path slip = Make("bsdtar --format zip -cf slip.zip -s ',^evil,../../outside/evil,' evil.txt", "slip.zip");
    // relative_path drops the leading slash and the transform puts it back, while -P keeps tar
    // from stripping it. Commas delimit the expression because the path is full of slashes. After
    // the C++ and shell or sed escapes are resolved, the second member is named C:\x\..\evil.txt.
    const fs::path absolute = Make("tar cPf absolute.tar --transform 's,^,/" + outside.relative_path().string() +
                                       "/,' evil.txt && tar rPf absolute.tar --transform 's,^,C:\\\\x\\\\..\\\\,' evil.txt",
                                   "absolute.tar");
    // The order of the appends matters: the link "out" has to come before out/through.txt, or
    // nothing could be written through it. evil.txt and hard.txt share one inode, so tar stores
    // the first in full and the second as a hard link, which is why hard.txt is not expected
    // below.
    const fs::path links = Make("ln -s '" + outside.string() + "' out && mkdir -p sub && "
                                "tar cf links.tar out && tar rf links.tar -P --transform 's,^evil,out/through,' evil.txt && "
                                "ln -f evil.txt hard.txt && tar rf links.tar evil.txt hard.txt",
                                "links.tar");
    const fs::path devices = Make("bsdtar --format zip -cf devices.zip -s ',^evil.txt,con.txt,' evil.txt", "devices.zip");
    // An absolute member is reported without its leading slash, and the backslashes of the drive
    // path come back as '/'.
    const std::string outside_member = outside.relative_path().string() + "/evil.txt";
    // Each member is found under its name in the archive; link members are never written.
    const std::pair<fs::path, std::set<std::string>> cases[] = {
        {slip, {"../../outside/evil.txt"}},
        {absolute, {outside_member, "C:/x/../evil.txt"}},
        {links, {"out/through.txt", "evil.txt"}},
        {devices, {"con.txt"}},
    };
    for (const auto& [archive, members] : cases) {
        SCOPED_TRACE(archive.filename().string());
        std::set<std::string> expected;
        for (const std::string& member : members) expected.insert(archive.u8string() + "|" + member);
        EXPECT_EQ(Paths(ScanArchive(archive)), expected);
        EXPECT_TRUE(fs::is_empty(outside)) << "written outside the extraction folder";
    }
}

TEST_F(ArchiveRouteTest, NestingPastTheBoundIsReportedUnreadable) {
    WriteStage("a.txt", "secret");
    std::string inner = "a.txt";
    // z1.zip holds a.txt, z2.zip holds z1.zip, and so on up to z30.zip. Make is not used because
    // each zip must stay in the stage for the next one to pack.
    for (int level = 1; level <= 30; ++level) {
        const std::string name = "z" + std::to_string(level) + ".zip";
        EXPECT_EQ(std::system(("cd '" + stage_.string() + "' && zip -q " + name + " " + inner).c_str()), 0);
        inner = name;
    }
    fs::rename(stage_ / inner, files_ / inner);
    // Sixteen levels are opened (z30 … z15); z14 would be the seventeenth.
    std::string expected = (files_ / inner).u8string();
    // Adds sixteen names to z30.zip, from "|z29.zip" down to "|z14.zip". The last one is the
    // archive that was not opened, and it gets the single record, flagged as encrypted.
    for (int level = 29; level >= 14; --level) expected += "|z" + std::to_string(level) + ".zip";
    const std::map<std::string, Delivered> delivered = ScanArchive(files_ / inner);
    ASSERT_EQ(Paths(delivered), std::set<std::string>{expected});
    EXPECT_EQ(delivered.begin()->second.flag & kResultFlagEncrypted, kResultFlagEncrypted);
    EXPECT_EQ(scan_result_, 1);
}

// The library called directly: the members it reports and what it leaves in the output folder.
class ArchiveLibraryTest : public ArchiveRouteTest {
protected:
    struct Call {
        int result = 0;
        std::vector<std::string> members;   // paths inside the archive
        std::set<std::string> files;        // regular files left in the output folder
    };

    // Runs one extraction into a new folder (out1, out2 and so on), so files left by an earlier
    // call are not counted. The request holds bare pointers to the strings, the stop flag and the
    // Call, all locals that must live until E7zExtract returns.
    Call Extract(const fs::path& archive, uint32_t format_id, uintptr_t byte_limit = 0, uint32_t stop = 0,
                 const nxchar* filter = NX("txt|html")) {
        const fs::path out = work_.path() / ("out" + std::to_string(++calls_));
        fs::create_directories(out);
        const nxstring archive_path = TempFolder::Text(archive);
        // The output folder is passed with a separator at its end.
        const nxstring out_path = TempFolder::Text(out) + kPathSeparator;
        std::atomic<uint32_t> stop_flag{stop};
        Call call;
        UnveloRequest request;
        request.format_id = format_id;
        request.archive_path = archive_path.c_str();
        request.output_folder = out_path.c_str();
        request.context = &call;
        // A lambda without captures converts to the plain function pointer the request needs, so
        // the Call reaches it through context. It takes each member offered, which leaves the
        // filter and the limits to decide what is written.
        request.callback = [](void* context, uint32_t, uint32_t, UnveloMember* member) {
            static_cast<Call*>(context)->members.push_back(fs::path(std::u16string(member->member_path)).u8string());
            return kUnveloTake;
        };
        request.byte_limit = byte_limit;
        request.stop_flag = &stop_flag;
        request.member_filter = filter;
        call.result = E7zExtract(&request);
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            if (entry.is_regular_file()) call.files.insert(fs::relative(entry.path(), out).u8string());
        }
        return call;
    }

    int calls_ = 0;
};

TEST_F(ArchiveLibraryTest, TheFilterTheBoundsAndTheStopFlagLimitWhatIsWritten) {
    const fs::path zip = Make("zip -qr docs.zip docs page.html tool.exe CLEAN.TXT", "docs.zip");
    // On a case-sensitive file system this is a second file beside clean.txt.
    WriteStage("CLEAN.TXT", "upper case extension");
    const fs::path with_upper = Make("zip -qr upper.zip docs page.html tool.exe CLEAN.TXT", "upper.zip");
    const Call all = Extract(with_upper, 1);
    EXPECT_EQ(all.result, 1);
    // CLEAN.TXT passes the filter "txt|html", so extensions are compared without regard to case.
    EXPECT_EQ(all.files, (std::set<std::string>{"docs/plan.txt", "page.html", "CLEAN.TXT"}));   // never tool.exe
    // The caller's format id is binding: a valid zip fails under another id instead of being
    // recognized by its content.
    EXPECT_EQ(Extract(zip, 7).result, 0);    // not a 7z
    EXPECT_EQ(Extract(zip, 4).result, 0);    // arj: no reader
    // The flag is already set when the call begins, so this covers a stop before any work and not
    // one halfway.
    EXPECT_EQ(Extract(zip, 1, 0, 1).result, 0);   // stopped

    // A 200 MB bomb: written in full by default, refused past a byte bound; a member declared
    // past 500 MiB is never written.
    EXPECT_EQ(std::system(("cd '" + stage_.string() + "' && head -c 200000000 /dev/zero > zeros.txt && "
                           "truncate -s 525000000 huge.txt && zip -q bomb.zip zeros.txt docs/plan.txt && zip -q huge.zip huge.txt docs/plan.txt").c_str()),
              0);
    fs::rename(stage_ / "bomb.zip", files_ / "bomb.zip");
    fs::rename(stage_ / "huge.zip", files_ / "huge.zip");
    // The bound is 1,048,576 bytes and zeros.txt unpacks to 200,000,000, so the call fails. No
    // part of zeros.txt may remain; docs/plan.txt is accepted either way.
    const Call bounded = Extract(files_ / "bomb.zip", 1, 1 << 20);
    EXPECT_EQ(bounded.result, 0);
    EXPECT_TRUE(bounded.files.empty() || bounded.files == std::set<std::string>{"docs/plan.txt"});
    // 500 MiB is 524,288,000 bytes and huge.txt declares 525,000,000, just past it. Such a member
    // is passed over and the call still succeeds, whereas exceeding the byte bound above fails the
    // whole call.
    const Call huge = Extract(files_ / "huge.zip", 1);
    EXPECT_EQ(huge.result, 1);
    EXPECT_EQ(huge.files, std::set<std::string>{"docs/plan.txt"});

    // Through the engine: the bomb's members are scanned and removed, the huge one skipped.
    EXPECT_EQ(Paths(ScanArchive(files_ / "bomb.zip")), std::set<std::string>{(files_ / "bomb.zip").u8string() + "|docs/plan.txt"});
    EXPECT_EQ(Paths(ScanArchive(files_ / "huge.zip")), std::set<std::string>{(files_ / "huge.zip").u8string() + "|docs/plan.txt"});
}

}  // namespace

}  // namespace norvex
