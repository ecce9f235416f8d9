#include "gl/state/error_status.h"

#include "gl/context/gl_error.h"

uint32_t implGetError(GLContext* context) { return glTakeError(context); }

uint32_t implGetGraphicsResetStatus(GLContext*) { return kGLNoError; }
