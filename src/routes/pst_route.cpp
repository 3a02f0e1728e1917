// The PST route: every folder of a personal folder store walked, subjects and bodies matched, attachments scanned as files.
#include "log/log.h"
#include "routes/routes.h"

#if NORVEX_HAS_LIBPFF

#include <cstdio>
#include <vector>

#include "adapters/libpff/pst_reader.h"
#include "filetypes/extension_lists.h"
#include "match/match_mode.h"
#include "norvex/norvex.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "text/convert.h"
#include "text/paths.h"

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

constexpr size_t kMatchPadding = 1024;   // zero units after a matched subject or body

// Logs a reader error caught inside one item of the store: a missing property or another failure.
void LogItemError(const pst::PstError& error) {
    if (error.kind() == pst::PstError::Kind::kMissingProperty) {
        NX_LOG(LOG_E, "CNorvex::ScanFileDataPST", NX("pst key_not_found!\n"));
    } else {
        NX_LOG(LOG_E, "CNorvex::ScanFileDataPST", NX("pst fail!\n"));
    }
}

// The subject without the prefix marker: U+0001 and the prefix length character.
nxstring WithoutPrefixMarker(nxstring subject) {
    if (!subject.empty() && subject[0] == 0x0001) subject.erase(0, subject.size() < 2 ? subject.size() : 2);
    return subject;
}

int ScanPstFolder(RouteContext& context, CFileInfo& record, const pst::PstItem& folder);

int ScanFileDataPST(RouteContext& context, const nxstring& path, CFileInfo& record) {
    try {
        pst::PstStore store(path);
        return ScanPstFolder(context, record, store.RootFolder());
    } catch (const pst::PstError& error) {
        NX_LOG(LOG_E, "CNorvex::ScanFileDataPST", NX("exception = %s\n"), Utf8ToWide(error.what()).c_str());
    } catch (const std::exception& error) {   // out of memory in the reader's buffers
        NX_LOG(LOG_E, "CNorvex::ScanFileDataPST", NX("exception = %s\n"), Utf8ToWide(error.what()).c_str());
    }
    return 0;
}

// Matches a subject or body as UTF-16 from a zero-padded copy.
int MatchPstText(RouteContext& context, CFileInfo& record, const nxstring& text) {
    std::vector<nxchar> padded(text.size() + kMatchPadding, 0);
    std::copy(text.begin(), text.end(), padded.begin());
    return context.worker.Matcher().FileDataMatch(padded.data(), text.size() * sizeof(nxchar), record, MATCH_UTF16);
}

int ScanPstAttachment(RouteContext& context, CFileInfo& record, const pst::PstItem& attachment) {
    // Mail clients leave out one or both file-name properties; the display name stands in then.
    const nxstring name = PlainFileName(attachment.AttachmentName());
    // Only the plain final component names the extension: a name with "..\" parts never leads
    // the file out of the temporary root.
    const size_t dot = name.rfind(NX('.'));
    if (dot == nxstring::npos) return 0;
    if (!context.worker.IsScanType(name)) return 0;
    char tag[32];
    snprintf(tag, sizeof(tag), "~NXPST%08X", static_cast<unsigned>(context.worker.WorkerThreadId()));
    const nxstring file = WithSeparator(context.worker.TempRoot()) + AsciiToWide(tag) + name.substr(dot);
    if ((context.worker.ConfigFlag() & NORVEX_FLAG_MAIL_IMAGES) == 0 && InList(kImageExtensions, ExtensionOf(file))) {
        return 0;
    }

    // The file goes when the attachment is done with, also when reading its data fails.
    struct DeletedAtEnd {
        const nxstring& path;
        ~DeletedAtEnd() {
            platform::SetNormalAttributes(path);
            platform::DeleteFile(path);
        }
    } deleted_at_end{file};
    platform::OutputFile output;
    int written = output.Create(file);
    if (written == 0) {
        attachment.ReadAttachmentData([&](const uint8_t* bytes, size_t length) {
            if (written == 0) written = output.Write(bytes, length);
        });
    }
    output.Close();
    // The per-file scan, so an archive attachment has its members scanned. A file that could not
    // be written is still handed on: the scan finds nothing to read in it.
    return context.worker.ScanProducedFile(context.scan, file, record) != 0 ? 1 : 0;
}

int ScanPstMessage(RouteContext& context, CFileInfo& record, const pst::PstItem& message) {
    int result = 0;
    try {
        if (message.HasProperty(pst::kTagSubject) &&
            MatchPstText(context, record, WithoutPrefixMarker(message.ReadString(pst::kTagSubject))) == 1) {
            result = 1;
        }
        if (record.Stopped() || context.scan.Ends()) return 1;
        if (message.HasProperty(pst::kTagBody) && MatchPstText(context, record, message.ReadString(pst::kTagBody)) == 1) {
            result = 1;
        }
        if (record.Stopped() || context.scan.Ends()) return 1;
        const int attachments = message.AttachmentCount();
        for (int i = 0; i < attachments; ++i) {
            if (context.scan.Ends()) break;
            try {
                if (ScanPstAttachment(context, record, message.Attachment(i)) == 1) {
                    result = 1;
                    if (record.Stopped()) break;
                }
            } catch (const pst::PstError& error) {
                LogItemError(error);   // a damaged attachment: the next one is still scanned
            }
        }
    } catch (const pst::PstError& error) {
        LogItemError(error);   // the message ends with what it matched so far
    }
    return result;
}

int ScanPstFolder(RouteContext& context, CFileInfo& record, const pst::PstItem& folder) {
    int result = 0;
    // A folder without a content count is walked all the same: its messages are what the host wants.
    const bool has_messages = !folder.HasProperty(pst::kTagContentCount) || folder.ReadInt32(pst::kTagContentCount) != 0;
    if (has_messages) {
        const int messages = folder.MessageCount();
        for (int i = 0; i < messages; ++i) {
            if (context.scan.Ends()) break;
            try {
                if (ScanPstMessage(context, record, folder.Message(i)) == 1) {
                    result = 1;
                    if (record.Stopped()) return 1;
                }
            } catch (const pst::PstError& error) {
                LogItemError(error);   // a damaged message: the walk goes on with the next one
            }
        }
    }
    const int folders = folder.SubFolderCount();
    for (int i = 0; i < folders; ++i) {
        if (context.scan.Ends()) break;
        try {
            if (ScanPstFolder(context, record, folder.SubFolder(i)) == 1) {
                result = 1;
                if (record.Stopped()) return 1;
            }
        } catch (const pst::PstError& error) {
            // A damaged folder keeps what was read in it; the walk goes on with the next folder.
            NX_LOG(LOG_E, "CNorvex::ScanFileDataPST", NX("exception = %s\n"), Utf8ToWide(error.what()).c_str());
        }
    }
    return result;
}

}  // namespace

const Route kPstRoute = {NX("PST"), {NX("pst")}, ScanFileDataPST, nullptr};

}  // namespace norvex

#else   // built without libpff

namespace norvex {

NX_LOG_UNIT("norvex");

namespace {

int ScanFileDataPST(RouteContext& /*context*/, const nxstring& /*path*/, CFileInfo& /*record*/) {
    NX_LOG(LOG_E, "CNorvex::ScanFileDataPST", NX("exception = %s\n"), NX("no PST reader in this build"));
    return 0;
}

}  // namespace

const Route kPstRoute = {NX("PST"), {NX("pst")}, ScanFileDataPST, nullptr};

}  // namespace norvex

#endif
