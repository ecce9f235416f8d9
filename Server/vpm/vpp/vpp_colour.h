// Colour classes of the two sides of a VPP pass, the colour-space
// converters with the YUV adjustment, and colour management.
//
// Not built yet: all three answer 0x80000008 and write nothing.
#pragma once

#include <cstdint>

struct VPP_BLT_INFO;
struct Vpp_Global_regs;

// The colour class and transfer code of a surface of the hardware format
// with the request's colour space and transfer code (0 counts as 2).
uint32_t CalcCCSpace(uint32_t hwFormat, int32_t colorSpace, int32_t transfer, uint32_t* colorClass,
                     uint32_t* outTransfer);
uint32_t SetVPPCSC(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
uint32_t SetVPPCCM(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
