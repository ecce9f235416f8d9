// The vertex-array part of a context: the vertex-array name table, the
// default vertex-array record and the buffers each vertex array holds.
// Array pointers, bindings and draws are the draw path's own.
#include <cstdlib>

#include "gl/dri/context_modules.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/draw/vertex_array.h"
#include "gl/objects/buffer_object.h"

namespace {

// A vertex array going away lets go of every buffer it holds; the last
// holder of a deleted buffer frees it.
void releaseHeldBuffers(GLContext* context, VertexArrayObject* vao) {
    VertexArrayRecord& r = vao->record;
    BufferObject* held[kVertexBufferBindings + kVertexAttribArrays + 1];
    int count = 0;
    auto note = [&](BufferObject* b) {
        if (!b) return;
        for (int i = 0; i < count; ++i)
            if (held[i] == b) return;
        held[count++] = b;
    };
    for (BufferObject* b : r.buffers) note(b);
    for (const VertexAttribArray& a : r.attribs) note(a.buffer);
    note(r.elementBuffer);
    r = VertexArrayRecord{};
    for (int i = 0; i < count; ++i) {
        bufferRemoveUser(held[i], vao);
        bufferReleaseIfUnused(context, held[i]);
    }
}

}  // namespace

void vaoInitContext(GLContext* context) {
    context->names.vertexArrays = nameTableCreate(nametable::kVertexArrays, vaoFree);
    auto* state = static_cast<VertexArrayState*>(calloc(1, sizeof(VertexArrayState)));
    if (!context->names.vertexArrays || !state) glRecordErrorIn(context, kGLOutOfMemory);
    if (state) state->currentRecord = &state->defaultRecord;
    context->modules.vertexArrays = state;
}

void vaoFreeContext(GLContext* context) {
    nameTableRelease(context, context->names.vertexArrays);
    context->names.vertexArrays = nullptr;
    free(context->modules.vertexArrays);
    context->modules.vertexArrays = nullptr;
}

bool vaoFree(GLContext* context, void* vertexArray) {
    auto* vao = static_cast<VertexArrayObject*>(vertexArray);
    if (VertexArrayState* state = context->modules.vertexArrays; state && state->current == vao) {
        state->current = nullptr;
        state->currentRecord = &state->defaultRecord;
    }
    releaseHeldBuffers(context, vao);
    namedObjectFree(&vao->head);
    return true;
}

bool isVertexArray(GLContext* context, uint32_t name) {
    return context->names.vertexArrays && nameTableLookup(context, context->names.vertexArrays, name, nullptr);
}

bool vaoReferencesBuffer(GLContext*, const BufferObject* buffer, const VertexArrayObject* vao) {
    if (!buffer || !vao) return false;
    const VertexArrayRecord& r = vao->record;
    if (r.elementBuffer == buffer) return true;
    for (const BufferObject* b : r.buffers)
        if (b == buffer) return true;
    for (const VertexAttribArray& a : r.attribs)
        if (a.buffer == buffer) return true;
    return false;
}

// The immediate-mode buffers and the vertex cache are made by the first
// make-current; a context that was never current has nothing to shut down.
void immShutdown(GLContext*) {}

void immFreeScratch(GLContext*) {}
