// The image route's exchange with the OCR companion: the size test, stale result files, the engine's recognisers (generation 8) or the one-shot run (generation 6), and the scan of their text.
#include "companion_clients/ocr_process.h"
#include "log/log.h"
#include "match/match_mode.h"
#include "platform/platform.h"
#include "readers/text_readers.h"
#include "routes/routes.h"
#include "text/convert.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

constexpr int64_t kMinimumBitmapSize = 1024;
// A recogniser's answer, its start (the model loads in well under a second) included.
constexpr uint32_t kOcr8AnswerMs = 20000;
// Generation 6's text is scanned this long after its run; a recogniser's answer needs no pause,
// since its status file is written only after the text file is closed.
constexpr uint32_t kSettleMs = 10;

// False after the size test's log line when the bitmap is missing, a folder or under 1024 bytes.
bool PassesSizeTest(const nxstring& bitmap_path, const char* function) {
    const platform::FileStatus status = platform::GetFileStatus(bitmap_path);
    const int64_t size = status.exists && !status.is_directory ? status.size : 0;
    if (size >= kMinimumBitmapSize) return true;
    LogPrefix(LOG_E, kLogUnit, __LINE__, AsciiToWide(function).c_str());
    LogMessage(NX("File Size Too Small (%ws) Failed\n"), bitmap_path.c_str());
    return false;
}

void DeleteResultFiles(std::initializer_list<const nxstring*> paths) {
    for (const nxstring* path : paths) DeleteIfPresent(*path);
}

int ScanRecognizedText(RouteContext& context, CFileInfo& record, const nxstring& text_path, uint32_t mode) {
    RecordSink sink(context.worker.Matcher(), record);
    return ScanFileDataRAW(sink, text_path, mode, context.buffer, context.bytes_find);
}

}  // namespace

int ScanFileDataOCRHw6(RouteContext& context, CFileInfo& record, const nxstring& bitmap_path) {
    // folder + separator + base name of the bitmap, and the companion's four result files.
    const size_t dot = bitmap_path.rfind(NX('.'));
    const nxstring stem = bitmap_path.substr(0, dot);
    const nxstring chr = stem + NX(".CHR"), sim = stem + NX(".SIM"), trc = stem + NX(".TRC"),
                   txt = stem + NX(".TXT");
    if (!PassesSizeTest(bitmap_path, "CNorvex::ScanFileDataOCRHw6")) return 0;
    DeleteResultFiles({&trc, &sim, &chr, &txt});
    // Every thread runs its own companion process: nothing is shared but the program file.
    const int ran = context.scan.IsStopScan() == 0 ? TransHwOcr6TextW(bitmap_path, context.worker.OcrFolder(), context.worker.CompanionChildren()) : 0;
    int result = 0;
    if (ran == 1) {
        platform::SleepMs(kSettleMs);
        result = ScanRecognizedText(context, record, txt, MATCH_ANSI);
    }
    DeleteResultFiles({&trc, &sim, &chr, &txt});
    return result;
}

int ScanFileDataOCRHw8(RouteContext& context, CFileInfo& record, const nxstring& bitmap_path, bool* answered) {
    if (answered != nullptr) *answered = false;
    OcrRecognizers* recognizers = context.worker.Recognizers();
    if (recognizers == nullptr) return 0;
    const nxstring txt = bitmap_path + NX(".TXT"), pst = bitmap_path + NX(".PST");
    if (!PassesSizeTest(bitmap_path, "CNorvex::ScanFileDataOCRHw8")) return 0;
    DeleteResultFiles({&txt, &pst});
    ScanControl& control = context.scan;
    const OcrRecognizers::Answer answer =
        recognizers->Recognize(bitmap_path, [&control] { return control.IsStopScan() != 0; }, kOcr8AnswerMs);
    if (answered != nullptr) *answered = answer == OcrRecognizers::Answer::kAnswered;
    const int result = answer == OcrRecognizers::Answer::kAnswered ? ScanRecognizedText(context, record, txt, MATCH_UTF16) : 0;
    DeleteResultFiles({&txt, &pst});
    return result;
}

int RecognizeBitmap(RouteContext& context, CFileInfo& record, const nxstring& bitmap_path) {
    bool answered = false;
    const int found = ScanFileDataOCRHw8(context, record, bitmap_path, &answered);
    if (answered || context.scan.IsStopScan() != 0) return found;
    return ScanFileDataOCRHw6(context, record, bitmap_path);
}

}  // namespace norvex
