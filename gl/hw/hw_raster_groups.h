// Rasteriser, primitive set-up and input-assembler state of a draw: culling
// and front face, polygon modes and offset, line and point size, primitive
// restart, provoking vertex, flat shading, viewports and scissors, point
// rules and the fragment-coordinate conventions. Each group is guarded by
// bits of the hardware dirty record's raster bytes and writes masked words,
// so groups that share a register leave each other's fields alone.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;

// Every dirty raster group, in the chip's order.
void hwEmitDirtyStateGroups(GLContext* context, HwContext* hw);

void hwEmitCullState(GLContext* context, HwContext* hw);
void hwEmitPolygonState(GLContext* context, HwContext* hw);
void hwEmitLineState(GLContext* context, HwContext* hw);
void hwEmitPrimitiveRestart(GLContext* context, HwContext* hw);
void hwEmitPointState(GLContext* context, HwContext* hw);
void hwEmitEdgeFlagState(GLContext* context, HwContext* hw);
void hwEmitPointSpriteState(GLContext* context, HwContext* hw);
void hwEmitProvokingVertex(GLContext* context, HwContext* hw);
void hwEmitFlatQuad(GLContext* context, HwContext* hw);
void hwEmitFrustumRejectState(GLContext* context, HwContext* hw);

// The smooth-line decision: whether lines are multisampled and whether the
// chip's smooth-line mode is on.
struct HwLineMode {
    bool msaaLine;
    bool smoothLine;
};
HwLineMode hwSmoothLineMode(GLContext* context, HwContext* hw);
// The draw framebuffer has one sample buffer (a window's from its visual).
bool hwDrawFramebufferSampleBuffers(const GLContext* context, const HwContext* hw);
// The line width the chip draws: the smooth width on a multisampled
// framebuffer, else the aliased one.
float hwChosenLineWidth(const GLContext* context, const HwContext* hw);
// The point size clamped to the GL limits.
float hwClampedPointSize(const GLContext* context);
