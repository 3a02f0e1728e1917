// The seven built-in extension lists, the extension of a path and the membership test.
#include "filetypes/extension_lists.h"

#include "text/convert.h"

namespace norvex {

namespace {

const nxchar* const kDocument[] = {
    NX("txt"), NX("rtf"), NX("pdf"), NX("wps"), NX("wpt"), NX("wpsx"), NX("doc"), NX("docx"), NX("xls"),
    NX("xlsx"), NX("ppt"), NX("pptx"), NX("pps"), NX("et"), NX("ett"), NX("dps"), NX("dpt"), NX("ini"),
    NX("htm"), NX("html"), NX("mht"), NX("xml"), NX("log"), NX("sql"), NX("eml"), NX("pst"), NX("msg"),
    // Beyond the hosts' list of 27: OpenDocument with its drawings, templates and flat files, the
    // macro-enabled and template OOXML forms, EPUB, Visio and OFD.
    NX("odt"), NX("ods"), NX("odp"), NX("odg"), NX("ott"), NX("ots"), NX("otp"), NX("otg"), NX("fodt"),
    NX("fods"), NX("fodp"), NX("fodg"), NX("docm"), NX("dotx"), NX("dotm"), NX("xlsm"), NX("xltx"),
    NX("xltm"), NX("pptm"), NX("potx"), NX("potm"), NX("ppsx"), NX("ppsm"), NX("epub"), NX("vsdx"),
    NX("vsdm"), NX("ofd"),
};

const nxchar* const kImage[] = {
    NX("bmp"), NX("jpg"), NX("jpeg"), NX("tif"), NX("tiff"), NX("gif"),
    NX("png"), NX("dib"), NX("emf"), NX("wmf"), NX("dxf"),
};

// "lha" appears twice on purpose: the list is kept exactly as the hosts know it.
const nxchar* const kArchive[] = {
    NX("zip"), NX("rar"), NX("7z"), NX("iso"), NX("cab"), NX("z"), NX("taz"), NX("tar"), NX("gz"),
    NX("gzip"), NX("tgz"), NX("tpz"), NX("lzh"), NX("lha"), NX("jar"), NX("xpi"), NX("bz2"), NX("bzip2"),
    NX("tbz2"), NX("tbz"), NX("r00"), NX("arj"), NX("lha"), NX("elf"), NX("mub"), NX("dmg"), NX("msi"),
    NX("wim"), NX("swm"), NX("chm"), NX("chi"), NX("chq"), NX("chw"), NX("hxs"), NX("hxi"), NX("hxr"),
    NX("hxq"), NX("hxw"), NX("lit"), NX("001"), NX("rpm"), NX("deb"),
    NX("xz"), NX("txz"), NX("zst"), NX("tzst"), NX("lz4"),   // compressors beyond the hosts' list of 42
};

// All three entries also stand in kDocument, so the lists overlap and a match in one does not rule
// out a match in another.
const nxchar* const kMail[] = {NX("eml"), NX("msg"), NX("pst")};

const nxchar* const kExecutable[] = {
    NX("exe"), NX("dll"), NX("drv"), NX("ocx"), NX("sys"), NX("cpl"), NX("pdb"), NX("olb"), NX("nls"),
    NX("com"), NX("msc"), NX("lrc"), NX("map"), NX("ime"), NX("dep"), NX("bpl"), NX("dmp"),
};

const nxchar* const kVideo[] = {
    NX("avi"), NX("mkv"), NX("ogm"), NX("divx"), NX("mpg"), NX("mpeg"), NX("mpv"), NX("ts"),
    NX("wmv"), NX("asf"), NX("rmvb"), NX("rm"), NX("mov"), NX("qt"), NX("mp4"), NX("m4v"),
    NX("3gp"), NX("3gpp"), NX("3g2"), NX("3gp2"), NX("pmp"), NX("flv"), NX("f4v"), NX("swf"),
    NX("vob"), NX("ifo"), NX("m2ts"), NX("mts"), NX("m2t"), NX("m2p"),
};

const nxchar* const kAudio[] = {
    NX("mp3"), NX("mp2"), NX("mp1"), NX("aac"), NX("vlb"), NX("cda"), NX("nsa"), NX("ogg"), NX("oga"),
    NX("m4a"), NX("flac"), NX("wma"), NX("aiff"), NX("aif"), NX("au"), NX("avr"), NX("caf"), NX("htk"),
    NX("iff"), NX("mat"), NX("paf"), NX("pvf"), NX("raw"), NX("rf64"), NX("sd2"), NX("sds"), NX("sf"),
    NX("voc"), NX("w64"), NX("wav"), NX("wve"), NX("xi"), NX("mid"), NX("midi"), NX("rmi"), NX("kar"),
    NX("miz"), NX("mod"), NX("mdz"), NX("nst"), NX("stm"), NX("stz"), NX("s3m"), NX("s3z"), NX("it"),
    NX("itz"), NX("xm"), NX("xmz"), NX("mtm"), NX("ult"), NX("669"), NX("far"), NX("amf"), NX("okt"),
    NX("ptm"), NX("m3u"), NX("m3u8"), NX("pls"), NX("b4s"), NX("xspf"), NX("wpl"), NX("asx"),
};

// Walks a zero-terminated entry and a counted extension side by side; both must end at the same
// index to be equal.
bool EntryEquals(const nxchar* entry, const nxstring& ext) {
    size_t i = 0;
    for (; entry[i] != 0; ++i) {
        // The size test comes first so that ext[i] is never read past the end: entry "docx"
        // against "doc" fails here at i = 3.
        if (i == ext.size() || AsciiLower(entry[i]) != AsciiLower(ext[i])) return false;
    }
    // Rejects an extension that merely begins with the entry: "doc" against "docx" leaves the loop
    // at i = 3, while the size is 4.
    return i == ext.size();
}

// Taking the array by reference lets N be deduced, so the count follows any edit of a list. The
// result only points at the array, which must therefore live as long as the list.
template <size_t N>
constexpr ExtensionList MakeList(const nxchar* const (&items)[N]) {
    return ExtensionList{items, N};
}

}  // namespace

const ExtensionList kDocumentExtensions = MakeList(kDocument);
const ExtensionList kImageExtensions = MakeList(kImage);
const ExtensionList kArchiveExtensions = MakeList(kArchive);
const ExtensionList kMailExtensions = MakeList(kMail);
const ExtensionList kExecutableExtensions = MakeList(kExecutable);
const ExtensionList kVideoExtensions = MakeList(kVideo);
const ExtensionList kAudioExtensions = MakeList(kAudio);

nxstring ExtensionOf(const nxstring& path) {
    // Folder names and the archive of a display path ("a.zip|README") never lend their dots.
    const size_t name = path.find_last_of(NX("/\\|"));
    const size_t dot = path.rfind(NX('.'));
    if (dot == nxstring::npos || (name != nxstring::npos && dot < name)) return nxstring();
    return path.substr(dot + 1);
}

// A linear scan that stops at the first match, so neither the order of entries nor a repeated one
// changes the answer.
int InList(const ExtensionList& list, const nxstring& ext) {
    if (ext.empty()) return 0;
    for (size_t i = 0; i < list.count; ++i) {
        if (EntryEquals(list.items[i], ext)) return 1;
    }
    return 0;
}

// The same test for a list held in strings. Its items must be stored without the dot, because
// ExtensionOf returns none: an item ".txt" would not match "txt".
int InList(const std::vector<nxstring>& list, const nxstring& ext) {
    // Without this check an empty item in the list would match every path that has no extension.
    if (ext.empty()) return 0;
    for (const nxstring& item : list) {
        if (EqualsNoCase(item, ext)) return 1;
    }
    return 0;
}

}  // namespace norvex
