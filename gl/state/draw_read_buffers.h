// The draw- and read-buffer selection of a framebuffer: which colour buffers
// the draws write and which one the pixel reads take. A user framebuffer
// keeps its list in its record; the window-system framebuffer keeps the
// buffers the visual has in the context's colour-buffer state (what the
// hardware layer reads) and the values asked for in `defaultBuffers` (what
// glGetIntegerv answers). Every change is handed to the hardware layer when
// the framebuffer is the bound one.
#pragma once

#include <cstdint>

struct GLContext;
struct FramebufferObject;

// glDrawBuffer: a user draw framebuffer takes a one-entry list, the
// window-system framebuffer its own selection.
void implDrawBuffer(GLContext* context, uint32_t buffer);
void implDrawBuffers(GLContext* context, int32_t n, const uint32_t* buffers);
void implReadBuffer(GLContext* context, uint32_t source);

// The window-system selection of one buffer: the visual decides which of
// GL_FRONT, GL_BACK, GL_LEFT, GL_RIGHT and GL_FRONT_AND_BACK exist (GL_BACK
// without a back buffer does nothing). Null record or an unchanged buffer:
// nothing.
void implNamedFramebufferDrawBuffer(GLContext* context, FramebufferObject* framebuffer, uint32_t buffer);
// The list form, for either kind of framebuffer: count and each buffer are
// checked against the kind while checks are on; unchecked, entries past the
// framebuffer's colour points are dropped.
void implNamedFramebufferDrawBuffers(GLContext* context, FramebufferObject* framebuffer, int32_t n,
                                     const uint32_t* buffers);
// Stores the read buffer (the entries have checked it); the window-system
// framebuffer of a desktop context stores the single buffer GL_FRONT,
// GL_LEFT, GL_FRONT_AND_BACK, GL_BACK and GL_RIGHT stand for.
void implNamedFramebufferReadBuffer(GLContext* context, FramebufferObject* framebuffer, uint32_t source);

// Points the window-system framebuffer's draw and read buffer at what the
// context's visual has: GL_BACK when double-buffered, else GL_FRONT (a
// single-buffered drawable has nothing behind GL_BACK). Make-current calls
// it when a drawable's visual differs in this from the one before; the
// hardware layer picks the change up from the dirty state.
void implWindowBuffersFollowVisual(GLContext* context);
