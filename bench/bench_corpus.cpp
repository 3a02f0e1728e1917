// Generating the benchmark texts from Chinese characters, English words and punctuation, the same in every encoding.
#include "bench_corpus.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "text/convert.h"

namespace norvex {

namespace {

// Fifty Chinese and fifty English keywords; none occurs in the generated text.
const char* const kChineseKeywords[] = {
    "机密", "秘密文件", "绝密", "内部资料", "保密协议", "敏感信息", "涉密", "核心技术", "限制分发", "禁止外传",
    "专用", "审批单", "密码表", "账号清单", "合同草案", "财务报表", "薪酬方案", "预算明细", "投标文件", "招标底价",
    "人事档案", "档案室", "工资单", "股权结构", "融资计划", "并购方案", "裁员名单", "诉讼材料", "调查报告", "审计意见",
    "客户名单", "价格清单", "源代码", "设计图纸", "样机", "专利申请", "配方", "商业秘密", "漏洞报告", "渗透测试",
    "后门", "勒索", "授权码", "许可证", "身份证号", "银行卡号", "病历", "考试试题", "答案卷", "评标"};
// Each list must hold exactly fifty entries, since BenchKeywords reads both with k / 2, which runs
// from 0 to 49.
const char* const kEnglishKeywords[] = {
    "confidential", "restricted", "classified", "proprietary", "sensitive", "clearance", "embargoed",
    "privileged", "undisclosed", "topsecret", "internalonly", "noforeign", "eyesonly", "exportcontrol",
    "passwords", "credentials", "privatekey", "accesstoken", "salaryband", "payrollfile", "acquisition",
    "mergerplan", "layoffplan", "litigation", "settlement", "subpoena", "whistleblower", "investigation",
    "forensics", "incident", "breachlog", "vulnerability", "exploitkit", "backdoor", "rootkits", "keylogger",
    "ransomware", "zeroday", "shellcode", "blueprint", "prototype", "schematics", "patentdraft", "tradesecret",
    "formulary", "sourcecode", "clientroster", "pricesheet", "biddingdoc", "tenderfile"};

// Words of the generated English text.
const char* const kWords[] = {
    "the", "of", "and", "to", "in", "is", "was", "for", "on", "with", "as", "by", "at", "from", "this", "that",
    "report", "meeting", "project", "plan", "team", "data", "system", "result", "review", "quarter", "office",
    "time", "year", "work", "service", "market", "product", "sales", "growth", "total", "number", "group",
    "page", "section", "table", "figure", "note", "update", "status", "version", "draft", "final", "summary",
    "analysis", "process", "quality", "support", "network", "server", "user", "account", "email", "phone",
    "address", "date", "month", "week", "day", "staff", "manager", "director", "department", "company",
    "client", "partner", "order", "invoice", "payment", "cost", "price", "value", "level", "model", "design",
    "test", "build", "release", "issue", "change", "request", "approval", "schedule", "delivery", "training",
    "policy", "rule", "guide", "manual", "contact", "question", "answer", "comment", "feedback", "goal",
    "target", "risk", "action", "owner", "item", "list", "north", "south", "east", "west", "China", "Beijing",
    "Shanghai", "Q1", "Q2", "Q3", "Q4", "OK", "PDF", "HTML", "API", "ID"};

// The first byte of a mark decides its use: MakeCorpus takes those starting at 0x80 or above for
// Chinese text only, which leaves the nine ASCII entries for English text.
const char* const kPunctuation[] = {"，", "。", "、", "；", "：", ", ", ". ", "(", ")", "1", "2", "3", "2024", "%"};

nxstring Utf8(const char* text) { return Utf8ToWide(text); }

// Every 7th GBK level-one character, less the first characters of the Chinese keywords.
std::vector<nxstring> HanziPool() {
    // With these characters kept out of the pool, a Chinese keyword cannot begin anywhere in the
    // generated text, whichever characters end up side by side.
    nxstring excluded;
    for (const char* keyword : kChineseKeywords) excluded += Utf8(keyword)[0];
    std::vector<nxstring> pool;
    int index = 0;
    for (int lead = 0xB0; lead <= 0xD7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            // The index also advances over positions that are rejected below, so the choice
            // depends on the position alone. A row has 94 trail bytes: row 0xB0 gives indexes 0,
            // 7, ... 91, and row 0xB1 starts at 94, so its first pick is 98, trail byte 0xA5.
            if (index++ % 7 != 0) continue;
            const char bytes[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
            const nxstring character = AnsiToWide(bytes);
            // A position that does not convert to one single unit, or comes back as a question
            // mark, is no usable character and is dropped.
            if (character.size() == 1 && character[0] != '?' && excluded.find(character[0]) == nxstring::npos) {
                pool.push_back(character);
            }
        }
    }
    return pool;
}

}  // namespace

// A shorter list is the beginning of a longer one. Index 203 gives round 2 and k 3, an odd k, so
// the result is "restricted" with "cd" behind it. A count above 1000 yields just 1000 keywords.
std::vector<nxstring> BenchKeywords(size_t count) {
    // Past the first hundred, each round gives them a suffix of its own: no
    // keyword occurs in the text, since its first hundred do not.
    static const char* const kSuffixes[] = {"", "甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬"};
    // Needs as many entries as kSuffixes, whose size alone limits the loop.
    static const char* const kEnglishSuffixes[] = {"", "ab", "cd", "ef", "gh", "ij", "kl", "mn", "op", "qr"};
    std::vector<nxstring> keywords;
    for (size_t i = 0; i < count && i < 100 * std::size(kSuffixes); ++i) {
        const size_t round = i / 100, k = i % 100;
        keywords.push_back(k % 2 == 0 ? Utf8(kChineseKeywords[k / 2]) + Utf8(kSuffixes[round])
                                      : Utf8(kEnglishKeywords[k / 2]) + Utf8(kEnglishSuffixes[round]));
    }
    return keywords;
}

std::string EncodeKeyword(const nxstring& keyword, CorpusEncoding encoding) {
    switch (encoding) {
        case CorpusEncoding::kAnsi: return WideToAnsi(keyword);
        case CorpusEncoding::kUtf8: return WideToUtf8(keyword);
        case CorpusEncoding::kUtf16: break;
    }
    // UTF-16 is written low byte first: U+673A becomes 3A 67. ASCII characters get a zero high
    // byte, so the result has to be handled by its size and not as a C string.
    std::string bytes;
    for (const nxchar unit : keyword) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::vector<uint8_t> MakeCorpus(CorpusEncoding encoding, const std::vector<nxstring>& keywords, bool hits,
                                CorpusLanguage language) {
    std::vector<std::string> hanzi;
    for (const nxstring& character : HanziPool()) hanzi.push_back(EncodeKeyword(character, encoding));
    std::vector<std::string> words;
    // The space behind each word keeps neighbouring words from joining into a keyword.
    for (const char* word : kWords) words.push_back(EncodeKeyword(Utf8(word) + NX(" "), encoding));
    std::vector<std::string> punctuation;
    for (const char* mark : kPunctuation) {
        if (language == CorpusLanguage::kChinese || static_cast<unsigned char>(mark[0]) < 0x80) {
            punctuation.push_back(EncodeKeyword(Utf8(mark), encoding));
        }
    }
    const std::string line_end = EncodeKeyword(NX("\r\n"), encoding);

    std::vector<uint8_t> text;
    // The loop can pass kCorpusBytes by part of one token; the 64 spare bytes hold that without a
    // reallocation.
    text.reserve(kCorpusBytes + 64);
    BenchRandom random(0x12345678u);
    while (text.size() < kCorpusBytes) {
        const uint32_t pick = random.Next();
        // English text: words, and the ASCII marks among the punctuation.
        const uint32_t kind = language == CorpusLanguage::kChinese ? pick % 100 : 62 + pick % 38;
        // One random number settles both kind and entry, so the token sequence does not depend on
        // the encoding, although longer encodings fill the buffer with fewer tokens.
        const std::string& token = kind < 62   ? hanzi[(pick >> 8) % hanzi.size()]
                                   : kind < 90 ? words[(pick >> 8) % words.size()]
                                   : kind < 98 ? punctuation[(pick >> 8) % punctuation.size()]
                                               : line_end;
        text.insert(text.end(), token.begin(), token.end());
    }
    // Cuts the overshoot, possibly in the middle of the last token.
    text.resize(kCorpusBytes);
    if (hits && !keywords.empty()) {
        size_t next = 0;
        // Hits start at 32768 and follow every 65536 bytes, 1024 in all. These offsets are even,
        // which keeps UTF-16 keywords aligned to whole units. The keyword replaces text, so the
        // length stays the same.
        for (size_t at = kHitDistance / 2; at + 64 < text.size(); at += kHitDistance) {
            const std::string keyword = EncodeKeyword(keywords[next++ % keywords.size()], encoding);
            std::memcpy(text.data() + at, keyword.data(), keyword.size());
        }
    }
    return text;
}

}  // namespace norvex
