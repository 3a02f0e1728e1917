// Judging a large text file in bounded windows: whether matching it whole could find anything at all.
#pragma once

#include "base/nxstring.h"
#include "readers/text_sink.h"

namespace norvex {

// The decodings a handler matches, each as UTF-16: the bytes decoded as UTF-8,
// decoded in the ANSI code page, and taken as UTF-16 as they stand.
struct TextDecodings {
    bool utf8 = false;
    bool ansi = false;
    bool utf16 = false;
};

enum class WindowVerdict {
    kNothing,       // no decoding of the file holds a keyword or an exclude keyword
    kMatchWhole,    // one may, or the file is not judged in windows: match it whole
};

// Reads the file in windows of 4 MiB, each starting early enough in the one
// before that any hit ending in it lies whole in it, and probes every decoding
// of every window without touching the record, as the whole-file handler
// would decode it (a UTF-16LE byte-order mark leaves only the UTF-16 match).
// Files of 4 MiB or less, above 1 GiB or with a UTF-16BE byte-order mark, and
// texts whose hits depend on far text (the sink names no keyword length) are
// not judged.
WindowVerdict JudgeInWindows(TextSink& sink, const nxstring& path, TextDecodings decodings);

}  // namespace norvex
