#include "gl/context/hook_calls.h"

#include "gl/context/gl_context.h"

namespace {

void driverNoop(GLContext*) {}

}  // namespace

void hookInitDefaults(GLContext* context) { hookTableInitDefaults(&context->hooks); }

// The defaults answer 0 for DestroyContext ("does nothing"), which the
// front end reads as a refusal; a table the device filled answers 1.
int hookDestroyContext(GLContext* context) {
    return context->hooks.DestroyContext ? context->hooks.DestroyContext(context) : 1;
}

void hookShareContext(GLContext* share, GLContext* context) {
    if (share->hooks.ShareContext) share->hooks.ShareContext(share, context);
}

// Empty by default: the device fills it, or the version change needs no
// hardware work.
void hookVersionChanged(GLContext* context) {
    if (context->hooks.VersionChanged) context->hooks.VersionChanged(context, &context->limits);
}

uint64_t hookGetDriverFlags(GLContext* context) {
    uint64_t flags = 0;
    if (context->hooks.GetDriverFlags) context->hooks.GetDriverFlags(context, &flags);
    return flags;
}

void hookFreeRenderbufferPrivate(GLContext* context, void* renderbuffer) {
    if (context->hooks.FreeRenderbufferPrivate) context->hooks.FreeRenderbufferPrivate(context, renderbuffer);
}

void hookDeleteQuery(GLContext* context, void* query) {
    if (context->hooks.DeleteQuery) context->hooks.DeleteQuery(context, static_cast<QueryObject*>(query));
}

void hookSetBeforeRenderNoop(GLContext* context) { context->hooks.BeforeRender = driverNoop; }
