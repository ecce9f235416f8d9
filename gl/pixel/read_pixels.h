// glReadPixels and glReadnPixels: the checks of a read from the read
// framebuffer and the read itself.
#pragma once

#include <cstdint>

struct GLContext;

// False (with the error recorded while checks are on) when the read
// framebuffer is not complete (GL_INVALID_FRAMEBUFFER_OPERATION) or a size
// is negative (GL_INVALID_VALUE): nothing may be read then.
bool validateReadPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                        uint32_t type);
void implReadPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                    uint32_t type, void* pixels);
// Writes no more than bufSize bytes.
void implReadnPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                     uint32_t type, int32_t bufSize, void* data);
