// Matching a UTF-16 string through a text sink.
#include "readers/text_sink.h"

#include "match/match_mode.h"

namespace norvex {

int MatchWideString(TextSink& sink, const nxchar* text) {
    if (text == nullptr || text[0] == 0) return 0;
    size_t units = 0;
    while (text[units] != 0) ++units;
    // The terminator is the two zero bytes the matcher needs behind the text.
    return sink.Match(text, 2 * units, MATCH_UTF16) != 0 ? 1 : 0;
}

}  // namespace norvex
