// The relationships of an OOXML package: which part a part refers to, by id and by type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zip_package.h"

namespace kavrin {

struct Relationship {
    std::string id;
    std::string type;   // the type URI; TypeIs() compares its last component
    std::string part;   // the target as a member name; empty for external targets

    bool TypeIs(std::string_view last_component) const;
};

class PartRelations {
public:
    // The relationships of `part` ("word/document.xml" → "word/_rels/document.xml.rels");
    // none when that member is missing or unreadable.
    PartRelations(ZipPackage& package, const std::string& part);
    // The package's own relationships ("_rels/.rels").
    static PartRelations OfPackage(ZipPackage& package) { return PartRelations(package, ""); }

    // The member a relationship id names; empty when none.
    std::string PartById(std::string_view id) const;
    // The first member of the type, or `fallback`.
    std::string PartOfType(std::string_view type, const std::string& fallback) const;
    const std::vector<Relationship>& all() const { return relations_; }

private:
    std::vector<Relationship> relations_;
};

// The text of the chart or smart-art data part a relationship names (titles, axis and data labels,
// category and series names; the diagram's node text), a line per paragraph or point; empty for
// other relationships and parts that cannot be read.
std::string ChartOrDiagramText(ZipPackage& package, const Relationship& relation);

// The member name of `target` taken relative to the folder of `source_part`: "../media/a.png"
// from "ppt/slides/slide1.xml" is "ppt/media/a.png". A target that climbs out of the package
// yields an empty name.
std::string ResolvePartName(const std::string& source_part, std::string_view target);

// The extension of a member name ("png" for "word/media/image1.png"); empty when it has none.
std::string ExtensionOfMember(const std::string& name);

}  // namespace kavrin
