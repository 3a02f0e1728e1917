// Builds Windows command lines from argument vectors with the standard quoting rules.
#include "platform/win32/command_line.h"

namespace norvex {

namespace platform {
namespace win32 {
namespace {

bool NeedsQuotes(const nxstring& argument) {
    return argument.empty() || argument.find_first_of(L" \t\n\v\"") != nxstring::npos;
}

void AppendArgument(const nxstring& argument, nxstring& line) {
    if (!NeedsQuotes(argument)) {
        line += argument;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (nxchar c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows: then each one is
        // doubled and the quote itself escaped.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');  // they stand before the closing quote
    line += L'"';
}

}  // namespace

bool JoinCommandLine(const std::vector<nxstring>& command, nxstring& line) {
    line.clear();
    if (command.empty() || command[0].find(L'"') != nxstring::npos) return false;
    // The program name is read up to the next quote, without backslash escapes.
    line = L'"' + command[0] + L'"';
    for (size_t i = 1; i < command.size(); ++i) {
        line += L' ';
        AppendArgument(command[i], line);
    }
    return true;
}

}  // namespace win32
}  // namespace platform

}  // namespace norvex
