// The scaler of a VPP pass (per direction off, up or down, bicubic or
// bilinear, the 2x/4x pre-downscaler, ratios and initial phases) and the
// super-resolution detail enhancement.
//
// Not built yet: both answer 0x80000008 and write nothing, so no blit pass
// that scales can complete.
#pragma once

#include <cstdint>

struct VPP_BLT_INFO;
struct Vpp_Global_regs;

uint32_t SetVPPScaling(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
uint32_t SetVPPSR(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
