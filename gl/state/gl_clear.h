// The state room's operations on the records of gl/context/gl_clear.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/gl_clear.h"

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
