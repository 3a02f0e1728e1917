// fuzz_unvelo: E7zExtract and E7zStream of the archive library over mutated archives, one format id per input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "protocol/archive_abi.h"

extern "C" int E7zExtract(norvex::UnveloRequest* request);
extern "C" int E7zStream(norvex::UnveloRequest* request, const norvex::UnveloStreamCalls* calls);

namespace {

namespace fs = std::filesystem;

// The ids libarchive reads, one it has no reader for, chmlib's, and the later compressors.
namespace format = norvex::archive_format;
const uint32_t kFormatIds[] = {format::kZip,  format::kBzip2, format::kRar,  format::kArj,      format::kCompress,
                               format::kLzh,  format::kSevenZip, format::kCab, format::kIso,   format::kXar,
                               format::kRpm,  format::kDeb,   format::kCpio, format::kTar,      format::kGzip,
                               format::kChm,  format::kXz,    format::kZstd, format::kLz4};

struct Workspace {
    Workspace() {
        root = fs::temp_directory_path() / ("fuzz_unvelo-" + std::to_string(getpid()));
        fs::create_directories(root);
        archive = (root / "input.bin").u16string();
        output = (root / "out").u16string() + u"/";
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    std::u16string archive;
    std::u16string output;
};

int TakeEvery(void* context, uint32_t, uint32_t, norvex::UnveloMember* member) {
    // The disk path must lie below the output folder.
    const std::u16string disk(member->disk_path);
    const std::u16string& output = *static_cast<const std::u16string*>(context);
    if (disk.compare(0, output.size(), output) != 0 || disk.find(u"/../") != std::u16string::npos) __builtin_trap();
    return norvex::kUnveloTake;
}

// Streamed: every other member asked in memory (a small bound, so that some are offered again),
// the others written; the bytes handed over must lie within the bound and be followed by zeroes.
constexpr uintptr_t kMemoryBound = 4096;
int offers = 0;

int Offer(void*, norvex::UnveloMember*) { return ++offers % 2 == 0 ? norvex::kUnveloInMemory : norvex::kUnveloTake; }

int MemberBytes(void*, norvex::UnveloMember*, const uint8_t* bytes, size_t size) {
    if (size > kMemoryBound) __builtin_trap();
    for (size_t i = 0; i < 512; ++i) {
        if (bytes[size + i] != 0) __builtin_trap();
    }
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Workspace workspace;
    if (size < 1) return 0;
    const uint32_t format_id = kFormatIds[(data[0] & 0x3F) % (sizeof(kFormatIds) / sizeof(kFormatIds[0]))];
    const bool streamed = (data[0] & 0x80) != 0;
    const bool from_memory = (data[0] & 0x40) != 0;   // streamed: the archive read from memory
    {
        std::ofstream out(fs::path(workspace.archive), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const fs::path output(workspace.output);
    fs::create_directories(output);
    norvex::UnveloRequest request;
    request.format_id = format_id;
    request.archive_path = workspace.archive.c_str();
    request.output_folder = workspace.output.c_str();
    request.context = &workspace.output;
    request.callback = &TakeEvery;
    request.byte_limit = 16 << 20;   // mutated sizes must not fill the disk
    if (streamed) {
        norvex::UnveloStreamCalls calls;
        calls.offer = &Offer;
        calls.member_bytes = &MemberBytes;
        calls.memory_bound = kMemoryBound;
        if (from_memory) {
            calls.archive_bytes = data + 1;
            calls.archive_size = size - 1;
        }
        E7zStream(&request, &calls);
    } else {
        E7zExtract(&request);
    }
    std::error_code ignored;
    fs::remove_all(output, ignored);
    return 0;
}
