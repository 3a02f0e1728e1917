// Image preparation on leptonica: decoding with a pixel limit checked before any pixels exist, TIFF pages, the recipes and the 24-bit BMP encoding.
#include "adapters/leptonica/image_prep.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "readers/text_readers.h"
#include "text/convert.h"
#include "filetypes/extension_lists.h"

namespace norvex {

namespace {

// Pages of one TIFF file counted at most; later pages are not scanned.
constexpr int kMaxTiffPages = 4096;
// findFileFormatBuffer reads this many bytes without being told the size.
constexpr size_t kFormatProbeBytes = 16;

struct TypeName {
    const char* extension;
    uint32_t id;
};
constexpr TypeName kTypeIds[] = {
    {"bmp", 1}, {"gif", 2}, {"jpg", 3}, {"jpeg", 3}, {"png", 4}, {"tif", kTiffTypeId}, {"tiff", kTiffTypeId},
};

// The formats decoded, whatever the extension said: those of the table. Others (PNM, PostScript,
// JPEG 2000 …) are refused; their decoders write to stderr, which belongs to the host.
bool IsDecodedFormat(l_int32 format) {
    return format == IFF_BMP || format == IFF_JFIF_JPEG || format == IFF_PNG || format == IFF_GIF ||
           L_FORMAT_IS_TIFF(format);
}

// Leptonica reports every refused file on stderr, which belongs to the host; it is silenced once.
void SilenceLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

bool WithinLimit(l_int32 width, l_int32 height, uint64_t max_pixels) {
    return width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= max_pixels;
}

// Reads the little-endian 16-bit word at `at`; false when it lies beyond the data.
bool ReadWord(const uint8_t* data, size_t size, size_t at, uint32_t& value) {
    if (at + 2 > size) return false;
    value = uint32_t{data[at]} | uint32_t{data[at + 1]} << 8;
    return true;
}

// Skips the data sub-blocks starting at `at` (each a length byte and that many bytes, ended by 0).
bool SkipSubBlocks(const uint8_t* data, size_t size, size_t& at) {
    while (at < size) {
        const uint8_t length = data[at++];
        if (length == 0) return true;
        at += length;
    }
    return false;
}

// The GIF decoder reads the whole file and allocates every frame it meets before decoding it,
// keeping all of them until it is done; the frames declared, summed, must stay within the
// limit. The walk reads the blocks as the decoder does: it takes the first sub-block of an
// extension on its own and then a chain of sub-blocks up to a 0 length, so that an extension
// whose first sub-block is empty runs on into the bytes after it.
bool GifWithinLimit(const uint8_t* data, size_t size, uint64_t max_pixels) {
    uint32_t width = 0, height = 0;
    if (!ReadWord(data, size, 6, width) || !ReadWord(data, size, 8, height) || size < 13) return false;
    if (!WithinLimit(l_int32(width), l_int32(height), max_pixels)) return false;
    uint64_t frame_pixels = 0;
    size_t at = 13;
    if (data[10] & 0x80) at += 3u << ((data[10] & 7) + 1);
    while (at < size) {
        const uint8_t block = data[at++];
        if (block == 0x3B) return true;   // trailer
        if (block == 0x21) {              // extension: label, one sub-block, then a chain
            if (++at >= size) return true;
            at += 1 + size_t{data[at]};
            if (!SkipSubBlocks(data, size, at)) return true;
        } else if (block == 0x2C) {       // image descriptor
            if (!ReadWord(data, size, at + 4, width) || !ReadWord(data, size, at + 6, height)) return true;
            frame_pixels += uint64_t{width} * height;
            if (width == 0 || height == 0 || frame_pixels > max_pixels) return false;
            const uint8_t flags = at + 8 < size ? data[at + 8] : 0;
            at += 9;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            ++at;   // LZW minimum code size
            if (!SkipSubBlocks(data, size, at)) return true;
        } else {
            return true;   // the decoder stops here too
        }
    }
    return true;
}

// The PNG decoder allocates a buffer of the length each chunk declares before reading it; a
// chunk that claims more bytes than the file holds is refused first (the decoder would fail on
// it after the allocation).
bool PngChunksWithinFile(const uint8_t* data, size_t size) {
    for (size_t at = 8; at + 8 <= size;) {
        const uint64_t length = uint64_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 |
                                uint32_t{data[at + 2]} << 8 | data[at + 3];
        if (length + 12 > size - at) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += 12 + length;   // length, type, data, check sum
    }
    return true;
}

int CountTiffPages(const uint8_t* data, size_t size) {
    int pages = 0;
    l_int32 w, h, bps, spp, res, cmap, format;
    while (pages < kMaxTiffPages &&
           readHeaderMemTiff(data, size, pages, &w, &h, &bps, &spp, &res, &cmap, &format) == 0) {
        ++pages;
    }
    return pages;
}

PIX* ApplyRecipe(PIX* source, ImageRecipe recipe) {
    switch (recipe) {
        case ImageRecipe::kPlain: return pixCopy(nullptr, source);
        case ImageRecipe::kThreshold: {
            PixPtr gray(pixConvertTo8(source, 0));
            PIX* black_white = nullptr;
            if (gray && pixOtsuAdaptiveThreshold(gray.get(), 64, 64, 0, 0, 0.1f, nullptr, &black_white) == 0 &&
                black_white != nullptr) {
                return black_white;
            }
            return pixCopy(nullptr, source);   // a threshold that fails leaves the image as it was
        }
        case ImageRecipe::kFlipped: return pixFlipTB(nullptr, source);
        case ImageRecipe::kTurned90: return pixRotateOrth(source, 1);
        case ImageRecipe::kTurned180: return pixRotateOrth(source, 2);
    }
    return nullptr;
}

}  // namespace

struct SourceImage::State {
    PixPtr pix;
    int frames = 0;
};

SourceImage::SourceImage() : state_(std::make_unique<State>()) {}
SourceImage::~SourceImage() = default;

uint32_t GetImageFileTypeW(const nxstring& path) {
    if (path.find(NX('.')) == nxstring::npos) return 0;
    const std::string ext = WideToUtf8(ExtensionOf(path));
    for (const TypeName& type : kTypeIds) {
        if (EqualsNoCase(ext, std::string(type.extension))) return type.id;
    }
    return 0;
}

bool SourceImage::Load(const nxstring& path, uint32_t type_id, int page) {
    state_->pix.reset();
    state_->frames = 0;
    if (type_id == 0) return false;
    WholeFile file;
    if (!ReadWholeFile(path, file)) return false;
    return Decode(file.data(), file.size, page, kMaxImagePixels);
}

bool SourceImage::Decode(const uint8_t* data, size_t size, int page, uint64_t max_pixels) {
    SilenceLibrary();
    state_->pix.reset();
    state_->frames = 0;
    if (data == nullptr || size < kFormatProbeBytes || page < 0) return false;
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormatBuffer(data, &format) != 0 || !IsDecodedFormat(format)) return false;
    l_int32 w = 0, h = 0, bps = 0, spp = 0, res = 0, cmap = 0, page_format = 0;
    if (L_FORMAT_IS_TIFF(format)) {
        if (readHeaderMemTiff(data, size, page, &w, &h, &bps, &spp, &res, &cmap, &page_format) != 0 ||
            !WithinLimit(w, h, max_pixels)) {
            return false;
        }
        state_->pix.reset(pixReadMemTiff(data, size, page));
        // The page read is one of them, also when the count stops early at a damaged directory.
        state_->frames = std::max(CountTiffPages(data, size), page + 1);
    } else {
        if (page != 0) return false;
        if (format == IFF_GIF) {
            if (!GifWithinLimit(data, size, max_pixels)) return false;
        } else if (format == IFF_PNG && !PngChunksWithinFile(data, size)) {
            return false;
        } else if (pixReadHeaderMem(data, size, &page_format, &w, &h, &bps, &spp, &cmap) != 0 ||
                   !WithinLimit(w, h, max_pixels)) {
            return false;
        }
        state_->pix.reset(pixReadMem(data, size));
        state_->frames = 1;
    }
    // The decoder's own sizes are checked again: a header may claim less than the data holds.
    if (!state_->pix || !WithinLimit(pixGetWidth(state_->pix.get()), pixGetHeight(state_->pix.get()), max_pixels)) {
        state_->pix.reset();
        state_->frames = 0;
        return false;
    }
    return true;
}

bool SourceImage::IsValid() const { return state_->pix != nullptr; }

int SourceImage::FrameCount() const { return state_->frames; }

bool SourceImage::EncodeVariant(ImageRecipe recipe, std::vector<uint8_t>& bitmap) const {
    bitmap.clear();
    if (!state_->pix) return false;
    PixPtr variant(ApplyRecipe(state_->pix.get(), recipe));
    if (!variant) return false;
    // The BMP writer keeps 1, 2, 4 and 8 bits as they are; 32 bits without alpha are written as
    // 24-bit pixels, the form the OCR companions read.
    PixPtr full(pixConvertTo32(variant.get()));
    if (!full) return false;
    pixSetSpp(full.get(), 3);
    l_uint8* encoded = nullptr;
    size_t encoded_size = 0;
    if (pixWriteMemBmp(&encoded, &encoded_size, full.get()) != 0 || encoded == nullptr) return false;
    bitmap.assign(encoded, encoded + encoded_size);
    lept_free(encoded);
    return true;
}

bool SourceImage::SaveVariant(ImageRecipe recipe, const nxstring& bitmap_path) const {
    std::vector<uint8_t> bitmap;
    return EncodeVariant(recipe, bitmap) && platform::WriteNewFile(bitmap_path, bitmap.data(), bitmap.size()) == 0;
}

}  // namespace norvex
