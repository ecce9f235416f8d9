#include "gl/api/flush_finish.h"

#include "gl/context/gl_context.h"
#include "gl/context/make_current.h"

void implFlush(GLContext* context) {
    ctxFlushVertices(context);
    if (context->hooks.Flush) context->hooks.Flush(context);
}

void implFinish(GLContext* context) {
    ctxFlushVertices(context);
    if (context->hooks.Finish) context->hooks.Finish(context);
}
