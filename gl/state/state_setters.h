// The GL state setters behind the viewport, scissor and clear-value
// commands: each stores the value in the context's live state. Entry
// functions check the arguments first; the setters check nothing beyond the
// clamps the GL defines.
#pragma once

#include <cstdint>
#include <cstring>

#include "gl/context/clear_color.h"
#include "gl/context/gl_context.h"
#include "gl/context/state_mark.h"

// One viewport: outside GL ES the origin is clamped to the viewport bounds
// range, the size to the maximum viewport size (a negative size gives 0).
void setViewportIndexed(GLContext* context, uint32_t index, float x, float y, float width, float height);
// Every viewport of the implementation to the box.
void implViewport(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height);
// The first make-current's viewport (the drawable's size).
void implViewportDefault(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height);
// Scissor box 0; indexed scissors spread it later.
void implScissor(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height);
void implScissorDefault(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height);

// Clear values: the colour is stored as given (gl/context/clear_color.h),
// the depth clamped to [0, 1].
inline void implClearColor(GLContext* context, float red, float green, float blue, float alpha) {
    storeClearColor(context, red, green, blue, alpha);
    stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_COLOR));
}
void implClearDepth(GLContext* context, double depth);
void implClearDepthf(GLContext* context, float depth);
void implClearStencil(GLContext* context, int32_t stencil);
void implClearColorx(GLContext* context, int32_t red, int32_t green, int32_t blue, int32_t alpha);
// Integer clear colours: the words as given.
void implClearColorIi(GLContext* context, int32_t red, int32_t green, int32_t blue, int32_t alpha);
void implClearColorIui(GLContext* context, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
void implClearIndex(GLContext* context, float index);
void implClearDepthx(GLContext* context, int32_t depth);
// Each component clamped to [-1, 1].
void implClearAccum(GLContext* context, float red, float green, float blue, float alpha);

// ---- Fragment tests, write masks, blending, clamps, multisampling ----
// Reference clamped to [0, 1].
void implAlphaFunc(GLContext* context, uint32_t func, float ref);
// Checks its function itself (GL_INVALID_ENUM).
void implAlphaFuncx(GLContext* context, uint32_t func, int32_t ref);
void implDepthFunc(GLContext* context, uint32_t func);
void implDepthMask(GLContext* context, uint8_t flag);
// Stored as given; the entries clamp.
void implDepthBounds(GLContext* context, double zmin, double zmax);
// The stencil setters write both separate faces and the two-sided face
// selected by implActiveStencilFace; a negative reference is stored as 0.
void implStencilFunc(GLContext* context, uint32_t func, int32_t ref, uint32_t mask);
void implStencilOp(GLContext* context, uint32_t fail, uint32_t zfail, uint32_t zpass);
void implStencilMask(GLContext* context, uint32_t mask);
void implActiveStencilFace(GLContext* context, uint32_t face);
void implIndexMask(GLContext* context, uint32_t mask);
void implLogicOp(GLContext* context, uint32_t opcode);
// Colour masks go to the pending colour-mask word; the state changes at the
// next commit. A buffer past the draw buffers is ignored.
void implColorMask(GLContext* context, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void implColorMaski(GLContext* context, uint32_t buffer, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Blending, every draw buffer or one (a buffer past the draw buffers is
// ignored); the colour is stored unclamped.
void implBlendColor(GLContext* context, float r, float g, float b, float a);
void implBlendFunc(GLContext* context, uint32_t src, uint32_t dst);
void implBlendFuncSeparate(GLContext* context, uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha);
void implBlendFunci(GLContext* context, uint32_t buffer, uint32_t src, uint32_t dst);
void implBlendFuncSeparatei(GLContext* context, uint32_t buffer, uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha,
                            uint32_t dstAlpha);
void implBlendEquation(GLContext* context, uint32_t mode);
void implBlendEquationSeparate(GLContext* context, uint32_t modeRGB, uint32_t modeAlpha);
void implBlendEquationi(GLContext* context, uint32_t buffer, uint32_t mode);
void implBlendEquationSeparatei(GLContext* context, uint32_t buffer, uint32_t modeRGB, uint32_t modeAlpha);
// GL_CLAMP_VERTEX_COLOR, GL_CLAMP_FRAGMENT_COLOR or GL_CLAMP_READ_COLOR;
// another target is ignored.
void implClampColor(GLContext* context, uint32_t target, uint32_t clamp);
void implSampleCoverage(GLContext* context, float value, uint8_t invert);
void implSampleCoveragex(GLContext* context, int32_t value, uint8_t invert);
void implMinSampleShading(GLContext* context, float value);
// Word 0 is the only sample-mask word; another is ignored.
void implSampleMaski(GLContext* context, uint32_t maskNumber, uint32_t mask);
// Hand the barrier to the hardware layer's hook when it has one.
void implMemoryBarrier(GLContext* context, uint32_t barriers);
void implMemoryBarrierByRegion(GLContext* context, uint32_t barriers);

// The provoking-vertex convention (GL_FIRST_ or GL_LAST_VERTEX_CONVENTION),
// stored when it differs and marked for the rasterizer state. The entry has
// checked the value while checks are on; nothing is checked here.
void implProvokingVertex(GLContext* context, uint32_t mode);

// ---- Points, lines, polygons (GL ES 1.x fixed-point forms convert x 2^-16
// and make their own checks) ----
void implPointSize(GLContext* context, float size);
void implPointSizex(GLContext* context, int32_t size);
void implPointParameterx(GLContext* context, uint32_t pname, int32_t param);
void implPointParameterxv(GLContext* context, uint32_t pname, const int32_t* params);
void implLineWidth(GLContext* context, float width);
void implLineWidthx(GLContext* context, int32_t width);
// factor clamped to 1..255.
void implLineStipple(GLContext* context, int32_t factor, uint16_t pattern);
// The caller has stored frontMode and backMode.
void implPolygonMode(GLContext* context);
void implCullFace(GLContext* context, uint32_t mode);
void implFrontFace(GLContext* context, uint32_t mode);
void implPolygonOffset(GLContext* context, float factor, float units);
void implPolygonOffsetx(GLContext* context, int32_t factor, int32_t units);
void implPolygonOffsetClamp(GLContext* context, float factor, float units, float clamp);
// pattern: client memory, or an offset into the bound pixel-unpack buffer.
void implPolygonStipple(GLContext* context, const uint8_t* pattern);
void implShadeModel(GLContext* context, uint32_t mode);
// The width the hardware draws: snapped to the implementation's range and
// granularity (limitsSnapPointSize the same for points).
float limitsSnapLineWidth(const GLLimits* limits, float width);
float limitsSnapPointSize(const GLLimits* limits, float size);

// ---- Viewports, depth ranges, scissors, clip planes, clip control ----
void implViewportIndexedf(GLContext* context, uint32_t index, float x, float y, float width, float height);
void implViewportIndexedfv(GLContext* context, uint32_t index, const float* v);
// Count 0 or no values: nothing; a negative size: GL_INVALID_VALUE whatever
// the checks, viewports before it stay set.
void implViewportArrayv(GLContext* context, uint32_t first, int32_t count, const float* v);
void setDepthRangeIndexed(GLContext* context, uint32_t index, double nearValue, double farValue);
// Clamped to [0, 1], every viewport.
void implDepthRange(GLContext* context, double nearValue, double farValue);
void implDepthRangef(GLContext* context, float nearValue, float farValue);
void implDepthRangex(GLContext* context, int32_t nearValue, int32_t farValue);
void implDepthRangeIndexed(GLContext* context, uint32_t index, double nearValue, double farValue);
void implDepthRangeArrayv(GLContext* context, uint32_t first, int32_t count, const double* v);
// Boxes first .. first + count - 1 (four values each); box 0 is first
// spread to every viewport.
void implScissorArrayv(GLContext* context, uint32_t first, int32_t count, const int32_t* boxes);
void implScissorIndexed(GLContext* context, uint32_t index, int32_t x, int32_t y, int32_t width, int32_t height);
void implScissorIndexedv(GLContext* context, uint32_t index, const int32_t* v);
// The eye-space plane (the equation times the inverse modelview); a plane
// past the implementation's count is ignored without an error.
void implClipPlane(GLContext* context, uint32_t plane, const double* equation);
void implClipPlanef(GLContext* context, uint32_t plane, const float* equation);
void implClipPlanex(GLContext* context, uint32_t plane, const int32_t* equation);
void implClipControl(GLContext* context, uint32_t origin, uint32_t depthMode);

// The command of the table's unnamed slot: it does nothing.
void implReservedSlotNoop(GLContext* context);
