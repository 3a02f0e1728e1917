// Kavrin.dll, the converter companion: reads the switch and the three paths, then runs the conversion behind the switch.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "conversion.h"
#include "eml_conversion.h"
#include "conversions.h"
#include "platform/platform.h"
#if KAVRIN_HAS_OLE2
#include "office_binary.h"
#endif

namespace kavrin {
namespace {

// Maps the first program argument to a conversion function and runs it with the paths taken from
// the remaining arguments. The table pairs each switch with its function, and several switches may
// share one. Arguments are checked in full before the conversion starts, so a mistake on the
// command line ends in the usage message and its exit code with no conversion begun.
struct SwitchEntry {
    const char* name;
    ConvertFunction convert;
};

// Every switch the converter honours; the engine's flows and fallbacks name them.
const SwitchEntry kSwitches[] = {
    {"/eml", ConvertEml},
    {"/pdf", ConvertPdf},
    {"/xunzipdocx", ConvertDocx},
    {"/docx", ConvertDocx},
    {"/xunzipxlsx", ConvertXlsx},
    {"/xlsx", ConvertXlsx},
    {"/xunzippptx", ConvertPptx},
    {"/pptx", ConvertPptx},
    {"/xunzipodf", ConvertOdf},
    {"/epub", ConvertEpub},
    {"/vsdx", ConvertVisio},
    {"/ofd", ConvertOfd},
    {"/rtf", ConvertRtf},
    {"/metafile", ConvertMetafile},
#if KAVRIN_HAS_OLE2
    {"/doc", ConvertWordBinary},
    {"/xls", ConvertExcelBinary},
    {"/ppt", ConvertPowerPointBinary},
#endif
    {nullptr, nullptr},   // end of the table
};

// Folds ASCII letters only. The last comparison requires both strings to end together, so "/doc"
// does not match "/docx".
bool EqualsNoCase(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

ConvertFunction FindSwitch(const char* name) {
    // The walk stops at the entry with a null name, so that entry must stay last in the table.
    for (const SwitchEntry* entry = kSwitches; entry->name != nullptr; ++entry) {
        if (EqualsNoCase(entry->name, name)) return entry->convert;
    }
    return nullptr;
}

int Usage(const char* problem) {
    std::fprintf(stderr,
                 "Kavrin: %s\n"
                 "usage: Kavrin.dll /<switch> [/src_file \"SOURCE\"] [/dst_file \"DESTINATION\"] [/tmp_path \"FOLDER\"]\n",
                 problem);
    return kExitUsage;
}

}  // namespace
}  // namespace kavrin

int main(int argc, char** argv) {
    using namespace kavrin;
    // On Windows read from the UTF-16 command line, so that every file name arrives whole.
    const std::vector<std::string> arguments = norvex::platform::NarrowProgramArguments(argc, argv);
    if (arguments.empty()) return Usage("no switch given");
    const ConvertFunction convert = FindSwitch(arguments[0].c_str());
    if (convert == nullptr) return Usage(("unknown switch " + arguments[0]).c_str());
    ConversionJob job;
    // Options come in pairs of name and path. With "/docx /src_file a /dst_file" there are 4
    // arguments: `i` is 1, then 3, and the last name has no path. A repeated option overwrites the
    // earlier one.
    for (size_t i = 1; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size()) return Usage((arguments[i] + " without its path").c_str());
        const char* name = arguments[i].c_str();
        if (EqualsNoCase(name, "/src_file")) job.source = arguments[i + 1];
        else if (EqualsNoCase(name, "/dst_file")) job.destination = arguments[i + 1];
        else if (EqualsNoCase(name, "/tmp_path")) job.temp_folder = arguments[i + 1];
        else return Usage(("unknown argument " + arguments[i]).c_str());
    }
    // The temporary folder may be missing and is then left for the conversion as an empty path.
    if (job.source.empty() || job.destination.empty()) return Usage("/src_file and /dst_file are needed");
    return convert(job);
}
