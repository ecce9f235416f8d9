// Framebuffer completeness: the verdict the draws, clears, blits and pixel
// reads ask for, cached in the framebuffer until an attachment or a default
// parameter changes; the checks of glInvalidateFramebuffer and the channel
// sizes of the draw framebuffer.
#pragma once

#include <cstdint>

struct GLContext;
struct FramebufferObject;

// Brings the framebuffer's verdict up to date; true when complete. The
// window-system framebuffer always passes.
bool checkFramebufferCompleteness(GLContext* context, FramebufferObject* framebuffer);
// glCheckFramebufferStatus: the status of the framebuffer of the target (a
// null record answers 0); a bad target records GL_INVALID_ENUM while
// arguments are checked and answers 0.
uint32_t implCheckFramebufferStatus(GLContext* context, uint32_t target, FramebufferObject* framebuffer);
// Before drawing or reading: GL_INVALID_FRAMEBUFFER_OPERATION (and the
// context's incomplete status) for an incomplete draw framebuffer, and the
// hardware layer told of changed bound framebuffers.
void validateFramebuffersComplete(GLContext* context);
// glInvalidateFramebuffer's checks on the attachment list; the contents
// stay as they are.
void invalidateFramebuffer(GLContext* context, FramebufferObject* framebuffer, int32_t count,
                           const uint32_t* attachments);
// GL_RED_BITS .. GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS of the bound
// draw framebuffer object (0 for the window-system framebuffer).
int32_t getFramebufferChannelBits(GLContext* context, uint32_t pname);

// Whether fragment colours (and the clear, blend and alpha-reference values
// read back, the texture environment and border colours) are clamped to [0, 1] with the draw framebuffer bound now: an
// integer colour buffer turns clamping off, GL_FIXED_ONLY clamps exactly
// when no colour buffer is floating point, the window's visuals are all
// fixed point.
uint8_t fragmentClampInEffect(const GLContext* context);

// GL_RGBA_SIGNED_COMPONENTS_EXT: for red, green, blue and alpha, 1 where the
// draw framebuffer's first draw buffer holds that component with a signed
// type (signed normalised, signed integer or float other than the packed
// unsigned floats); a component the format lacks is not signed. The window
// system's buffers and an absent first draw buffer answer zeros.
void getFramebufferSignedComponents(GLContext* context, int32_t out[4]);

// Resolves a multisampled read drawable before a read.
void readPixelsResolve(GLContext* context);
