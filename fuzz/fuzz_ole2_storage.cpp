// fuzz_ole2_storage: the compound file reader over arbitrary bytes: open, walk every storage, read every stream under a cap.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ole2_storage.h"

namespace {

// 1 MiB (1,048,576 bytes). A larger stream is refused with kTooLarge, which the read check below
// accepts as long as no bytes come back.
constexpr size_t kMaxStreamBytes = 1 << 20;
// Bounds the recursion: the root is depth 0, so storages at depth 8 are still listed but those
// below them are skipped.
constexpr int kMaxDepth = 8;

void Walk(const ole2::CompoundFile& file, const std::string& path, int depth) {
    std::vector<ole2::Entry> children;
    ole2::Error error;
    if (!file.Children(path, &children, &error)) {
        if (error.code == ole2::ErrorCode::kNone || error.message.empty()) std::abort();
        return;
    }
    // A name that two siblings share (letter case aside) names only the first of them.
    const auto ambiguous = [&](const std::string& name) {
        // The entry itself is among the children and counts once, so only a count of 2 or more
        // means a clash.
        int count = 0;
        for (const ole2::Entry& other : children) {
            if (other.name.size() == name.size() &&
                std::equal(name.begin(), name.end(), other.name.begin(),
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                       std::tolower(static_cast<unsigned char>(b)); })) {
                ++count;
            }
        }
        return count > 1;
    };
    for (const ole2::Entry& entry : children) {
        // Such entries cannot be addressed by path: a '/' would split the name in two, and a
        // shared name could read the sibling, whose size may differ.
        if (entry.name.empty() || entry.name.find('/') != std::string::npos || ambiguous(entry.name)) continue;
        const std::string child = path.empty() ? entry.name : path + "/" + entry.name;
        if (entry.type == ole2::EntryType::kStorage && depth < kMaxDepth) {
            Walk(file, child, depth + 1);
        } else if (entry.type == ole2::EntryType::kStream) {
            std::string bytes;
            ole2::Error read_error;
            const bool read = file.ReadStream(child, kMaxStreamBytes, &bytes, &read_error);
            // A successful read must give exactly the size the listing reported; a failed one must
            // leave the output empty.
            if (read ? bytes.size() != entry.size : !bytes.empty()) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ole2::Error error;
    const std::unique_ptr<ole2::CompoundFile> file =
        ole2::CompoundFile::OpenMemory(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (file == nullptr) {
        if (error.code != ole2::ErrorCode::kOpenFailed) std::abort();
        return 0;
    }
    Walk(*file, "", 0);
    return 0;
}
