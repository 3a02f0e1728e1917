// Walks the sections, blocks and entities of a DXF drawing and reports the strings of its text entities.
#include "dxf_reader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dxf_text.h"
#include "platform/platform.h"
#include "text/convert.h"

namespace norvex {

namespace {

// One thing of an entity stream that matters here: a text or an INSERT of a block.
struct DxfItem {
    bool insert = false;
    bool formatted = false;   // MTEXT-style formatting codes
    std::string bytes;        // the text, or the inserted block's name
};

// The text entity being read, from its code-0 line to the next one.
class EntityText {
public:
    void Start(const std::string& type) {
        *this = EntityText();
        if (type == "TEXT" || type == "ATTRIB" || type == "ATTDEF") kind_ = Kind::kText;
        else if (type == "MTEXT") kind_ = Kind::kMText;
        else if (type == "DIMENSION") kind_ = Kind::kDimension;
        else if (type == "MULTILEADER") kind_ = Kind::kLeader;
        else if (type == "INSERT") kind_ = Kind::kInsert;
    }

    // Takes one group of the entity; false when its text grows past the item bound.
    bool Take(const DxfGroup& group) {
        switch (kind_) {
            case Kind::kNone: return true;
            case Kind::kText:
                // An ATTRIB's embedded MTEXT (after group 101) repeats the value.
                if (group.code == 101) done_ = true;
                if (group.code == 1 && !done_) return Set(group.value);
                return true;
            case Kind::kDimension:
                if (group.code == 1) return Set(group.value);
                return true;
            case Kind::kMText:
                if (group.code == 3 || group.code == 1) return Append(group.value);
                return true;
            case Kind::kLeader:
                // Group 304 is the label's text, and also the opening of each LEADER_LINE{
                // inside a LEADER{ (302) … } (303) section.
                if (group.code == 302) ++leader_depth_;
                if (group.code == 303 && leader_depth_ > 0) --leader_depth_;
                if (group.code == 304 && leader_depth_ == 0 && !done_) {
                    done_ = true;
                    return Set(group.value);
                }
                return true;
            case Kind::kInsert:
                if (group.code == 2 && bytes_.empty()) return Set(group.value);
                return true;
        }
        return true;
    }

    // The finished entity's item; false when it has none.
    bool Finish(DxfItem& item) {
        if (kind_ == Kind::kNone || bytes_.empty()) return false;
        item.insert = kind_ == Kind::kInsert;
        item.formatted = kind_ == Kind::kMText || kind_ == Kind::kDimension || kind_ == Kind::kLeader;
        item.bytes = std::move(bytes_);
        if (kind_ == Kind::kDimension) ReplaceAll(item.bytes, "<>", "");   // the measured value's place
        kind_ = Kind::kNone;
        return !item.bytes.empty();
    }

private:
    enum class Kind { kNone, kText, kMText, kDimension, kLeader, kInsert };

    bool Set(const std::string& value) {
        bytes_.clear();
        return Append(value);
    }
    bool Append(const std::string& value) {
        if (bytes_.size() + value.size() > kMaxDxfItemBytes) return false;
        bytes_ += value;
        return true;
    }

    Kind kind_ = Kind::kNone;
    std::string bytes_;
    bool done_ = false;
    int leader_depth_ = 0;
};

struct Block {
    std::vector<DxfItem> items;
    bool visited = false;
};

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// About what one block costs besides its items: the map node, its key and the name in a list.
constexpr size_t kBlockBookkeeping = sizeof(Block) + 2 * sizeof(std::string) + 64;

bool IsLayoutBlock(const std::string& upper_name) {
    return upper_name.compare(0, 12, "*MODEL_SPACE") == 0 || upper_name.compare(0, 12, "*PAPER_SPACE") == 0;
}

class DrawingReader {
public:
    DrawingReader(DxfSource& source, DxfTextSink& sink) : groups_(source), sink_(sink) {}

    DxfError Run() {
        DxfGroup group;
        bool seen_eof = false;
        while (!stopped_ && error_ == DxfError::kNone && groups_.Next(group)) {
            if (group.code == 0) {
                FinishEntity();
                if (group.value == "EOF") {
                    seen_eof = true;
                    break;
                }
                StartEntity(group.value);
            } else {
                TakeGroup(group);
            }
        }
        if (error_ == DxfError::kNone) error_ = groups_.error();
        // What was read before a fault is still reported, all but a text cut at its bound.
        if (error_ != DxfError::kTextTooLong) FinishEntity();
        if (error_ == DxfError::kNone && !stopped_ && !seen_eof) error_ = DxfError::kTruncated;
        for (const std::string& name : layouts_) Visit(name);
        // Blocks that nothing inserts are still part of the file: a block library holds only those.
        for (const std::string& name : definitions_) Visit(name);
        return error_;
    }

private:
    enum class Section { kNone, kHeader, kBlocks, kEntities, kOther };

    void StartEntity(const std::string& type) {
        if (type == "SECTION") {
            section_ = Section::kNone;
            expect_section_name_ = true;
        } else if (type == "ENDSEC") {
            section_ = Section::kNone;
        } else if (section_ == Section::kBlocks && type == "BLOCK") {
            in_block_ = true;
            expect_block_name_ = true;
            block_ = nullptr;
        } else if (section_ == Section::kBlocks && type == "ENDBLK") {
            in_block_ = false;
            block_ = nullptr;
        }
        if (section_ == Section::kEntities || (section_ == Section::kBlocks && in_block_)) entity_.Start(type);
    }

    void TakeGroup(const DxfGroup& group) {
        if (expect_section_name_ && group.code == 2) {
            expect_section_name_ = false;
            section_ = group.value == "HEADER"     ? Section::kHeader
                       : group.value == "BLOCKS"   ? Section::kBlocks
                       : group.value == "ENTITIES" ? Section::kEntities
                                                   : Section::kOther;
            return;
        }
        if (section_ == Section::kHeader) return TakeHeader(group);
        if (expect_block_name_ && group.code == 2) {
            expect_block_name_ = false;
            OpenBlock(group.value);
            return;
        }
        if (!entity_.Take(group)) error_ = DxfError::kTextTooLong;
    }

    void TakeHeader(const DxfGroup& group) {
        if (group.code == 9) {
            variable_ = group.value;
        } else if (variable_ == "$ACADVER" && group.code == 1) {
            encoding_.SetVersion(group.value);
        } else if (variable_ == "$DWGCODEPAGE" && group.code == 3) {
            encoding_.SetCodePage(group.value);
        }
    }

    // Counts what holding blocks costs, their bookkeeping included; false past the bound.
    bool Hold(size_t bytes) {
        held_bytes_ += bytes;
        if (held_bytes_ <= kMaxDxfHeldBytes) return true;
        error_ = DxfError::kTooMuchText;
        return false;
    }

    void OpenBlock(const std::string& name) {
        const std::string key = UpperAscii(name);
        if (!Hold(kBlockBookkeeping + 2 * key.size())) return;
        auto inserted = blocks_.emplace(key, Block());
        block_ = &inserted.first->second;
        if (!inserted.second) return;
        (IsLayoutBlock(key) ? layouts_ : definitions_).push_back(key);
    }

    void FinishEntity() {
        if (stopped_) return;
        DxfItem item;
        if (!entity_.Finish(item)) return;
        if (section_ == Section::kEntities) return Report(item);
        if (block_ == nullptr || !Hold(sizeof(DxfItem) + item.bytes.size())) return;
        block_->items.push_back(std::move(item));
    }

    void Report(const DxfItem& item) {
        if (item.insert) return Visit(UpperAscii(item.bytes));
        Emit(item);
    }

    void Emit(const DxfItem& item) {
        if (stopped_) return;
        const nxstring text = encoding_.Decode(item.bytes, item.formatted);
        if (!text.empty() && !sink_.Text(text)) stopped_ = true;
    }

    // Reports a block and the blocks it inserts, each once: a block that
    // inserts itself, directly or through others, ends there.
    void Visit(const std::string& name) {
        std::vector<std::pair<const Block*, size_t>> stack;
        auto push = [&](const std::string& key) {
            auto found = blocks_.find(key);
            if (found == blocks_.end() || found->second.visited) return;
            found->second.visited = true;
            stack.emplace_back(&found->second, 0);
        };
        push(name);
        while (!stack.empty() && !stopped_) {
            auto& top = stack.back();
            if (top.second == top.first->items.size()) {
                stack.pop_back();
                continue;
            }
            const DxfItem& item = top.first->items[top.second++];
            if (item.insert) push(UpperAscii(item.bytes));   // may move `top`
            else Emit(item);
        }
    }

    DxfGroupReader groups_;
    DxfTextSink& sink_;
    DxfEncoding encoding_;
    EntityText entity_;
    Section section_ = Section::kNone;
    bool expect_section_name_ = false;
    bool expect_block_name_ = false;
    bool in_block_ = false;
    std::string variable_;
    std::map<std::string, Block> blocks_;
    std::vector<std::string> layouts_;       // model and paper space blocks, in file order
    std::vector<std::string> definitions_;   // the other blocks, in file order
    Block* block_ = nullptr;
    size_t held_bytes_ = 0;
    bool stopped_ = false;
    DxfError error_ = DxfError::kNone;
};

class FileSource final : public DxfSource {
public:
    explicit FileSource(platform::InputFile& file) : file_(file) {}
    int64_t Read(void* buffer, size_t length) override { return file_.Read(buffer, length); }

private:
    platform::InputFile& file_;
};

class MemorySource final : public DxfSource {
public:
    MemorySource(const uint8_t* bytes, size_t length) : bytes_(bytes), left_(length) {}
    int64_t Read(void* buffer, size_t length) override {
        const size_t count = std::min(length, left_);
        std::memcpy(buffer, bytes_, count);
        bytes_ += count;
        left_ -= count;
        return static_cast<int64_t>(count);
    }

private:
    const uint8_t* bytes_;
    size_t left_;
};

}  // namespace

DxfError ReadDxf(DxfSource& source, DxfTextSink& sink) { return DrawingReader(source, sink).Run(); }

DxfError ReadDxfFile(const nxstring& path, DxfTextSink& sink) {
    platform::InputFile file;
    if (file.Open(path) != 0) return DxfError::kUnreadable;
    FileSource source(file);
    return ReadDxf(source, sink);
}

DxfError ReadDxfBytes(const uint8_t* bytes, size_t length, DxfTextSink& sink) {
    MemorySource source(bytes, length);
    return ReadDxf(source, sink);
}

}  // namespace norvex
