// VBA project reading: the container decompression, the dir records that name the modules, the modules' source.
#include "vba_project.h"

#include <algorithm>
#include <vector>

namespace kavrin {

namespace {

// The dir stream and each module's source are far below this.
constexpr size_t kMaxDirBytes = 16u << 20;
constexpr size_t kMaxSourceBytes = 64u << 20;
constexpr size_t kChunkBytes = 4096;

constexpr uint16_t kProjectCodePage = 0x0003;
constexpr uint16_t kProjectVersion = 0x0009;   // its size field says 4, six bytes follow
constexpr uint16_t kModuleStreamName = 0x001A;
constexpr uint16_t kModuleOffset = 0x0031;

// One module: the raw name of its stream and where in that stream its compressed source begins.
struct Module {
    std::string stream;
    uint32_t offset = 0;
};

// Copies `length` bytes starting `offset` back from the end of `out`, one by one (they may overlap).
void CopyBack(std::string* out, size_t offset, size_t length) {
    // The source index is taken anew from the grown size, so bytes just written can be copied
    // again: offset 1 and length 5 repeat the last byte five times.
    for (size_t i = 0; i < length; ++i) out->push_back((*out)[out->size() - offset]);
}

// Each flag byte governs up to eight items, lowest bit first: a clear bit is one literal byte, a
// set bit a two-byte copy token.
bool DecompressChunk(std::string_view chunk, size_t max_bytes, std::string* out) {
    const size_t start = out->size();
    size_t at = 0;
    while (at < chunk.size()) {
        const auto flags = static_cast<uint8_t>(chunk[at++]);
        for (int bit = 0; bit < 8 && at < chunk.size(); ++bit) {
            if ((flags & (1u << bit)) == 0) {
                out->push_back(chunk[at++]);
            } else {
                uint16_t token = 0;
                if (!ReadU16(chunk, at, &token)) return false;
                at += 2;
                // Counted from this chunk's start, not from the whole output, so a token cannot
                // reach into an earlier chunk.
                const size_t difference = out->size() - start;
                // The token's split moves as the chunk fills: the offset takes the fewest bits, at
                // least 4, whose power of two reaches `difference` (16 gives 4, 17 gives 5), and
                // the length takes the rest.
                unsigned bit_count = 4;
                while ((size_t{1} << bit_count) < difference) ++bit_count;
                if (bit_count > 12) return false;
                // With 20 bytes out, bit_count is 5 and the mask 0x07FF: token 0x1002 gives length
                // 2 + 3 = 5 and offset 2 + 1 = 3.
                const uint16_t length_mask = static_cast<uint16_t>(0xFFFF >> bit_count);
                const size_t length = static_cast<size_t>(token & length_mask) + 3;
                const size_t offset = static_cast<size_t>((token & ~length_mask & 0xFFFF) >> (16 - bit_count)) + 1;
                // An offset is at least 1, so a token before any literal is refused here too. The
                // subtraction cannot wrap, because the size is checked after every item.
                if (offset > difference || length > max_bytes - out->size()) return false;
                CopyBack(out, offset, length);
            }
            if (out->size() > max_bytes) return false;
        }
    }
    return true;
}

// The modules the dir stream names and the project's code page.
bool ReadDir(std::string_view dir, std::vector<Module>* modules, int* code_page) {
    // Kept between records: an offset record is paired with the last stream name seen before it.
    std::string stream_name;
    // Each record is a two-byte id, a four-byte size and the data; fewer than six bytes left at
    // the end are ignored.
    for (size_t at = 0; at + 6 <= dir.size();) {
        uint16_t id = 0;
        uint32_t size = 0;
        ReadU16(dir, at, &id);
        ReadU32(dir, at + 2, &size);
        if (id == kProjectVersion) size = 6;
        if (size > dir.size() - at - 6) return false;
        const std::string_view data = dir.substr(at + 6, size);
        uint16_t value16 = 0;
        uint32_t value32 = 0;
        if (id == kProjectCodePage && ReadU16(data, 0, &value16)) *code_page = value16;
        else if (id == kModuleStreamName) stream_name.assign(data);
        else if (id == kModuleOffset && ReadU32(data, 0, &value32)) modules->push_back({stream_name, value32});
        at += 6 + size;
    }
    return true;
}

}  // namespace

bool DecompressVbaContainer(std::string_view compressed, size_t max_bytes, std::string* out) {
    if (compressed.empty() || compressed[0] != 0x01) return false;
    size_t at = 1;
    while (at < compressed.size()) {
        uint16_t header = 0;
        if (!ReadU16(compressed, at, &header) || ((header >> 12) & 0x07) != 0x03) return false;
        // The low 12 bits hold the chunk's length, header included, less 3: 0xB005 is a compressed
        // chunk of 8 bytes, 6 of them body. A length past the end is cut to what is there.
        const size_t end = std::min(compressed.size(), at + (header & 0x0FFF) + 3);
        const std::string_view body = compressed.substr(at + 2, end - std::min(end, at + 2));
        if ((header & 0x8000) != 0) {
            if (!DecompressChunk(body, max_bytes, out)) return false;
        } else {
            // An uncompressed chunk holds its 4096 bytes as they are.
            const std::string_view raw = compressed.substr(at + 2, std::min(kChunkBytes, compressed.size() - at - 2));
            if (raw.size() > max_bytes - out->size()) return false;
            out->append(raw);
            // Advances by the bytes taken, not by the length in the header.
            at += 2 + raw.size();
            continue;
        }
        at = end;
    }
    return true;
}

std::u16string ReadVbaSource(std::string_view dir, const std::function<std::string(const std::string& name)>& module_stream,
                             const CodePageDecoder& decode) {
    std::string records;
    std::vector<Module> modules;
    // Stands when the dir stream has no code page record.
    int code_page = 1252;
    if (!DecompressVbaContainer(dir, kMaxDirBytes, &records) || !ReadDir(records, &modules, &code_page)) return u"";
    std::u16string source;
    for (const Module& module : modules) {
        const std::string stream = module_stream(module.stream);
        std::string text;
        // Also passes over a module whose stream came back empty, since even offset 0 is then out
        // of range.
        if (module.offset >= stream.size() ||
            !DecompressVbaContainer(std::string_view(stream).substr(module.offset), kMaxSourceBytes, &text)) {
            continue;
        }
        source += DecodeBytes(text, code_page, decode);
        source += u'\n';
    }
    return source;
}

}  // namespace kavrin
