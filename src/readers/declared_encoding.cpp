// Finding the declared encoding of markup: a short look at the head of the file, names compared without regard to case.
#include "readers/declared_encoding.h"

#include <algorithm>
#include <string>

#include "platform/platform.h"

namespace norvex {

namespace {

constexpr size_t kHeadBytes = 1024;

char Lower(uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

bool NameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
}

// The value after the first `key` in `head`, lower case; empty when there is none.
std::string ValueAfter(const std::string& head, const std::string& key) {
    size_t p = head.find(key);
    if (p == std::string::npos) return {};
    p += key.size();
    while (p < head.size() && (head[p] == ' ' || head[p] == '"' || head[p] == '\'')) ++p;
    size_t end = p;
    while (end < head.size() && NameCharacter(head[end])) ++end;
    return head.substr(p, end - p);
}

bool NamesAnsiCodePage(const std::string& name) {
    const std::string number = std::to_string(platform::AnsiCodePage());
    if (name == "cp" + number || name == "windows-" + number || name == "ms" + number) return true;
    return platform::AnsiCodePage() == 936 && (name == "gbk" || name == "gb2312" || name == "x-gbk");
}

}  // namespace

DeclaredEncoding FindDeclaredEncoding(const uint8_t* bytes, size_t length) {
    std::string head(std::min(length, kHeadBytes), '\0');
    std::transform(bytes, bytes + head.size(), head.begin(), Lower);
    std::string name = ValueAfter(head, "encoding=");
    if (name.empty()) name = ValueAfter(head, "charset=");
    if (name == "utf-8" || name == "utf8") return DeclaredEncoding::kUtf8;
    if (!name.empty() && NamesAnsiCodePage(name)) return DeclaredEncoding::kAnsi;
    return DeclaredEncoding::kNone;
}

}  // namespace norvex
