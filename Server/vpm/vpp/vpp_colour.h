// Colour classes of the two sides of a VPP pass, the colour-space
// converters with the YUV adjustment, and colour management.
#pragma once

#include <cstdint>

struct VPP_BLT_INFO;
struct Vpp_Global_regs;

// The colour class and transfer code of a surface of the hardware format
// with the request's colour space and transfer code (0 counts as 2): 0, or
// 0x80000008 for a format the VPP does not convert.
uint32_t CalcCCSpace(uint32_t hwFormat, int32_t colorSpace, int32_t transfer, uint32_t* colorClass,
                     uint32_t* outTransfer);
// Always 0. Decides colour management (VPP_INTERNAL's flag and classes) and
// may turn the blit's super-resolution off.
uint32_t SetVPPCSC(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
// 0, or 0x80000008 with nothing written when there is nothing to manage.
uint32_t SetVPPCCM(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
