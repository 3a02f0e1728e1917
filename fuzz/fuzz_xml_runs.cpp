// fuzz_xml_runs: a part's root children read a run at a time against the same part parsed whole.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "xml_parts.h"
#include "xml_runs.h"

namespace {

std::string Printed(const pugi::xml_node& node) {
    std::ostringstream text;
    node.print(text, "", pugi::format_raw);
    return text.str();
}

}  // namespace

// The first byte sets the run length (1 to 64 bytes, so that inputs are cut often); the rest is
// the part. Whenever the runs are read, the whole part parses and has the same children.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t run_bytes = 1 + data[0] % 64;
    const std::string xml(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> from_runs;
    const bool read = kavrin::ForEachRootChildInRuns(
        xml, "si", run_bytes, [&](const pugi::xml_node& node) { from_runs.push_back(Printed(node)); });
    if (!read) return 0;
    kavrin::XmlPart whole;
    whole.bytes = xml;
    if (!kavrin::ParseXmlPart(whole)) std::abort();   // the runs took what the whole-part parse refuses
    std::vector<std::string> from_whole;
    for (pugi::xml_node node = whole.document.document_element().first_child(); node; node = node.next_sibling()) {
        from_whole.push_back(Printed(node));
    }
    if (from_runs != from_whole) std::abort();
    return 0;
}
