// A table's rows found by their GL enum through an index hashed at compile
// time. The commands that look an enum up on every call (glEnable,
// glDisable, the state queries) walked their tables row by row, which cost
// more than the rest of the command; with the index kept at most an eighth
// full, an enum without a row is known to have none after about one probe.
//
//     constexpr auto kRowIndex = makeEnumIndex<10>(kRows, [](const Row& r) { return r.cap; });
//     const Row* row = kRowIndex.find(cap);
#pragma once

#include <cstddef>
#include <cstdint>

template <uint32_t Bits, typename Row, size_t N, typename Key>
class EnumIndex {
public:
    static constexpr uint32_t kSlots = 1u << Bits;
    static_assert(N < kSlots / 8, "the index stays at most an eighth full");

    constexpr EnumIndex(const Row (&rows)[N], Key key) : rows_(rows), key_(key), slots_{} {
        for (uint32_t i = 0; i < kSlots; ++i) slots_[i] = kEmpty;
        for (size_t r = 0; r < N; ++r) {
            uint32_t at = slotOf(key_(rows[r]));
            while (slots_[at] != kEmpty) at = (at + 1) % kSlots;
            slots_[at] = uint8_t(r);
        }
    }

    // The row holding `value`, or null.
    constexpr const Row* find(uint32_t value) const {
        for (uint32_t at = slotOf(value);; at = (at + 1) % kSlots) {
            const uint8_t r = slots_[at];
            if (r == kEmpty) return nullptr;
            if (key_(rows_[r]) == value) return &rows_[r];
        }
    }

private:
    static constexpr uint8_t kEmpty = 0xFF;
    static_assert(N < kEmpty, "row numbers fit a slot");
    static constexpr uint32_t slotOf(uint32_t value) { return (value * 0x9E3779B1u) >> (32 - Bits); }

    const Row* rows_;
    Key key_;
    uint8_t slots_[kSlots];
};

template <uint32_t Bits, typename Row, size_t N, typename Key>
constexpr EnumIndex<Bits, Row, N, Key> makeEnumIndex(const Row (&rows)[N], Key key) {
    return EnumIndex<Bits, Row, N, Key>(rows, key);
}
