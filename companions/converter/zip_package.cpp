// Bounded member reads from a zip package through libzip.
#include "zip_package.h"

#include <zip.h>

#include <cstdio>


namespace kavrin {

// Wraps one libzip archive, opened read-only, and hands out its members as whole byte strings.
// Open must succeed before Has, Read or Names, since these pass the archive handle straight to
// libzip. Read judges a member by its recorded sizes before decompressing it, then checks the real
// length, and adds each success to a running total that later reads are measured against.
ZipPackage::ZipPackage() = default;

ZipPackage::~ZipPackage() {
    if (archive_ != nullptr) zip_discard(archive_);
}

bool ZipPackage::Open(const std::string& path) {
    int error = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive_ == nullptr) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        // The message text belongs to details, so it is printed before zip_error_fini releases it.
        std::fprintf(stderr, "Kavrin: %s is not a readable package: %s\n", path.c_str(), zip_error_strerror(&details));
        zip_error_fini(&details);
        return false;
    }
    return true;
}

bool ZipPackage::Has(const std::string& name) const {
    return zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE) >= 0;
}

bool ZipPackage::Read(const std::string& name, std::string& bytes) {
    // Clearing first means a missing or refused member leaves the caller with an empty string, not
    // old contents.
    bytes.clear();
    const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) return false;
    const bool known_sizes = (stat.valid & ZIP_STAT_SIZE) != 0 && (stat.valid & ZIP_STAT_COMP_SIZE) != 0;
    // The quotient is a whole number: 2 MiB from 2000 bytes gives 1048 and is refused, from 2100
    // bytes 998 and passes. A compressed size of 0 divides by 1.
    const bool too_dense = known_sizes && stat.size > (1u << 20) &&
                           stat.size / (stat.comp_size == 0 ? 1 : stat.comp_size) > kMaxCompressionRatio;
    // The member bound is tested before the sum, so an enormous declared size cannot wrap the
    // addition.
    if (!known_sizes || stat.size > kMaxMemberBytes || bytes_read_ + stat.size > kMaxPackageBytes || too_dense) {
        std::fprintf(stderr, "Kavrin: member %s is too large (%llu bytes from %llu)\n", name.c_str(),
                     static_cast<unsigned long long>(stat.size), static_cast<unsigned long long>(stat.comp_size));
        bounds_exceeded_ = true;
        return false;
    }
    zip_file_t* member = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (member == nullptr) return false;
    // The declared size bounds the read: one byte more than declared means the entry lies.
    bytes.resize(static_cast<size_t>(stat.size) + 1);
    size_t filled = 0;
    bool damaged = false;
    while (filled < bytes.size()) {
        const zip_int64_t got = zip_fread(member, &bytes[filled], bytes.size() - filled);
        if (got < 0) damaged = true;
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    zip_fclose(member);
    if (damaged || filled != stat.size) {
        std::fprintf(stderr, "Kavrin: member %s is damaged\n", name.c_str());
        bytes.clear();
        return false;
    }
    bytes.resize(filled);
    // Only successful reads count, and reading the same member twice counts twice.
    bytes_read_ += filled;
    return true;
}

std::vector<std::string> ZipPackage::Names() const {
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
        if (name != nullptr) names.emplace_back(name);
    }
    return names;
}

}  // namespace kavrin
