// A companion's input: the walked file copied from its open descriptor into the temporary root, or the file itself.
#include "companion_clients/companion_source.h"

#include "filetypes/extension_lists.h"
#include "log/format.h"
#include "platform/platform.h"
#include "text/paths.h"

namespace norvex {

namespace {

// The source's extension as letters and digits, at most eight: the companion may go by it.
nxstring PlainExtension(const nxstring& source) {
    nxstring plain;
    for (nxchar c : ExtensionOf(source)) {
        const bool alphanumeric = (c >= NX('0') && c <= NX('9')) || (c >= NX('a') && c <= NX('z')) ||
                                  (c >= NX('A') && c <= NX('Z'));
        if (!alphanumeric) return nxstring();
        if (plain.size() == 8) break;
        plain += c;
    }
    return plain;
}

}  // namespace

CompanionSource::CompanionSource(const nxstring& temp_root, const nxstring& source) {
    if (platform::PinnedOpenPath(source) == source) {
        path_ = source;
        return;
    }
    nxstring copy = JoinPath(temp_root, FormatText(NX("~NXSRC%08X"), platform::CurrentThreadId()));
    const nxstring extension = PlainExtension(source);
    if (!extension.empty()) copy += NX('.') + extension;
    // CopyFile reads the pinned file, not whatever the path names now.
    if (platform::CopyFile(source, copy) != 0) return;
    path_ = copy;
    copied_ = true;
}

CompanionSource::~CompanionSource() {
    if (!copied_) return;
    platform::SetNormalAttributes(path_);
    platform::DeleteFile(path_);
}

}  // namespace norvex
