// The converter's request (source, destination stem, scratch folder) and the writer of its named outputs.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "protocol/companion_outputs.h"

namespace kavrin {

// The exit codes are those of the converter's contract with the engine.
using namespace norvex::converter;

// One conversion as the command line asks for it; native (UTF-8) paths.
struct ConversionJob {
    std::string source;        // "/src_file"
    std::string destination;   // "/dst_file": a stem, or for "/rtf" the output file itself
    std::string temp_folder;   // "/tmp_path": scratch space
};

// Writes the outputs of the contract (protocol/companion_outputs.h): page texts and pictures,
// texts without a page, the encrypted mark and attachments, in the destination's folder. Extensions are reduced to at most eight
// letters and digits, so no name an outside file carries can reach another folder.
// Each call returns false (after a line on standard error) when the file cannot be written.
class ConversionOutputs {
public:
    explicit ConversionOutputs(std::string destination);

    // A page's text, as one piece of the paged-text file "<stem>TXT_PAGES.NXP": UTF-16LE with
    // a byte-order mark, from UTF-16 units.
    bool Utf16Text(int page, int id, std::u16string_view text);
    // A page's text piece, UTF-8 bytes as given.
    bool Utf8Text(int page, int id, std::string_view text);
    // The mark that tells the engine the source is encrypted.
    bool Encrypted();
    bool Picture(int page, int id, std::string_view extension, std::string_view bytes);
    bool Attachment(int id, std::string_view extension, std::string_view bytes);
    // An embedded file, "<stem>ATT_ID<id>_<name>": the name reduced to letters, digits, '-',
    // '_', '.', blanks and non-ASCII bytes (80 bytes at most before its safe extension).
    bool Embedded(int id, std::string_view name, std::string_view bytes);
    // A text without a page, "<stem>TXT_ID<id>.TXT", bytes as given.
    bool IdText(int id, std::string_view bytes);
    // The destination path itself, bytes as given ("/rtf").
    bool DestinationText(std::string_view bytes);

    const std::string& destination() const { return destination_; }

private:
    bool Write(const std::string& name, std::string_view bytes);
    // Appends a piece to the paged-text file, creating it with its signature first; each piece
    // is flushed whole, so a run ended for its time leaves the pages written so far.
    bool PagedText(int page, int id, std::string_view bytes);

    std::string destination_;
    std::ofstream paged_;
};

// A letter-and-digit form of an extension taken from outside data, at most eight characters;
// "BIN" when nothing is left.
std::string SafeExtension(std::string_view extension);

// A conversion behind one switch: returns the exit code.
using ConvertFunction = int (*)(const ConversionJob& job);

}  // namespace kavrin
