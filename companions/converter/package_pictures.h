// The pictures a package embeds, each taken once, on the page that first shows it.
#pragma once

#include <set>
#include <string>

#include "document_pages.h"
#include "zip_package.h"

namespace kavrin {

class PackagePictures {
public:
    PackagePictures(ZipPackage& package, DocumentPages& pages) : package_(package), pages_(pages) {}

    // Adds member `name` as a picture of `page` unless it was added already, is not a picture
    // type the image scan takes, or cannot be read within the package bounds.
    void Add(const std::string& name, int page);
    // Adds every picture below `folder` ("word/media/") that no page showed, on page 1.
    void AddRemaining(const std::string& folder);

private:
    ZipPackage& package_;
    DocumentPages& pages_;
    std::set<std::string> taken_;
};

}  // namespace kavrin
