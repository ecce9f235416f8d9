// The two compute-state blocks a compute-only queue writes once at creation
// (and kernel dispatch writes again). Headers are register writes: bits 28-31
// hold 4, bits 23-27 the register block, bits 10-22 the offset, bit 9 a masked
// write (value, then mask) and bits 0-6 the number of dwords that follow.
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr uint32_t regWrite(uint32_t block, uint32_t offset, bool masked, uint32_t count) {
    return 4u << 28 | (block & 0x1F) << 23 | (offset & 0x1FFF) << 10 | (masked ? 1u << 9 : 0) | (count & 0x7F);
}

static_assert(regWrite(14, 0, true, 2) == 0x47000202, "compute block, masked");
static_assert(regWrite(8, 0x10, true, 2) == 0x44004202, "block 8, masked");
static_assert(regWrite(10, 0xE8, false, 1) == 0x4503A001, "block 10 thread limit");
static_assert(regWrite(14, 0x14, false, 2) == 0x47005002, "compute block pair");

}  // namespace

extern "C" {

void clrtWriteComputeState(uint32_t* block1, uint32_t* block2, uint32_t debugWord) {
    // clang-format off
    const uint32_t first[CLRT_COMPUTE_STATE1_DWORDS] = {
        regWrite(14, 0, true, 2),     0xF8, 0x001001FE,  // value, mask
        regWrite(8, 0x10, true, 2),   2, 0x1F,           // value, mask
        regWrite(14, 1, false, 1),    2u | 16u << 5 | 32u << 11,
        regWrite(10, 0x11, false, 1), 5u << 9,
        regWrite(10, 0x10, false, 1), 5u << 7,
        regWrite(10, 0xE8, false, 1), 0x40,
        regWrite(10, 0, false, 1),    0,
    };
    const uint32_t second[CLRT_COMPUTE_STATE2_DWORDS] = {
        regWrite(14, 2, true, 2),     0x00101041, 0x003FFFFF,  // value, mask
        regWrite(14, 3, false, 1),    1,
        regWrite(14, 4, false, 1),    1,
        regWrite(14, 5, false, 1),    0x40,
        regWrite(14, 6, false, 1),    0x2000,
        regWrite(14, 0x14, false, 2), 0, 0,
        regWrite(14, 0x17, false, 1), debugWord & 0x1FF,  // set only by the chip layer's debug scripts
        regWrite(14, 0, true, 2),     0xE8, 0x1E8,         // value, mask
    };
    // clang-format on
    for (uint32_t i = 0; i < CLRT_COMPUTE_STATE1_DWORDS; ++i) block1[i] = first[i];
    for (uint32_t i = 0; i < CLRT_COMPUTE_STATE2_DWORDS; ++i) block2[i] = second[i];
}

}  // extern "C"
