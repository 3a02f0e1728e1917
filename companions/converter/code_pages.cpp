// The iconv conversions behind DecodeCodePage and EncodeAnsi.
#include "code_pages.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>

namespace kavrin {

namespace {

std::string IconvName(int code_page) {
    switch (code_page) {
        case 936: return "GBK";
        case 950: return "BIG5";
        case 932: return "CP932";
        case 949: return "CP949";
        case 65001: return "UTF-8";
        case 10000: return "MACINTOSH";
        default: return "CP" + std::to_string(code_page);
    }
}

class Converter {
public:
    Converter(const std::string& to, const std::string& from) : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; at a unit that does not convert, `bad(out)` is called and
    // `bad_width` input bytes are stepped over.
    template <typename Bad>
    void Run(std::string_view in, size_t bad_width, std::string& out, Bad bad) {
        char* source = const_cast<char*>(in.data());
        size_t left = in.size();
        char buffer[4096];
        while (left > 0) {
            char* target = buffer;
            size_t room = sizeof(buffer);
            const size_t result = iconv(handle_, &source, &left, &target, &room);
            out.append(buffer, static_cast<size_t>(target - buffer));
            if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
            // An invalid or incomplete sequence: replace one unit and go on after it.
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
            bad(out);
            const size_t step = bad_width < left ? bad_width : left;
            source += step;
            left -= step;
        }
        char* target = buffer;
        size_t room = sizeof(buffer);
        iconv(handle_, nullptr, nullptr, &target, &room);
        out.append(buffer, static_cast<size_t>(target - buffer));
    }

private:
    iconv_t handle_;
};

// One decoder per code page for the whole run: a document hands over many short byte runs.
Converter& DecoderFor(int code_page) {
    static std::map<int, std::unique_ptr<Converter>> decoders;
    const auto known = decoders.find(code_page);
    if (known != decoders.end()) return *known->second;
    auto decoder = std::make_unique<Converter>("UTF-16LE", IconvName(code_page));
    // Only code pages iconv knows are kept, so a document naming many others adds nothing.
    if (!decoder->ok() && code_page != 1252) return DecoderFor(1252);
    return *decoders.emplace(code_page, std::move(decoder)).first->second;
}

}  // namespace

void DecodeCodePage(int code_page, std::string_view bytes, std::u16string& out) {
    Converter& converter = DecoderFor(code_page);
    std::string utf16;
    if (converter.ok()) {
        converter.Run(bytes, 1, utf16, [](std::string& o) { o.append("\xFD\xFF", 2); });
    } else {
        for (const char c : bytes) {
            utf16 += c;
            utf16 += '\0';
        }
    }
    for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
        out += static_cast<char16_t>(static_cast<unsigned char>(utf16[i]) | (static_cast<unsigned char>(utf16[i + 1]) << 8));
    }
}

std::string EncodeAnsi(std::u16string_view text) {
    std::string utf16;
    utf16.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    std::string ansi;
    Converter converter("GBK", "UTF-16LE");
    if (!converter.ok()) return ansi;
    converter.Run(utf16, 2, ansi, [](std::string& o) { o += '?'; });
    return ansi;
}

}  // namespace kavrin
