// WriteWhole: writes a file so that a reader polling for it sees it complete or not at all.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

// Written aside, then renamed into place.
inline void WriteWhole(const std::string& path, const std::string& content) {
    const std::string aside = path + ".part";
    {
        std::ofstream out(aside, std::ios::binary);
        out << content;
    }
    std::rename(aside.c_str(), path.c_str());
}
