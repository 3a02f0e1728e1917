// The content matcher: the dispatcher over the three encodings, the ANSI, UTF-16 and UTF-8 searchers, the file-name match and MatchWideString.
#include "match/matcher.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "match/exact_search.h"
#include "match/hit_cursors.h"
#include "match/hit_recorder.h"
#include "match/loose_search.h"
#include "match/mark_check.h"
#include "match/summary.h"
#include "record/tlv.h"
#include "text/convert.h"

namespace {

constexpr size_t kKeywordCacheLimit = 4096;
constexpr uint32_t kExcludedState = STATE_EXCLUDED | STATE_FINISHED;

// ANSI keywords are split once per thread: a split costs two code-page
// conversions per character, too much to repeat for every buffer.
std::vector<const LooseKeywordA*> LooseKeywordsA(const std::map<std::string, int>& keywords) {
    thread_local std::map<std::string, LooseKeywordA> cache;
    if (cache.size() + keywords.size() > kKeywordCacheLimit) cache.clear();
    std::vector<const LooseKeywordA*> result;
    result.reserve(keywords.size());
    for (const auto& entry : keywords) {
        auto it = cache.find(entry.first);
        if (it == cache.end()) it = cache.emplace(entry.first, MakeLooseKeywordA(entry.first)).first;
        result.push_back(&it->second);
    }
    return result;
}

// The search of the ANSI and UTF-16 searchers; it goes on after the shown part
// of a hit ("MatchText" holds at most 250 units).
template <class Text, class Keyword, FindStatus (*MatchAt)(const Text&, size_t, const Keyword&, size_t*)>
class LooseSearch {
public:
    LooseSearch(const Text& text, const uint8_t* bytes, std::vector<const Keyword*> keywords,
                const std::vector<size_t>& offsets)
        : text_(text), bytes_(bytes), keywords_(std::move(keywords)),
          filter_(offsets, sizeof(typename Text::Unit), ScanBytes(keywords_)) {}

    const uint8_t* bytes() const { return bytes_; }
    size_t byte_length() const { return text_.length * sizeof(typename Text::Unit); }
    const BucketFilter& filter() const { return filter_; }
    FindStatus Match(size_t k, size_t start, Hit* hit) {
        hit->start = start;
        return MatchAt(text_, start, *keywords_[k], &hit->span);
    }
    size_t Step(const Hit& hit) const { return std::min(hit.span, kMaxMatchText); }
    size_t Prepare(size_t) const { return text_.length; }

private:
    static std::vector<KeywordBytes> ScanBytes(const std::vector<const Keyword*>& keywords) {
        std::vector<KeywordBytes> bytes;
        for (const Keyword* keyword : keywords) bytes.push_back(keyword->scan);
        return bytes;
    }

    const Text& text_;
    const uint8_t* bytes_;
    std::vector<const Keyword*> keywords_;
    BucketFilter filter_;
};
using LooseSearchA = LooseSearch<AnsiText, LooseKeywordA, MatchLooseA>;
using LooseSearchW = LooseSearch<WideText, LooseKeywordW, MatchLooseW>;

std::vector<KeywordBytes> ExactScanBytes(const std::vector<ExactKeywordU>& keywords) {
    std::vector<KeywordBytes> bytes;
    for (const ExactKeywordU& keyword : keywords) bytes.push_back(keyword.scan);
    return bytes;
}

std::vector<ExactKeywordU> ExactKeywords(const std::map<std::string, int>& keywords) {
    std::vector<ExactKeywordU> result;
    for (const auto& entry : keywords) result.push_back(MakeExactKeywordU(entry.first));
    return result;
}

// The search of the UTF-8 searcher, which ends at the first zero byte; the
// zero byte is looked for block by block as the search gets there.
class ExactSearchU {
public:
    ExactSearchU(const AnsiText& text, const std::map<std::string, int>& keywords)
        : full_length_(text.length), bounded_(text), keywords_(ExactKeywords(keywords)),
          filter_(kExactOffsetsU, 1, ExactScanBytes(keywords_)) {}

    const uint8_t* bytes() const { return bounded_.data; }
    size_t byte_length() const { return full_length_; }
    const BucketFilter& filter() const { return filter_; }
    FindStatus Match(size_t k, size_t start, Hit* hit) {
        *hit = Hit{start, keywords_[k].bytes.size()};
        return MatchExactU(bounded_, start, keywords_[k]);
    }
    size_t Step(const Hit& hit) const { return hit.span; }

    // A keyword holds no zero byte, so a hit never runs across one: what
    // counts is whether a zero byte comes before the start of a hit.
    size_t Prepare(size_t block_end) {
        if (bounded_.length != full_length_) return bounded_.length;
        const size_t to = std::min(full_length_, block_end);
        if (to > zero_scanned_) {
            const void* zero = std::memchr(bounded_.data + zero_scanned_, 0, to - zero_scanned_);
            if (zero != nullptr) {
                bounded_.length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bounded_.data);
            }
            zero_scanned_ = to;
        }
        return bounded_.length;
    }

private:
    size_t full_length_;
    AnsiText bounded_;           // the text up to its first zero byte, as far as known
    size_t zero_scanned_ = 0;    // bytes below this were checked for a zero byte
    std::vector<ExactKeywordU> keywords_;
    BucketFilter filter_;
};

// Walks the keywords in key order, each from the start of the text, passing
// the pause gate and the stop check before every search. `on_hit(index, key,
// value, hit)` returns true when the hit finished the file, which ends the walk.
template <class Keywords, class Cursors, class OnHit>
void WalkHits(CNorvex& engine, const Keywords& keywords, Cursors& cursors, OnHit&& on_hit) {
    size_t index = 0;
    for (const auto& entry : keywords) {
        for (;;) {
            engine.WaitWhilePaused();
            if (engine.IsStopScan() != 0) break;
            Hit hit;
            if (!cursors.Next(index, &hit)) break;
            if (on_hit(index, entry.first, entry.second, hit)) return;
        }
        ++index;
    }
}

// The ANSI form of each keyword, made when its first hit is recorded.
template <class Key, std::string (*ToAnsi)(const Key&)>
class AnsiForms {
public:
    explicit AnsiForms(size_t count) : forms_(count), made_(count, false) {}
    const std::string& Get(size_t index, const Key& key) {
        if (!made_[index]) {
            forms_[index] = ToAnsi(key);
            made_[index] = true;
        }
        return forms_[index];
    }

private:
    std::vector<std::string> forms_;
    std::vector<bool> made_;
};

std::string WideKeywordToAnsi(const nxstring& keyword) { return WideToAnsi(keyword); }
std::string Utf8KeywordToAnsi(const std::string& keyword) { return Utf8ToAnsi(keyword.c_str()); }

int Excluded(CFileInfo& record) {
    record.state = kExcludedState;
    return 1;
}

}  // namespace

int CNorvex::FileDataMatch(const void* text, size_t length, CFileInfo& record, uint32_t mode) {
    if (text == nullptr || length == 0) return 0;
    const int first_hit = (settings_.flag & NORVEX_FLAG_FIRST_HIT) != 0 ? 1 : 0;
    const char* narrow = static_cast<const char*>(text);
    int found = 0;

    WaitWhilePaused();
    if ((mode & MATCH_UTF16) != 0 && IsStopScan() == 0) {
        if (!exclude_keywords_w_.empty() && FileDataMatchW(text, length, record, exclude_keywords_w_, 1) == 1) {
            return Excluded(record);
        }
        found = FileDataMatchW(text, length, record, keywords_w_, first_hit);
    }
    WaitWhilePaused();
    if ((mode & MATCH_ANSI) != 0 && IsStopScan() == 0 && found == 0) {
        if (!exclude_keywords_a_.empty() && FileDataMatchA(narrow, length, record, exclude_keywords_a_, 1) == 1) {
            return Excluded(record);
        }
        found = FileDataMatchA(narrow, length, record, keywords_a_, first_hit);
    }
    WaitWhilePaused();
    if ((mode & MATCH_UTF8) != 0 && IsStopScan() == 0 && found == 0) {
        if (!exclude_keywords_u_.empty() && FileDataMatchU(narrow, length, record, exclude_keywords_u_, 1) == 1) {
            return Excluded(record);
        }
        found = FileDataMatchU(narrow, length, record, keywords_u_, first_hit);
    }
    return found;
}

int CNorvex::FileDataMatchA(const char* text, size_t length, CFileInfo& record,
                            const std::map<std::string, int>& keywords, int first_hit_only) {
    if (text == nullptr || length == 0 || keywords.empty()) return 0;
    const AnsiText view{reinterpret_cast<const uint8_t*>(text), length};
    LooseSearchA search(view, view.data, LooseKeywordsA(keywords), kLooseOffsetsA);
    HitCursors<LooseSearchA> cursors(search, keywords.size(), view.length);
    MarkCheck<AnsiText> marks(view);
    HitRecorder recorder(*this, record, first_hit_only);
    WalkHits(*this, keywords, cursors, [&](size_t, const std::string& keyword, int value, const Hit& hit) {
        const bool mark = value != 0 && marks.HasMark(hit.start, hit.start + hit.span);
        if ((settings_.flag & NORVEX_FLAG_MARK_ONLY) != 0 && !mark) return false;
        const HitEntry entry{&keyword, TLV_ANSI, view.data + hit.start, std::min(hit.span, kMaxMatchText), true, mark};
        return recorder.Record(entry, [&] { return SummaryA(view, hit.start); });
    });
    return recorder.recorded();
}

int CNorvex::FileDataMatchW(const void* text, size_t length, CFileInfo& record,
                            const std::map<nxstring, int>& keywords, int first_hit_only) {
    if (text == nullptr || keywords.empty()) return 0;
    const auto* bytes = static_cast<const uint8_t*>(text);
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {  // U+FEFF
        bytes += 2;
        length -= 2;
    }
    const WideText view{bytes, length / 2};
    if (view.length == 0) return 0;

    std::vector<LooseKeywordW> patterns;
    patterns.reserve(keywords.size());
    for (const auto& entry : keywords) patterns.push_back(MakeLooseKeywordW(entry.first));
    std::vector<const LooseKeywordW*> pointers;
    for (const LooseKeywordW& pattern : patterns) pointers.push_back(&pattern);
    LooseSearchW search(view, view.bytes, std::move(pointers), kLooseOffsetsW);

    HitCursors<LooseSearchW> cursors(search, keywords.size(), view.length);
    MarkCheck<WideText> marks(view);
    HitRecorder recorder(*this, record, first_hit_only);
    AnsiForms<nxstring, WideKeywordToAnsi> ansi(keywords.size());
    WalkHits(*this, keywords, cursors, [&](size_t index, const nxstring& keyword, int value, const Hit& hit) {
        const bool mark = value != 0 && marks.HasMark(hit.start, hit.start + hit.span);
        if ((settings_.flag & NORVEX_FLAG_MARK_ONLY) != 0 && !mark) return false;
        const HitEntry entry{&ansi.Get(index, keyword), TLV_WIDE, view.bytes + 2 * hit.start,
                             2 * std::min(hit.span, kMaxMatchText), true, mark};
        return recorder.Record(entry, [&] { return SummaryW(view, hit.start); });
    });
    return recorder.recorded();
}

int CNorvex::FileDataMatchU(const char* text, size_t length, CFileInfo& record,
                            const std::map<std::string, int>& keywords, int first_hit_only) {
    if (text == nullptr || length == 0 || keywords.empty()) return 0;
    const AnsiText view{reinterpret_cast<const uint8_t*>(text), length};
    ExactSearchU search(view, keywords);
    HitCursors<ExactSearchU> cursors(search, keywords.size(), view.length);
    HitRecorder recorder(*this, record, first_hit_only);
    AnsiForms<std::string, Utf8KeywordToAnsi> ansi(keywords.size());
    WalkHits(*this, keywords, cursors, [&](size_t index, const std::string& keyword, int, const Hit& hit) {
        const std::string& keyword_ansi = ansi.Get(index, keyword);
        const HitEntry entry{&keyword_ansi, TLV_ANSI, keyword_ansi.data(), keyword_ansi.size(), false, false};
        return recorder.Record(entry, [&] { return SummaryU(view, hit.start); });
    });
    return recorder.recorded();
}

int CNorvex::FileNameMatch(const nxchar* path, CFileInfo& record) {
    if (path == nullptr) return 0;
    const nxstring full(path);
    const size_t separator = full.rfind(kPathSeparator);
    const nxstring name = separator == nxstring::npos ? full : full.substr(separator + 1);
    std::vector<nxchar> buffer(name.size() + 1024, 0);
    std::copy(name.begin(), name.end(), buffer.begin());
    return FileDataMatchW(buffer.data(), 2 * name.size(), record, keywords_w_, 1);
}

int MatchWideString(CNorvex* engine, const nxchar* text, CFileInfo& record) {
    if (engine == nullptr || text == nullptr || text[0] == 0) return 0;
    size_t units = 0;
    while (text[units] != 0) ++units;
    const size_t bytes = 2 * units;
    std::vector<nxchar> buffer(((bytes + 4607) & ~static_cast<size_t>(4095)) / sizeof(nxchar), 0);
    std::copy(text, text + units, buffer.begin());
    return engine->FileDataMatch(buffer.data(), bytes, record, MATCH_UTF16) != 0 ? 1 : 0;
}
