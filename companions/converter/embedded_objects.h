// Objects embedded in documents, as files the engine scans on their own: the file itself, or the one an OLE wrapper holds.
#pragma once

#include <string>
#include <string_view>

#include "document_pages.h"

namespace ole2 {
class CompoundFile;
}

namespace kavrin {

// Adds an object a package embeds (`name` is its member name) to the document's embedded files:
// a compound file is unwrapped to what it carries — the file of an Ole10Native package, the
// package of a "Package" stream, the PDF of a "CONTENTS" stream — or kept whole as .doc, .xls or
// .ppt when it is such a document; anything else is kept as it is.
void AddEmbeddedObject(const std::string& name, std::string bytes, DocumentPages& pages);

// Adds the OLE objects a PowerPoint Document stream stores in its ExOleObjStg records (zlib
// compressed or not) the same way; the record that holds the presentation's VBA project gives
// its module source to `macros` instead.
void AddPresentationObjects(std::string_view document, DocumentPages& pages, std::u16string& macros);

// Adds the objects of a binary document's object storages ("ObjectPool/_<id>" of Word, the
// "MBD<id>" storages of Excel) the same way.
void AddStorageObjects(const ole2::CompoundFile& file, DocumentPages& pages);

}  // namespace kavrin
