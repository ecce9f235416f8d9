// The scaler of a VPP pass (per direction off, up or down, bicubic or
// bilinear, the 2x/4x pre-downscaler, ratios and initial phases) and the
// super-resolution detail enhancement.
#pragma once

#include <cstdint>

struct VPP_BLT_INFO;
struct Vpp_Global_regs;

// Always 0: what the scaler cannot do is resolved with a message.
uint32_t SetVPPScaling(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
// 0, or 0x80000008 when the destination is too small for the detail
// filter (it is then left off).
uint32_t SetVPPSR(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
