// The Word, Excel and PowerPoint automation parsers: each saves a document as HTML or PDF through its Office server.
#pragma once

#include <cstdint>

#include "base/nxstring.h"
#include "office_automation/office_server.h"

namespace norvex {

// What the parsers are given by the engine's settings.
struct OfficeOptions {
    nxstring word_password;    // Word's one-character dummy password
    nxstring excel_password;   // Excel's dummy password
    uint32_t call_limit_ms;    // how long one call may wait for its server
    platform::ChildWatcher* servers = nullptr;   // told of each server process started
};

// Word ("Word.Application"): documents saved as stem + ".HTML".
class CParseDOC {
public:
    explicit CParseDOC(const OfficeOptions& options);
    int Init();                                              // 1 when the server is ready
    int Parse(const nxstring& source, const nxstring& stem);  // an OfficeParseCode
    int Quit();                                              // always 1
    void Release() { server_.Release(); }
    bool initialised() const { return server_.initialised(); }

private:
    OfficeServer server_;
    nxstring password_;
};

// Excel ("Excel.Application"): workbooks saved as stem + ".HTML".
class CParseXLS {
public:
    explicit CParseXLS(const OfficeOptions& options);
    int Init();
    int Parse(const nxstring& source, const nxstring& stem);
    int Quit();
    void Release() { server_.Release(); }
    bool initialised() const { return server_.initialised(); }

private:
    OfficeServer server_;
    nxstring password_;
};

// PowerPoint ("Powerpoint.Application"): presentations saved as stem + ".HTML" by versions
// 11 and 12, as stem + ".PDF" by every other.
class CParsePPT {
public:
    explicit CParsePPT(const OfficeOptions& options);
    int Init();
    int Parse(const nxstring& source, const nxstring& stem);
    int Quit();
    void Release() { server_.Release(); }
    bool initialised() const { return server_.initialised(); }

private:
    OfficeServer server_;
};

}  // namespace norvex
