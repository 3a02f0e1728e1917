// Formatting of decoded result records: one JSON line, or a readable block for people.
#pragma once

#include <string>

#include "record_decoder.h"

namespace nxscan {

// One JSON object on one line, with a trailing newline:
// {"FilePath":..,"Result":..,"Flag":..,<mail items>,"MatchInfo":[{"Keyword":..,
// "MatchText":..,"PageIndex":..,"Content":..}]}. PageIndex is a number when the
// record holds decimal digits, else the text; Content is left out when absent.
std::string FormatJsonLine(const ResultRecord& record);

// The readable form: the path with its tags, then one indented line per hit.
// With `color` the parts carry ANSI colour sequences. Control characters of the
// record's texts are written as "\xNN" (blanks of summaries as one space).
std::string FormatReadable(const ResultRecord& record, bool color);

// A JSON string literal (quotes included) for UTF-8 text.
std::string JsonString(const std::string& text);

// A file path for JSON: a string when it is UTF-8, else {"bytes":"<base64 of its bytes>"}.
std::string JsonPath(const std::string& path);

// Outside text with each control character written as "\xNN".
std::string Printable(const std::string& text);

}  // namespace nxscan
