// Recording GL errors in the current context.
#include "gl/context/gl_error.h"

#include "gl/context/gl_context.h"

void glRecordError(uint32_t code) {
    GLContext* context = glCurrentContext();
    if (context && context->pendingError == kGLNoError) context->pendingError = code;
}

void glRecordErrorIn(GLContext* context, uint32_t code) {
    if (context->pendingError == kGLNoError) context->pendingError = code;
}
