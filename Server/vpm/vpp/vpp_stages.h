// Register stages of a VPP pass around the scaler and the colour path. Each
// writes the register image from the blit description after InitVPPGlobal;
// a pass runs them in this order: surfaces, line-buffer defaults, range
// mapping, fill colour, (scaling, colour, blend), line buffer and slices,
// then the limit test. A deinterlacing pass adds the deinterlacer and its
// clip trim.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct VPP_BLT_INFO;
struct Vpp_Global_regs;

// Surface bases, sizes, pitches, formats, clip rectangle and compression:
// 0, or 0x80000008 when the description names no source or destination.
uint32_t SetVPPSurfaceInfo(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
// The line-buffer arbitration and memory-arbiter constants.
uint32_t SetVPPLineBufferDefaults(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
// The same values for any caller; a plain blit (copy mode) does not split
// the line buffer into banks.
void VPPWriteLineBufferDefaults(Vpp_Global_regs* regs, bool plainBlit);
// Undoes the VC-1 range mapping a decoder left in the pictures it wrote.
uint32_t SetVPPRangeMap(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
uint32_t SetVPPFillColor(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
// Alpha blending; a blend type the surfaces cannot carry is switched off
// with a message (still 0).
uint32_t SetVPPBld(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
// Deinterlacer and film-detect tuning, scene-change window and switches.
uint32_t SetVPPDI(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
// Trims the clip to the source columns (rows, rotated) the scaler reads.
uint32_t SetVPPDIClip(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
// Last corrections of a pass, and its refusal of a deinterlacing pass with a
// line buffer under 32 pixels: 0 or 0x80000008.
uint32_t VPPLimitTest(Vpp_Global_regs* regs, VPP_BLT_INFO* blit, CIL2Server_v7q* server);
