// The compare-and-copy rule every validation step applies to one detail
// bit: the marked item is compared with its copy in hwStateCopy; equal
// clears the bit, different copies the item and keeps the bit. Floats
// compare as floats, so +0 equals -0 and a NaN never equals anything (and
// stays marked at every validation).
#pragma once

#include <cstddef>

template <typename T>
bool sameItem(const T* live, const T* copy, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!(live[i] == copy[i])) return false;
    return true;
}

template <typename Bits, typename T>
void syncItem(Bits& bits, Bits bit, const T* live, T* copy, size_t count = 1) {
    if (!(bits & bit)) return;
    if (sameItem(live, copy, count)) {
        bits = Bits(bits & ~bit);
    } else {
        for (size_t i = 0; i < count; ++i) copy[i] = live[i];
    }
}
