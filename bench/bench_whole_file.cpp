// The whole-file text route as a host calls it: one generated .txt, .html or .xml through Norvex_ParseFile, timed, with the process's peak memory.
//
//   bench_whole_file write KIND KEYWORDS HITS TEXT_FILE KEYWORD_FILE
//       writes the text (KIND: english-utf8, chinese-gbk, chinese-utf8, chinese-utf16)
//       and its keywords, one a line in the text's encoding, for the other tools;
//   bench_whole_file parse KEYWORDS TEXT_FILE
//       scans the file once with the first KEYWORDS benchmark keywords and prints
//       "seconds result peak-KiB";
//   bench_whole_file markup html|xml KEYWORDS HITS FILE KEYWORD_FILE
//       writes the English UTF-8 text, repeated, as a page or an XML file of at
//       most 256 MiB (each line an element, a character reference on every line)
//       and its keywords;
//   bench_whole_file decode ENCODING TEXT_FILE
//       times the decoder alone (ENCODING: utf8, ansi) and prints "seconds".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "norvex/norvex.h"
#include "platform/platform.h"
#include "text/convert.h"

using namespace norvex;

namespace {

struct Kind {
    const char* name;
    CorpusEncoding encoding;
    CorpusLanguage language;
};

constexpr Kind kKinds[] = {
    {"english-utf8", CorpusEncoding::kUtf8, CorpusLanguage::kEnglish},
    {"chinese-gbk", CorpusEncoding::kAnsi, CorpusLanguage::kChinese},
    {"chinese-utf8", CorpusEncoding::kUtf8, CorpusLanguage::kChinese},
    {"chinese-utf16", CorpusEncoding::kUtf16, CorpusLanguage::kChinese},
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int Write(char** argv) {
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds) {
        if (std::strcmp(argv[2], k.name) == 0) kind = &k;
    }
    if (kind == nullptr) {
        std::fprintf(stderr, "unknown kind %s\n", argv[2]);
        return 2;
    }
    const std::vector<nxstring> keywords = BenchKeywords(std::stoul(argv[3]));
    std::vector<uint8_t> text = MakeCorpus(kind->encoding, keywords, std::strcmp(argv[4], "1") == 0, kind->language);
    if (kind->encoding == CorpusEncoding::kUtf16) text.insert(text.begin(), {0xFF, 0xFE});
    std::ofstream(argv[5], std::ios::binary).write(reinterpret_cast<const char*>(text.data()),
                                                   static_cast<std::streamsize>(text.size()));
    std::ofstream list(argv[6], std::ios::binary);
    for (const nxstring& keyword : keywords) list << EncodeKeyword(keyword + NX("\n"), kind->encoding);
    return 0;
}

constexpr size_t kMarkupBytes = size_t(256) << 20;

// The English text as markup: every line end closes one element and opens the next, with a
// character reference, so that the markup handlers decode references throughout.
int WriteMarkup(char** argv) {
    const bool html = std::strcmp(argv[2], "html") == 0;
    if (!html && std::strcmp(argv[2], "xml") != 0) {
        std::fprintf(stderr, "unknown markup %s\n", argv[2]);
        return 2;
    }
    const std::vector<nxstring> keywords = BenchKeywords(std::stoul(argv[3]));
    const std::vector<uint8_t> text =
        MakeCorpus(CorpusEncoding::kUtf8, keywords, std::strcmp(argv[4], "1") == 0, CorpusLanguage::kEnglish);
    const std::string head = html ? "<html><head><meta charset=\"utf-8\"><title>Report</title></head><body>\r\n<p>"
                                  : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<doc><line>";
    const std::string line_end = html ? "</p>\r\n<p class=\"c\">&amp; " : "</line>\r\n<line n=\"1\">&amp; ";
    std::string body;
    body.reserve(text.size() + text.size() / 4);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            body += line_end;
            ++i;
        } else {
            body += static_cast<char>(text[i]);
        }
    }
    const std::string tail = html ? "</p></body></html>\r\n" : "</line></doc>\r\n";
    std::string page = head;
    while (page.size() < kMarkupBytes) page += body;
    page.resize(page.rfind("\r\n", kMarkupBytes - tail.size()));
    page += tail;
    std::ofstream(argv[5], std::ios::binary).write(page.data(), static_cast<std::streamsize>(page.size()));
    std::ofstream list(argv[6], std::ios::binary);
    for (const nxstring& keyword : keywords) list << EncodeKeyword(keyword + NX("\n"), CorpusEncoding::kUtf8);
    return 0;
}

int Parse(char** argv) {
    NORVEX_HANDLE handle = nullptr;
    if (Norvex_MakeHandle(&handle) != 1) return 1;
    ScanConfig config{};
    config.m_cbSize = sizeof(ScanConfig);
    config.m_pszTempName = NX("Bench");
    if (Norvex_Initilize(handle, &config) != 1) return 1;
    for (const nxstring& keyword : BenchKeywords(std::stoul(argv[2]))) Norvex_SetKeyword(handle, keyword.c_str());
    const nxstring path = Utf8ToWide(argv[3]);
    const auto start = std::chrono::steady_clock::now();
    const int result = Norvex_ParseFile(handle, path.c_str(), path.c_str(), 0);
    const double seconds = Seconds(start);
    std::printf("%.4f %d %ld\n", seconds, result, PeakKiB());
    Norvex_Uninitialize(handle);
    Norvex_FreeHandle(handle);
    return 0;
}

int Decode(char** argv) {
    const platform::CodePage page =
        std::strcmp(argv[2], "utf8") == 0 ? platform::CodePage::Utf8 : platform::CodePage::Ansi;
    std::ifstream in(argv[3], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<nxchar> wide(bytes.size());
    size_t units = 0;
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        if (!platform::DecodeToWide(page, bytes.data(), bytes.size(), wide.data(), units)) return 1;
        best = std::min(best, Seconds(start));
    }
    std::printf("%.4f\n", best);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "write") == 0) return Write(argv);
    if (argc == 7 && std::strcmp(argv[1], "markup") == 0) return WriteMarkup(argv);
    if (argc == 4 && std::strcmp(argv[1], "parse") == 0) return Parse(argv);
    if (argc == 4 && std::strcmp(argv[1], "decode") == 0) return Decode(argv);
    std::fprintf(stderr,
                 "usage: bench_whole_file write KIND KEYWORDS HITS TEXT KEYWORD_FILE\n"
                 "       bench_whole_file markup html|xml KEYWORDS HITS FILE KEYWORD_FILE\n"
                 "       bench_whole_file parse KEYWORDS TEXT\n"
                 "       bench_whole_file decode utf8|ansi TEXT\n");
    return 2;
}
