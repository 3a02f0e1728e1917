// The names of the files the converter and the MSG companion leave beside the engine's stem, and the converter's exit codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/nxstring.h"

namespace norvex {

// Every output is named "<stem><kind>..." in the stem's folder, <stem> being the final
// component of the destination the engine passes:
//   <kind>_PAGE<page>_ID<id>.<ext>   a page's text (kText, ".TXT") or picture (kPicture)
//   <kind>_ID<id>.<ext>              a text without a page, an HTML body (kHtml, ".HTM") or an
//                                    attachment (kAttachment)
//   ATT_ID<id>_<name>                a file embedded in the document, under its own name
//   TXT_ENCRYPTED.TXT                the converter's mark of an encrypted source
//   TXT_PAGES.NXP                    every page text of the conversion in one file (below)
//   MAN.TXT                          the MSG companion's header summary
namespace outputs {

inline constexpr char kText[] = "TXT";
inline constexpr char kPicture[] = "IMG";
inline constexpr char kHtml[] = "HTM";
inline constexpr char kAttachment[] = "ATT";
inline constexpr char kTextExtension[] = "TXT";
inline constexpr char kHtmlExtension[] = "HTM";
inline constexpr char kPageField[] = "_PAGE";
inline constexpr char kIdField[] = "_ID";
// A text output whose name holds this word, letter case ignored, marks the source as encrypted.
inline constexpr char kEncryptedMark[] = "ENCRYPTED";
inline constexpr char kMessageSummary[] = "MAN.TXT";

// The paged-text file "<stem>TXT_PAGES.NXP" holds the page texts that would otherwise be one
// file "<stem>TXT_PAGE<page>_ID<id>.TXT" each, so a long document costs one file, not one per
// page. It is the signature "NXP1" followed by one piece per page text, each a 12-byte header of
// three unsigned 32-bit little-endian numbers, page, id and size, then `size` bytes: exactly
// the bytes that page's own file would hold (UTF-16LE after its byte-order mark, or UTF-8).
// The engine scans each piece as it scans that page file, under that file's name. A piece cut
// short (a converter ended for its time) and whatever follows it are left unread.
inline constexpr char kPagedText[] = "TXT_PAGES.NXP";
inline constexpr char kPagedSignature[] = "NXP1";
inline constexpr size_t kPagedSignatureBytes = sizeof kPagedSignature - 1;
inline constexpr size_t kPagedHeaderBytes = 12;

struct PagedPiece {
    int page = 0;
    int id = 0;
    uint32_t size = 0;   // bytes after the header
};

// The header that goes before a piece of `size` bytes.
std::string PagedPieceHeader(int page, int id, uint32_t size);
// Reads the kPagedHeaderBytes bytes of a piece's header; false when its page or id is beyond
// int's range, which no converter writes (the file is read no further).
bool ReadPagedPieceHeader(const unsigned char* header, PagedPiece& piece);

// "<kind>_PAGE<page>_ID<id>", without extension.
std::string PageName(const char* kind, int page, int id);
// "<kind>_ID<id>", without extension.
std::string IdName(const char* kind, int id);
// "ATT_ID<id>_<name>": an embedded file under its own (already made safe) name.
std::string EmbeddedName(int id, const std::string& name);
// "TXT_ENCRYPTED.TXT".
std::string EncryptedName();

// The engine's wildcard for the outputs of one kind: "<kind>*.<extension>"; an extension of
// "*" takes any.
nxstring KindPattern(const char* kind, const char* extension);
// The engine's wildcard for embedded files: "ATT_ID*_*".
nxstring EmbeddedPattern();
// In an output name "<tag>ATT_ID<id>_<name>" (the tag tag_length units long): the part after
// "ATT_ID", "<id>_<name>", unique among the document's embedded files.
nxstring EmbeddedOutputKey(const nxstring& output, size_t tag_length);
// The embedded file's own name, "<name>"; empty when the output carries none.
nxstring EmbeddedFileName(const nxstring& output, size_t tag_length);

}  // namespace outputs

// The converter's exit codes.
namespace converter {

enum ExitCode : int {
    kExitConverted = 0,      // outputs written (possibly none for an empty document)
    kExitUsage = 2,          // bad command line or unknown switch
    kExitUnreadable = 3,     // the source could not be read or is not of the format named
    kExitEncrypted = 4,      // the source is encrypted; the encrypted mark was written
    kExitOutputFailed = 5,   // an output could not be written
};

}  // namespace converter

}  // namespace norvex
