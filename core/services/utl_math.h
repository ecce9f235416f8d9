// Small integer helpers every layer shares: whole parts of a division,
// rounding up to a multiple, the next power of two.
#pragma once

#include <cstdint>
#include <type_traits>

namespace utl {

// The second operand takes the first one's type, so that a literal divisor
// or alignment needs no cast.
template <class T>
using Same = typename std::common_type<T>::type;

// v / d rounded up; 0 for d == 0. Does not overflow near the type's top.
template <class T>
constexpr T ceilDiv(T v, Same<T> d) {
    static_assert(std::is_unsigned_v<T>, "sizes and counts only");
    return d ? T(v / d + (v % d ? 1 : 0)) : T(0);
}

// v rounded up to a multiple of n (any n, not only powers of two); n == 0
// leaves v as it is.
template <class T>
constexpr T alignUp(T v, Same<T> n) {
    return n ? ceilDiv(v, n) * n : v;
}

// The smallest power of two at or above v (1 for 0 and 1); 0 when no 64-bit
// power of two is that large.
constexpr uint64_t nextPow2(uint64_t v) {
    if (v <= 1) return 1;
    if (v > (uint64_t(1) << 63)) return 0;
    return uint64_t(1) << (64 - __builtin_clzll(v - 1));
}

static_assert(ceilDiv(7u, 2u) == 4 && ceilDiv(8u, 2u) == 4 && ceilDiv(5u, 0u) == 0 &&
              ceilDiv(0xFFFFFFFFu, 2u) == 0x80000000u);
static_assert(alignUp(257u, 256u) == 512 && alignUp(256u, 256u) == 256 && alignUp(13u, 0u) == 13 &&
              alignUp(10u, 12u) == 12);
static_assert(nextPow2(0) == 1 && nextPow2(1) == 1 && nextPow2(3) == 4 && nextPow2(64) == 64 && nextPow2(65) == 128);

}  // namespace utl
