// The binary office conversions: open the compound file, hand its streams to the format's reader, write each page's text.
#include "office_binary.h"

#include <cstdio>
#include <map>
#include <memory>

#include "code_pages.h"
#include "embedded_objects.h"
#include "macro_source.h"
#include "excel_binary.h"
#include "ole2_storage.h"
#include "powerpoint_binary.h"
#include "word_binary.h"

namespace kavrin {

namespace {

// No stream larger than this is read; real documents stay far below it.
constexpr size_t kMaxStreamBytes = 128u * 1024 * 1024;

int Unreadable(const ConversionJob& job, const std::string& problem) {
    std::fprintf(stderr, "Kavrin: %s: %s\n", job.source.c_str(), problem.c_str());
    return kExitUnreadable;
}

std::unique_ptr<ole2::CompoundFile> OpenSource(const ConversionJob& job, std::string* problem) {
    ole2::Error error;
    std::unique_ptr<ole2::CompoundFile> file = ole2::CompoundFile::Open(job.source, &error);
    if (file == nullptr) *problem = error.message;
    return file;
}

// The stream at `path`, or "" when it is absent; false when it exists and cannot be read.
bool ReadOptionalStream(const ole2::CompoundFile& file, const char* path, std::string* bytes, std::string* problem) {
    ole2::Error error;
    if (file.ReadStream(path, kMaxStreamBytes, bytes, &error)) return true;
    if (error.code == ole2::ErrorCode::kNotFound) return true;
    *problem = error.message;
    return false;
}

// Writes each piece as "<stem>TXT_PAGE<page>_ID<n>.TXT", n counting the pieces of one page, then
// the objects embedded in the file's storages and in `presentation`, a PowerPoint Document stream,
// whose macros join page 1 as those of Word and Excel files do.
int WriteText(const ConversionJob& job, const OfficeText& text, const ole2::CompoundFile& file,
              std::string_view presentation = {}) {
    ConversionOutputs outputs(job.destination);
    if (text.status == OfficeText::Status::kEncrypted) return outputs.Encrypted() ? kExitEncrypted : kExitOutputFailed;
    if (text.status != OfficeText::Status::kRead) return Unreadable(job, text.problem);
    std::map<int, int> pieces_of_page;
    for (const PageText& piece : text.pages) {
        if (!outputs.Utf16Text(piece.page, ++pieces_of_page[piece.page], piece.text)) return kExitOutputFailed;
    }
    // The macros of Word ("Macros") and Excel ("_VBA_PROJECT_CUR") files, a piece of page 1.
    for (const char* project : {"Macros", "_VBA_PROJECT_CUR"}) {
        const std::u16string source = MacroSource(file, project);
        if (HasVisibleText(source) && !outputs.Utf16Text(1, ++pieces_of_page[1], source)) return kExitOutputFailed;
    }
    DocumentPages objects;
    AddStorageObjects(file, objects);
    std::u16string presentation_macros;
    AddPresentationObjects(presentation, objects, presentation_macros);
    if (HasVisibleText(presentation_macros) && !outputs.Utf16Text(1, ++pieces_of_page[1], presentation_macros)) {
        return kExitOutputFailed;
    }
    return objects.WriteUtf16(outputs) ? kExitConverted : kExitOutputFailed;
}

}  // namespace

int ConvertWordBinary(const ConversionJob& job) {
    std::string problem;
    const std::unique_ptr<ole2::CompoundFile> file = OpenSource(job, &problem);
    if (file == nullptr) return Unreadable(job, problem);
    std::string document, table0, table1;
    ole2::Error error;
    if (!file->ReadStream("WordDocument", kMaxStreamBytes, &document, &error)) return Unreadable(job, error.message);
    if (!ReadOptionalStream(*file, "0Table", &table0, &problem) ||
        !ReadOptionalStream(*file, "1Table", &table1, &problem)) {
        return Unreadable(job, problem);
    }
    return WriteText(job, ReadWordText({document, table0, table1}, DecodeCodePage), *file);
}

int ConvertExcelBinary(const ConversionJob& job) {
    std::string problem;
    const std::unique_ptr<ole2::CompoundFile> file = OpenSource(job, &problem);
    if (file == nullptr) return Unreadable(job, problem);
    std::string workbook;
    ole2::Error error;
    // Excel 5/95 names its workbook stream "Book".
    if (!file->ReadStream("Workbook", kMaxStreamBytes, &workbook, &error) &&
        (error.code != ole2::ErrorCode::kNotFound || !file->ReadStream("Book", kMaxStreamBytes, &workbook, &error))) {
        return Unreadable(job, error.message);
    }
    return WriteText(job, ReadExcelText(workbook, DecodeCodePage), *file);
}

int ConvertPowerPointBinary(const ConversionJob& job) {
    std::string problem;
    const std::unique_ptr<ole2::CompoundFile> file = OpenSource(job, &problem);
    if (file == nullptr) return Unreadable(job, problem);
    // Encrypted presentations keep their summary in an encrypted stream of its own.
    if (file->StreamExists("EncryptedSummary")) return WriteText(job, OfficeText::Encrypted(), *file);
    std::string document, current_user;
    ole2::Error error;
    if (!file->ReadStream("PowerPoint Document", kMaxStreamBytes, &document, &error)) {
        return Unreadable(job, error.message);
    }
    if (!ReadOptionalStream(*file, "Current User", &current_user, &problem)) return Unreadable(job, problem);
    return WriteText(job, ReadPowerPointText({document, current_user}), *file, document);
}

}  // namespace kavrin
