// glBlitFramebuffer and glBlitNamedFramebuffer after their entries found the
// two framebuffers.
#pragma once

#include <cstdint>

struct GLContext;
struct FramebufferObject;

// read, draw: the framebuffer records (the window-system record for name 0).
void implBlitFramebuffer(GLContext* context, FramebufferObject* read, FramebufferObject* draw, int32_t srcX0,
                         int32_t srcY0, int32_t srcX1, int32_t srcY1, int32_t dstX0, int32_t dstY0, int32_t dstX1,
                         int32_t dstY1, uint32_t mask, uint32_t filter);
