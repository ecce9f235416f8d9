// Register stages of the register-script path: each computes part of one
// surface's register image from the stage parameters, the per-surface run
// record and the device's script state, reading what earlier stages wrote.
// Messages go to the driver's message stream without the blit prefix.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
struct VATFrameParams;
struct VATStageParams;
struct VATVppState;
struct Vpp_Global_regs;

// ---- Surfaces.
// Clip, bases, sizes, pitches, formats, range maps, compression, rotation,
// fix colour and the Y-sum buffer of surface i; stores the final source and
// destination rectangles in the run record. 0; 0x80000003 when the slot's
// rectangle leaves nothing to draw (or a surface is missing); 0x80000008
// for a rotation the pass cannot run.
uint32_t VAT_VPP_SetSurfaceInfo(Vpp_Global_regs* regs, const VATStageParams* params, VATVppState* state,
                                VATFrameParams* frame, uint32_t i, MM_ALLOCATION_V7Q* ysum, CIL2Server_v7q* server);
// CPU copies through the memory manager's mapping: length (below 256)
// bytes to the allocation's start, and length bytes from offset (1, or 0
// when it cannot be mapped or the range leaves the allocation).
void VATWriteAllocation(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation, uint32_t length, const void* bytes);
uint32_t VATReadAllocation(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation, uint32_t offset, void* destination,
                           uint32_t length);

// ---- Scaler.
// Copies every scaler field from the caller's manual scaling words.
// Returns 0.
uint32_t VAT_VPP_SetManualScaling(Vpp_Global_regs* regs, const uint32_t* manualScaling, const VATStageParams* params);
// Derives the pre-downscale levels from the clip and destination, then the
// directions, ratios and phases (from the caller's initial phases). Never
// fails: what the scaler cannot do is reported and resolved. Returns 0.
uint32_t VAT_VPP_SetScaling(Vpp_Global_regs* regs, const VATStageParams* params, uint32_t deinterlace);
// The detail enhancement after the scaler, when the surface asks for it.
void VAT_VPP_SetSR(Vpp_Global_regs* regs, uint32_t requested);

// ---- Slices.
// Cuts the destination into slices the support width carries and writes
// the four slice fields. A one-line source in several slices, or a manual
// slice width that needs more source than a slice holds, is reported and
// leaves the slice fields alone (0). 0x80000008 when no slice fits the
// support width at all: that image must not run.
uint32_t VAT_VPP_SetMultiPass(Vpp_Global_regs* regs, uint32_t supportWidth, uint32_t dstSliceWidth, uint64_t multipass,
                              uint64_t alignMask, uint32_t dstStartX, uint32_t sclDstHwFormat);

// ---- Colour.
// Proc-amp and the front and back colour-space converters, from the
// caller's spaces (manualCsc) or from the formats and the surface's colour
// standard (bits 4-7 of its colour word; 15 keeps the spaces). With the
// colour-correction path the YUV-to-RGB step is left to that block through
// yuv2rgbEnable, yuv2rgbMode and cscAux of the record. Spaces that do not
// match the formats are only reported. Returns 0.
uint32_t VAT_VPP_SetCSC(Vpp_Global_regs* regs, VATStageParams* params, uint32_t colourStandard, uint32_t sr);
// The two derived spaces (1 BT.709, 2 BT.601) as a colour standard bends
// them.
void VATCscAdjustSpaces(uint32_t* srcSpace, uint32_t* dstSpace, uint32_t colourStandard);
// Alpha blending and the destination alpha mode; modes the formats cannot
// carry are reset in the caller's record (so they stay reset for later
// surfaces) and reported once. Returns 1.
uint32_t VAT_VPP_SetBld(Vpp_Global_regs* regs, VATStageParams* params);
// The colour-correction block: YUV-to-RGB mode, linearisation, gamut
// matrix, BT.1886 and HLG transfer functions and the re-encoding table.
// After the first frame, without metadata, the luminance range comes from
// the engine's statistics (32 bytes at byte 128 of that buffer). Returns 1.
uint32_t VAT_VPP_SetCCM(Vpp_Global_regs* regs, VATStageParams* params, uint32_t firstFrame, CIL2Server_v7q* server,
                        MM_ALLOCATION_V7Q* statistics);
// The dynamic HDR tone mapper: statistics thresholds from the destination
// and the surface size, and one of the two default tone curves.
void VAT_VPP_SetHDR(Vpp_Global_regs* regs, const VATStageParams* params, uint32_t curveSet, uint32_t width,
                    uint32_t height, uint32_t deinterlace, const MM_ALLOCATION_V7Q* intermediate);
// Tint, the colour-management grid and the hue and saturation curves.
// Returns 1.
uint32_t VAT_VPP_SetColorAdjust(Vpp_Global_regs* regs, const VATStageParams* params);
// The deinterlace, motion- and film-detection tuning values, the motion
// buffer and the scene-change band of a surface of the given height.
// Returns 0.
uint32_t VAT_VPP_SetDIDefaults(Vpp_Global_regs* regs, uint32_t height, const MM_ALLOCATION_V7Q* motion);
