// Viewport and depth-range state: the chip takes a viewport as centre and
// half extents plus a per-viewport precision exponent, and depth limits in
// the depth buffer's own units.
#pragma once

#include <cstdint>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_view.h"

struct STMARG_VIEWPORT_V7Q {
    float TopLeftX;
    float TopLeftY;
    float Width;
    float Height;
    float MinDepth;
    float MaxDepth;
};
static_assert(sizeof(STMARG_VIEWPORT_V7Q) == 24);

// Viewports the chip has register banks for.
constexpr uint32_t STM_MAX_VIEWPORTS = 16;
// Words written by stmUpdateViewport_v7q.
constexpr uint32_t STM_VIEWPORT_WORDS = 21;

extern "C" {

// Depth-buffer code of the Z unit: D16 0, D24 (with or without stencil) 1,
// D32 float 2. Other formats leave *zFormat unchanged.
void stmTransHwSurfFormat2HwZFormat_v7q(Hw_Surf_Format format, uint32_t* zFormat);

// Depth limits in the depth buffer's units: UNORM formats round and clamp
// (negative values and NaN give 0), float formats pass the bit patterns.
// Formats without depth leave both outputs unchanged.
void stmTransZRange2HWValue_v7q(Hw_Surf_Format format, float minDepth, float maxDepth, uint32_t* hwMin,
                                uint32_t* hwMax);

// Fixed point n.m of value clamped to [low, high]; the limits themselves are
// returned as plain integers. minusOne subtracts one from the result except
// at the low limit.
uint32_t stmTransFloat2FXnDotmByPrecision_v7q(float value, float low, float high, uint32_t n, uint32_t m,
                                              uint32_t minusOne);

// Writes the STM_VIEWPORT_WORDS words of viewport `index` (0..15) at *ppCmd
// and advances it. depthView may be null (a D24 buffer is assumed). An index
// without a register bank writes nothing.
void stmUpdateViewport_v7q(const STMARG_VIEWPORT_V7Q* viewport, const RM_VIEW_V7Q* depthView, uint32_t index,
                           uint32_t** ppCmd);

}  // extern "C"
