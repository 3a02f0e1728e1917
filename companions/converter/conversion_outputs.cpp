// The writer of the converter's named outputs in the destination's folder.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <utility>

#include "conversion.h"
#include "source_file.h"

namespace kavrin {

namespace outputs = norvex::outputs;

// Characters outside the ASCII letters and digits are dropped, not replaced, and case is kept:
// "j/p?g" gives "jpg", "markdownx" is cut to "markdown", and "../" leaves nothing and becomes
// "BIN".
std::string SafeExtension(std::string_view extension) {
    std::string safe;
    for (const char c : extension) {
        const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letter_or_digit && safe.size() < 8) safe += c;
    }
    return safe.empty() ? "BIN" : safe;
}

ConversionOutputs::ConversionOutputs(std::string destination) : destination_(std::move(destination)) {}

// A file already at this path is replaced. On a failed write the partial file is removed, so a
// false return doesn't leave cut-off output under a valid name.
bool ConversionOutputs::Write(const std::string& name, std::string_view bytes) {
    // The destination is the engine's stem in its temporary root; every name is that stem
    // followed by fixed text and sanitised parts, so it stays in the stem's folder.
    const std::string path = destination_ + name;
    std::ofstream file(FileName(path), std::ios::binary | std::ios::trunc);
    if (!file) {
        std::fprintf(stderr, "Kavrin: cannot create %s\n", path.c_str());
        return false;
    }
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test pushes out buffered bytes, so an error that only shows at that
    // point, such as a full disk, still counts as a failure.
    file.close();
    if (!file) {
        std::fprintf(stderr, "Kavrin: cannot write %s\n", path.c_str());
        // The error_code overload keeps a failed removal from throwing; the write error has
        // already been printed.
        std::error_code ignored;
        std::filesystem::remove(FileName(path), ignored);
        return false;
    }
    return true;
}

bool ConversionOutputs::Utf16Text(int page, int id, std::u16string_view text) {
    // The mark belongs to the piece and counts in its length: "A" becomes FF FE 41 00, four bytes.
    std::string bytes("\xFF\xFE", 2);
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        // The units in memory are already UTF-16LE.
        bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
    } else {
        // The low byte goes first whatever the machine's own order: unit 0x4E2D is stored as 2D
        // 4E.
        bytes.reserve(2 + text.size() * 2);
        for (const char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    }
    return PagedText(page, id, bytes);
}

bool ConversionOutputs::Utf8Text(int page, int id, std::string_view text) { return PagedText(page, id, text); }

// The stream stays open between calls, so only the first successful opening truncates the file and
// later pieces follow in call order. Once a write on the open stream fails, its error state stays
// set and later calls return false too.
bool ConversionOutputs::PagedText(int page, int id, std::string_view bytes) {
    const std::string path = destination_ + outputs::kPagedText;
    if (!paged_.is_open()) {
        paged_.open(FileName(path), std::ios::binary | std::ios::trunc);
        paged_.write(outputs::kPagedSignature, outputs::kPagedSignatureBytes);
    }
    // The header holds a 32-bit length. Setting failbit turns the writes below into no-ops, so a
    // header with a wrapped length never reaches the file.
    if (bytes.size() > UINT32_MAX) paged_.setstate(std::ios::failbit);
    const std::string header = outputs::PagedPieceHeader(page, id, static_cast<uint32_t>(bytes.size()));
    paged_.write(header.data(), static_cast<std::streamsize>(header.size()));
    paged_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    paged_.flush();
    if (!paged_) {
        std::fprintf(stderr, "Kavrin: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool ConversionOutputs::Encrypted() { return Write(outputs::EncryptedName(), outputs::kEncryptedMark); }

bool ConversionOutputs::Picture(int page, int id, std::string_view extension, std::string_view bytes) {
    return Write(outputs::PageName(outputs::kPicture, page, id) + "." + SafeExtension(extension), bytes);
}

bool ConversionOutputs::Attachment(int id, std::string_view extension, std::string_view bytes) {
    return Write(outputs::IdName(outputs::kAttachment, id) + "." + SafeExtension(extension), bytes);
}

// The name is split at its last dot: "report.tar.gz" gives "report.tar" and "gz", while ".profile"
// has an empty stem and becomes "embedded.profile". Without a dot no extension is added; a
// trailing dot gives ".BIN".
bool ConversionOutputs::Embedded(int id, std::string_view name, std::string_view bytes) {
    const size_t dot = name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    std::string safe;
    for (const char c : stem) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // A dot is kept only after another kept character, so "../../etc/x.sh" comes out as
        // "etcx.sh".
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == ' ' || (c == '.' && !safe.empty()) || byte >= 0x80;
        if (kept && safe.size() < 80) safe += c;
    }
    // A cut never leaves half a UTF-8 character behind.
    size_t last = safe.size();
    while (last > 0 && (static_cast<unsigned char>(safe[last - 1]) & 0xC0) == 0x80) --last;
    // The lead byte tells how long the last character should be. After 79 ASCII bytes, C3 A9 loses
    // its A9 to the 80-byte limit; one byte is left where two are needed, so C3 goes too.
    if (last > 0 && static_cast<unsigned char>(safe[last - 1]) >= 0xC0) {
        const unsigned char first = static_cast<unsigned char>(safe[last - 1]);
        const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
        if (safe.size() - (last - 1) < length) safe.resize(last - 1);
    }
    if (safe.empty()) safe = "embedded";
    const std::string extension = dot == std::string_view::npos ? "" : "." + SafeExtension(name.substr(dot + 1));
    return Write(outputs::EmbeddedName(id, safe + extension), bytes);
}

bool ConversionOutputs::IdText(int id, std::string_view bytes) {
    return Write(outputs::IdName(outputs::kText, id) + "." + outputs::kTextExtension, bytes);
}

// With an empty suffix, the path Write builds is the destination itself.
bool ConversionOutputs::DestinationText(std::string_view bytes) { return Write("", bytes); }

}  // namespace kavrin
