// Recording GL errors in the current context.
#include "gl/context/gl_error.h"

#include "gl/context/debug_output.h"
#include "gl/context/gl_context.h"

void glRecordError(uint32_t code) {
    if (GLContext* context = glCurrentContext()) glRecordErrorIn(context, code);
}

// Every error is reported to the debug output, the ones after the first
// pending one too: only the flag keeps the first.
void glRecordErrorIn(GLContext* context, uint32_t code) {
    if (context->pendingError == kGLNoError) context->pendingError = code;
    if (context->state.enables.debugOutput) debugReportError(context, code);
}
