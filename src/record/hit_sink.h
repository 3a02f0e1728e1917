// A keyword hit as a searcher reports it, and the sink that takes each hit and may answer "stop".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/nxstring.h"

namespace norvex {

struct KeywordHit {
    const std::string* keyword = nullptr;   // the keyword's ANSI form
    size_t offset = 0;                      // where the hit begins, in units of the text
    size_t span = 0;                        // its length in units, skip characters included
    uint8_t match_type = 0;                 // the type of the text it shows: 11 ANSI, 13 UTF-16
    const void* match_text = nullptr;       // that text: the hit as it stands, or the keyword
    size_t match_bytes = 0;
    bool updates_flag = false;              // ANSI and UTF-16 hits OR their mark into "Flag"
    bool mark = false;                      // a classification mark stands next to it
};

// The text around a hit, made only when the sink asks for it.
class HitSummary {
public:
    virtual ~HitSummary() = default;
    virtual nxstring Text() const = 0;
};

// A summary from a function, called at most once and only when asked.
template <class MakeSummary>
class SummaryFrom final : public HitSummary {
public:
    explicit SummaryFrom(MakeSummary make) : make_(make) {}
    nxstring Text() const override { return make_(); }

private:
    MakeSummary make_;
};

enum class HitAnswer { kGoOn, kStop };

class HitSink {
public:
    virtual ~HitSink() = default;
    // Takes one hit; kStop ends the search: the file is decided.
    virtual HitAnswer OnHit(const KeywordHit& hit, const HitSummary& summary) = 0;
};

}  // namespace norvex
