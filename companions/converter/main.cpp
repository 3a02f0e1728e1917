// Kavrin.dll, the converter companion: reads the switch and the three paths, then runs the conversion behind the switch.
#include <cstdio>
#include <cstring>
#include <string>

#include "conversion.h"
#include "eml_conversion.h"
#include "conversions.h"
#if KAVRIN_HAS_OLE2
#include "office_binary.h"
#endif

namespace kavrin {
namespace {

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

bool EqualsNoCase(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

ConvertFunction FindSwitch(const char* name) {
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
    if (argc < 2) return Usage("no switch given");
    const ConvertFunction convert = FindSwitch(argv[1]);
    if (convert == nullptr) return Usage((std::string("unknown switch ") + argv[1]).c_str());
    ConversionJob job;
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc) return Usage((std::string(argv[i]) + " without its path").c_str());
        if (EqualsNoCase(argv[i], "/src_file")) job.source = argv[i + 1];
        else if (EqualsNoCase(argv[i], "/dst_file")) job.destination = argv[i + 1];
        else if (EqualsNoCase(argv[i], "/tmp_path")) job.temp_folder = argv[i + 1];
        else return Usage((std::string("unknown argument ") + argv[i]).c_str());
    }
    if (job.source.empty() || job.destination.empty()) return Usage("/src_file and /dst_file are needed");
    return convert(job);
}
