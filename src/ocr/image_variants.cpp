// The image preparation steps that load a file afresh: a variant of its first page, or one page as it is.
#include "adapters/leptonica/image_prep.h"

namespace norvex {

bool MakeVariant(const nxstring& source, uint32_t type_id, ImageRecipe recipe, const nxstring& bitmap_path) {
    SourceImage image;
    return image.Load(source, type_id) && image.SaveVariant(recipe, bitmap_path);
}

bool ExtractPage(const nxstring& source, uint32_t type_id, int page, const nxstring& bitmap_path) {
    SourceImage image;
    return image.Load(source, type_id, page) && image.SaveVariant(ImageRecipe::kPlain, bitmap_path);
}

}  // namespace norvex
