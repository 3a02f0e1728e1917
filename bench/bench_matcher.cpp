// Throughput of the three searchers over 64 MiB texts with 1, 10 and 100 keywords, without hits and with a hit every 64 KiB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>
#include <string>

#include "bench_corpus.h"
#include "engine/norvex.h"
#include "support/engine_internals.h"
#include "match/matcher.h"

using namespace norvex;

namespace {

const char* const kEncodingNames[] = {"ansi", "utf16", "utf8"};

// One searcher over the whole text, with the keywords compiled as the engine compiles them.
int Search(CNorvex& engine, CorpusEncoding encoding, const std::vector<uint8_t>& text, CFileInfo& record) {
    const std::shared_ptr<const CompiledKeywords> compiled = engine.keywords().Compiled();
    const MatchOptions options = engine.MatchOptionsNow();
    const char* bytes = reinterpret_cast<const char*>(text.data());
    switch (encoding) {
        case CorpusEncoding::kAnsi:
            return FileDataMatchA(compiled->keywords_a(), options, engine, bytes, text.size(), record, 0);
        case CorpusEncoding::kUtf16:
            return FileDataMatchW(compiled->keywords_w(), options, engine, bytes, text.size(), record, 0);
        case CorpusEncoding::kUtf8:
            return FileDataMatchU(compiled->keywords_u(), options, engine, bytes, text.size(), record, 0);
    }
    return 0;
}

CNorvex& Engine(size_t keyword_count) {
    static CNorvex engine;
    Internals(engine).settings().flag = 0;
    engine.SetKeyword(nullptr);
    for (const nxstring& keyword : BenchKeywords(keyword_count)) engine.SetKeyword(keyword.c_str());
    return engine;
}

// The texts, made once each; a text without hits is checked to hold none of the 100 keywords.
const std::vector<uint8_t>& Corpus(CorpusEncoding encoding, size_t keyword_count, bool hits) {
    static std::map<std::tuple<int, size_t, bool>, std::vector<uint8_t>> texts;
    const auto key = std::make_tuple(static_cast<int>(encoding), hits ? keyword_count : 0, hits);
    auto it = texts.find(key);
    if (it != texts.end()) return it->second;
    std::vector<uint8_t> text = MakeCorpus(encoding, BenchKeywords(keyword_count), hits);
    if (!hits) {
        CFileInfo record;
        if (Search(Engine(100), encoding, text, record) != 0) {
            std::fprintf(stderr, "the %s text without hits holds a keyword\n", kEncodingNames[static_cast<int>(encoding)]);
            std::abort();
        }
    }
    return texts.emplace(key, std::move(text)).first->second;
}

void BM_Searcher(benchmark::State& state) {
    const auto encoding = static_cast<CorpusEncoding>(state.range(0));
    const auto keyword_count = static_cast<size_t>(state.range(1));
    const bool hits = state.range(2) != 0;
    const std::vector<uint8_t>& text = Corpus(encoding, keyword_count, hits);
    CNorvex& engine = Engine(keyword_count);
    CFileInfo record;
    for (auto _ : state) {
        record.Reset();
        benchmark::DoNotOptimize(Search(engine, encoding, text, record));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["entries"] = record.match_list.CountEntries();
    state.SetLabel(kEncodingNames[state.range(0)]);
}
BENCHMARK(BM_Searcher)
    ->ArgsProduct({{0, 1, 2}, {1, 10, 100}, {0, 1}})
    ->ArgNames({"encoding", "keywords", "hits"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// bench_matcher --write-corpus ENCODING KEYWORDS HITS TEXT_FILE KEYWORD_FILE writes a text and
// its keywords (one a line, in the text's encoding) for comparisons with other tools.
int WriteCorpus(char** argv) {
    int encoding = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::string(argv[2]) == kEncodingNames[i]) encoding = i;
    }
    const size_t keyword_count = std::stoul(argv[3]);
    if (encoding < 0 || keyword_count == 0) {
        std::fprintf(stderr, "usage: bench_matcher --write-corpus ansi|utf16|utf8 KEYWORDS 0|1 TEXT KEYWORDS\n");
        return 2;
    }
    const auto kind = static_cast<CorpusEncoding>(encoding);
    const std::vector<nxstring> keywords = BenchKeywords(keyword_count);
    const std::vector<uint8_t> text = MakeCorpus(kind, keywords, std::string(argv[4]) == "1");
    FILE* out = std::fopen(argv[5], "wb");
    FILE* list = std::fopen(argv[6], "wb");
    if (out == nullptr || list == nullptr) {
        std::fprintf(stderr, "cannot write %s or %s\n", argv[5], argv[6]);
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), out);
    for (const nxstring& keyword : keywords) {
        const std::string line = EncodeKeyword(keyword + NX("\n"), kind);
        std::fwrite(line.data(), 1, line.size(), list);
    }
    std::fclose(out);
    std::fclose(list);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--write-corpus") return WriteCorpus(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
