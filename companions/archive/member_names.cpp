// Name decoding with iconv, path reduction to plain components, and the member filter test.
#include "member_names.h"

#include <iconv.h>

#include <algorithm>

#include "base/item_lists.h"

namespace unvelo {

using norvex::nxchar;
using norvex::nxstring;

namespace {

// `bytes` converted from `charset` to UTF-16LE; false when a byte sequence is invalid.
bool ConvertToUtf16(const char* charset, const std::string& bytes, nxstring& out) {
    iconv_t converter = iconv_open("UTF-16LE", charset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    // Both charsets passed in give at most one UTF-16 unit (two bytes) per input byte, so four
    // bytes per input byte plus four always hold the result.
    std::string units(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char* write = &units[0];
    size_t out_left = units.size();
    const bool ok = iconv(converter, &in, &in_left, &write, &out_left) != static_cast<size_t>(-1) && in_left == 0;
    iconv_close(converter);
    if (!ok) return false;
    const size_t count = (units.size() - out_left) / 2;
    // `out` is touched only after a full conversion, so a failed first charset leaves it empty for
    // the next.
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // Each unit is put together low byte first, whatever the byte order of the host.
        out[i] = static_cast<nxchar>(static_cast<unsigned char>(units[2 * i]) |
                                     (static_cast<unsigned char>(units[2 * i + 1]) << 8));
    }
    return true;
}

nxchar LowerAscii(nxchar c) { return c >= u'A' && c <= u'Z' ? static_cast<nxchar>(c - u'A' + u'a') : c; }

bool EqualsNoCase(const nxstring& a, const nxstring& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](nxchar x, nxchar y) { return LowerAscii(x) == LowerAscii(y); });
}

// The separators '/' and '\' are not tested here because PlainComponents has already split the
// path at them.
bool IsReserved(nxchar c) {
    return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

// con, prn, aux, nul, com1-9 and lpt1-9, alone or before a '.': names Windows keeps for devices.
bool IsDeviceName(const nxstring& name) {
    // The stem ends at the first '.', so "nul.tar.gz" is tested as "nul"; without a '.', npos
    // makes it the whole name.
    const nxstring stem = name.substr(0, name.find(u'.'));
    for (const nxchar* device : {NX("con"), NX("prn"), NX("aux"), NX("nul"), NX("conin$"), NX("conout$")}) {
        if (EqualsNoCase(stem, device)) return true;
    }
    if (stem.size() != 4 || stem[3] < u'1' || stem[3] > u'9') return false;
    const nxstring prefix = stem.substr(0, 3);
    return EqualsNoCase(prefix, NX("com")) || EqualsNoCase(prefix, NX("lpt"));
}

nxstring PlainName(nxstring name) {
    for (nxchar& c : name) {
        if (IsReserved(c)) c = u'_';
    }
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
    // This test follows the trimming because "con." becomes a device name only once its dot is
    // gone; it ends up as "_con".
    if (IsDeviceName(name)) name.insert(name.begin(), u'_');
    return name;
}

}  // namespace

nxstring DecodeMemberName(const std::string& bytes) {
    nxstring name;
    // UTF-8 has to be tried first: its rules are stricter, and many valid UTF-8 sequences would
    // also pass as GBK and come out as wrong characters.
    if (ConvertToUtf16("UTF-8", bytes, name) || ConvertToUtf16("GBK", bytes, name)) return name;
    return nxstring();
}

std::vector<nxstring> PlainComponents(const nxstring& path) {
    std::vector<nxstring> components;
    size_t begin = 0;
    // A drive prefix such as "C:" names no folder below the output folder.
    if (path.size() >= 2 && path[1] == u':' && ((path[0] | 0x20) >= u'a' && (path[0] | 0x20) <= u'z')) begin = 2;
    // `begin` may equal the size, as after "a/", where substr gives an empty component; one past
    // it ends the loop before substr could throw.
    while (begin <= path.size()) {
        size_t end = path.find_first_of(NX("/\\"), begin);
        if (end == nxstring::npos) end = path.size();
        const nxstring raw = path.substr(begin, end - begin);
        // ".." is dropped, not resolved, so "a/../b" gives "a" and "b" and cannot climb out of the
        // output folder.
        if (!raw.empty() && raw != NX(".") && raw != NX("..")) {
            const nxstring plain = PlainName(raw);
            // A name such as "..." passes the test above but is trimmed to nothing.
            if (!plain.empty()) components.push_back(plain);
        }
        begin = end + 1;
    }
    return components;
}

bool FilterTakes(const nxchar* filter, const nxstring& name) {
    if (filter == nullptr) return true;
    const size_t component = name.find_last_of(NX("/\\"));
    const size_t dot = name.rfind(u'.');
    // The last '.' must lie in the last component with something after it: "a.d/file" and "file."
    // have no extension, so a non-null filter refuses them, while ".txt" counts as "txt".
    if (dot == nxstring::npos || dot + 1 == name.size() || (component != nxstring::npos && dot < component)) {
        return false;
    }
    return norvex::base::ItemListHolds(filter, NX("|,;"), name.substr(dot + 1));
}

}  // namespace unvelo
