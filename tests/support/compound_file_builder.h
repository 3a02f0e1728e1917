// CompoundFileBuilder: writes small compound files (OLE2, version 3, 512-byte sectors) from named streams, for tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace norvex {

// Streams and storages are named by '/'-separated UTF-8 paths; storages on the way are made as
// needed. Streams below 4096 bytes go to the mini stream, larger ones to sectors of their own, so
// both of the format's allocation tables are exercised.
class CompoundFileBuilder {
public:
    CompoundFileBuilder();
    ~CompoundFileBuilder();

    CompoundFileBuilder& AddStream(std::string_view path, std::string bytes);
    CompoundFileBuilder& AddStorage(std::string_view path);

    std::string Build() const;
    // Writes Build() to `path`; false when the file cannot be written.
    bool WriteTo(const std::string& path) const;

    struct Node;

private:
    Node& Find(std::string_view path, bool storage);

    std::unique_ptr<Node> root_;
};

}  // namespace norvex
