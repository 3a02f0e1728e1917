// The text and pictures of a document, collected page by page before any output is written.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion.h"

namespace kavrin {

// Page numbers and picture numbers in output names have at most four digits; text of later
// pages joins page 9999, and pictures past the 9999th are left out. This also bounds how many
// files one document can make the converter write.
inline constexpr int kMaxPageNumber = 9999;

class DocumentPages {
public:
    // The text of a page (1 for the first); created empty on first use.
    std::u16string& Page(int page);
    // Appends UTF-8 text (as pugixml gives it) to a page.
    void AppendUtf8(int page, std::string_view utf8);
    void AddPicture(int page, std::string extension, std::string bytes);
    // A file the document embeds (a workbook in a report, an attached PDF), scanned on its own
    // under its name; at most kMaxPageNumber are kept.
    void AddEmbedded(std::string name, std::string bytes);

    // Writes every page that holds more than white space as UTF-16, then every picture
    // numbered within its page, then the embedded files; false when an output could not be written.
    bool WriteUtf16(ConversionOutputs& outputs) const;

private:
    struct Picture {
        int page;
        std::string extension;
        std::string bytes;
    };
    std::map<int, std::u16string> pages_;
    int last_page_ = 0;   // the highest page asked for so far
    std::vector<Picture> pictures_;
    std::vector<std::pair<std::string, std::string>> embedded_;   // name, bytes
};

// Appends UTF-8 bytes to UTF-16 text; ill-formed sequences become U+FFFD.
void AppendUtf8To(std::u16string& out, std::string_view utf8);

}  // namespace kavrin
