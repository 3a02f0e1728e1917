// What samples/README.md promises a scan of the samples finds, for the norvex-scan tests of both platforms.
#pragma once

namespace norvex {

struct SampleFinding {
    const char* file;
    const char* keyword;
    int flag;
    int page = 0;   // "PageIndex" of the hit: the page of a converted document, 0 for text files
};

// What samples/README.md promises the demo (norvex-scan --exclude-keyword 已解密 samples/) prints.
inline const SampleFinding kSampleFindings[] = {
    {"plain-utf8.txt", "机密", 0},
    {"report-gbk.txt", "绝密", 0},
    {"notes-utf16.txt", "秘密", 0},
    {"marked-notice.txt", "机密", 1},
    {"page.html", "[secret]", 0},
    {"inventory.xml", "秘密", 0},
    {"settings.ini", "机密", 0},
    {"schema.sql", "绝密", 0},
    {"nested/level1/level2/deep-note.txt", "[secret]", 0},
    {"documents/contract.docx", "机密", 0, 2},
    {"documents/budget.xlsx", "绝密", 0, 2},
    {"documents/briefing.pdf", "[secret]", 0, 3},
    {"documents/minutes.odt", "秘密", 0, 2},
    {"documents/memo.rtf", "秘密", 0},
};

}  // namespace norvex
