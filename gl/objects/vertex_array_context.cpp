// The context's vertex-array part as every room reads it: the part, the
// current vertex array, and whether an object holds a buffer. Binding,
// creation and deletion are the draw path's (gl/draw/vao_context.cpp).
#include "gl/context/gl_context.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/vertex_array.h"

VertexArrayContext* vertexArraysOf(const GLContext* context) { return context->modules.vertexArrays; }

VertexArrayState* currentVertexArray(const GLContext* context) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    return arrays ? arrays->currentVertexArray : nullptr;
}

bool vaoReferencesBuffer(GLContext*, const BufferObject* buffer, const VertexArrayObject* vao) {
    if (!buffer || !vao) return false;
    const VertexArrayState& s = vao->state;
    if (s.elementBuffer == buffer) return true;
    for (const VertexBufferBinding& b : s.bindings)
        if (b.buffer == buffer) return true;
    for (const BufferObject* b : s.attribBuffers)
        if (b == buffer) return true;
    return false;
}
