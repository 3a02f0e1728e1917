// Filling the prefix bit table.
#include "match/prefix_table.h"

namespace norvex {

PrefixTable::PrefixTable(UnitForm form)
    : form_(form), unit_bytes_(form == UnitForm::kLooseWide ? 2 : 1), pass_all_(false), singles_(65536 / 64, 0),
      pairs_(65536 / 64, 0), sequences_((size_t(1) << kSequenceBits) / 64, 0) {
    for (int unit = 0; unit < 256; ++unit) alike_bytes_[unit] = static_cast<uint8_t>(AlikeUnit(form, uint16_t(unit)));
}

void PrefixTable::Add(const uint16_t* units, size_t count) {
    if (pass_all_) return;
    uint16_t alike[kPrefixUnits] = {};
    for (size_t k = 0; k < count; ++k) alike[k] = AlikeUnit(form_, units[k]);
    if (count == 1) {
        Set(singles_, alike[0]);
        return;
    }
    Set(pairs_, PairSlot(alike[0], alike[1]));
    uint64_t key = 0;
    for (size_t k = 0; k < count; ++k) key |= static_cast<uint64_t>(alike[k]) << (16 * k);
    Set(sequences_, SequenceSlot(key, count));
    counts_ |= 1u << count;
}

}  // namespace norvex
