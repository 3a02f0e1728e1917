// The archive library's member names: decoding, reduction to plain components, and the member filter.
#include <gtest/gtest.h>

#include "member_names.h"

namespace unvelo {

namespace {

using norvex::nxstring;

// A ".." is dropped without taking the component before it along, so "C:\Windows\..\win.ini" keeps
// Windows and loses only the drive and the dots. Device names get an underscore in front, with or
// without an extension, but com10 is no device name. Each of the seven forbidden characters after
// "what" becomes one underscore.
TEST(ArchiveNamesTest, PathsAreReducedToPlainComponents) {
    const struct {
        nxstring path;
        std::vector<nxstring> components;
    } cases[] = {
        {u"docs/plan.txt", {u"docs", u"plan.txt"}},
        {u"../../etc/passwd", {u"etc", u"passwd"}},
        {u"/abs/./x.txt", {u"abs", u"x.txt"}},
        {u"C:\\Windows\\..\\win.ini", {u"Windows", u"win.ini"}},
        {u"a\\\\b//c.txt", {u"a", u"b", u"c.txt"}},
        {u"con.txt", {u"_con.txt"}},
        {u"dir/COM1", {u"dir", u"_COM1"}},
        {u"com10.txt", {u"com10.txt"}},
        {u"what?<>|*\":.txt", {u"what_______.txt"}},
        {u"trailing. . /x", {u"trailing", u"x"}},
        {u"..", {}},
        {u"", {}},
        {u"\u4E2D\u6587.txt", {u"\u4E2D\u6587.txt"}},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(PlainComponents(item.path), item.components) << std::string(item.path.begin(), item.path.end());
    }
}

TEST(ArchiveNamesTest, NamesDecodeAsUtf8ElseGbk) {
    // These six bytes are valid UTF-8 for two characters. The four bytes in the next check are
    // not, since D6 needs a continuation byte after it and D0 is none, so they are read as GBK and
    // give the same name.
    EXPECT_EQ(DecodeMemberName("\xE4\xB8\xAD\xE6\x96\x87.txt"), u"\u4E2D\u6587.txt");
    EXPECT_EQ(DecodeMemberName("\xD6\xD0\xCE\xC4.txt"), u"\u4E2D\u6587.txt");
    EXPECT_EQ(DecodeMemberName("plain.txt"), u"plain.txt");
    EXPECT_EQ(DecodeMemberName("\xFF\xFF"), u"");   // neither
}

// A null filter takes every name, while an empty one takes none. "htm" is not taken by "html", and
// a name ending in a dot has no extension to compare.
TEST(ArchiveNamesTest, TheFilterComparesWholeExtensionsWithoutCase) {
    const struct {
        const char16_t* filter;
        nxstring name;
        bool taken;
    } cases[] = {
        {u"txt|html", u"a.TXT", true},   {u"txt|html", u"dir/b.html", true}, {u"txt,doc;pdf", u"c.pdf", true},
        {u"txt|html", u"c.htm", false},  {u"txt|html", u"noext", false},     {u"txt|html", u"dot.", false},
        {u"", u"a.txt", false},          {nullptr, u"anything", true},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(FilterTakes(item.filter, item.name), item.taken) << std::string(item.name.begin(), item.name.end());
    }
}

}  // namespace

}  // namespace unvelo
