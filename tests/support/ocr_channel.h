// A channel of the test process's own for the OCR companion tests, named for this process and, through the environment, for the Pylith.dll it starts without a channel name; the channel objects left behind.
#pragma once

#include <errno.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "protocol/ocr_channel.h"
#include "text/convert.h"

namespace norvex {

// The test program's file name without its folder (and, on Windows, its extension).
inline std::string TestProgramName() {
#if defined(_WIN32)
    std::string name = __argv != nullptr && __argv[0] != nullptr ? __argv[0] : "test";
    name.erase(0, name.find_last_of("/\\") + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
#else
    return program_invocation_short_name;
#endif
}

// Call before any channel of the test is made. The name is the test process's own: the same
// test program of another build on the machine must not share it. The tests end the companions
// they start before they close the channel, so its objects go with them.
inline void UseOwnOcrChannel() {
    const std::string name =
        "NXOCRTEST_" + TestProgramName() + "_" + std::to_string(platform::CurrentProcessId());
#if defined(_WIN32)
    _putenv_s("NORVEX_OCR_CHANNEL_FOR_TESTING", name.c_str());
#else
    setenv("NORVEX_OCR_CHANNEL_FOR_TESTING", name.c_str(), 1);
#endif
    SetChannelNameForTesting(Utf8ToWide(name));
}

// The objects of the channel `channel_name` that are still there: none once every holder has
// closed them (Windows: the Global\ objects that still open; POSIX: the files in /dev/shm).
inline std::vector<std::string> ChannelObjectsLeft(const nxstring& channel_name) {
    std::vector<std::string> left;
#if defined(_WIN32)
    const auto global = [&](ChannelObject object) { return L"Global\\" + ChannelObjectName(object, channel_name); };
    const HANDLE handles[] = {OpenEventW(SYNCHRONIZE, FALSE, global(ChannelObject::Event).c_str()),
                              OpenMutexW(SYNCHRONIZE, FALSE, global(ChannelObject::Mutex).c_str()),
                              OpenFileMappingW(FILE_MAP_READ, FALSE, global(ChannelObject::Mapping).c_str())};
    const char* const names[] = {"event", "mutex", "mapping"};
    for (size_t i = 0; i < 3; ++i) {
        if (handles[i] == nullptr) continue;
        CloseHandle(handles[i]);
        left.push_back(names[i]);
    }
#else
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string name = entry.path().filename().string();
        if (name.find(WideToUtf8(channel_name)) != std::string::npos) left.push_back(name);
    }
#endif
    return left;
}

}  // namespace norvex
