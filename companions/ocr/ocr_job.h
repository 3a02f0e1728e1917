// One recognition job of the OCR companion: a bitmap read and recognised, its text written in the generation's encoding.
#pragma once

#include "base/nxstring.h"
#include "recognizer.h"

namespace norvex {

// Exit statuses of Pylith.dll.
enum OcrExit : int {
    kOcrDone = 0,
    kOcrUsage = 1,
    kOcrBitmapRefused = 2,     // not an image, truncated or too large
    kOcrLanguageMissing = 3,   // the language data cannot be found or loaded
    kOcrWriteFailed = 4,
    kOcrChannelFailed = 5,     // generation 8: the channel cannot be opened
};

// How the recognised text is written: the ANSI code page (generation 6) or UTF-16LE (generation 8).
enum class TextForm { kAnsi, kUtf16 };

// Keeps tesseract's OpenMP parallel regions on one thread: they make one recognition no
// faster, and an engine runs several recognisers side by side.
void LimitRecognitionThreads();

// Loads the languages from `data_folder`; kOcrLanguageMissing after one log line naming what is missing.
int LoadRecognizer(Recognizer& recognizer, const std::string& data_folder);

// Recognises `bitmap_path` and writes the text to `text_path`; the exit status. A refused bitmap
// or a failed write is named in one log line and leaves no text file.
int RecognizeToFile(Recognizer& recognizer, const nxstring& bitmap_path, const nxstring& text_path, TextForm form);

// Writes `status` in decimal to `status_path`: generation 8's sign that a request is finished.
void WriteStatusFile(const nxstring& status_path, int status);

}  // namespace norvex
