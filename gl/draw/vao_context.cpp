// The vertex-array part of a context: the vertex-array name table and the
// default vertex-array object. Array pointers, bindings and draws are the
// draw path's own.
#include <cstdlib>

#include "gl/dri/context_modules.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/objects/named_object.h"

struct VertexArrayState {
    NamedObject* defaultArray;  // name 0
    NamedObject* bound;
};

void vaoInitContext(GLContext* context) {
    context->names.vertexArrays = nameTableCreate(nametable::kVertexArrays, vaoFree);
    auto* state = static_cast<VertexArrayState*>(calloc(1, sizeof(VertexArrayState)));
    if (state) state->defaultArray = static_cast<NamedObject*>(calloc(1, sizeof(NamedObject)));
    if (!context->names.vertexArrays || !state || !state->defaultArray) glRecordErrorIn(context, kGLOutOfMemory);
    if (state) state->bound = state->defaultArray;
    context->modules.vertexArrays = state;
}

void vaoFreeContext(GLContext* context) {
    nameTableRelease(context, context->names.vertexArrays);
    context->names.vertexArrays = nullptr;
    if (VertexArrayState* state = context->modules.vertexArrays) {
        namedObjectFree(state->defaultArray);
        free(state);
    }
    context->modules.vertexArrays = nullptr;
}

bool vaoFree(GLContext*, void* vertexArray) {
    namedObjectFree(static_cast<NamedObject*>(vertexArray));
    return true;
}

bool isVertexArray(GLContext* context, uint32_t name) {
    return context->names.vertexArrays && nameTableLookup(context, context->names.vertexArrays, name, nullptr);
}

// The immediate-mode buffers and the vertex cache are made by the first
// make-current; a context that was never current has nothing to shut down.
void immShutdown(GLContext*) {}

void immFreeScratch(GLContext*) {}
