// The member filter an archive request carries, from the host's type lists and the built-in ones.
#include "routes/archive_members.h"

#include <vector>

#include "filetypes/extension_lists.h"
#include "norvex/norvex.h"

namespace norvex {

namespace {

class FilterBuilder {
public:
    void Add(const nxstring& item) {
        if (!text_.empty()) text_ += NX('|');
        text_ += item;
    }
    void Add(const std::vector<nxstring>& items) {
        for (const nxstring& item : items) Add(item);
    }
    void Add(const ExtensionList& list) {
        for (size_t i = 0; i < list.count; ++i) Add(nxstring(list.items[i]));
    }
    const nxstring& text() const { return text_; }

private:
    nxstring text_;
};

}  // namespace

nxstring MemberFilter(const HostTypeLists& lists, uint32_t flag) {
    FilterBuilder filter;
    filter.Add(lists.doc_types);
    if ((flag & NORVEX_FLAG_ARCHIVE_HOST_IMAGES) != 0) filter.Add(lists.img_types);
    filter.Add(lists.zip_types);
    if ((flag & NORVEX_FLAG_BUILTIN_DOC_TYPES) != 0) filter.Add(kDocumentExtensions);
    if ((flag & NORVEX_FLAG_BUILTIN_IMG_TYPES) != 0 && (flag & NORVEX_FLAG_ARCHIVE_HOST_IMAGES) != 0) {
        filter.Add(kImageExtensions);
    }
    if ((flag & NORVEX_FLAG_BUILTIN_ZIP_TYPES) != 0) filter.Add(kArchiveExtensions);
    return filter.text();
}

}  // namespace norvex
