// Pylith.dll of generation 6 (res/): recognises the one bitmap it is given and writes its text in the ANSI code page beside it.
//
//   Pylith.dll "<folder>/<base>.BMP"   writes <folder>/<base>.TXT and exits (status: ocr_job.h)
#include "ocr_job.h"
#include "platform/platform.h"

using namespace norvex;

int main(int argc, char** argv) {
    const std::vector<nxstring> arguments = platform::ProgramArguments(argc, argv);
    if (arguments.size() != 1 || arguments[0].empty()) return kOcrUsage;
    LimitRecognitionThreads();
    const nxstring& bitmap = arguments[0];
    // The text file keeps the bitmap's folder and base name; only a dot in the final name counts.
    const size_t separator = bitmap.rfind(kPathSeparator);
    const size_t dot = bitmap.rfind(NX('.'));
    const nxstring stem = dot != nxstring::npos && (separator == nxstring::npos || dot > separator)
                              ? bitmap.substr(0, dot)
                              : bitmap;
    Recognizer recognizer;
    const int loaded = LoadRecognizer(recognizer, LanguageDataFolder());
    if (loaded != kOcrDone) return loaded;
    return RecognizeToFile(recognizer, bitmap, stem + NX(".TXT"), TextForm::kAnsi);
}
