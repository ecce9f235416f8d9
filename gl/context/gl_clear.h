// The context's clears: glClear, glClearBuffer* and their named-framebuffer
// forms decide whether anything is to be cleared, run the render preamble
// every clear shares with drawing and hand the clear to the hardware through
// the hook table. Entry functions have checked the mask and buffer enums.
#pragma once

#include <cstdint>

struct GLContext;

// Drawable refresh, framebuffer completeness, pending events and
// BeforeRender, as every draw and clear runs them. False when the default
// framebuffer is incomplete (GL_INVALID_FRAMEBUFFER_OPERATION recorded,
// status bit 0x40000 set).
bool ctxValidateDrawables(GLContext* context);
// The drawables as above, then the state validation of the raster state. False when the default framebuffer is incomplete
// (GL_INVALID_FRAMEBUFFER_OPERATION recorded, status bit 0x40000 set).
bool ctxRenderPreamble(GLContext* context);

void implClear(GLContext* context, uint32_t mask);
// framebuffer: a framebuffer name, 0 for the bound draw framebuffer. value:
// four words for GL_COLOR, one for GL_DEPTH (float) or GL_STENCIL (int).
void implClearBuffer(GLContext* context, uint32_t framebuffer, uint32_t buffer, int32_t drawBuffer, const void* value);
void implClearBufferfi(GLContext* context, uint32_t buffer, int32_t drawBuffer, int32_t stencil, float depth);
// record: the framebuffer object, or null for the default framebuffer.
void implClearNamedFramebufferfi(GLContext* context, uint32_t framebuffer, uint32_t buffer, int32_t drawBuffer,
                                 int32_t stencil, void* record, float depth);

// The framebuffer object bound under a name (null when none or 0).
void* ctxLookupFramebuffer(GLContext* context, uint32_t name);
