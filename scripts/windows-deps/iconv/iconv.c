/* iconv over MultiByteToWideChar/WideCharToMultiByte, one character at a time: E2BIG, EILSEQ and EINVAL leave the pointers after the last whole character. */
#include "iconv.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* An encoding: a Windows code page, or UTF-16 in a byte order (with a byte-order mark for plain "UTF-16"). */
enum { kCodePage, kUtf16Le, kUtf16Be, kUtf16Marked };
struct encoding { int kind; UINT code_page; };
struct norvex_iconv { struct encoding from, to; };

static int same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (toupper((unsigned char)*a) != toupper((unsigned char)*b)) return 0;
    }
    return *b == '\0' && (*a == '\0' || *a == '/');   /* "//TRANSLIT", "//IGNORE" are accepted and ignored */
}

static int parse_encoding(const char* name, struct encoding* out) {
    static const struct { const char* name; int kind; UINT code_page; } table[] = {
        {"UTF-8", kCodePage, CP_UTF8},     {"UTF8", kCodePage, CP_UTF8},
        {"UTF-16LE", kUtf16Le, 0},         {"UCS-2LE", kUtf16Le, 0},
        {"UTF-16BE", kUtf16Be, 0},         {"UCS-2BE", kUtf16Be, 0},
        {"UTF-16", kUtf16Marked, 0},       {"UCS-2", kUtf16Marked, 0},
        {"GBK", kCodePage, 936},           {"GB2312", kCodePage, 936},   {"CP936", kCodePage, 936},
        {"GB18030", kCodePage, 54936},     {"BIG5", kCodePage, 950},     {"SHIFT_JIS", kCodePage, 932},
        {"EUC-KR", kCodePage, 949},        {"ASCII", kCodePage, 20127},  {"US-ASCII", kCodePage, 20127},
        {"LATIN1", kCodePage, 28591},      {"ISO-8859-1", kCodePage, 28591},
    };
    size_t i;
    for (i = 0; i < sizeof table / sizeof table[0]; ++i) {
        if (same_name(name, table[i].name)) {
            out->kind = table[i].kind;
            out->code_page = table[i].code_page;
            return 1;
        }
    }
    /* "CP1252", "WINDOWS-1252", "ISO-8859-5" (2859x) */
    const char* digits = NULL;
    if (_strnicmp(name, "CP", 2) == 0) digits = name + 2;
    else if (_strnicmp(name, "WINDOWS-", 8) == 0) digits = name + 8;
    if (digits != NULL && isdigit((unsigned char)*digits)) {
        out->kind = kCodePage;
        out->code_page = (UINT)strtoul(digits, NULL, 10);
        return IsValidCodePage(out->code_page) ? 1 : 0;
    }
    if (_strnicmp(name, "ISO-8859-", 9) == 0 && isdigit((unsigned char)name[9])) {
        out->kind = kCodePage;
        out->code_page = 28590 + (UINT)strtoul(name + 9, NULL, 10);
        return IsValidCodePage(out->code_page) ? 1 : 0;
    }
    return 0;
}

iconv_t iconv_open(const char* to_code, const char* from_code) {
    struct norvex_iconv* cd = (struct norvex_iconv*)malloc(sizeof *cd);
    if (cd == NULL || !parse_encoding(to_code, &cd->to) || !parse_encoding(from_code, &cd->from)) {
        free(cd);
        errno = EINVAL;
        return (iconv_t)-1;
    }
    return cd;
}

int iconv_close(iconv_t cd) {
    free(cd);
    return 0;
}

/* The length in bytes of the character starting at `in` (at most `size` bytes there); 0 when the
 * bytes end inside it. */
static size_t character_length(const struct encoding* from, const unsigned char* in, size_t size) {
    size_t length = 1;
    if (from->kind != kCodePage) {
        const int big_endian = from->kind == kUtf16Be;
        if (size < 2) return 0;
        const unsigned unit = big_endian ? (unsigned)(in[0] << 8 | in[1]) : (unsigned)(in[1] << 8 | in[0]);
        length = unit >= 0xD800 && unit <= 0xDBFF ? 4 : 2;
    } else if (from->code_page == CP_UTF8) {
        /* A byte that cannot begin a sequence is a character of its own, which then fails to decode. */
        length = in[0] >= 0xC2 && in[0] <= 0xDF ? 2 : in[0] >= 0xE0 && in[0] <= 0xEF ? 3 : in[0] >= 0xF0 && in[0] <= 0xF4 ? 4 : 1;
        if (length > size) {
            size_t i;
            for (i = 1; i < size; ++i) {
                if ((in[i] & 0xC0) != 0x80) return 1;   /* not cut off: invalid */
            }
        }
    } else if (from->code_page == 54936) {
        length = in[0] < 0x81 || in[0] == 0xFF ? 1 : size >= 2 && in[1] >= 0x30 && in[1] <= 0x39 ? 4 : 2;
    } else if (IsDBCSLeadByteEx(from->code_page, in[0])) {
        length = 2;
    }
    return length <= size ? length : 0;
}

/* One character of the input as UTF-16 units (at most 2); the count, or -1 when it is invalid. */
static int decode_character(const struct encoding* from, const unsigned char* in, size_t length, WCHAR* units) {
    if (from->kind == kCodePage) {
        WCHAR buffer[4];
        const int count = MultiByteToWideChar(from->code_page, MB_ERR_INVALID_CHARS, (const char*)in, (int)length, buffer, 4);
        if (count <= 0 || count > 2) return -1;
        memcpy(units, buffer, sizeof(WCHAR) * (size_t)count);
        return count;
    }
    const int big_endian = from->kind == kUtf16Be;
    size_t i;
    for (i = 0; i < length / 2; ++i) {
        units[i] = big_endian ? (WCHAR)(in[2 * i] << 8 | in[2 * i + 1]) : (WCHAR)(in[2 * i + 1] << 8 | in[2 * i]);
    }
    return (int)(length / 2);
}

/* The units in the output encoding at `out`; the byte count, 0 when they do not fit, -1 when the
 * output encoding has no such character. */
static int encode_character(const struct encoding* to, const WCHAR* units, int count, char* out, size_t room) {
    if (to->kind == kCodePage) {
        char buffer[8];
        BOOL lost = FALSE;
        const int is_utf = to->code_page == CP_UTF8 || to->code_page == 54936;
        const int size = WideCharToMultiByte(to->code_page, 0, units, count, buffer, sizeof buffer, NULL,
                                             is_utf ? NULL : &lost);
        if (size <= 0 || lost) return -1;
        if ((size_t)size > room) return 0;
        memcpy(out, buffer, (size_t)size);
        return size;
    }
    if ((size_t)count * 2 > room) return 0;
    int i;
    for (i = 0; i < count; ++i) {
        const unsigned unit = units[i];
        out[2 * i] = (char)(to->kind == kUtf16Be ? unit >> 8 : unit & 0xFF);
        out[2 * i + 1] = (char)(to->kind == kUtf16Be ? unit & 0xFF : unit >> 8);
    }
    return count * 2;
}

size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left) {
    if (in == NULL || *in == NULL) return 0;   /* a reset: there is no shift state */
    struct encoding from = cd->from;
    struct encoding to = cd->to;
    if (from.kind == kUtf16Marked) {
        /* A byte-order mark sets the order and is dropped; without one the order is big-endian. */
        const unsigned char* mark = (const unsigned char*)*in;
        from.kind = kUtf16Be;
        if (*in_left >= 2 && ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF))) {
            from.kind = mark[0] == 0xFF ? kUtf16Le : kUtf16Be;
            *in += 2;
            *in_left -= 2;
        }
    }
    if (to.kind == kUtf16Marked) {
        /* Written as little-endian behind its mark, once per conversion call. */
        if (*out_left < 2) { errno = E2BIG; return (size_t)-1; }
        memcpy(*out, "\xFF\xFE", 2);
        *out += 2;
        *out_left -= 2;
        to.kind = kUtf16Le;
    }
    while (*in_left > 0) {
        const unsigned char* bytes = (const unsigned char*)*in;
        const size_t length = character_length(&from, bytes, *in_left);
        if (length == 0) { errno = EINVAL; return (size_t)-1; }
        WCHAR units[2];
        const int count = decode_character(&from, bytes, length, units);
        if (count < 0) { errno = EILSEQ; return (size_t)-1; }
        const int size = encode_character(&to, units, count, *out, *out_left);
        if (size < 0) { errno = EILSEQ; return (size_t)-1; }
        if (size == 0 && count > 0) { errno = E2BIG; return (size_t)-1; }
        *in += length;
        *in_left -= length;
        *out += size;
        *out_left -= (size_t)size;
    }
    return 0;
}
