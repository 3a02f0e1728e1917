// The recognizer on tesseract and leptonica: language data checked before loading, tesseract's own chatter silenced, the source resolution set.
#include "recognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <cstdio>

#include "base/utf8.h"
#include "bitmap_check.h"
#include "platform/platform.h"
#include "text/convert.h"

namespace norvex {

namespace {

// Where tesseract's own messages go.
#if defined(_WIN32)
const char* const kNullDevice = "NUL";
#else
const char* const kNullDevice = "/dev/null";
#endif

// Bitmaps that carry no resolution are taken as scans at this one; tesseract misreads text
// sizes without it.
constexpr int kDefaultResolution = 300;

bool IsIdeograph(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

}  // namespace

struct Recognizer::State {
    tesseract::TessBaseAPI api;
    bool loaded = false;
};

Recognizer::Recognizer() : state_(std::make_unique<State>()) { setMsgSeverity(L_SEVERITY_NONE); }

Recognizer::~Recognizer() {
    if (state_->loaded) state_->api.End();
}

bool Recognizer::Load(const std::string& data_folder, std::string& error) {
    std::string languages = kLanguages;
    for (size_t begin = 0; begin <= languages.size();) {
        size_t end = languages.find('+', begin);
        if (end == std::string::npos) end = languages.size();
        const std::string file = data_folder + "/" + languages.substr(begin, end - begin) + ".traineddata";
        std::FILE* readable = std::fopen(file.c_str(), "rb");
        if (readable == nullptr) {
            error = "language data missing: " + file;
            return false;
        }
        std::fclose(readable);
        begin = end + 1;
    }
    // Tesseract writes its progress and warnings to this file; nothing may reach the host.
    state_->api.SetVariable("debug_file", kNullDevice);
    if (state_->api.Init(data_folder.c_str(), kLanguages, tesseract::OEM_LSTM_ONLY) != 0) {
        error = std::string("language data could not be loaded from ") + data_folder;
        return false;
    }
    state_->api.SetVariable("debug_file", kNullDevice);
    state_->loaded = true;
    return true;
}

bool Recognizer::Recognize(const std::vector<uint8_t>& bitmap, std::string& text, std::string& error) {
    text.clear();
    error = CheckBitmap(bitmap.data(), bitmap.size());
    if (!error.empty()) return false;
    if (!state_->loaded) {
        error = "no language data loaded";
        return false;
    }
    PIX* pix = pixReadMemBmp(bitmap.data(), bitmap.size());
    if (pix == nullptr) {
        error = "not a bitmap";
        return false;
    }
    const int resolution = pixGetXRes(pix);
    state_->api.SetImage(pix);
    state_->api.SetSourceResolution(resolution > 0 ? resolution : kDefaultResolution);
    char* recognised = state_->api.GetUTF8Text();
    if (recognised != nullptr) {
        text = JoinIdeographs(recognised);
        delete[] recognised;
    }
    state_->api.Clear();
    pixDestroy(&pix);
    return true;
}

std::string LanguageDataFolder() {
#if defined(_WIN32)
    // tesseract opens its files with the C library, which takes the ANSI code page.
    const nxstring program = platform::ExecutablePath();
    return WideToAnsi(program.substr(0, program.find_last_of(kPathSeparator) + 1) + NX("tessdata"));
#else
    return "/usr/share/tesseract-ocr/5/tessdata";
#endif
}

std::string JoinIdeographs(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    char32_t previous = 0;   // the last code point written
    size_t pending_spaces = 0;
    for (size_t at = 0; at < utf8.size();) {
        char32_t c = bytes[at];
        size_t length = 1;
        if (c >= 0x80) {
            const base::Utf8Sequence sequence = base::ReadUtf8Sequence(bytes + at, utf8.size() - at);
            c = sequence.code_point;
            length = sequence.length;
        }
        if (c == ' ') {
            ++pending_spaces;
        } else {
            if (!(IsIdeograph(previous) && IsIdeograph(c))) out.append(pending_spaces, ' ');
            pending_spaces = 0;
            out.append(utf8, at, length);
            previous = c;
        }
        at += length;
    }
    out.append(pending_spaces, ' ');
    return out;
}

}  // namespace norvex
