// Every cache-operation word the driver writes, once.
//
// Cache-operation word (type 9): bits 23-27 cache unit, 19-20 and 14-18
// sub-unit selectors, 12-13 operation (0 flush, 1 invalidate), 0-11 payload
// dwords that follow. The units: 3 the EU instruction path, 6 the
// fixed-function caches (FFC), 8 the EU data and descriptor caches, 9 the
// interpolation unit, 10 and 20 the texture units of the geometry and pixel
// stages, 11 the L2, 12 the BLC, 19 the unordered-access cache.
#pragma once

#include <cstdint>

constexpr uint32_t hwCacheWord(uint32_t unit, uint32_t selectorHigh, uint32_t selector, uint32_t op,
                               uint32_t payload = 0) {
    return 9u << 28 | (unit & 0x1F) << 23 | (selectorHigh & 3) << 19 | (selector & 0x1F) << 14 | (op & 3) << 12 |
           (payload & 0xFFF);
}

enum : uint32_t {
    HWM_CACHE_OP_FLUSH = 0,
    HWM_CACHE_OP_INVALIDATE = 1,
};

enum : uint32_t {
    HWM_CACHE_UNIT3 = hwCacheWord(3, 0, 0, HWM_CACHE_OP_FLUSH),
    // Also the drain of the fixed-function state before a changed 3D state.
    HWM_CACHE_UNIT3_INVALIDATE = hwCacheWord(3, 0, 0, HWM_CACHE_OP_INVALIDATE),

    // Fixed-function caches; the debug commands name them ALL_C, Z_C, S_C,
    // D_C and D_SIG_BUF.
    HWM_CACHE_FFC_ALL_FLUSH = hwCacheWord(6, 0, 0, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_FFC_ALL_INVALIDATE = hwCacheWord(6, 0, 0, HWM_CACHE_OP_INVALIDATE),
    HWM_CACHE_FFC_Z_FLUSH = hwCacheWord(6, 0, 1, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_FFC_Z_INVALIDATE = hwCacheWord(6, 0, 1, HWM_CACHE_OP_INVALIDATE),
    HWM_CACHE_FFC_S_FLUSH = hwCacheWord(6, 0, 2, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_FFC_S_INVALIDATE = hwCacheWord(6, 0, 2, HWM_CACHE_OP_INVALIDATE),
    HWM_CACHE_FFC_D_FLUSH = hwCacheWord(6, 0, 3, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_FFC_D_INVALIDATE = hwCacheWord(6, 0, 3, HWM_CACHE_OP_INVALIDATE),
    HWM_CACHE_FFC_E_FLUSH = hwCacheWord(6, 0, 6, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_FFC_E_INVALIDATE = hwCacheWord(6, 0, 6, HWM_CACHE_OP_INVALIDATE),
    HWM_CACHE_FFC_DSIG_FLUSH = hwCacheWord(6, 0, 7, HWM_CACHE_OP_FLUSH),

    HWM_CACHE_UNIT8_FLUSH = hwCacheWord(8, 0, 4, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_UNIT8_INVALIDATE = hwCacheWord(8, 0, 4, HWM_CACHE_OP_INVALIDATE),
    HWM_CACHE_USHARP_DESC_FLUSH = hwCacheWord(8, 0, 5, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_UNIT8_B_FLUSH = hwCacheWord(8, 2, 4, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_UNIT8_B_INVALIDATE = hwCacheWord(8, 2, 4, HWM_CACHE_OP_INVALIDATE),
    HWM_CACHE_UNIT9 = hwCacheWord(9, 0, 1, HWM_CACHE_OP_FLUSH),

    // Texture units: the geometry stages' (unit 10, also selectors 2 and 3)
    // and the pixel stage's (unit 20). Written in front of descriptor
    // register writes and at the end of a clear or a blit.
    HWM_CACHE_UNIT10 = hwCacheWord(10, 0, 0, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_UNIT10_SEL2 = hwCacheWord(10, 0, 2, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_UNIT10_SEL3 = hwCacheWord(10, 0, 3, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_UNIT20 = hwCacheWord(20, 0, 1, HWM_CACHE_OP_FLUSH),

    HWM_CACHE_L2_FLUSH = hwCacheWord(11, 0, 0, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_L2_INVALIDATE = hwCacheWord(11, 0, 0, HWM_CACHE_OP_INVALIDATE),
    HWM_CACHE_L2_FLUSH_INVALIDATE = hwCacheWord(11, 0, 1, HWM_CACHE_OP_FLUSH),

    HWM_CACHE_BLC_FLUSH = hwCacheWord(12, 0, 0, HWM_CACHE_OP_FLUSH, 4),            // four payload dwords follow
    HWM_CACHE_BLC_INVALIDATE = hwCacheWord(12, 0, 0, HWM_CACHE_OP_INVALIDATE, 4),  // four payload dwords follow

    HWM_CACHE_UAV_FLUSH = hwCacheWord(19, 1, 4, HWM_CACHE_OP_FLUSH),
    HWM_CACHE_UAV_INVALIDATE = hwCacheWord(19, 1, 4, HWM_CACHE_OP_INVALIDATE),
};

static_assert(HWM_CACHE_UNIT3 == 0x91800000 && HWM_CACHE_UNIT3_INVALIDATE == 0x91801000);
static_assert(HWM_CACHE_FFC_ALL_FLUSH == 0x93000000 && HWM_CACHE_FFC_ALL_INVALIDATE == 0x93001000 &&
              HWM_CACHE_FFC_Z_FLUSH == 0x93004000 && HWM_CACHE_FFC_S_INVALIDATE == 0x93009000 &&
              HWM_CACHE_FFC_D_INVALIDATE == 0x9300D000 && HWM_CACHE_FFC_E_INVALIDATE == 0x93019000 &&
              HWM_CACHE_FFC_DSIG_FLUSH == 0x9301C000);
static_assert(HWM_CACHE_UNIT8_FLUSH == 0x94010000 && HWM_CACHE_USHARP_DESC_FLUSH == 0x94014000 &&
              HWM_CACHE_UNIT8_B_INVALIDATE == 0x94111000 && HWM_CACHE_UNIT9 == 0x94804000);
static_assert(HWM_CACHE_UNIT10 == 0x95000000 && HWM_CACHE_UNIT10_SEL2 == 0x95008000 &&
              HWM_CACHE_UNIT10_SEL3 == 0x9500C000 && HWM_CACHE_UNIT20 == 0x9A004000);
static_assert(HWM_CACHE_L2_FLUSH == 0x95800000 && HWM_CACHE_L2_INVALIDATE == 0x95801000 &&
              HWM_CACHE_L2_FLUSH_INVALIDATE == 0x95804000);
static_assert(HWM_CACHE_BLC_FLUSH == 0x96000004 && HWM_CACHE_BLC_INVALIDATE == 0x96001004);
static_assert(HWM_CACHE_UAV_FLUSH == 0x99890000 && HWM_CACHE_UAV_INVALIDATE == 0x99891000);
