// libFuzzer target: markup decoded, refined and matched in pieces and windows must give the record that decoding, refining and matching it whole gives, byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "match/compiled_keywords.h"
#include "match/match_mode.h"
#include "match/matcher.h"
#include "match/windowed_match.h"
#include "platform/platform.h"
#include "readers/character_references.h"
#include "readers/html_text.h"
#include "readers/refined_windows.h"
#include "same_records.h"

using namespace norvex;

namespace {

// A sink over the matcher, with fixed keywords and options, that never stops.
class FuzzSink final : public TextSink {
public:
    FuzzSink(std::shared_ptr<const CompiledKeywords> keywords, const MatchOptions& options, CFileInfo& record)
        : keywords_(std::move(keywords)), options_(options), record_(record) {}

    int Match(const void* text, size_t length, uint32_t mode) override {
        return FileDataMatch(*keywords_, options_, *this, text, length, record_, mode);
    }
    bool Finished() const override { return record_.Stopped(); }
    int Probe(const void* text, size_t length, uint32_t mode) override {
        CFileInfo dropped;
        return FileDataMatch(*keywords_, options_, *this, text, length, dropped, mode);
    }
    size_t LongestKeywordUnits() override {
        size_t longest = 0;
        for (const CompiledSetW* set : {&keywords_->keywords_w(), &keywords_->exclude_w()}) {
            for (const LooseKeywordW& form : set->forms) longest = std::max(longest, form.units.size());
        }
        return longest;
    }
    std::unique_ptr<WindowedMatch> MatchInWindows() override {
        return std::make_unique<WindowedMatch>(keywords_, options_, *this, record_);
    }
    void WaitWhilePaused() override {}
    int IsStopScan() override { return 0; }

private:
    std::shared_ptr<const CompiledKeywords> keywords_;
    const MatchOptions options_;
    CFileInfo& record_;
};

// Pieces of markup the text is made of, so that tags, comments, script bodies, references and hits are common.
const char16_t* const kTokens[] = {
    u"<", u">", u"/", u"!", u"-", u"&", u"#", u"x", u";", u"amp", u"lt", u"nbsp", u"script", u"style", u"p", u"br",
    u"s", u"e", u"c", u"r", u"t", u" ", u"\n", u"3", u"2", u"9", u"0", u"A", u"\u673A", u"\u5BC6", u"\u2605",
    u"<!--", u"-->", u"</script>", u"&#32;", u"&#x673A;", u"&amp;", u"\u3000", u"\u5BC6\u7EA7", u"0000000",
};
// A run of skip units longer than a window's look-ahead, most of them through references.
const nxstring kLongSkip = [] {
    nxstring run;
    for (int i = 0; i < 30; ++i) run += NX("&#32;&#x3000;\t&#10;");
    return run;
}();
const char16_t* const kKeywordUnits[] = {u"s", u"e", u"c", u"r", u"t", u" ", u"&", u"\u673A", u"\u5BC6", u"A", u"<", u";"};

std::vector<uint8_t> Encode(const nxstring& text, Decoding decoding, ByteOrderMark mark) {
    std::vector<uint8_t> bytes;
    if (decoding == Decoding::kUtf16) {
        for (const nxchar unit : text) {
            const uint8_t low = static_cast<uint8_t>(unit), high = static_cast<uint8_t>(unit >> 8);
            bytes.push_back(mark == ByteOrderMark::kUtf16Be ? high : low);
            bytes.push_back(mark == ByteOrderMark::kUtf16Be ? low : high);
        }
        return bytes;
    }
    std::string narrow;
    const auto page = decoding == Decoding::kUtf8 ? platform::CodePage::Utf8 : platform::CodePage::Ansi;
    if (!platform::WideToMultiByte(page, text.c_str(), narrow)) return bytes;
    return std::vector<uint8_t>(narrow.begin(), narrow.end());
}

// The whole-text route: the bytes decoded whole, refined, and matched unless nothing is left.
int MatchWhole(TextSink& sink, const std::vector<uint8_t>& bytes, Decoding decoding, ByteOrderMark mark,
               Refinement refinement) {
    std::vector<nxchar> text(bytes.size() + 256, 0);
    size_t units = 0;
    if (decoding == Decoding::kUtf16) {
        units = bytes.size() / 2;
        CopyUtf16Units(bytes.data(), units, mark, text.data());
    } else if (!platform::DecodeToWide(decoding == Decoding::kUtf8 ? platform::CodePage::Utf8 : platform::CodePage::Ansi,
                                       bytes.data(), bytes.size(), text.data(), units)) {
        return 0;
    }
    if (refinement == Refinement::kCharacterReferences) units = DecodeCharacterReferences(text.data(), units);
    if (refinement == Refinement::kTextContent) units = PlainHtmlTextContent(text.data(), units);
    if (units == 0) return 0;
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(units), text.end(), nxchar(0));
    return sink.Match(text.data(), 2 * units, MATCH_UTF16);
}

// Layout: settings (refinement, decoding, byte order, first hit, marks only), limits (and long
// skip runs), piece and
// window size, keyword count, keywords (a length byte with the exclude bit 0x80, then one byte
// per unit), then one byte per token of the text.
int Run(const uint8_t* data, size_t size) {
    size_t at = 0;
    const auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const uint8_t settings = next(), limits = next(), sizes_byte = next();
    const Refinement refinement = (settings & 1) != 0 ? Refinement::kTextContent : Refinement::kCharacterReferences;
    const Decoding decoding = (settings >> 1) % 3 == 0 ? Decoding::kUtf8
                              : (settings >> 1) % 3 == 1 ? Decoding::kAnsi : Decoding::kUtf16;
    const ByteOrderMark mark = (settings & 0x20) != 0 ? ByteOrderMark::kUtf16Be : ByteOrderMark::kNone;
    const int32_t values[] = {0, 1, 2, 3, 5, 0, 0, 0};
    MatchOptions options;
    options.first_hit = (settings & 0x40) != 0;
    options.mark_only = (settings & 0x80) != 0;
    options.max_matched_times = values[limits & 7];
    options.max_content_summary = values[(limits >> 3) & 7];
    WindowSizes sizes;
    sizes.piece_bytes = 16 + 2 * size_t(sizes_byte & 0x3F);
    sizes.window_units = 200 + 16 * size_t(sizes_byte >> 6) + 4 * size_t(next());

    KeywordMaps maps;
    for (size_t count = 1 + next() % 6; count > 0; --count) {
        const uint8_t head = next();
        nxstring keyword;
        for (size_t length = 1 + (head & 7); length > 0; --length) {
            for (const char16_t* unit = kKeywordUnits[next() % std::size(kKeywordUnits)]; *unit != 0; ++unit) {
                keyword += static_cast<nxchar>(*unit);
            }
        }
        ((head & 0x80) != 0 ? maps.exclude_w : maps.keywords_w)[keyword] = (head & 0x80) != 0 ? 0 : 1;
    }
    // Text with long skip runs, so that hits reach far past the end of a window's own part.
    const bool long_skips = (limits & 0x40) != 0;
    nxstring text;
    while (at < size) {
        const uint8_t token = data[at++];
        if (long_skips && token >= 0x80) {
            text += kLongSkip;
            continue;
        }
        for (const char16_t* unit = kTokens[token % std::size(kTokens)]; *unit != 0; ++unit) {
            text += static_cast<nxchar>(*unit);
        }
    }
    const std::vector<uint8_t> bytes = Encode(text, decoding, mark);
    const auto keywords = std::make_shared<const CompiledKeywords>(maps);

    CFileInfo whole;
    FuzzSink whole_sink(keywords, options, whole);
    const int whole_result = MatchWhole(whole_sink, bytes, decoding, mark, refinement);

    CFileInfo windowed;
    FuzzSink windowed_sink(keywords, options, windowed);
    size_t offset = 0;
    const ReadBytes read = [&](uint8_t* out, size_t length) {
        length = std::min(length, bytes.size() - offset);
        if (length != 0) std::memcpy(out, bytes.data() + offset, length);
        offset += length;
        return static_cast<int64_t>(length);
    };
    const WindowOutcome outcome = MatchRefinedInWindows(windowed_sink, read, static_cast<int64_t>(bytes.size()),
                                                        decoding, mark, refinement, 0, sizes);
    if (outcome == WindowOutcome::kFailed) return 0;   // no place for a border: such a file is read whole
    AbortUnlessSame(outcome == WindowOutcome::kFound ? 1 : 0, windowed, whole_result, whole);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return Run(data, size); }
