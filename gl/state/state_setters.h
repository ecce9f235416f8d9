// The GL state setters behind the viewport, scissor and clear-value
// commands: each stores the value in the context's live state. Entry
// functions check the arguments first; the setters check nothing beyond the
// clamps the GL defines.
#pragma once

#include <cstdint>

struct GLContext;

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

// Clear values: the colour is stored as given, the depth clamped to [0, 1].
void implClearColor(GLContext* context, float red, float green, float blue, float alpha);
void implClearDepth(GLContext* context, double depth);
void implClearDepthf(GLContext* context, float depth);
void implClearStencil(GLContext* context, int32_t stencil);

// The provoking-vertex convention (GL_FIRST_ or GL_LAST_VERTEX_CONVENTION),
// stored when it differs and marked for the rasterizer state. The entry has
// checked the value while checks are on; nothing is checked here.
void implProvokingVertex(GLContext* context, uint32_t mode);

// The command of the table's unnamed slot: it does nothing.
void implReservedSlotNoop(GLContext* context);
