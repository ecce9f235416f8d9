// Calls of the context that need nothing above this room: the driver
// flags, the vertices held back, a framebuffer by name.
#include "gl/context/gl_clear.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/hook_calls.h"
#include "gl/context/make_current.h"
#include "gl/context/name_table.h"
#include "gl/context/pending_vertices.h"

uint64_t ctxGetDriverFlags(GLContext* context) { return hookGetDriverFlags(context); }

void ctxFlushVertices(GLContext* context) {
    // Vertices a display list or a glBegin/glEnd batch holds back are drawn,
    // never dropped.
    flushPendingVertices(context);
}

void* ctxLookupFramebuffer(GLContext* context, uint32_t name) {
    void* object = nullptr;
    if (name == 0 || !context->names.framebuffers) return nullptr;
    return nameTableLookup(context, context->names.framebuffers, name, &object) ? object : nullptr;
}
