// PlainHtmlTextContent: tag scanning in place, piece by piece if need be (HtmlTagStripper), then the common character references; HtmlTextContent itself where the build has no HTML library.
#include <cstring>

#include "base/unit_search.h"
#include "readers/character_references.h"
#include "readers/html_text.h"

namespace norvex {

namespace {

nxchar Lower(nxchar c) { return c >= NX('A') && c <= NX('Z') ? static_cast<nxchar>(c + 32) : c; }

bool IsNameUnit(nxchar c) {
    return (c >= NX('a') && c <= NX('z')) || (c >= NX('A') && c <= NX('Z')) || (c >= NX('0') && c <= NX('9'));
}

const nxchar kScript[] = NX("script");
const nxchar kStyle[] = NX("style");
constexpr nxchar kCommentOpening[] = NX("!--");

}  // namespace

void HtmlTagStripper::BeginTag() {
    state_ = State::kTag;
    tag_units_ = 0;
    opens_comment_ = true;
    closing_ = false;
    name_done_ = false;
    name_length_ = 0;
    previous_ = NX('<');
}

void HtmlTagStripper::TagUnit(nxchar unit) {
    if (tag_units_ < 3) {
        opens_comment_ = opens_comment_ && unit == kCommentOpening[tag_units_];
        if (++tag_units_ == 3 && opens_comment_) {
            state_ = State::kComment;
            dashes_ = 0;
            return;
        }
    }
    if (tag_units_ == 1 && unit == NX('/')) {
        closing_ = true;   // the name starts after the '/'
    } else if (!name_done_) {
        if (!IsNameUnit(unit)) {
            name_done_ = true;
        } else if (name_length_++ < kNameUnits) {
            name_[name_length_ - 1] = Lower(unit);
        }
    }
    previous_ = unit;
}

void HtmlTagStripper::EndTag(nxchar* text, size_t& out) {
    state_ = State::kText;
    if (name_length_ > kNameUnits) return;
    const nxstring name(name_, name_length_);
    const bool self_closing = previous_ == NX('/');
    if (!closing_ && !self_closing && (name == kScript || name == kStyle)) {
        state_ = State::kRawText;
        raw_name_ = name == kScript ? kScript : kStyle;
        raw_matched_ = 0;
        return;
    }
    if (IsLineBreakingElement(name)) text[out++] = NX('\n');
}

// Looks for "</" and the element's name, letter case ignored in the name. No unit of that but
// the first is '<', so a '<' that breaks a partial match starts the next one.
void HtmlTagStripper::RawTextUnit(nxchar unit) {
    const nxchar expected = raw_matched_ == 0 ? NX('<') : raw_matched_ == 1 ? NX('/') : raw_name_[raw_matched_ - 2];
    const nxchar seen = raw_matched_ < 2 ? unit : Lower(unit);
    if (seen != expected) {
        raw_matched_ = unit == NX('<') ? 1 : 0;
        return;
    }
    ++raw_matched_;
    if (raw_matched_ >= 2 && raw_name_[raw_matched_ - 2] == 0) state_ = State::kRawTextEnd;
}

size_t HtmlTagStripper::Strip(nxchar* text, size_t units) {
    size_t out = 0;   // the text written so far; never ahead of the reading position
    for (size_t i = 0; i < units; ++i) {
        if (state_ == State::kText) {
            // The text up to the next tag stays as it is.
            const size_t tag = base::FindUnit(text, i, units, NX('<'));
            if (out != i) std::memmove(text + out, text + i, (tag - i) * sizeof(nxchar));
            out += tag - i;
            i = tag;
            if (i < units) BeginTag();
            continue;
        }
        const nxchar unit = text[i];
        switch (state_) {
            case State::kText: break;
            case State::kTag:
                if (unit == NX('>')) EndTag(text, out);
                else TagUnit(unit);
                break;
            case State::kComment:
                if (unit == NX('>') && dashes_ >= 2) state_ = State::kText;
                dashes_ = unit == NX('-') ? dashes_ + 1 : 0;
                break;
            case State::kRawText: RawTextUnit(unit); break;
            case State::kRawTextEnd:
                if (unit == NX('>')) state_ = State::kText;
                break;
        }
    }
    return out;
}

size_t PlainHtmlTextContent(nxchar* text, size_t units) {
    HtmlTagStripper stripper;
    return DecodeCharacterReferences(text, stripper.Strip(text, units));
}

#if !NORVEX_HAS_GUMBO
size_t HtmlTextContent(nxchar* text, size_t units) { return PlainHtmlTextContent(text, units); }
#endif

}  // namespace norvex
