// PowerPoint 97-2003 presentations, and the DPS presentations of the same form: the text of each slide and its notes.
#pragma once

#include <string_view>

#include "office_text.h"

namespace kavrin {

struct PowerPointStreams {
    std::string_view document;       // "PowerPoint Document"
    std::string_view current_user;   // "Current User" (may be empty)
};

// One piece per slide (page = slide number, from 1) with the slide's text atoms, then one with
// its notes. Slides are found through the current user's edit, the persist directories of the
// edit chain and the slide list; when that road is broken the stream's top-level slide records
// are read in stream order instead. An encrypted presentation gives kEncrypted; a stream with
// no slide records at all gives kMalformed.
OfficeText ReadPowerPointText(const PowerPointStreams& streams);

}  // namespace kavrin
