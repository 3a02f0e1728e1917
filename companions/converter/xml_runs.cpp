// Reading a part's root children a run at a time: the prolog and the root's tags found by hand, each run parsed by pugixml between the root's tags.
#include "xml_runs.h"

#include <cctype>
#include <string>

#include "xml_parts.h"

namespace kavrin {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";

bool StartsWith(std::string_view text, size_t at, std::string_view prefix) {
    return text.size() >= at + prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

// True for an XML declaration without an encoding or with UTF-8's.
bool DeclaresUtf8(std::string_view declaration) {
    const size_t name = declaration.find("encoding");
    if (name == std::string_view::npos) return true;
    const size_t quote = declaration.find_first_of("\"'", name);
    if (quote == std::string_view::npos) return false;
    const size_t end = declaration.find(declaration[quote], quote + 1);
    if (end == std::string_view::npos) return false;
    std::string value(declaration.substr(quote + 1, end - quote - 1));
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value == "utf-8" || value == "utf8";
}

// The root element's qualified name and the range of its content (between its start and end
// tags); false when the prolog or what follows the root is anything a cut could misread.
bool FindRootContent(std::string_view xml, std::string& name, size_t& begin, size_t& end) {
    size_t at = StartsWith(xml, 0, "\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        at = xml.find_first_not_of(kWhiteSpace, at);
        if (at == std::string_view::npos || xml[at] != '<') return false;
        if (StartsWith(xml, at, "<?")) {
            const size_t close = xml.find("?>", at);
            if (close == std::string_view::npos) return false;
            if (StartsWith(xml, at, "<?xml") && !DeclaresUtf8(xml.substr(at, close - at))) return false;
            at = close + 2;
        } else if (StartsWith(xml, at, "<!--")) {
            const size_t close = xml.find("-->", at);
            if (close == std::string_view::npos) return false;
            at = close + 3;
        } else if (StartsWith(xml, at, "<!")) {
            return false;   // a document type
        } else {
            break;
        }
    }
    const size_t name_end = xml.find_first_of(" \t\r\n/>", at + 1);
    if (name_end == std::string_view::npos || name_end == at + 1) return false;
    name = std::string(xml.substr(at + 1, name_end - at - 1));
    // The start tag ends at the first '>' outside a quoted attribute value.
    char quote = 0;
    size_t tag_end = name_end;
    for (; tag_end < xml.size(); ++tag_end) {
        const char c = xml[tag_end];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (tag_end >= xml.size() || xml[tag_end - 1] == '/') return false;   // unclosed, or an empty root
    begin = tag_end + 1;
    // The end tag is the last one, followed by white space only.
    end = xml.rfind("</");
    if (end == std::string_view::npos || end < begin || !StartsWith(xml, end + 2, name)) return false;
    const size_t close = xml.find_first_not_of(kWhiteSpace, end + 2 + name.size());
    return close != std::string_view::npos && xml[close] == '>' &&
           xml.find_first_not_of(kWhiteSpace, close + 1) == std::string_view::npos;
}

// Where the run that starts at `from` ends: just past the first end tag of `cut_after` at or
// after `from + run_bytes`, or `end`.
size_t RunEnd(std::string_view xml, size_t from, size_t end, std::string_view cut_after, size_t run_bytes) {
    for (size_t at = from + run_bytes; at < end;) {
        const size_t tag = xml.find("</", at);
        if (tag == std::string_view::npos || tag >= end) return end;
        const size_t close = xml.find('>', tag);
        if (close == std::string_view::npos || close >= end) return end;
        std::string_view tag_name = xml.substr(tag + 2, close - tag - 2);
        tag_name = tag_name.substr(0, tag_name.find_last_not_of(kWhiteSpace) + 1);
        const size_t colon = tag_name.find(':');
        if ((colon == std::string_view::npos ? tag_name : tag_name.substr(colon + 1)) == cut_after) return close + 1;
        at = close + 1;
    }
    return end;
}

}  // namespace

bool ForEachRootChildInRuns(std::string_view xml, std::string_view cut_after, size_t run_bytes,
                            const std::function<void(const pugi::xml_node&)>& child) {
    std::string root;
    size_t begin = 0;
    size_t end = 0;
    // pugixml reads a NUL byte as the end of the text: where a part holds one, only the whole
    // part says what it holds.
    if (xml.find('\0') != std::string_view::npos || !FindRootContent(xml, root, begin, end)) return false;
    // The prolog and the root's own tags parse as the whole part would: a start tag pugixml
    // refuses fails here as it fails the whole part.
    std::string shell(xml.substr(0, begin));
    shell.append(xml.substr(end));
    pugi::xml_document outline;
    if (!ParseXmlCopy(shell, outline)) return false;
    // Each run between the root's bare tags: what comes before and after it is what the parser
    // meets in the whole part (a '>' before, the root's end tag after the last run), so a run
    // parses as it would there; a cut elsewhere leaves a run that does not parse.
    const std::string start_tag = "<" + root + ">";
    const std::string end_tag = "</" + root + ">";
    for (size_t from = begin; from < end;) {
        const size_t until = RunEnd(xml, from, end, cut_after, run_bytes);
        std::string wrapped = start_tag;
        wrapped.append(xml.substr(from, until - from));
        wrapped.append(end_tag);
        pugi::xml_document run;
        // The run's own end tags close only what it opened: the root's tags hold all of it.
        if (!ParseXmlCopy(wrapped, run) || run.first_child() != run.last_child()) return false;
        // White space that is an element's only text is kept: a run of white space alone is
        // the root's only text only when it is the only run.
        const pugi::xml_node first = run.first_child().first_child();
        const bool white_space_alone = first && !first.next_sibling() && first.type() == pugi::node_pcdata &&
                                       std::string_view(first.value()).find_first_not_of(kWhiteSpace) == std::string_view::npos;
        if (!white_space_alone || (from == begin && until == end)) {
            for (pugi::xml_node node = first; node; node = node.next_sibling()) child(node);
        }
        from = until;
    }
    return true;
}

}  // namespace kavrin
