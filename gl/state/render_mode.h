// glRenderMode: switching between rendering, selection and feedback.
#pragma once

#include <cstdint>

struct GLContext;

// Answers the count of the mode being left (hit records or feedback values,
// -1 after an overflow, 0 for GL_RENDER) and enters the mode, resetting its
// buffer. Entering GL_FEEDBACK or GL_SELECT without a buffer while arguments
// are checked records GL_INVALID_OPERATION and keeps the old mode; a value
// that is no render mode changes nothing.
int32_t implRenderMode(GLContext* context, uint32_t mode);
