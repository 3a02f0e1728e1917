// Where readers send the text they decode: a sink bound to one file record, over the matcher the engine offers.
#pragma once

#include <cstddef>
#include <cstdint>

#include <memory>

#include "base/nxstring.h"
#include "match/byte_probe.h"
#include "match/scan_control.h"
#include "match/windowed_match.h"
#include "record/file_info.h"

namespace norvex {

// Matching into a given file record, with the pause gate and stop check: what
// the engine offers readers and routes.
class RecordMatcher : public ScanControl {
public:
    // Searches `length` bytes of text in the encodings of `mode` (MatchMode
    // bits), exclude keywords first; the text is followed by at least two zero
    // bytes. 1 when a keyword hit was recorded or an exclude keyword was found.
    virtual int FileDataMatch(const void* text, size_t length, CFileInfo& record, uint32_t mode) = 0;
    // The most UTF-16 units a keyword or exclude keyword compares, skip
    // characters aside; 0 when there is none or when a hit depends on text far
    // from it (marks only), so that a text cannot be judged in parts.
    virtual size_t LongestKeywordUnits() = 0;
    // FileDataMatch(…, MATCH_UTF16) into `record` over a text handed over in windows.
    virtual std::unique_ptr<WindowedMatch> MatchInWindows(CFileInfo& record) = 0;
    // Whether the `decoding` of `length` bytes (followed by two zero bytes)
    // may hold a keyword or an exclude keyword, told from the bytes alone.
    virtual ProbeAnswer ProbeBytes(ByteDecoding, const uint8_t*, size_t) { return ProbeAnswer::kUndecided; }
};

// The text of one file on its way to the matcher.
class TextSink : public ScanControl {
public:
    // As RecordMatcher::FileDataMatch, into the sink's record.
    virtual int Match(const void* text, size_t length, uint32_t mode) = 0;
    // True once the record carries a stop bit: nothing more needs reading.
    virtual bool Finished() const = 0;
    // As Match, into a record of its own that is then dropped: 1 when the text
    // holds a keyword or an exclude keyword. The sink's record is not touched.
    virtual int Probe(const void* text, size_t length, uint32_t mode) = 0;
    // As RecordMatcher::LongestKeywordUnits.
    virtual size_t LongestKeywordUnits() = 0;
    // As RecordMatcher::MatchInWindows, into the sink's record.
    virtual std::unique_ptr<WindowedMatch> MatchInWindows() = 0;
    // As RecordMatcher::ProbeBytes.
    virtual ProbeAnswer ProbeBytes(ByteDecoding, const uint8_t*, size_t) { return ProbeAnswer::kUndecided; }
};

// The sink of one record.
class RecordSink final : public TextSink {
public:
    RecordSink(RecordMatcher& matcher, CFileInfo& record) : matcher_(matcher), record_(record) {}

    int Match(const void* text, size_t length, uint32_t mode) override {
        return matcher_.FileDataMatch(text, length, record_, mode);
    }
    bool Finished() const override { return record_.Stopped(); }
    int Probe(const void* text, size_t length, uint32_t mode) override {
        probe_.Reset();
        return matcher_.FileDataMatch(text, length, probe_, mode);
    }
    size_t LongestKeywordUnits() override { return matcher_.LongestKeywordUnits(); }
    std::unique_ptr<WindowedMatch> MatchInWindows() override { return matcher_.MatchInWindows(record_); }
    ProbeAnswer ProbeBytes(ByteDecoding decoding, const uint8_t* text, size_t length) override {
        return matcher_.ProbeBytes(decoding, text, length);
    }
    void WaitWhilePaused() override { matcher_.WaitWhilePaused(); }
    int IsStopScan() override { return matcher_.IsStopScan(); }
    void Pace(uint32_t ms) override { matcher_.Pace(ms); }

private:
    RecordMatcher& matcher_;
    CFileInfo& record_;
    CFileInfo probe_;
};

// Matches the NUL-terminated `text` in place as UTF-16; 1 when that found something. A null or empty text returns 0 without
// matching.
int MatchWideString(TextSink& sink, const nxchar* text);

}  // namespace norvex
