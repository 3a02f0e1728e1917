// Recognises an OLE2 compound file and tells whether it holds an "EncryptedPackage" stream (a password-protected OOXML file).
#pragma once

#include <string>

namespace kavrin {

enum class CompoundFile {
    kNone,                // not an OLE2 compound file
    kPlain,               // a compound file without an encrypted package
    kEncryptedPackage,    // a compound file whose directory names "EncryptedPackage"
};

// Reads the header and the directory chain of the file at `path` within fixed bounds; a
// damaged compound file counts as kPlain.
CompoundFile InspectCompoundFile(const std::string& path);

}  // namespace kavrin
