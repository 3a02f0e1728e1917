// Compiled HTML help files read through chmlib, which libarchive does not read.
#include <chm_lib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "archive_access.h"
#include "help_file.h"
#include "member_names.h"

namespace unvelo {

namespace {

struct HelpFileCloser {
    void operator()(chmFile* file) const { chm_close(file); }
};
using HelpFilePtr = std::unique_ptr<chmFile, HelpFileCloser>;

// The regular files of a help file (not its internal "/#" and "/$" objects).
int CollectHelpFile(chmFile*, chmUnitInfo* unit, void* context) {
    static_cast<std::vector<chmUnitInfo>*>(context)->push_back(*unit);
    return CHM_ENUMERATOR_CONTINUE;
}

}  // namespace

bool ReadHelpFile(const norvex::nxstring& path, const MemberSink& member) {
    const HelpFilePtr file(chm_open(NarrowPath(path).c_str()));
    if (!file) return false;
    std::vector<chmUnitInfo> units;
    chm_enumerate(file.get(), CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, CollectHelpFile, &units);
    std::vector<unsigned char> buffer(64 * 1024);
    for (chmUnitInfo& unit : units) {
        unit.path[CHM_MAX_PATHLEN] = '\0';
        const norvex::nxstring name = DecodeMemberName(unit.path);
        if (name.empty()) continue;
        uint64_t next = 0;
        const BlockSource blocks = [&](const void** block, size_t* length, int64_t* offset) {
            if (next >= unit.length) return 0;
            const LONGINT64 read = chm_retrieve_object(file.get(), &unit, buffer.data(), next,
                                                       std::min<LONGINT64>(buffer.size(), unit.length - next));
            if (read <= 0) return -1;
            *block = buffer.data();
            *length = static_cast<size_t>(read);
            *offset = static_cast<int64_t>(next);
            next += static_cast<uint64_t>(read);
            return 1;
        };
        if (!member(name, unit.length, blocks)) return false;
    }
    return true;
}

}  // namespace unvelo
