// The line buffer of a VPP pass and the slices a wide blit is cut into: the
// supported slice width goes into VPP_INTERNAL, the slice registers into the
// image.
#pragma once

#include <cstdint>

struct VATStageParams;
struct VPP_BLT_INFO;
struct Vpp_Global_regs;

// The line-buffer budget: writes the buffer size and the offset and pitch of
// every region and returns the support width in source pixels, with the
// several-slice flag and the slice alignment mask (granule - 1). The
// register-script path passes its stage parameters (manual widths, alpha
// switch; null: none); the source's hardware format only says whether the
// scaler carries alpha. Never fails; an unknown horizontal scaler enable is
// reported and ignored.
uint32_t VPPCalcLineBuffer(Vpp_Global_regs* regs, const VATStageParams* params, uint32_t srcHwFormat,
                           uint64_t* multipass, uint64_t* alignMask, uint32_t deinterlace, uint32_t frameMode);
// The same budget for a blit: stores the support width, alignment mask and
// several-slice flag in VPP_INTERNAL; 0, or 0x80000008 for an unknown
// horizontal scaler enable (nothing stored).
uint32_t SetVPPLineBuffer(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
// Cuts the destination into slices the support width carries and writes
// the four slice fields: 0, or 0x80000008 (with a message) when no slice
// fits; a single-slice pass never fails.
uint32_t SetVPPMultiPass(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
