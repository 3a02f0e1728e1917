// Pylith.dll of generation 8 (res8/): the long-lived reader of the OCR channel, which keeps the model loaded between requests.
//
//   Pylith.dll [channel]   takes each request out of the channel, writes the text of its
//                "FilePath" bitmap as UTF-16LE to that path + ".TXT", then its status in decimal
//                to that path + ".PST", and signals the channel's event once per request; it
//                ends on SIGTERM or SIGINT (Ctrl+C and Ctrl+Break on Windows) after the request
//                in hand, and when the process that started it has ended (status: ocr_job.h)
//
// An engine names the channel of each of its recognisers. Without a name the channel is the
// production one, or the one the environment variable NORVEX_OCR_CHANNEL_FOR_TESTING names;
// the objects are owner-only either way.
#include <csignal>
#include <cstdlib>

#include "channel_reader.h"
#include "log/log.h"
#include "protocol/ocr_request.h"
#include "protocol/ocr_channel.h"
#include "ocr_job.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "text/convert.h"

using namespace norvex;

NX_LOG_UNIT("Pylith");

namespace {

// How long the reader sleeps when the ring is empty.
constexpr uint32_t kIdlePollMs = 5;

volatile std::sig_atomic_t g_end_requested = 0;

void RequestEnd(int) { g_end_requested = 1; }

void Serve(ChannelReader& channel, Recognizer& recognizer) {
    uint32_t kind = 0;
    std::vector<uint8_t> payload;
    nxstring bitmap;
    // An engine that ended without ending its recogniser (a crashed host) leaves it to init.
    const platform::ParentWatch starter;
    while (g_end_requested == 0 && starter.ParentAlive()) {
        bool discarded = false;
        const bool taken = channel.Take(kind, payload, discarded);
        if (discarded) NX_LOG(LOG_E, "Serve", NX("Channel ring header is not valid; its contents were dropped.\n"));
        if (!taken) {
            platform::SleepMs(kIdlePollMs);
            continue;
        }
        if (kind == 0 && ParseOcrRequest(payload.data(), payload.size(), bitmap)) {
            const int status = RecognizeToFile(recognizer, bitmap, bitmap + NX(".TXT"), TextForm::kUtf16);
            WriteStatusFile(bitmap + NX(".PST"), status);
        } else {
            NX_LOG(LOG_E, "Serve", NX("Request not understood (kind %u, %u bytes).\n"), kind,
                   static_cast<uint32_t>(payload.size()));
        }
        // Every request is answered, so that its writer stops waiting at once.
        channel.Finished();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) return kOcrUsage;
    LimitRecognitionThreads();
    if (const char* channel_name = std::getenv("NORVEX_OCR_CHANNEL_FOR_TESTING")) {
        SetChannelNameForTesting(Utf8ToWide(channel_name));
    }
    const nxstring channel_name = argc == 2 ? Utf8ToWide(argv[1]) : nxstring();
    std::signal(SIGTERM, RequestEnd);
    std::signal(SIGINT, RequestEnd);
#if defined(SIGBREAK)
    std::signal(SIGBREAK, RequestEnd);   // Ctrl+Break: with Ctrl+C (SIGINT) the stop a Windows console delivers
#endif
    Recognizer recognizer;
    const int loaded = LoadRecognizer(recognizer, LanguageDataFolder());
    if (loaded != kOcrDone) return loaded;
    ChannelReader channel;
    std::string error;
    if (!channel.Open(channel_name, error)) {
        NX_LOG(LOG_E, "main", NX("%S\n"), error.c_str());
        return kOcrChannelFailed;
    }
    Serve(channel, recognizer);
    return kOcrDone;
}
