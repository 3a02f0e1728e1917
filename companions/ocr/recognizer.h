// Text recognition of bitmaps with tesseract: the model is loaded once and serves every bitmap of the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace norvex {

// Where the language data is read from at run time (never downloaded): on Windows the "tessdata"
// folder beside the program (the build and the zip put it there), elsewhere where Debian installs it.
// The folder is named in the platform's narrow form (platform::NarrowPath), which holds any name.
std::string LanguageDataFolder();
// The languages recognised, in tesseract's "+" form.
inline constexpr const char* kLanguages = "eng+chi_sim";
// Orientation and script detection's data (Debian's tesseract-ocr-osd), used when present.
inline constexpr const char* kOrientationData = "osd";

class Recognizer {
public:
    Recognizer();
    ~Recognizer();
    Recognizer(const Recognizer&) = delete;
    Recognizer& operator=(const Recognizer&) = delete;

    // Loads the languages from `data_folder` (in the narrow form above); false with `error` naming a missing language file
    // or the failed load.
    bool Load(const std::string& data_folder, std::string& error);
    // The UTF-8 text of the bitmap file bytes, checked first (CheckBitmap); false with `error`.
    // A skewed page (up to 15 degrees and somewhat beyond) is turned level first; a page whose text reads poorly
    // is turned by the quarter turns orientation detection finds and read again.
    bool Recognize(const std::vector<uint8_t>& bitmap, std::string& text, std::string& error);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Removes the spaces tesseract puts between two Chinese, Japanese or Korean characters, so a
// keyword written without spaces matches the recognised text.
std::string JoinIdeographs(const std::string& utf8);

}  // namespace norvex
