// The recognizer on tesseract and leptonica: language data checked and read through the platform layer, tesseract's own chatter silenced, the source resolution set, pages turned upright.
#include "recognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <cmath>

#include "base/utf8.h"
#include "bitmap_check.h"
#include "platform/platform.h"
#include "readers/whole_file.h"

namespace norvex {

namespace {

// Where tesseract's own messages go.
#if defined(_WIN32)
const char* const kNullDevice = "NUL";
#else
const char* const kNullDevice = "/dev/null";
#endif

// M_PI is not standard C++ (MinGW's <cmath> has it only outside strict modes).
constexpr float kRadiansPerDegree = 3.14159265358979f / 180;

// Language data is read through the platform layer, never through the C library (which takes
// the ANSI code page on Windows, where a program folder's name may lie outside it): file names
// are in the platform's narrow form (platform::NarrowPath).
bool Readable(const std::string& file) {
    platform::InputFile readable;
    return readable.Open(platform::PathFromNarrow(file)) == 0;
}

// tesseract's file reader: the whole file `name` into `data`.
bool ReadLanguageFile(const char* name, std::vector<char>* data) {
    WholeFile file;
    if (!ReadWholeFile(platform::PathFromNarrow(name), file)) return false;
    data->assign(file.data(), file.data() + file.size);
    return true;
}

// Loads `languages` from `data_folder` into `api` through ReadLanguageFile; 0 on success.
int InitFromFolder(tesseract::TessBaseAPI& api, const std::string& data_folder, const char* languages,
                   tesseract::OcrEngineMode mode) {
    // With no bytes of data given, the first argument is the folder the reader is handed names in.
    return api.Init(data_folder.c_str(), 0, languages, mode, nullptr, 0, nullptr, nullptr, false, ReadLanguageFile);
}

// Bitmaps that carry no resolution are taken as scans at this one; tesseract misreads text
// sizes without it.
constexpr int kDefaultResolution = 300;

// Skew is searched within this many degrees either way, in steps of one degree (leptonica gives no
// confidence to an angle at the edge of the sweep, so the sweep reaches past the 15 degrees served).
constexpr float kSkewSweepDegrees = 20.0f;
constexpr float kSkewSweepStep = 1.0f;
// Text recognised at this mean confidence or better is taken as upright: orientation detection
// runs only below it, so an upright page costs one recognition.
constexpr int kUprightConfidence = 75;
// Skew found with less confidence than this, or smaller than this angle, is left as it is. A few
// lines of text give leptonica a confidence of 2.5 to 4 at 15 degrees; its own deskew wants 3.
constexpr float kMinSkewConfidence = 2.0f;
constexpr float kMinSkewDegrees = 0.5f;
constexpr int kSkewReduction = 2;
constexpr l_int32 kBinaryThreshold = 130;
// Orientation detection's confidence below which its answer is not acted on.
constexpr float kMinOrientationConfidence = 1.0f;

// Covers more than ideographs: radicals, kana and CJK punctuation lie in the first range, Hangul
// syllables in the second, full-width and half-width forms in the fourth. A space between any two
// of these is dropped by JoinIdeographs.
bool IsIdeograph(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// An owned leptonica image, destroyed with the object.
class OwnedPix {
public:
    explicit OwnedPix(PIX* pix = nullptr) : pix_(pix) {}
    ~OwnedPix() { pixDestroy(&pix_); }
    OwnedPix(const OwnedPix&) = delete;
    OwnedPix& operator=(const OwnedPix&) = delete;
    PIX* get() const { return pix_; }

private:
    PIX* pix_;
};

// The page turned level when leptonica finds its text lines skewed; null when they are level
// enough or no angle can be told.
PIX* Leveled(PIX* page) {
    OwnedPix binary(pixConvertTo1(page, kBinaryThreshold));
    if (binary.get() == nullptr) return nullptr;
    float angle = 0, confidence = 0;
    if (pixFindSkewSweepAndSearch(binary.get(), &angle, &confidence, kSkewReduction, kSkewReduction,
                                  kSkewSweepDegrees, kSkewSweepStep, 0.01f) != 0 ||
        confidence < kMinSkewConfidence || std::fabs(angle) < kMinSkewDegrees) {
        return nullptr;
    }
    // Turned within a canvas of the original size grown to hold the corners.
    return pixRotate(page, angle * kRadiansPerDegree, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE,
                     pixGetWidth(page), pixGetHeight(page));
}
}  // namespace

struct Recognizer::State {
    tesseract::TessBaseAPI api;
    tesseract::TessBaseAPI orientation;   // "osd": orientation and script detection
    bool loaded = false;
    // Orientation detection's data is loaded when a page first needs it: most pages read well
    // as they lie, and the load would delay every start. Without the data pages are read as
    // they lie.
    std::string orientation_data;   // the folder; emptied once the load was tried
    bool orientation_loaded = false;

    bool LoadOrientation() {
        if (orientation_data.empty()) return orientation_loaded;
        const std::string file = orientation_data + "/" + kOrientationData + ".traineddata";
        if (Readable(file)) {
            orientation.SetVariable("debug_file", kNullDevice);
            orientation_loaded =
                InitFromFolder(orientation, orientation_data, kOrientationData, tesseract::OEM_TESSERACT_ONLY) == 0;
            orientation.SetVariable("debug_file", kNullDevice);
            orientation.SetPageSegMode(tesseract::PSM_OSD_ONLY);
        }
        orientation_data.clear();
        return orientation_loaded;
    }

    // The text of `pix` and its mean word confidence (0 to 100).
    int RecognizeOnce(PIX* pix, int resolution, std::string& text) {
        api.SetImage(pix);
        api.SetSourceResolution(resolution);
        char* recognised = api.GetUTF8Text();
        text = recognised != nullptr ? JoinIdeographs(recognised) : std::string();
        delete[] recognised;
        const int confidence = api.MeanTextConf();
        api.Clear();
        return confidence;
    }
    // Clockwise quarter turns that bring the page upright; 0 when it is or nothing tells.
    int QuarterTurnsToUpright(PIX* pix, int resolution) {
        if (!LoadOrientation()) return 0;
        orientation.SetImage(pix);
        orientation.SetSourceResolution(resolution);
        int degrees = 0;
        float confidence = 0;
        const char* script = nullptr;
        float script_confidence = 0;
        const bool detected = orientation.DetectOrientationScript(&degrees, &confidence, &script, &script_confidence);
        orientation.Clear();
        if (!detected || confidence < kMinOrientationConfidence) return 0;
        // `degrees` is how far the page was turned clockwise; turning it on by the rest of a
        // full turn puts it upright.
        return (4 - (degrees / 90) % 4) % 4;
    }
};

// Leptonica's message level is a setting of the whole process, not of this object.
Recognizer::Recognizer() : state_(std::make_unique<State>()) { setMsgSeverity(L_SEVERITY_NONE); }

Recognizer::~Recognizer() {
    if (state_->loaded) state_->api.End();
    if (state_->orientation_loaded) state_->orientation.End();
}

bool Recognizer::Load(const std::string& data_folder, std::string& error) {
    std::string languages = kLanguages;
    for (size_t begin = 0; begin <= languages.size();) {
        size_t end = languages.find('+', begin);
        if (end == std::string::npos) end = languages.size();
        const std::string file = data_folder + "/" + languages.substr(begin, end - begin) + ".traineddata";
        if (!Readable(file)) {
            error = "language data missing: " + file;
            return false;
        }
        begin = end + 1;
    }
    // Tesseract writes its progress and warnings to this file; nothing may reach the host.
    state_->api.SetVariable("debug_file", kNullDevice);
    if (InitFromFolder(state_->api, data_folder, kLanguages, tesseract::OEM_LSTM_ONLY) != 0) {
        error = std::string("language data could not be loaded from ") + data_folder;
        return false;
    }
    state_->api.SetVariable("debug_file", kNullDevice);
    state_->loaded = true;
    state_->orientation_data = data_folder;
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
    OwnedPix page(pixReadMemBmp(bitmap.data(), bitmap.size()));
    if (page.get() == nullptr) {
        error = "not a bitmap";
        return false;
    }
    const int resolution = pixGetXRes(page.get()) > 0 ? pixGetXRes(page.get()) : kDefaultResolution;
    OwnedPix level(Leveled(page.get()));
    PIX* upright = level.get() != nullptr ? level.get() : page.get();
    const int confidence = state_->RecognizeOnce(upright, resolution, text);
    if (confidence >= kUprightConfidence || text.find_first_not_of(" \n") == std::string::npos) return true;
    // Poorly read text may lie on its side or upside down: orientation detection says how far
    // to turn it, and the turned page's text is kept when it reads better.
    const int quarter_turns = state_->QuarterTurnsToUpright(upright, resolution);
    if (quarter_turns == 0) return true;
    OwnedPix turned(pixRotateOrth(upright, quarter_turns));
    if (turned.get() == nullptr) return true;
    std::string turned_text;
    if (state_->RecognizeOnce(turned.get(), resolution, turned_text) > confidence) text = std::move(turned_text);
    return true;
}

std::string LanguageDataFolder() {
#if defined(_WIN32)
    const nxstring program = platform::ExecutablePath();
    return platform::NarrowPath(program.substr(0, program.find_last_of(kPathSeparator) + 1) + NX("tessdata"));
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
            // The code point is used only for the test; the bytes of the sequence are copied as
            // they stand.
            const base::Utf8Sequence sequence = base::ReadUtf8Sequence(bytes + at, utf8.size() - at);
            c = sequence.code_point;
            length = sequence.length;
        }
        if (c == ' ') {
            ++pending_spaces;
        } else {
            // Spaces are held back until the next character is known. "中 文 a" becomes "中文 a": the
            // first space has an ideograph on both sides, the second does not. A line break counts
            // as an ordinary character, so spaces beside it stay.
            if (!(IsIdeograph(previous) && IsIdeograph(c))) out.append(pending_spaces, ' ');
            pending_spaces = 0;
            out.append(utf8, at, length);
            previous = c;
        }
        at += length;
    }
    // Spaces at the end have no right-hand neighbour and are kept.
    out.append(pending_spaces, ' ');
    return out;
}

}  // namespace norvex
