// Unwrapping of embedded objects: Ole10Native packages, OOXML packages and PDFs inside OLE storages, and the storages of binary documents.
#include "embedded_objects.h"

#include <zlib.h>

#include <memory>
#include <string_view>
#include <vector>

#include "macro_source.h"
#include "ole2_storage.h"
#include "office_text.h"

namespace kavrin {

namespace {

// No embedded stream larger than this is read.
constexpr size_t kMaxObjectBytes = 128u * 1024 * 1024;

std::string FinalComponent(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A NUL-terminated string at `at`; false when it runs past the end.
bool ReadCString(std::string_view bytes, size_t& at, std::string& text) {
    const size_t end = bytes.find('\0', at);
    if (end == std::string_view::npos) return false;
    text.assign(bytes.substr(at, end - at));
    at = end + 1;
    return true;
}

// The file of an Ole10Native stream: its size, a version word of 2, the label (the file's name),
// the source path, four reserved bytes, the temporary path with its length, and the data with its
// length. Other forms hold the data right after the size.
bool ReadOle10Native(std::string_view stream, std::string& name, std::string& data) {
    uint32_t total = 0;
    uint16_t version = 0;
    if (!ReadU32(stream, 0, &total) || !ReadU16(stream, 4, &version)) return false;
    if (version == 2) {
        size_t at = 6;
        std::string label, source_path, temp_path;
        uint32_t temp_length = 0, data_length = 0;
        if (ReadCString(stream, at, label) && ReadCString(stream, at, source_path) && ReadU32(stream, at + 4, &temp_length) &&
            temp_length <= stream.size() - (at + 8) && ReadU32(stream, at + 8 + temp_length, &data_length) &&
            data_length <= stream.size() - (at + 12 + temp_length)) {
            name = !label.empty() ? FinalComponent(label) : FinalComponent(source_path);
            data.assign(stream.substr(at + 12 + temp_length, data_length));
            return true;
        }
    }
    data.assign(stream.substr(4, total <= stream.size() - 4 ? total : stream.size() - 4));
    return true;
}

// The extension an OOXML package is known by, from its main part; "zip" when none is found.
std::string PackageExtension(std::string_view package) {
    if (package.find("word/") != std::string_view::npos) return "docx";
    if (package.find("xl/") != std::string_view::npos) return "xlsx";
    if (package.find("ppt/") != std::string_view::npos) return "pptx";
    return "zip";
}

// Adds what the storage at `storage` (a path in `file`, "" for the root) carries, named after `name`.
void AddStorage(const ole2::CompoundFile& file, const std::string& storage, const std::string& name,
                std::string_view whole, DocumentPages& pages) {
    const std::string prefix = storage.empty() ? "" : storage + "/";
    const std::string stem = WithoutExtension(name);
    std::string bytes;
    ole2::Error error;
    if (file.ReadStream(prefix + "\x01Ole10Native", kMaxObjectBytes, &bytes, &error)) {
        std::string native_name, data;
        if (ReadOle10Native(bytes, native_name, data)) pages.AddEmbedded(native_name.empty() ? stem + ".bin" : native_name, std::move(data));
    } else if (file.ReadStream(prefix + "Package", kMaxObjectBytes, &bytes, &error)) {
        pages.AddEmbedded(stem + "." + PackageExtension(bytes), std::move(bytes));
    } else if (file.ReadStream(prefix + "CONTENTS", kMaxObjectBytes, &bytes, &error) && bytes.compare(0, 5, "%PDF-") == 0) {
        pages.AddEmbedded(stem + ".pdf", std::move(bytes));
    } else if (!whole.empty()) {
        // A whole binary document stored as the object itself.
        const char* extension = file.StreamExists(prefix + "WordDocument")           ? "doc"
                                : file.StreamExists(prefix + "Workbook")             ? "xls"
                                : file.StreamExists(prefix + "PowerPoint Document") ? "ppt"
                                                                                     : nullptr;
        if (extension != nullptr) pages.AddEmbedded(stem + "." + extension, std::string(whole));
    }
}

}  // namespace

void AddEmbeddedObject(const std::string& name, std::string bytes, DocumentPages& pages) {
    const std::string file_name = FinalComponent(name);
    if (!ole2::HasCompoundFileSignature(bytes)) {
        pages.AddEmbedded(file_name, std::move(bytes));
        return;
    }
    ole2::Error error;
    const std::unique_ptr<ole2::CompoundFile> file = ole2::CompoundFile::OpenMemory(bytes, &error);
    if (file != nullptr) AddStorage(*file, "", file_name, bytes, pages);
}

void AddPresentationObjects(std::string_view document, DocumentPages& pages, std::u16string& macros) {
    constexpr uint16_t kExOleObjStg = 0x1011;
    int number = 0;
    // The objects are records of the stream's top level, each reached by the persist directory.
    for (size_t at = 0; at + 8 <= document.size();) {
        uint16_t version_instance = 0, type = 0;
        uint32_t length = 0;
        ReadU16(document, at, &version_instance);
        ReadU16(document, at + 2, &type);
        ReadU32(document, at + 4, &length);
        if (length > document.size() - at - 8) break;
        const std::string_view data = document.substr(at + 8, length);
        at += 8 + static_cast<size_t>(length);
        if (type != kExOleObjStg) continue;
        const std::string name = "oleObject" + std::to_string(++number) + ".bin";
        if ((version_instance >> 4) == 0) {
            AddEmbeddedObject(name, std::string(data), pages);
            continue;
        }
        uint32_t size = 0;   // the decompressed size, then the zlib stream
        if (!ReadU32(data, 0, &size) || size > kMaxObjectBytes) continue;
        std::string object(size, '\0');
        uLongf produced = size;
        if (uncompress(reinterpret_cast<Bytef*>(&object[0]), &produced, reinterpret_cast<const Bytef*>(data.data() + 4),
                       static_cast<uLong>(data.size() - 4)) != Z_OK) {
            continue;
        }
        object.resize(produced);
        // PowerPoint keeps its VBA project in a compressed record of this kind.
        ole2::Error error;
        const std::unique_ptr<ole2::CompoundFile> project =
            ole2::HasCompoundFileSignature(object) ? ole2::CompoundFile::OpenMemory(object, &error) : nullptr;
        if (project != nullptr && project->StreamExists("VBA/dir")) {
            macros += MacroSource(*project, "");
            continue;
        }
        AddEmbeddedObject(name, std::move(object), pages);
    }
}

void AddStorageObjects(const ole2::CompoundFile& file, DocumentPages& pages) {
    std::vector<ole2::Entry> entries;
    ole2::Error error;
    if (file.Children("ObjectPool", &entries, &error)) {
        for (const ole2::Entry& entry : entries) {
            if (entry.type == ole2::EntryType::kStorage) AddStorage(file, "ObjectPool/" + entry.name, entry.name, "", pages);
        }
    }
    entries.clear();
    if (!file.Children("", &entries, &error)) return;
    for (const ole2::Entry& entry : entries) {
        if (entry.type == ole2::EntryType::kStorage && entry.name.compare(0, 3, "MBD") == 0) {
            AddStorage(file, entry.name, entry.name, "", pages);
        }
    }
}

}  // namespace kavrin
