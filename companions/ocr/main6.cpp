// Pylith.dll of generation 6 (res/): recognises the one bitmap it is given and writes its text in the ANSI code page beside it.
//
//   Pylith.dll "<folder>/<base>.BMP"   writes <folder>/<base>.TXT and exits (status: ocr_job.h)
#include "ocr_job.h"
#include "platform/posix/native_path.h"

using namespace norvex;

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == 0) return kOcrUsage;
    LimitRecognitionThreads();
    const nxstring bitmap = platform::EnginePath(argv[1]);
    // The text file keeps the bitmap's folder and base name; only a dot in the final name counts.
    const size_t separator = bitmap.rfind(kPathSeparator);
    const size_t dot = bitmap.rfind(NX('.'));
    const nxstring stem = dot != nxstring::npos && (separator == nxstring::npos || dot > separator)
                              ? bitmap.substr(0, dot)
                              : bitmap;
    Recognizer recognizer;
    const int loaded = LoadRecognizer(recognizer, kLanguageDataFolder);
    if (loaded != kOcrDone) return loaded;
    return RecognizeToFile(recognizer, bitmap, stem + NX(".TXT"), TextForm::kAnsi);
}
