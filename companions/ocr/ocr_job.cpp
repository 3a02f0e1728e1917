// Recognition jobs: the bitmap read whole, recognised, and its text converted and written beside it.
#include "ocr_job.h"

#ifdef _OPENMP
#include <omp.h>
#endif

#include "log/log.h"
#include "platform/platform.h"
#include "readers/whole_file.h"
#include "text/convert.h"

namespace norvex {

// Runs a recognition job from file to file and turns its outcome into an exit status.
// LoadRecognizer comes first and once; RecognizeToFile can then be called for one bitmap after
// another with the same Recognizer, and WriteStatusFile records the result where a status file is
// wanted. Failures end in a log line.
NX_LOG_UNIT("Pylith");

void LimitRecognitionThreads() {
#ifdef _OPENMP
    // With no active nesting level allowed, every parallel region of tesseract runs on the
    // calling thread alone, whatever thread count it asks for.
    omp_set_max_active_levels(0);
#endif
}

int LoadRecognizer(Recognizer& recognizer, const std::string& data_folder) {
    std::string error;
    if (recognizer.Load(data_folder, error)) return kOcrDone;
    NX_LOG(LOG_E, "LoadRecognizer", NX("%S\n"), error.c_str());
    return kOcrLanguageMissing;
}

int RecognizeToFile(Recognizer& recognizer, const nxstring& bitmap_path, const nxstring& text_path, TextForm form) {
    WholeFile file;
    std::string text, error;
    if (!ReadWholeFile(bitmap_path, file)) {
        error = "cannot be read";
    } else {
        recognizer.Recognize(std::vector<uint8_t>(file.data(), file.data() + file.size), text, error);
    }
    // The error text alone decides here, for an unreadable file and a refused bitmap alike. A
    // bitmap in which no text was found has no error and still gets its text file.
    if (!error.empty()) {
        NX_LOG(LOG_E, "RecognizeToFile", NX("Bitmap refused (%ws): %S\n"), bitmap_path.c_str(), error.c_str());
        return kOcrBitmapRefused;
    }
    const nxstring wide = Utf8ToWide(text);
    int written;
    if (form == TextForm::kAnsi) {
        const std::string ansi = WideToAnsi(wide);
        written = platform::WriteNewFile(text_path, ansi.data(), ansi.size());
    } else {
        // UTF-16LE: the units as they lie in memory on every target.
        written = platform::WriteNewFile(text_path, wide.data(), wide.size() * sizeof(nxchar));
    }
    if (written != 0) {
        NX_LOG(LOG_E, "RecognizeToFile", NX("Write(%ws) Failed, Error %d.\n"), text_path.c_str(), written);
        return kOcrWriteFailed;
    }
    return kOcrDone;
}

void WriteStatusFile(const nxstring& status_path, int status) {
    const std::string text = std::to_string(status) + "\n";
    const int written = platform::WriteNewFile(status_path, text.data(), text.size());
    // A failed write is only logged; the caller is not told.
    if (written != 0) {
        NX_LOG(LOG_E, "WriteStatusFile", NX("Write(%ws) Failed, Error %d.\n"), status_path.c_str(), written);
    }
}

}  // namespace norvex
