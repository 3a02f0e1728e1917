// The page-by-page collection of a document's text and pictures and its UTF-16 outputs.
#include "document_pages.h"

#include <cstdint>
#include <utility>

#include "base/utf8.h"

namespace kavrin {

// ASCII bytes are copied straight across; anything else goes through the sequence decoder, and its
// reported length moves the index. The loop therefore needs that length to be at least 1. Text
// already in `out` is kept.
void AppendUtf8To(std::u16string& out, std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        if (bytes[i] < 0x80) {
            out += static_cast<char16_t>(bytes[i++]);
            continue;
        }
        const norvex::base::Utf8Sequence sequence = norvex::base::ReadUtf8Sequence(bytes + i, utf8.size() - i);
        norvex::base::AppendUtf16(out, sequence.code_point);
        i += sequence.length;
    }
}

std::u16string& DocumentPages::Page(int page) {
    const int number = page < 1 ? 1 : page > kMaxPageNumber ? kMaxPageNumber : page;
    // Readers go through a document mostly page after page: when a later page begins, the one
    // before it gives back what its growth reserved (up to as much again as it holds, which for a
    // large document is as much as its parsed XML), once, so no page is copied twice for it.
    if (number > last_page_) {
        const auto previous = pages_.find(last_page_);
        if (previous != pages_.end()) previous->second.shrink_to_fit();
        last_page_ = number;
    }
    return pages_[number];
}

void DocumentPages::AppendUtf8(int page, std::string_view utf8) { AppendUtf8To(Page(page), utf8); }

void DocumentPages::AddPicture(int page, std::string extension, std::string bytes) {
    // The limit counts pictures of the whole document, so the number within a page, given later in
    // WriteUtf16, also stays within four digits.
    if (pictures_.size() >= static_cast<size_t>(kMaxPageNumber)) return;
    pictures_.push_back({page < 1 ? 1 : page > kMaxPageNumber ? kMaxPageNumber : page, std::move(extension),
                         std::move(bytes)});
}

void DocumentPages::AddEmbedded(std::string name, std::string bytes) {
    if (embedded_.size() >= static_cast<size_t>(kMaxPageNumber)) return;
    embedded_.emplace_back(std::move(name), std::move(bytes));
}

namespace {

bool HasVisibleText(const std::u16string& text) {
    for (const char16_t unit : text) {
        if (unit != u' ' && unit != u'\t' && unit != u'\n' && unit != u'\r' && unit != u'\f') return true;
    }
    return false;
}

}  // namespace

bool DocumentPages::WriteUtf16(ConversionOutputs& outputs) const {
    for (const auto& [page, text] : pages_) {
        if (HasVisibleText(text) && !outputs.Utf16Text(page, 1, text)) return false;
    }
    std::map<int, int> pictures_on_page;
    for (const Picture& picture : pictures_) {
        const int id = ++pictures_on_page[picture.page];
        if (!outputs.Picture(picture.page, id, picture.extension, picture.bytes)) return false;
    }
    int id = 0;
    for (const auto& [name, bytes] : embedded_) {
        if (!outputs.Embedded(++id, name, bytes)) return false;
    }
    return true;
}

}  // namespace kavrin
