// The readers of zip-packaged office documents: each fills the pages of one package.
#pragma once

#include <string>

#include "document_pages.h"
#include "zip_package.h"

namespace kavrin {

// Each returns false when the package is not a document of its kind or its main part cannot
// be read (damaged, not well-formed XML, or beyond the package bounds); `pages` then holds
// nothing that should be written.
bool ReadDocx(ZipPackage& package, DocumentPages& pages);   // pages at page breaks
bool ReadXlsx(ZipPackage& package, DocumentPages& pages);   // one page per sheet
bool ReadPptx(ZipPackage& package, DocumentPages& pages);   // one page per slide
bool ReadOdf(ZipPackage& package, DocumentPages& pages);    // .odt pages, .ods sheets, .odp slides
bool ReadEpub(ZipPackage& package, DocumentPages& pages);   // one page per item of the reading order
bool ReadVisio(ZipPackage& package, DocumentPages& pages);  // one page per drawing page
bool ReadOfd(ZipPackage& package, DocumentPages& pages);    // one page per Page part, TextCode text

// A flat OpenDocument file (.fodt, .fods, .fodp, .fodg): one XML document, no package.
bool IsFlatOdf(const std::string& path);
bool ReadFlatOdf(const std::string& path, DocumentPages& pages);

// True when an OpenDocument package's manifest says its parts are encrypted.
bool IsEncryptedOdf(ZipPackage& package);

}  // namespace kavrin
