// The engine's UTF-16 printf formatter: parsing of conversions, numbers, strings and padding.
#include "log/format.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace norvex {

namespace {

// Collects output units into a fixed buffer and counts every unit, kept or not.
class Writer {
public:
    // `out` may be null when the capacity is 0; the writer then only measures, which FormatText
    // relies on.
    Writer(nxchar* out, size_t capacity, bool escape_arguments)
        : out_(out), capacity_(capacity), escape_arguments_(escape_arguments) {}
    bool escape_arguments() const { return escape_arguments_; }
    // The length grows even when the unit is dropped, so after a cut it still tells how much room
    // the whole text needs.
    void Put(nxchar c) {
        if (length_ < capacity_) out_[length_] = c;
        ++length_;
    }
    void Repeat(nxchar c, size_t count) {
        for (size_t i = 0; i < count; ++i) Put(c);
    }
    size_t length() const { return length_; }
    // The terminating zero is not added to the length, and a full buffer gets none.
    void Terminate() {
        if (length_ < capacity_) out_[length_] = 0;
    }

private:
    nxchar* out_;
    size_t capacity_;
    // Only WriteString consults this. Literal text of the format goes straight to Put, so a
    // newline written in the format itself survives in a log line.
    bool escape_arguments_;
    size_t length_ = 0;
};

bool IsControl(nxchar c) { return c < 0x20 || c == 0x7F; }

// The text with each control character written as "\xNN".
nxstring EscapedControls(const nxchar* text, size_t length) {
    static const char kHex[] = "0123456789ABCDEF";
    nxstring escaped;
    escaped.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const nxchar c = text[i];
        if (!IsControl(c)) {
            escaped += c;
            continue;
        }
        escaped += u'\\';
        escaped += u'x';
        // The index stays below 16 because only units up to 0x7F get here: a newline, 0x0A, gives
        // digits 0 and A and is written as "\x0A".
        escaped += static_cast<nxchar>(kHex[c >> 4]);
        escaped += static_cast<nxchar>(kHex[c & 0xF]);
    }
    return escaped;
}

// Default means a plain int or unsigned argument. The size must match what the caller passed,
// since it decides how much va_arg takes from the list.
enum class Size { Default, Short, Long, LongLong, Int64, Pointer };

struct Directive {
    bool left = false, zero = false, plus = false, space = false, alternate = false;
    size_t width = 0;
    bool has_precision = false;
    size_t precision = 0;
    Size size = Size::Default;
    bool narrow = false;  // 'h' asks for the narrow form of s/c
    bool wide = false;    // 'l' or 'w' asks for the wide form of s/c
};

// Writes `body` (with an optional sign or prefix) padded to the directive's width.
void WritePadded(Writer& writer, const Directive& directive, const char* prefix, const nxchar* body,
                 size_t body_length, size_t zeros) {
    // The order of output is spaces, prefix, padding zeros, precision zeros, body, spaces. The
    // prefix has to come before the zeros: "%06d" with -42 has 3 units used and 3 to pad, giving
    // "-00042".
    const size_t prefix_length = std::strlen(prefix);
    const size_t used = prefix_length + zeros + body_length;
    const size_t pad = directive.width > used ? directive.width - used : 0;
    // Left alignment overrides the '0' flag, as zeros after a number would change its value.
    const bool zero_pad = directive.zero && !directive.left;
    if (!directive.left && !zero_pad) writer.Repeat(u' ', pad);
    for (size_t i = 0; i < prefix_length; ++i) writer.Put(static_cast<nxchar>(prefix[i]));
    if (zero_pad) writer.Repeat(u'0', pad);
    writer.Repeat(u'0', zeros);
    for (size_t i = 0; i < body_length; ++i) writer.Put(body[i]);
    if (directive.left) writer.Repeat(u' ', pad);
}

void WriteString(Writer& writer, const Directive& directive, const nxchar* text) {
    static const nxchar kNull[] = NX("(null)");
    if (text == nullptr) text = kNull;
    size_t length = 0;
    while (text[length] != 0 && (!directive.has_precision || length < directive.precision)) ++length;
    // Strings are padded with spaces even when the '0' flag is given.
    Directive padding = directive;
    padding.zero = false;
    if (writer.escape_arguments()) {
        // Precision counts the raw units, width the escaped ones: "%.3s" of 'a', newline, 'b', 'c'
        // keeps three units but writes the six of "a\x0Ab", and padding is worked out from six.
        const nxstring escaped = EscapedControls(text, length);
        WritePadded(writer, padding, "", escaped.c_str(), escaped.size(), 0);
        return;
    }
    WritePadded(writer, padding, "", text, length, 0);
}

void WriteNarrowString(Writer& writer, const Directive& directive, const char* text) {
    // Null is passed on before the conversion, so that WriteString prints its "(null)" text.
    if (text == nullptr) {
        WriteString(writer, directive, nullptr);
        return;
    }
    nxstring wide;
    // The whole text is converted before any cut, so a precision counts UTF-16 units and not
    // bytes, and the narrow text must be zero-terminated whatever the precision.
    platform::MultiByteToWide(platform::CodePage::Ansi, text, wide);
    WriteString(writer, directive, wide.c_str());
}

void WriteNumber(Writer& writer, const Directive& directive, uint64_t magnitude, bool negative,
                 unsigned base, bool upper) {
    // The longest case is a 64-bit value in octal, 22 digits. Zeros asked for by the precision are
    // written by WritePadded and never stored here.
    nxchar digits[24];
    size_t count = 0;
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Precision 0 with the value 0 prints no digits, as printf does.
    if (!(directive.has_precision && directive.precision == 0 && magnitude == 0)) {
        // The loop body runs at least once so that the value 0 yields the digit "0". Digits come
        // out lowest first and are reversed below.
        do {
            digits[count++] = static_cast<nxchar>(alphabet[magnitude % base]);
            magnitude /= base;
        } while (magnitude != 0);
    }
    for (size_t i = 0; i < count / 2; ++i) {
        const nxchar swap = digits[i];
        digits[i] = digits[count - 1 - i];
        digits[count - 1 - i] = swap;
    }
    const char* prefix = "";
    if (negative) {
        prefix = "-";
    } else if (directive.plus && base == 10) {
        prefix = "+";
    } else if (directive.space && base == 10) {
        // Only one prefix is ever written: a minus sign wins over '+', and '+' over a space.
        prefix = " ";
    } else if (directive.alternate && count > 0 && !(count == 1 && digits[0] == u'0')) {
        // "%#x" turns 255 into "0xff", but 0 stays "0" because the condition above excludes a lone
        // zero digit.
        prefix = base == 16 ? (upper ? "0X" : "0x") : (base == 8 ? "0" : "");
    }
    // "%.5d" with 42 has two digits, so three zeros are added: "00042".
    const size_t zeros = directive.has_precision && directive.precision > count ? directive.precision - count : 0;
    Directive padding = directive;
    // A precision switches the '0' flag off, so "%08.3d" with 5 gives five spaces and "005".
    if (directive.has_precision) padding.zero = false;
    WritePadded(writer, padding, prefix, digits, count, zeros);
}

// The list is taken by reference so that the caller's position moves on to the next argument.
int64_t SignedArgument(const Directive& directive, va_list& args) {
    switch (directive.size) {
        // A short is promoted to int when passed through "...", so it is read as int and then cut:
        // 70000 prints as 4464.
        case Size::Short: return static_cast<short>(va_arg(args, int));
        case Size::Long: return va_arg(args, long);
        case Size::LongLong:
        case Size::Int64: return va_arg(args, long long);
        case Size::Pointer: return va_arg(args, intptr_t);
        case Size::Default: break;
    }
    return va_arg(args, int);
}

// Reading at the exact unsigned size keeps sign bits from spreading: -1 passed as an int prints as
// "ffffffff" with %x and "ffff" with %hx.
uint64_t UnsignedArgument(const Directive& directive, va_list& args) {
    switch (directive.size) {
        case Size::Short: return static_cast<unsigned short>(va_arg(args, unsigned));
        case Size::Long: return va_arg(args, unsigned long);
        case Size::LongLong:
        case Size::Int64: return va_arg(args, unsigned long long);
        case Size::Pointer: return va_arg(args, uintptr_t);
        case Size::Default: break;
    }
    return va_arg(args, unsigned);
}

// Reads a decimal count or '*' (a negative '*' width means left alignment).
size_t ReadCount(const nxchar*& p, va_list& args, Directive& directive, bool is_width) {
    if (*p == u'*') {
        ++p;
        const int value = va_arg(args, int);
        if (value >= 0) return static_cast<size_t>(value);
        if (is_width) {
            directive.left = true;
            // Widened before negating, because the negation of the smallest int does not fit in an
            // int.
            return static_cast<size_t>(-static_cast<long long>(value));
        }
        directive.has_precision = false;  // a negative precision counts as none
        return 0;
    }
    // With no digits the result is 0, so "%.s" has precision 0 and prints nothing.
    size_t value = 0;
    while (*p >= u'0' && *p <= u'9') value = value * 10 + static_cast<size_t>(*p++ - u'0');
    return value;
}

// A mismatch ends the test, and the format's terminating zero is a mismatch, so nothing past the
// end of the format is read.
bool StartsWith(const nxchar* p, const char* text) {
    for (; *text != 0; ++p, ++text) {
        if (*p != static_cast<nxchar>(*text)) return false;
    }
    return true;
}

// Parses flags, width, precision and size after '%'; `p` ends on the conversion letter.
Directive ParseDirective(const nxchar*& p, va_list& args) {
    Directive directive;
    // Flags may come in any order and repeat. A leading '0' is consumed here and so never counts
    // as part of the width.
    for (;; ++p) {
        if (*p == u'-') directive.left = true;
        else if (*p == u'0') directive.zero = true;
        else if (*p == u'+') directive.plus = true;
        else if (*p == u' ') directive.space = true;
        else if (*p == u'#') directive.alternate = true;
        else break;
    }
    directive.width = ReadCount(p, args, directive, true);
    if (*p == u'.') {
        ++p;
        // Must be set before ReadCount, which clears it again for a negative '*'.
        directive.has_precision = true;
        directive.precision = ReadCount(p, args, directive, false);
    }
    // The longer prefixes are tested before the shorter ones they begin with; otherwise "I64"
    // would be taken as 'I' and leave '6' as the conversion letter. The same holds for "ll" and
    // 'l'.
    if (StartsWith(p, "I64")) {
        directive.size = Size::Int64;
        p += 3;
    } else if (StartsWith(p, "I32")) {
        // The size stays Default, which reads a plain int or unsigned.
        p += 3;
    } else if (*p == u'I' || *p == u'z') {
        directive.size = Size::Pointer;
        ++p;
    } else if (StartsWith(p, "ll")) {
        directive.size = Size::LongLong;
        p += 2;
    } else if (*p == u'l') {
        directive.size = Size::Long;
        directive.wide = true;
        ++p;
    } else if (*p == u'w') {
        directive.wide = true;
        ++p;
    } else if (*p == u'h') {
        directive.size = Size::Short;
        directive.narrow = true;
        ++p;
    }
    return directive;
}

// Writes one conversion; false when the letter is not a known conversion.
bool WriteConversion(Writer& writer, const Directive& directive, nxchar letter, va_list& args) {
    switch (letter) {
        case u's':
        case u'S': {
            // The lower-case letter is wide unless 'h' is given, the upper-case one narrow unless
            // 'l' or 'w' is given; 'h' wins in both.
            const bool narrow = directive.narrow || (letter == u'S' && !directive.wide);
            if (narrow) {
                WriteNarrowString(writer, directive, va_arg(args, const char*));
            } else {
                WriteString(writer, directive, va_arg(args, const nxchar*));
            }
            return true;
        }
        case u'c':
        case u'C': {
            const int value = va_arg(args, int);
            const bool narrow = directive.narrow || (letter == u'C' && !directive.wide);
            if (narrow) {
                // A character becomes a one-unit string so that it shares the padding and escaping
                // of strings. The value 0 gives an empty string, and only the padding is written.
                const char text[2] = {static_cast<char>(value), 0};
                WriteNarrowString(writer, directive, text);
            } else {
                const nxchar text[2] = {static_cast<nxchar>(value), 0};
                WriteString(writer, directive, text);
            }
            return true;
        }
        case u'd':
        case u'i': {
            const int64_t value = SignedArgument(directive, args);
            // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose
            // magnitude does not fit in int64_t.
            const uint64_t magnitude =
                value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            WriteNumber(writer, directive, magnitude, value < 0, 10, false);
            return true;
        }
        case u'u': WriteNumber(writer, directive, UnsignedArgument(directive, args), false, 10, false); return true;
        case u'x': WriteNumber(writer, directive, UnsignedArgument(directive, args), false, 16, false); return true;
        case u'X': WriteNumber(writer, directive, UnsignedArgument(directive, args), false, 16, true); return true;
        case u'o': WriteNumber(writer, directive, UnsignedArgument(directive, args), false, 8, false); return true;
        case u'p': {
            // A fresh directive drops the caller's other flags and precision. With 8-byte pointers
            // the precision is 16, so null prints as sixteen zeros.
            Directive pointer;
            pointer.has_precision = true;
            pointer.precision = sizeof(void*) * 2;
            pointer.width = directive.width;
            pointer.left = directive.left;
            const uintptr_t value = reinterpret_cast<uintptr_t>(va_arg(args, void*));
            WriteNumber(writer, pointer, value, false, 16, true);
            return true;
        }
        // The letter's own argument is not taken, though any '*' before it already used one.
        default: return false;
    }
}

size_t Format(Writer& writer, const nxchar* format, va_list args) {
    if (format == nullptr) {
        writer.Terminate();
        return 0;
    }
    va_list list;
    // The helpers need a real va_list to bind by reference, which a parameter is not where va_list
    // is an array type. The copy also leaves the caller's list where it was.
    va_copy(list, args);
    for (const nxchar* p = format; *p != 0;) {
        if (*p != u'%') {
            writer.Put(*p++);
            continue;
        }
        const nxchar* start = p++;
        // Only an immediate second '%' counts; "%5%" goes through ParseDirective and is copied as
        // written.
        if (*p == u'%') {
            writer.Put(u'%');
            ++p;
            continue;
        }
        const Directive directive = ParseDirective(p, list);
        if (*p != 0 && WriteConversion(writer, directive, *p, list)) {
            ++p;
            continue;
        }
        // Unknown or unfinished conversion: copy it as written.
        if (*p != 0) ++p;
        // At the end of the format `p` still stands on the terminating zero, so an unfinished "%5"
        // is copied and the outer loop ends.
        for (const nxchar* q = start; q < p; ++q) writer.Put(*q);
    }
    va_end(list);
    writer.Terminate();
    return writer.length();
}

}  // namespace

size_t FormatWide(nxchar* out, size_t capacity_units, const nxchar* format, va_list args) {
    Writer writer(out, capacity_units, false);
    return Format(writer, format, args);
}

size_t FormatLogText(nxchar* out, size_t capacity_units, const nxchar* format, va_list args) {
    Writer writer(out, capacity_units, true);
    return Format(writer, format, args);
}

// Formats twice, first to measure and then to fill, so the arguments must not change between the
// two passes.
nxstring FormatText(const nxchar* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t length = FormatWide(nullptr, 0, format, args);
    va_end(args);
    nxstring text(length, u'\0');
    // The first pass used up the list, so it is started afresh.
    va_start(args, format);
    // The capacity is exactly the text's length, so no terminating zero is written here; the
    // string keeps its own.
    FormatWide(&text[0], length, format, args);
    va_end(args);
    return text;
}

}  // namespace norvex
