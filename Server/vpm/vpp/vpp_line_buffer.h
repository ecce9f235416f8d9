// The line buffer of a VPP pass and the slices a wide blit is cut into: the
// supported slice width goes into VPP_INTERNAL, the slice registers into the
// image.
//
// Not built yet: both answer 0x80000008 and write nothing.
#pragma once

#include <cstdint>

struct VPP_BLT_INFO;
struct Vpp_Global_regs;

uint32_t SetVPPLineBuffer(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
uint32_t SetVPPMultiPass(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
