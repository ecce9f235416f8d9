// The first step of every VPP pass: the check of the blit description that
// fixes the pass's mode, aligned rectangles and scaler decisions, and the
// global fields of a fresh register image.
#pragma once

#include <cstdint>

struct VPP_BLT_INFO;
struct Vpp_Global_regs;

// Checks and completes the description (and its VPP_INTERNAL): 0; 0x80000008
// for a blit the VPP cannot do; 0xE1090001 (scaling ratio), 0xE1090002 (P010
// rotated) or 0xE1090003 (HQVPP rotated) for one that two passes can do. The
// image is not touched.
uint32_t VPPParamCheck(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
// Clears the whole image, checks the description and writes the global
// fields: 0, or 0x80000008 for any refusal (the image stays cleared).
uint32_t InitVPPGlobal(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
