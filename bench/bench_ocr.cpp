// Image recognition as a host drives it: images through Norvex_ParseFile on one thread, or pushed to the three parse threads, timed, with the peak memory of the host and of its OCR companions.
//
//   bench_ocr single|queue KEYWORD IMAGE...
//       single: Norvex_ParseFile on each image in turn on this thread;
//       queue:  Norvex_StartScan, then Norvex_PushFile of every image, until each one's record
//               came back (Flag 0x100000 delivers images without hits too);
//       prints "seconds found host-peak-KiB companions companion-peak-KiB": the time from the
//       first image to the last record, how many images' records hold a hit, and the summed
//       VmHWM of the OCR companions this process started; then the path of each found image,
//       one a line.
//   The companions are found below the folder of this program (res/, res8/), as for any host.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "norvex/norvex.h"
#include "platform/process.h"
#include "text/convert.h"

using namespace norvex;

namespace {

struct Records {
    std::vector<nxstring> images;
    std::vector<std::atomic<bool>> found;   // by image
    std::atomic<int> delivered{0};
};

// Marks the image whose path the record names when the record holds a hit.
int NORVEX_CALL OnResult(void* context, int /*kind*/, const unsigned char* data, unsigned int length) {
    Records& records = *static_cast<Records*>(context);
    const std::string bytes(reinterpret_cast<const char*>(data), length);
    if (bytes.find("MatchInfo") != std::string::npos) {
        for (size_t i = 0; i < records.images.size(); ++i) {
            const nxstring& image = records.images[i];
            const std::string path(reinterpret_cast<const char*>(image.data()), image.size() * sizeof(nxchar));
            if (bytes.find(path) != std::string::npos) records.found[i].store(true);
        }
    }
    records.delivered.fetch_add(1);
    return 1;
}

// The VmHWM (KiB) of every process whose parent is this one, summed, and how many there are.
void ChildrenPeak(long& kib, int& count) {
    kib = 0;
    count = 0;
    const std::string self = std::to_string(getpid());
    std::vector<platform::ProcessInfo> processes;
    if (platform::ListProcesses(processes) != 0) return;
    for (const platform::ProcessInfo& process : processes) {
        if (process.parent_id != static_cast<uint32_t>(getpid())) continue;
        std::ifstream status("/proc/" + std::to_string(process.id) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.compare(0, 6, "VmHWM:") == 0) {
                kib += std::stol(line.substr(6));
                ++count;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool queue = argc >= 4 && std::strcmp(argv[1], "queue") == 0;
    if (argc < 4 || (!queue && std::strcmp(argv[1], "single") != 0)) {
        std::fprintf(stderr, "usage: bench_ocr single|queue KEYWORD IMAGE...\n");
        return 2;
    }
    Records records;
    for (int i = 3; i < argc; ++i) records.images.push_back(Utf8ToWide(argv[i]));
    records.found = std::vector<std::atomic<bool>>(records.images.size());
    NORVEX_HANDLE handle = nullptr;
    if (Norvex_MakeHandle(&handle) != 1) return 1;
    ScanConfig config{};
    config.m_cbSize = sizeof(ScanConfig);
    config.m_pszTempName = NX("BenchOcr");
    config.Flag = NORVEX_FLAG_DEFAULT | NORVEX_FLAG_DELIVER_PICTURES;
    config.m_pContext = &records;
    config.m_pfnResult = &OnResult;
    if (Norvex_Initilize(handle, &config) != 1) return 1;
    const nxstring keyword = Utf8ToWide(argv[2]);
    Norvex_SetKeyword(handle, keyword.c_str());
    const std::vector<nxstring>& images = records.images;

    if (queue && Norvex_StartScan(handle) != 1) return 1;
    const auto start = std::chrono::steady_clock::now();
    for (const nxstring& image : images) {
        if (queue) {
            while (Norvex_PushFile(handle, image.c_str(), image.c_str(), 0) != 1) std::this_thread::yield();
        } else {
            Norvex_ParseFile(handle, image.c_str(), image.c_str(), 0);
        }
    }
    while (queue && records.delivered.load() < static_cast<int>(images.size())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long companion_kib = 0;
    int companions = 0;
    ChildrenPeak(companion_kib, companions);
    if (queue) Norvex_StopScan(handle);
    Norvex_Uninitialize(handle);
    Norvex_FreeHandle(handle);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    int found = 0;
    for (const std::atomic<bool>& hit : records.found) found += hit.load() ? 1 : 0;
    std::printf("%.3f %d %ld %d %ld\n", seconds, found, usage.ru_maxrss, companions, companion_kib);
    for (size_t i = 0; i < images.size(); ++i) {
        if (records.found[i].load()) std::printf("%s\n", argv[3 + i]);
    }
    return 0;
}
