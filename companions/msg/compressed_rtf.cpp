// LZFu expansion: a 4096-byte ring dictionary pre-loaded with RTF boilerplate, control bytes read low bit first.
#include "compressed_rtf.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tessvar {

namespace {

// Turns a compressed RTF stream into plain RTF bytes. DecompressRtf reads four little-endian
// header fields, cuts the payload to the size they give, and then either copies it or checks its
// CRC and expands it. During expansion each output byte also enters the ring dictionary, so later
// references can repeat earlier output as well as the pre-loaded text.
constexpr uint32_t kCompressed = 0x75465A4C;     // "LZFu"
constexpr uint32_t kUncompressed = 0x414C454D;   // "MELA"
constexpr size_t kHeaderSize = 16;
constexpr size_t kDictionarySize = 4096;
// A size no real message body reaches; a header claiming more is not believed.
constexpr uint32_t kMaxRawSize = 256u << 20;

constexpr char kPreloaded[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";

// Assembling the value byte by byte makes it independent of host byte order and of the pointer's
// alignment.
uint32_t ReadLittle32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

}  // namespace

uint32_t RtfCrc(std::string_view bytes) {
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    uint32_t crc = 0;
    for (const char c : bytes) crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return crc;
}

bool DecompressRtf(std::string_view stream, std::string* rtf, std::string* problem) {
    rtf->clear();
    if (stream.size() < kHeaderSize) {
        *problem = "compressed RTF shorter than its header";
        return false;
    }
    const uint32_t compressed_size = ReadLittle32(stream.data());
    const uint32_t raw_size = ReadLittle32(stream.data() + 4);
    const uint32_t type = ReadLittle32(stream.data() + 8);
    const uint32_t crc = ReadLittle32(stream.data() + 12);
    // The compressed size counts everything after its own field.
    if (compressed_size < kHeaderSize - 4 || compressed_size - (kHeaderSize - 4) > stream.size() - kHeaderSize) {
        *problem = "compressed RTF shorter than its header says";
        return false;
    }
    // A compressed size of 40 leaves 28 payload bytes, because 12 of the counted bytes are the
    // rest of the header. The check above has ruled out underflow and a payload longer than the
    // stream.
    const std::string_view data = stream.substr(kHeaderSize, compressed_size - (kHeaderSize - 4));
    if (type == kUncompressed) {
        // This kind returns before the CRC test; the shorter of the raw size and the payload
        // decides how much is copied.
        rtf->assign(data.substr(0, raw_size < data.size() ? raw_size : data.size()));
        return true;
    }
    if (type != kCompressed) {
        *problem = "compressed RTF of an unknown kind";
        return false;
    }
    if (RtfCrc(data) != crc) {
        *problem = "compressed RTF fails its CRC";
        return false;
    }
    // The raw size is only a hint for the allocation here, capped so that a false header cannot
    // demand gigabytes.
    rtf->reserve(raw_size < kMaxRawSize ? raw_size : kMaxRawSize);

    std::array<char, kDictionarySize> dictionary{};
    // The literal's terminating zero is not part of the dictionary; counting it would shift the
    // write position, and with it the end mark.
    const size_t preloaded = sizeof(kPreloaded) - 1;
    std::memcpy(dictionary.data(), kPreloaded, preloaded);
    size_t write = preloaded;
    auto emit = [&](char c) {
        rtf->push_back(c);
        dictionary[write] = c;
        write = (write + 1) % kDictionarySize;
    };
    size_t in = 0;
    while (in < data.size()) {
        const unsigned control = static_cast<unsigned char>(data[in++]);
        for (int bit = 0; bit < 8; ++bit) {
            if (in >= data.size()) {
                *problem = "compressed RTF ends without its end mark";
                return false;
            }
            // A clear bit means one literal byte, a set bit a two-byte reference.
            if ((control & (1u << bit)) == 0) {
                emit(data[in++]);
                continue;
            }
            if (in + 2 > data.size()) {
                *problem = "compressed RTF ends inside a reference";
                return false;
            }
            const unsigned word = static_cast<unsigned>(static_cast<unsigned char>(data[in])) << 8 |
                                  static_cast<unsigned char>(data[in + 1]);
            in += 2;
            // The high 12 bits are an absolute dictionary position, the low 4 a length from 2 to
            // 17: 0x0123 gives offset 18 and length 5.
            const size_t offset = word >> 4;
            const size_t length = (word & 0xF) + 2;
            // Must be tested before copying, as a reference to the current write position ends the
            // stream whatever its length bits say.
            if (offset == write) return true;   // the end mark
            if (rtf->size() + length > kMaxRawSize) {
                *problem = "compressed RTF expands beyond any message body";
                return false;
            }
            // Copying through emit one byte at a time lets a reference overlap its own output: an
            // offset one behind write with length 5 repeats the last byte five times.
            for (size_t i = 0; i < length; ++i) emit(dictionary[(offset + i) % kDictionarySize]);
        }
    }
    *problem = "compressed RTF ends without its end mark";
    return false;
}

}  // namespace tessvar
