// The member filter an archive request carries, from the host's type lists and the built-in ones.
#include "routes/archive_members.h"

#include <vector>

#include "filetypes/extension_lists.h"
#include "norvex/norvex.h"
#include "readers/scratch_buffer.h"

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

// The filter last built on this thread and what it was built from: it changes only with the
// host's lists and the Flag word, so most archives take it as it stands.
struct BuiltFilter {
    bool built = false;
    uint32_t flag = 0;
    std::vector<nxstring> doc_types, img_types, zip_types;
    nxstring text;

    bool Matches(const HostTypeLists& lists, uint32_t with_flag) const {
        return built && flag == with_flag && doc_types == lists.doc_types && img_types == lists.img_types &&
               zip_types == lists.zip_types;
    }
};

nxstring BuildFilter(const HostTypeLists& lists, uint32_t flag) {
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

}  // namespace

nxstring MemberFilter(const HostTypeLists& lists, uint32_t flag) {
    BuiltFilter& last = ThreadOwned<BuiltFilter>();
    if (!last.Matches(lists, flag)) {
        last.text = BuildFilter(lists, flag);
        last.flag = flag;
        last.doc_types = lists.doc_types;
        last.img_types = lists.img_types;
        last.zip_types = lists.zip_types;
        last.built = true;
    }
    return last.text;
}

}  // namespace norvex
