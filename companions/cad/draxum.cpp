// Draxum.dll, the suite's CAD library: drawings created, loaded with the in-tree DXF reader, their texts reported.
#include <new>
#include <string>

#include "dxf_reader.h"
#include "platform/platform.h"
#include "protocol/cad_abi.h"
#include "text/convert.h"

#if defined(_WIN32)
#define DRAXUM_EXPORT extern "C" __declspec(dllexport)
#else
#define DRAXUM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using norvex::DrwHandle;
using norvex::DrwItemCallback;
using norvex::nxstring;

namespace {

// One drawing; it holds nothing between loads, since its texts go to the caller as they are read.
struct Drawing {};

// Hands each text to the caller in the ANSI code page, followed by two zero bytes.
class CallbackSink final : public norvex::DxfTextSink {
public:
    CallbackSink(DrwItemCallback callback, void* context) : callback_(callback), context_(context) {}

    bool Text(const nxstring& text) override {
        std::string ansi = norvex::WideToAnsi(text);
        if (ansi.empty()) return true;
        const int length = static_cast<int>(ansi.size());
        ansi.push_back('\0');
        return callback_(context_, norvex::kDrwTextItem, ansi.c_str(), length) != 0;
    }

private:
    DrwItemCallback callback_;
    void* context_;
};

void Report(const char* entry_point, const char* what, const nxstring& source) {
    const nxstring line = norvex::AsciiToWide("[E] [Draxum.dll] ") + norvex::AsciiToWide(entry_point) +
                          norvex::AsciiToWide(" : ") + norvex::AsciiToWide(what) + norvex::AsciiToWide(": ") +
                          source + norvex::AsciiToWide("\n");
    norvex::platform::DebugOutput(line.c_str());
}

}  // namespace

DRAXUM_EXPORT DrwHandle NORVEX_CALL drwCreate() { return reinterpret_cast<DrwHandle>(new (std::nothrow) Drawing); }

DRAXUM_EXPORT int NORVEX_CALL drwDestroy(DrwHandle drawing) {
    delete reinterpret_cast<Drawing*>(drawing);
    return 1;
}

DRAXUM_EXPORT int NORVEX_CALL drwLoadDataFromFile(DrwHandle drawing, int /*reserved1*/, int /*reserved2*/,
                                                  DrwItemCallback callback, void* context, const char* ansi_path,
                                                  int /*reserved3*/) {
    if (drawing == 0 || callback == nullptr || ansi_path == nullptr) return 0;
    const nxstring path = norvex::AnsiToWide(ansi_path);
    CallbackSink sink(callback, context);
    const norvex::DxfError error = norvex::ReadDxfFile(path, sink);
    if (error == norvex::DxfError::kNone) return 1;
    Report("drwLoadDataFromFile", norvex::DxfErrorText(error), path);
    return 0;
}

// Loads a drawing held in memory (an archive member never written), as drwLoadDataFromFile loads a file.
DRAXUM_EXPORT int NORVEX_CALL drwLoadDataFromMemory(DrwHandle drawing, DrwItemCallback callback, void* context,
                                                    const uint8_t* bytes, size_t length) {
    if (drawing == 0 || callback == nullptr || (bytes == nullptr && length != 0)) return 0;
    CallbackSink sink(callback, context);
    const norvex::DxfError error = norvex::ReadDxfBytes(bytes, length, sink);
    if (error == norvex::DxfError::kNone) return 1;
    Report("drwLoadDataFromMemory", norvex::DxfErrorText(error), norvex::AsciiToWide("(a drawing in memory)"));
    return 0;
}

// The entry points of drawing editing and display, which this library does not offer.
#define DRAXUM_NOT_OFFERED(name) \
    DRAXUM_EXPORT int NORVEX_CALL name(DrwHandle /*drawing*/) { return 0; }
DRAXUM_NOT_OFFERED(drwAddTableType)
DRAXUM_NOT_OFFERED(drwDeleteTableType)
DRAXUM_NOT_OFFERED(drwFindTableType)
DRAXUM_NOT_OFFERED(drwAddBlock)
DRAXUM_NOT_OFFERED(drwDeleteBlock)
DRAXUM_NOT_OFFERED(drwFindBlock)
DRAXUM_NOT_OFFERED(drwAddEntity)
DRAXUM_NOT_OFFERED(drwDeleteEntity)
DRAXUM_NOT_OFFERED(drwChangeEntity)
DRAXUM_NOT_OFFERED(drwFindEntity)
DRAXUM_NOT_OFFERED(drwSaveDataToFile)
DRAXUM_NOT_OFFERED(drwInitView)
DRAXUM_NOT_OFFERED(drwPaint)
DRAXUM_NOT_OFFERED(drwGetViewProperties)
DRAXUM_NOT_OFFERED(drwSetViewProperties)
DRAXUM_NOT_OFFERED(drwGetDrawingBorder)
DRAXUM_NOT_OFFERED(drwZoomExtents)
