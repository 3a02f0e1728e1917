// A zip package (OOXML, OpenDocument) read member by member within fixed bounds against zip bombs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct zip;

namespace kavrin {

// Bounds on what one package may make the converter hold.
inline constexpr uint64_t kMaxMemberBytes = 128ull << 20;    // one member, decompressed
inline constexpr uint64_t kMaxPackageBytes = 256ull << 20;   // all members read, together
inline constexpr uint64_t kMaxCompressionRatio = 1000;       // above 1 MiB, bytes per compressed byte

class ZipPackage {
public:
    ZipPackage();
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // False (after a line on standard error) when the file is not a readable zip.
    bool Open(const std::string& path);

    bool Has(const std::string& name) const;
    // Reads a member, names compared without regard to case. False when it is missing, damaged,
    // or breaks a bound; a broken bound also sets bounds_exceeded().
    bool Read(const std::string& name, std::string& bytes);
    // The names of all members, in the package's order.
    std::vector<std::string> Names() const;

    bool bounds_exceeded() const { return bounds_exceeded_; }

private:
    zip* archive_ = nullptr;
    uint64_t bytes_read_ = 0;
    bool bounds_exceeded_ = false;
};

}  // namespace kavrin
