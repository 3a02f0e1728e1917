// Taking a package's embedded pictures into its pages.
#include "package_pictures.h"

#include <cctype>

#include "package_relations.h"

namespace kavrin {

namespace {

// The picture types the engine's image scan takes.
bool IsPictureExtension(std::string extension) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 0x7F can be.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {"bmp", "jpg", "jpeg", "png", "gif", "tif", "tiff", "emf", "wmf", "dib"}) {
        if (extension == known) return true;
    }
    return false;
}

}  // namespace

void PackagePictures::Add(const std::string& name, int page) {
    const std::string extension = ExtensionOfMember(name);
    // The order matters: only a named member of a picture type gets into taken_. It gets there
    // before the read, so a member that cannot be read is not tried again.
    if (name.empty() || !IsPictureExtension(extension) || !taken_.insert(name).second) return;
    std::string bytes;
    if (package_.Read(name, bytes)) pages_.AddPicture(page, extension, std::move(bytes));
}

void PackagePictures::AddRemaining(const std::string& folder) {
    for (const std::string& name : package_.Names()) {
        // The size test leaves out an entry for the folder itself. Pictures a page already showed
        // are turned away by taken_ in Add.
        if (name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0) Add(name, 1);
    }
}

}  // namespace kavrin
