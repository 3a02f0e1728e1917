// Reading the children of a large part's root a run at a time, so that no tree of the whole part is built.
#pragma once

#include <pugixml.hpp>

#include <functional>
#include <string_view>

namespace kavrin {

// Calls `child` for each top-level node below the root element of the UTF-8 XML `xml`, in
// order, parsing runs of about `run_bytes` at a time: a run ends after an end tag of an element
// named `cut_after` (any prefix), and each run is parsed on its own between the root's tags
// under the rules of ParseXmlPart. False, possibly after some calls, when the part cannot be
// read that way (a NUL byte, a document type, an encoding other than UTF-8, anything but white
// space after the root, a prolog or root tag the whole-part parse refuses, a run that does not
// parse: a cut inside a comment, a CDATA section or a nested element; elements nested past
// kMaxXmlDepth); the caller then drops what it was given and parses the part whole.
bool ForEachRootChildInRuns(std::string_view xml, std::string_view cut_after, size_t run_bytes,
                            const std::function<void(const pugi::xml_node&)>& child);

}  // namespace kavrin
