// Throughput of the three searchers over 64 MiB texts with 1 to 1000 keywords, without hits, with a hit every 64 KiB and with 65 535 hits, GBK text full of ideographic spaces, the worst cases of keywords sharing their beginning, and the cost of one small call.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "bench_corpus.h"
#include "match/keyword_sets.h"
#include "match/matcher.h"
#include "text/convert.h"

using namespace norvex;

namespace {

const char* const kEncodingNames[] = {"ansi", "utf16", "utf8"};

// How often a keyword is written over the text.
enum class Hits { kNone, kEvery64KiB, kEvery1KiB };
constexpr size_t kDenseHitDistance = 1024;

// The 100 benchmark keywords, then generated ones, Chinese and English in turn:
// Chinese ones begin with a GBK level-one character the texts never hold (the
// texts take every seventh; these are the third of each seven), English ones
// are made of syllables, as keyword lists of names and terms are, and end in
// one with a letter the texts do not hold.
std::vector<nxstring> MatcherKeywords(size_t count) {
    std::vector<nxstring> keywords = BenchKeywords(std::min<size_t>(count, 100));
    static const char* const kSyllables[] = {"ka", "lo", "mi", "nu", "pe", "ra", "so", "ti", "ve", "zu", "dra",
                                             "gri", "pla", "sto", "bre", "qua", "fen", "yor", "vim", "jul"};
    // The English texts hold no x and no z, and the skip characters between
    // words cannot join their words into one of these.
    static const char* const kRareSyllables[] = {"xen", "zor", "vix", "zu"};
    BenchRandom random(0x9E3779B9u);
    const auto hanzi = [&](int index) {
        const char bytes[3] = {static_cast<char>(0xB0 + index / 94), static_cast<char>(0xA1 + index % 94), 0};
        return AnsiToWide(bytes);
    };
    constexpr int kLevelOne = (0xD7 - 0xB0 + 1) * 94;
    while (keywords.size() < count) {
        nxstring keyword;
        if (keywords.size() % 2 == 0) {
            keyword = hanzi(static_cast<int>(random.Below(kLevelOne / 7)) * 7 + 3);
            for (uint32_t i = 1 + random.Below(3); i > 0; --i) keyword += hanzi(static_cast<int>(random.Below(kLevelOne)));
        } else {
            std::string word;
            for (uint32_t i = 2 + random.Below(2); i > 0; --i) word += kSyllables[random.Below(20)];
            word += kRareSyllables[random.Below(4)];
            keyword = AsciiToWide(word.c_str());
        }
        keywords.push_back(keyword);
    }
    return keywords;
}

// Writes a space and a keyword (taken in turn) every `distance` bytes; after
// the space the keyword begins on a character start in every encoding.
void PlaceHits(std::vector<uint8_t>& text, CorpusEncoding encoding, const std::vector<nxstring>& keywords,
               size_t distance) {
    size_t next = 0;
    for (size_t at = distance / 2; at + 128 < text.size(); at += distance) {
        const std::string bytes = EncodeKeyword(NX(" ") + keywords[next++ % keywords.size()], encoding);
        std::memcpy(text.data() + at, bytes.data(), bytes.size());
    }
}

std::vector<uint8_t> MakeText(CorpusEncoding encoding, const std::vector<nxstring>& keywords, Hits hits) {
    std::vector<uint8_t> text = MakeCorpus(encoding, keywords, false);
    if (hits == Hits::kEvery64KiB) PlaceHits(text, encoding, keywords, kHitDistance);
    if (hits == Hits::kEvery1KiB) PlaceHits(text, encoding, keywords, kDenseHitDistance);
    text.resize(text.size() + 2, 0);   // the zero padding every matcher buffer has
    return text;
}

// The scan control of a host that never pauses or stops a scan.
class Unattended : public ScanControl {
public:
    void WaitWhilePaused() override {}
    int IsStopScan() override { return 0; }
};

// One searcher over the text (less its padding), with the keywords compiled as
// the engine compiles them and the engine's default match options.
int Search(const KeywordSets& keywords, CorpusEncoding encoding, const uint8_t* text, size_t length, CFileInfo& record) {
    static Unattended control;
    const std::shared_ptr<const CompiledKeywords> compiled = keywords.Compiled();
    const MatchOptions options;
    const char* bytes = reinterpret_cast<const char*>(text);
    switch (encoding) {
        case CorpusEncoding::kAnsi:
            return FileDataMatchA(compiled->keywords_a(), options, control, bytes, length, record, 0);
        case CorpusEncoding::kUtf16:
            return FileDataMatchW(compiled->keywords_w(), options, control, bytes, length, record, 0);
        case CorpusEncoding::kUtf8:
            return FileDataMatchU(compiled->keywords_u(), options, control, bytes, length, record, 0);
    }
    return 0;
}

// Sets holding exactly `keywords`, added as the host's keyword setter adds them.
void SetKeywords(KeywordSets& sets, const std::vector<nxstring>& keywords) {
    sets.Clear(false);
    for (const nxstring& keyword : keywords) sets.Add(keyword.c_str(), false);
    sets.Compiled();   // compiled before the timing starts
}

KeywordSets& Keywords(size_t keyword_count) {
    static KeywordSets sets;
    static size_t current = 0;
    if (current != keyword_count) {
        SetKeywords(sets, MatcherKeywords(keyword_count));
        current = keyword_count;
    }
    return sets;
}

// The texts, made once each; a text without hits is checked to hold none of the 1000 keywords.
const std::vector<uint8_t>& Corpus(CorpusEncoding encoding, size_t keyword_count, Hits hits) {
    static std::map<std::tuple<int, size_t, int>, std::vector<uint8_t>> texts;
    const auto key = std::make_tuple(static_cast<int>(encoding), hits == Hits::kNone ? 0 : keyword_count,
                                     static_cast<int>(hits));
    auto it = texts.find(key);
    if (it != texts.end()) return it->second;
    std::vector<uint8_t> text = MakeText(encoding, MatcherKeywords(keyword_count), hits);
    if (hits == Hits::kNone) {
        CFileInfo record;
        if (Search(Keywords(1000), encoding, text.data(), text.size() - 2, record) != 0) {
            std::fprintf(stderr, "the %s text without hits holds a keyword\n", kEncodingNames[static_cast<int>(encoding)]);
            std::abort();
        }
    }
    return texts.emplace(key, std::move(text)).first->second;
}

void BM_Searcher(benchmark::State& state) {
    const auto encoding = static_cast<CorpusEncoding>(state.range(0));
    const auto keyword_count = static_cast<size_t>(state.range(1));
    const auto hits = static_cast<Hits>(state.range(2));
    const std::vector<uint8_t>& text = Corpus(encoding, keyword_count, hits);
    const KeywordSets& keywords = Keywords(keyword_count);
    CFileInfo record;
    for (auto _ : state) {
        record.Reset();
        benchmark::DoNotOptimize(Search(keywords, encoding, text.data(), text.size() - 2, record));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() - 2));
    state.counters["entries"] = record.match_list.CountEntries();
    state.SetLabel(kEncodingNames[state.range(0)]);
}
BENCHMARK(BM_Searcher)
    ->ArgsProduct({{0, 1, 2}, {1, 10, 100, 1000}, {0, 1}})
    ->ArgsProduct({{0, 1, 2}, {1}, {2}})
    ->ArgNames({"encoding", "keywords", "hits"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// Keywords sharing their beginning over 1 MiB of text that repeats it: 5000
// keywords "confidential0000" to "confidential4999" over "confidential…", and
// 20 000 keywords of sixteen a and four other letters over "aaa…". No hits.
struct SharedBeginning {
    const char* beginning;
    size_t keywords;
};
// A tenth of the keywords (case 2) shows that the cost does not grow with their number.
constexpr SharedBeginning kSharedCases[] = {{"confidential", 5000}, {"aaaaaaaaaaaaaaaa", 20000}, {"aaaaaaaaaaaaaaaa", 2000}};

std::vector<nxstring> SharedKeywords(const SharedBeginning& shared) {
    std::vector<nxstring> keywords;
    for (size_t k = 0; k < shared.keywords; ++k) {
        std::string tail;
        if (shared.beginning[0] == 'c') {
            char digits[24];
            std::snprintf(digits, sizeof digits, "%04zu", k);
            tail = digits;
        } else {
            for (size_t n = k, i = 0; i < 4; ++i, n /= 25) tail += static_cast<char>('b' + n % 25);
        }
        keywords.push_back(AsciiToWide((shared.beginning + tail).c_str()));
    }
    return keywords;
}

void BM_SharedBeginning(benchmark::State& state) {
    const SharedBeginning& shared = kSharedCases[state.range(0)];
    const auto encoding = static_cast<CorpusEncoding>(state.range(1));
    static KeywordSets keywords;
    SetKeywords(keywords, SharedKeywords(shared));
    const std::string unit = EncodeKeyword(AsciiToWide(shared.beginning), encoding);
    std::vector<uint8_t> text;
    while (text.size() + unit.size() <= (1u << 20)) text.insert(text.end(), unit.begin(), unit.end());
    const size_t length = text.size();
    text.resize(length + 2, 0);
    CFileInfo record;
    for (auto _ : state) {
        record.Reset();
        benchmark::DoNotOptimize(Search(keywords, encoding, text.data(), length, record));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
    state.counters["entries"] = record.match_list.CountEntries();
    state.SetLabel(kEncodingNames[state.range(1)]);
}
BENCHMARK(BM_SharedBeginning)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->ArgNames({"case", "encoding"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// GBK text full of ideographic spaces (A1 A1): after every character, one in
// two times, one to four of them. No hits.
void BM_IdeographicSpaces(benchmark::State& state) {
    const auto keyword_count = static_cast<size_t>(state.range(0));
    static std::vector<uint8_t> text;
    if (text.empty()) {
        const std::vector<uint8_t>& plain = Corpus(CorpusEncoding::kAnsi, keyword_count, Hits::kNone);
        BenchRandom random(0x9E3779B9u);
        for (size_t p = 0; p + 2 < plain.size() && text.size() < kCorpusBytes;) {
            const size_t length = plain[p] >= 0x81 && plain[p] <= 0xFE ? 2 : 1;
            text.insert(text.end(), plain.begin() + static_cast<std::ptrdiff_t>(p),
                        plain.begin() + static_cast<std::ptrdiff_t>(p + length));
            p += length;
            if (random.Below(2) == 0) {
                for (uint32_t n = 1 + random.Below(4); n > 0; --n) text.insert(text.end(), {0xA1, 0xA1});
            }
        }
        text.resize(text.size() + 2, 0);
    }
    const KeywordSets& keywords = Keywords(keyword_count);
    CFileInfo record;
    for (auto _ : state) {
        record.Reset();
        benchmark::DoNotOptimize(Search(keywords, CorpusEncoding::kAnsi, text.data(), text.size() - 2, record));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() - 2));
    state.counters["entries"] = record.match_list.CountEntries();
}
BENCHMARK(BM_IdeographicSpaces)->Arg(10)->Arg(100)->ArgName("keywords")->Unit(benchmark::kMillisecond)->MinTime(0.5);

// One call on 4 KiB without hits: what a call costs beside its text.
void BM_SmallCall(benchmark::State& state) {
    const auto encoding = static_cast<CorpusEncoding>(state.range(0));
    const auto keyword_count = static_cast<size_t>(state.range(1));
    std::vector<uint8_t> text(Corpus(encoding, keyword_count, Hits::kNone).begin(),
                              Corpus(encoding, keyword_count, Hits::kNone).begin() + 4096);
    text.resize(4096 + 2, 0);
    const KeywordSets& keywords = Keywords(keyword_count);
    CFileInfo record;
    for (auto _ : state) benchmark::DoNotOptimize(Search(keywords, encoding, text.data(), 4096, record));
    state.SetLabel(kEncodingNames[state.range(0)]);
}
BENCHMARK(BM_SmallCall)
    ->ArgsProduct({{0, 1, 2}, {10, 1000}})
    ->ArgNames({"encoding", "keywords"})
    ->Unit(benchmark::kMicrosecond);

int ParseEncoding(const char* name) {
    for (int i = 0; i < 3; ++i) {
        if (std::string(name) == kEncodingNames[i]) return i;
    }
    return -1;
}

// bench_matcher --write-corpus ENCODING KEYWORDS HITS TEXT_FILE KEYWORD_FILE writes a text
// (HITS: 0 none, 1 every 64 KiB, 2 every 1 KiB) and its keywords, one a line: in the
// text's encoding, and in UTF-8 in KEYWORD_FILE.utf8, for tools that decode the text.
int WriteCorpus(char** argv) {
    const int encoding = ParseEncoding(argv[2]);
    const size_t keyword_count = std::strtoul(argv[3], nullptr, 10);
    const int hits = std::atoi(argv[4]);
    if (encoding < 0 || keyword_count == 0 || hits < 0 || hits > 2) {
        std::fprintf(stderr, "usage: bench_matcher --write-corpus ansi|utf16|utf8 KEYWORDS 0|1|2 TEXT KEYWORDS\n");
        return 2;
    }
    const auto kind = static_cast<CorpusEncoding>(encoding);
    const std::vector<nxstring> keywords = MatcherKeywords(keyword_count);
    const std::vector<uint8_t> text = MakeText(kind, keywords, static_cast<Hits>(hits));
    std::ofstream out(argv[5], std::ios::binary);
    out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() - 2));
    std::ofstream list(argv[6], std::ios::binary);
    std::ofstream list8(std::string(argv[6]) + ".utf8", std::ios::binary);
    for (const nxstring& keyword : keywords) {
        list << (kind == CorpusEncoding::kUtf16 ? WideToUtf8(keyword) : EncodeKeyword(keyword, kind)) << '\n';
        list8 << WideToUtf8(keyword) << '\n';
    }
    if (!out || !list || !list8) {
        std::fprintf(stderr, "cannot write %s or %s\n", argv[5], argv[6]);
        return 1;
    }
    return 0;
}

// The file mapped into memory with zero bytes behind it (at least one page),
// as a host hands a buffer to the matcher; null when it cannot be mapped.
const uint8_t* MapWithPadding(const char* path, size_t* length) {
    const int fd = open(path, O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) return nullptr;
    *length = static_cast<size_t>(info.st_size);
    const size_t page = 4096;
    const size_t mapped = (*length + page - 1) / page * page;
    void* area = mmap(nullptr, mapped + page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    if (*length != 0 && mmap(area, *length, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0) == MAP_FAILED) {
        return nullptr;
    }
    close(fd);
    return static_cast<const uint8_t*>(area);
}

// bench_matcher --search ENCODING KEYWORDS TEXT_FILE maps the file, sets the
// keywords and runs the searcher of that encoding once over it; prints
// "seconds entries peak-KiB".
int SearchFile(char** argv) {
    const int encoding = ParseEncoding(argv[2]);
    const size_t keyword_count = std::strtoul(argv[3], nullptr, 10);
    const auto start = std::chrono::steady_clock::now();
    size_t length = 0;
    const uint8_t* text = encoding < 0 || keyword_count == 0 ? nullptr : MapWithPadding(argv[4], &length);
    if (text == nullptr) {
        std::fprintf(stderr, "usage: bench_matcher --search ansi|utf16|utf8 KEYWORDS TEXT\n");
        return 2;
    }
    KeywordSets keywords;
    SetKeywords(keywords, MatcherKeywords(keyword_count));
    CFileInfo record;
    Search(keywords, static_cast<CorpusEncoding>(encoding), text, length, record);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.4f %d %ld\n", seconds, record.match_list.CountEntries(), usage.ru_maxrss);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--write-corpus") return WriteCorpus(argv);
    if (argc == 5 && std::string(argv[1]) == "--search") return SearchFile(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
