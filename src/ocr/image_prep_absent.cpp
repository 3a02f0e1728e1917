// Image preparation in a build without an image library: no image type is known and nothing decodes.
#if !NORVEX_HAS_LEPTONICA
#include "adapters/leptonica/image_prep.h"

namespace norvex {

struct SourceImage::State {};

SourceImage::SourceImage() = default;
SourceImage::~SourceImage() = default;

uint32_t GetImageFileTypeW(const nxstring& /*path*/) { return 0; }

bool SourceImage::Load(const nxstring& /*path*/, uint32_t /*type_id*/, int /*page*/) { return false; }

bool SourceImage::Decode(const uint8_t* /*data*/, size_t /*size*/, int /*page*/, uint64_t /*max_pixels*/) {
    return false;
}

bool SourceImage::IsValid() const { return false; }

int SourceImage::FrameCount() const { return 0; }

bool SourceImage::EncodeVariant(ImageRecipe /*recipe*/, std::vector<uint8_t>& bitmap) const {
    bitmap.clear();
    return false;
}

bool SourceImage::SaveVariant(ImageRecipe /*recipe*/, const nxstring& /*bitmap_path*/) const { return false; }

}  // namespace norvex
#endif
