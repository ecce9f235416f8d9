// The error and reset-status queries of a context.
#pragma once

#include <cstdint>

struct GLContext;

// The context's pending error, which is then cleared.
uint32_t implGetError(GLContext* context);
// The context never sees a reset: GL_NO_ERROR, with the pending error
// left as it is.
uint32_t implGetGraphicsResetStatus(GLContext* context);
