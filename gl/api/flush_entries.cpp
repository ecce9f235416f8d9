// glFlush and glFinish: the current context's hardware submits its command
// stream (and, for glFinish, waits for the chip).
#include "gl/api/flush_entries.h"

#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/dri/make_current.h"

void glFlush_all_body(GLContext* context) {
    ctxFlushVertices(context);
    if (context->hooks.Flush) context->hooks.Flush(context);
}

void glFinish_all_body(GLContext* context) {
    ctxFlushVertices(context);
    if (context->hooks.Finish) context->hooks.Finish(context);
}
