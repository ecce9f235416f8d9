#include "core/services/utl_pow2.h"

extern "C" {

uint32_t utlIsPow2(uint32_t x) { return (x & (x - 1)) == 0 ? 1 : 0; }

uint32_t utlNearestLog2(uint32_t x) {
    if (x <= 1) return 0;
    return 32 - uint32_t(__builtin_clz(x - 1));
}

}  // extern "C"
