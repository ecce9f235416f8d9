// The compatibility-profile generic attribute pointer: refused between glBegin
// and glEnd, nothing flushed (the pointer commands only store the array and
// re-arm the lazy draw validation).
#include "gl/api/compat/vertex_array_entries_compat.h"

#include "gl/api/core/entry_frame.h"
#include "gl/api/vertex_pointer_rules.h"
#include "gl/dri/gl_context_life.h"
#include "gl/objects/buffer_object.h"

namespace {

// Bit of the driver option word that refuses negative offsets into a bound
// array buffer.
constexpr uint64_t kOptionRefuseNegativeOffsets = 1ull << 41;

bool arrayBufferBound(const GLContext* context) {
    const BufferBindingState* buffers = context->modules.buffers;
    return buffers && buffers->bindings[kBufferArray].name != 0;
}

// A vertex array object reads its arrays from buffers; the default one may
// point at client memory.
bool clientPointerRefused(const GLContext* context, const void* pointer) {
    const VertexArrayContext* arrays = context->modules.vertexArrays;
    return arrays && arrays->boundVertexArrayName != 0 && !arrayBufferBound(context) && pointer;
}

uint32_t pointerError(GLContext* context, GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                      const void* pointer) {
    if (const uint32_t error = pointerHeadError(context, index, size, stride, true)) return error;
    if ((ctxGetDriverFlags(context) & kOptionRefuseNegativeOffsets) && arrayBufferBound(context) &&
        reinterpret_cast<intptr_t>(pointer) < 0)
        return kGLInvalidValue;
    if (size == GL_BGRA && ((type != GL_UNSIGNED_BYTE && !packed2101010(type)) || !normalized))
        return kGLInvalidOperation;
    if (!pointerTypeAccepted(type)) return kGLInvalidEnum;
    if (packed2101010(type) && size != 4 && size != GL_BGRA) return kGLInvalidOperation;
    if (type == GL_UNSIGNED_INT_10F_11F_11F_REV && size != 3) return kGLInvalidOperation;
    if (index >= context->limits.maxVertexAttribBindings) return kGLInvalidValue;
    if (clientPointerRefused(context, pointer)) return kGLInvalidOperation;
    return 0;
}

}  // namespace

void glVertexAttribPointerNV_compat_body(GLContext* context, GLuint index, GLint size, GLenum type,
                                         GLboolean normalized, GLsizei stride, const void* pointer) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (const uint32_t error = pointerError(context, index, size, type, normalized, stride, pointer))
            return refuse(context, error);
    }
    uint32_t storedSize = 0, storedType = 0;
    storedPair(size, type, &storedSize, &storedType);
    vertexAttribPointerCommon(context, index, storedSize, storedType, normalized ? 1 : 0, 0, uint32_t(stride), pointer,
                              0);
}
