// Image preparation for the OCR companions: the image type ids, decoding with pages, the variant recipes and the 24-bit bitmap they are saved as.
//
// Built on leptonica where the build has it; without it every image type is unknown (id 0), so
// the image routes give up on each image as for an absent image library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/nxstring.h"

namespace norvex {

// The type id of TIFF, the one format whose pages are scanned one by one.
inline constexpr uint32_t kTiffTypeId = 6;
// Images with more pixels than this (a GIF: its frames together) are refused before their
// pixels are allocated.
inline constexpr uint64_t kMaxImagePixels = uint64_t{64} << 20;

// The type id for the text after the last "." of `path` (letter case ignored): bmp 1, gif 2,
// jpg/jpeg 3, png 4, tif/tiff 6; 0 without a ".", for an unknown extension and when the build
// has no image library. Decoding goes by the file's content among these five formats.
uint32_t GetImageFileTypeW(const nxstring& path);

// The variants the image flow hands to the OCR companions.
enum class ImageRecipe {
    kPlain,       // as decoded
    kThreshold,   // black and white by a local (Sauvola) threshold
    kFlipped,     // top to bottom
    kTurned90,    // a quarter turn clockwise
    kTurned180,   // half a turn
};

// One decoded picture: a page of a file, with the number of pages the file holds.
class SourceImage {
public:
    SourceImage();
    ~SourceImage();
    SourceImage(const SourceImage&) = delete;
    SourceImage& operator=(const SourceImage&) = delete;

    // Decodes page `page` (0-based) of the file; false when it cannot be read, is no image of
    // a known format, is larger than kMaxImagePixels or has no such page.
    bool Load(const nxstring& path, uint32_t type_id, int page = 0);
    // Decodes page `page` of the file bytes, refusing more than `max_pixels` pixels.
    bool Decode(const uint8_t* data, size_t size, int page, uint64_t max_pixels);
    bool IsValid() const;
    // The number of pages of the file loaded last (1 for formats without pages; 0 when invalid).
    int FrameCount() const;

    // The recipe applied to a copy of this image, raised to 24 bits and encoded as a BMP file;
    // this image stays as decoded. False when invalid or when encoding failed.
    bool EncodeVariant(ImageRecipe recipe, std::vector<uint8_t>& bitmap) const;
    // EncodeVariant written to `bitmap_path`; false when nothing was written.
    bool SaveVariant(ImageRecipe recipe, const nxstring& bitmap_path) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Loads the source (first page) afresh and saves the recipe's variant to `bitmap_path`.
// False when the source did not load or the bitmap was not written.
bool MakeVariant(const nxstring& source, uint32_t type_id, ImageRecipe recipe, const nxstring& bitmap_path);

// Loads page `page` (0-based) of the source and saves it as it is to `bitmap_path`.
bool ExtractPage(const nxstring& source, uint32_t type_id, int page, const nxstring& bitmap_path);

}  // namespace norvex
