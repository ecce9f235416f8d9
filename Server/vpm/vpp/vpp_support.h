// Small computations the VPP register stages share: rotation codes, float
// to register fixed point, format classes, slice granules, the register form
// of a GPU address, the colour-management curve, and the consistency check of
// a completed register image.
#pragma once

#include <cstdint>

struct MM_ALLOCATION_V7Q;
struct Vpp_Global_regs;

// VPP rotation mode (gb_rotation_mode: 0 none, 1 and 3 quarter turns, 2 a
// half turn) and the chip layer's transform code (1 identity, 2 to 4 the VPP
// modes 1 to 3, 0 read as the identity). Unknown values print a message and
// give the identity.
uint32_t RotationDegreeVPP2CIL2(uint64_t mode);
uint64_t RotationDegreeCIL22VPP(uint32_t degree);

// x as an (a + b + 1)-bit two's-complement number with b fraction bits,
// truncated toward zero and saturated; callers mask it to the field. a + b
// stays below 31.
uint64_t VPPFloatToFixed(uint32_t a, uint32_t b, float x);

// Hardware formats with an alpha channel the VPP reads or keeps.
bool VPPFormatHasAlpha(uint32_t hwFormat);
// Subsampling class of a VPP surface-format code: 1 4:2:2, 2 4:2:0, else 0.
uint32_t VPPYuvClass(uint32_t code);
// The step (destination pixels) the slice planner grows a slice by.
uint32_t VPPSliceGranule(uint32_t dstCode, bool firstAttempt, bool thirdAttempt, bool dstTiled);
// The allocation's 40-bit GPU address in units of 256 bytes (base registers).
uint32_t VPPAllocAddr256(const MM_ALLOCATION_V7Q* allocation);

// Bezier curve of n control points v at t, in single precision.
float BernsteinEval(uint32_t n, const float* v, float t);
// The 9 x 9 colour-management grid of six gains.
void BuildCmLutGrid(const float gains[6], float out[81]);

// Corrects a completed register image the way the engine needs it and
// refuses what it cannot run: 0, or 0x80000008 (a line on standard error
// says why). di: the pass deinterlaces (HQVPP mode); keep: keep the
// compressor on for an uncompressed destination.
uint32_t VPPRegCheck(Vpp_Global_regs* regs, bool di, bool keep);
