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
