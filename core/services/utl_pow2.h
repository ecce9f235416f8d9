// Power-of-two helpers for sizing tables and heaps.
#pragma once

#include <cstdint>

extern "C" {

// 1 when x has at most one bit set (0 counts as a power of two).
uint32_t utlIsPow2(uint32_t x);
// 0 for 0, else the smallest n with 2^n >= x (1 -> 0, 3 -> 2, 40 -> 6).
uint32_t utlNearestLog2(uint32_t x);

}  // extern "C"
