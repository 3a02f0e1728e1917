// The files a converter run left in a folder, the paged-text file read back into the page files it stands for.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "protocol/companion_outputs.h"

namespace norvex {

// Every file of `folder` by its name (UTF-8) with its bytes. A paged-text file
// "<stem>TXT_PAGES.NXP" is listed as its pieces instead, each under the name of the page file
// it stands for, "<stem>TXT_PAGE<page>_ID<id>.TXT"; a paged-text file that is not whole pieces
// after its signature fails the test.
inline std::map<std::string, std::string> ConverterOutputFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(folder)) return files;
    const std::string paged = outputs::kPagedText;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().u8string();
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        if (name.size() < paged.size() || name.compare(name.size() - paged.size(), paged.size(), paged) != 0) {
            files[name] = std::move(bytes);
            continue;
        }
        const std::string stem = name.substr(0, name.size() - paged.size());
        EXPECT_EQ(bytes.compare(0, outputs::kPagedSignatureBytes, outputs::kPagedSignature), 0) << name;
        size_t at = outputs::kPagedSignatureBytes;
        outputs::PagedPiece piece;
        while (bytes.size() - at >= outputs::kPagedHeaderBytes &&
               outputs::ReadPagedPieceHeader(reinterpret_cast<const unsigned char*>(bytes.data() + at), piece)) {
            at += outputs::kPagedHeaderBytes;
            EXPECT_LE(piece.size, bytes.size() - at) << name;
            const std::string page_file =
                stem + outputs::PageName(outputs::kText, piece.page, piece.id) + "." + outputs::kTextExtension;
            files[page_file] = bytes.substr(at, piece.size);
            at += piece.size;
        }
        EXPECT_EQ(at, bytes.size()) << name;
    }
    return files;
}

}  // namespace norvex
