// Matching a UTF-16 string through a text sink.
#include "readers/text_sink.h"

#include <algorithm>
#include <vector>

#include "match/match_mode.h"

namespace norvex {

int MatchWideString(TextSink& sink, const nxchar* text) {
    if (text == nullptr || text[0] == 0) return 0;
    size_t units = 0;
    while (text[units] != 0) ++units;
    const size_t bytes = 2 * units;
    std::vector<nxchar> buffer(((bytes + 4607) & ~static_cast<size_t>(4095)) / sizeof(nxchar), 0);
    std::copy(text, text + units, buffer.begin());
    return sink.Match(buffer.data(), bytes, MATCH_UTF16) != 0 ? 1 : 0;
}

}  // namespace norvex
