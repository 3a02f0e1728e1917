// TempFolder: a fresh, uniquely named folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "norvex/norvex.h"

namespace norvex {

class TempFolder {
public:
    TempFolder() {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        // The counter is shared by all instances in the process, so two of them differ in name
        // even if the random numbers agree. After 100 failed attempts path_ stays empty and ok()
        // is false.
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            std::filesystem::path candidate = std::filesystem::temp_directory_path() /
                ("norvex-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
            std::error_code error;
            // create_directory returns false for a folder that already exists, so only one made
            // here is adopted and later removed with its contents.
            if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
        }
    }
    ~TempFolder() {
        std::error_code error;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool ok() const { return !path_.empty(); }

    // A path in the library's string form.
    static std::basic_string<NORVEX_CHAR> Text(const std::filesystem::path& path) {
#if defined(_WIN32)
        return path.wstring();
#else
        return path.u16string();
#endif
    }
    std::basic_string<NORVEX_CHAR> text() const { return Text(path_); }

private:
    std::filesystem::path path_;
};

}  // namespace norvex
