// The compatibility-profile generic attribute pointer: refused between glBegin
// and glEnd, nothing flushed (the pointer commands only store the array and
// re-arm the lazy draw validation).
#include "gl/api/compat/vertex_array_entries_compat.h"

#include "gl/api/core/entry_frame.h"
#include "gl/api/vertex_pointer_rules.h"
#include "gl/draw/client_array_pointers.h"
#include "gl/context/gl_context_life.h"
#include "gl/objects/buffer_object.h"
#include "gl/draw/vertex_array.h"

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

// ---- Fixed-function client arrays -----------------------------------------------

bool floatType(GLenum type) { return type == GL_FLOAT || type == GL_DOUBLE || type == GL_HALF_FLOAT; }

// The vertex and texture-coordinate types: shorts, ints, the float types
// and (size 4 only) the packed ones.
uint32_t positionTypeError(GLint size, GLenum type) {
    if (type == GL_SHORT || type == GL_INT || floatType(type)) return 0;
    if (packed2101010(type)) return size == 4 ? 0u : uint32_t(kGLInvalidOperation);
    return kGLInvalidEnum;
}

// A packed type is stored as its code and size 4, whatever the checks.
void packedCode(GLint* size, GLenum* type) {
    if (*type == GL_UNSIGNED_INT_2_10_10_10_REV) *size = 4, *type = ATTRIB_TYPE_UINT_2_10_10_10_REV;
    if (*type == GL_INT_2_10_10_10_REV) *size = 4, *type = ATTRIB_TYPE_INT_2_10_10_10_REV;
}

template <typename Setter>
void sizedPointer(GLContext* context, GLint size, GLenum type, GLsizei stride, const void* pointer, GLint minSize,
                  Setter setter) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (size < minSize || size > 4 || stride < 0) return refuse(context, kGLInvalidValue);
        if (clientPointerRefused(context, pointer)) return refuse(context, kGLInvalidOperation);
        if (const uint32_t error = positionTypeError(size, type)) return refuse(context, error);
    }
    packedCode(&size, &type);
    setter(context, size, type, stride, pointer);
}

// glColorPointer's rewriting of a BGRA size and of the packed types; 0 or
// the error with the checks on. Versions up to 3.2 take BGRA for unsigned
// bytes only.
uint32_t colorLayout(const GLContext* context, GLint* size, GLenum* type, bool checks) {
    const bool bgra = *size == GL_BGRA;
    // Contexts of 3.2 and lower take only bytes in BGRA order, unless they
    // name the packed types' extension, which lets those be BGRA colours.
    const bool packedBgra = extIsEnabled(context, "GL_ARB_vertex_type_2_10_10_10_rev") != 0;
    if (checks && bgra && context->major <= 3 && context->minor <= 2 && !(packedBgra && packed2101010(*type))) {
        if (*type != GL_UNSIGNED_BYTE) return kGLInvalidValue;
        *size = 4, *type = ATTRIB_TYPE_UBYTE_BGRA;
        return 0;
    }
    if (checks && bgra && *type != GL_UNSIGNED_BYTE && !packed2101010(*type)) return kGLInvalidOperation;
    if (*type == GL_UNSIGNED_BYTE) {
        if (bgra) *size = 4, *type = ATTRIB_TYPE_UBYTE_BGRA;
        return 0;
    }
    if (packed2101010(*type)) {
        if (checks && *size != 4 && !bgra) return kGLInvalidOperation;
        const bool unsignedType = *type == GL_UNSIGNED_INT_2_10_10_10_REV;
        *type = bgra ? (unsignedType ? ATTRIB_TYPE_UINT_2_10_10_10_REV_BGRA : ATTRIB_TYPE_INT_2_10_10_10_REV_BGRA)
                     : (unsignedType ? ATTRIB_TYPE_UINT_2_10_10_10_REV : ATTRIB_TYPE_INT_2_10_10_10_REV);
        *size = 4;
        return 0;
    }
    if (!checks) return 0;
    return (*type >= GL_BYTE && *type <= GL_UNSIGNED_INT) || floatType(*type) ? 0u : uint32_t(kGLInvalidEnum);
}

}  // namespace

void glVertexPointer_compat_body(GLContext* context, GLint size, GLenum type, GLsizei stride, const void* pointer) {
    sizedPointer(context, size, type, stride, pointer, 2, vertexPointer);
}

void glTexCoordPointerEXT_compat_body(GLContext* context, GLint size, GLenum type, GLsizei stride,
                                      const void* pointer) {
    sizedPointer(context, size, type, stride, pointer, 1, texCoordPointer);
}

void glNormalPointer_compat_body(GLContext* context, GLenum type, GLsizei stride, const void* pointer) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (stride < 0) return refuse(context, kGLInvalidValue);
        if (clientPointerRefused(context, pointer)) return refuse(context, kGLInvalidOperation);
        const bool taken =
            type == GL_BYTE || type == GL_SHORT || type == GL_INT || floatType(type) || packed2101010(type);
        if (!taken) return refuse(context, kGLInvalidEnum);
    }
    GLint size = 3;
    packedCode(&size, &type);
    normalPointer(context, type, stride, pointer);
}

void glColorPointer_compat_body(GLContext* context, GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (insideBeginEnd(context)) return;
    const bool checks = entryChecks(context);
    if (checks && (stride < 0 || (size != 3 && size != 4 && size != GL_BGRA))) return refuse(context, kGLInvalidValue);
    if (const uint32_t error = colorLayout(context, &size, &type, checks)) return refuse(context, error);
    if (checks && clientPointerRefused(context, pointer)) return refuse(context, kGLInvalidOperation);
    colorPointer(context, size, type, stride, pointer);
}

void glSecondaryColorPointer_compat_body(GLContext* context, GLint size, GLenum type, GLsizei stride,
                                         const void* pointer) {
    if (insideBeginEnd(context)) return;
    const bool checks = entryChecks(context);
    const bool bgra = size == GL_BGRA;
    if (checks) {
        if (stride < 0 || (size != 3 && !bgra)) return refuse(context, kGLInvalidValue);
        if (bgra && type != GL_UNSIGNED_BYTE && !packed2101010(type)) return refuse(context, kGLInvalidOperation);
        if (packed2101010(type) && !bgra) return refuse(context, kGLInvalidOperation);
    }
    if (type == GL_UNSIGNED_BYTE && bgra) {
        size = 4, type = ATTRIB_TYPE_UBYTE_BGRA;
    } else if (packed2101010(type)) {
        type = type == GL_UNSIGNED_INT_2_10_10_10_REV ? ATTRIB_TYPE_UINT_2_10_10_10_REV_BGRA
                                                      : ATTRIB_TYPE_INT_2_10_10_10_REV_BGRA;
        size = 4;
    } else if (!((type >= GL_BYTE && type <= GL_FLOAT) || floatType(type))) {
        // Unchecked, a type outside the lists makes the call do nothing.
        return checks ? refuse(context, kGLInvalidEnum) : void();
    }
    if (checks && clientPointerRefused(context, pointer)) return refuse(context, kGLInvalidOperation);
    secondaryColorPointer(context, size, type, stride, pointer);
}

void glIndexPointerEXT_compat_body(GLContext* context, GLenum type, GLsizei stride, const void* pointer) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (stride < 0) return refuse(context, kGLInvalidValue);
        const bool taken =
            type == GL_UNSIGNED_BYTE || type == GL_SHORT || type == GL_INT || type == GL_FLOAT || type == GL_DOUBLE;
        if (!taken) return refuse(context, kGLInvalidEnum);
        if (clientPointerRefused(context, pointer)) return refuse(context, kGLInvalidOperation);
    }
    indexPointer(context, type, stride, pointer);
}

void glFogCoordPointer_compat_body(GLContext* context, GLenum type, GLsizei stride, const void* pointer) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (stride < 0) return refuse(context, kGLInvalidValue);
        if (!floatType(type)) return refuse(context, kGLInvalidEnum);
        if (clientPointerRefused(context, pointer)) return refuse(context, kGLInvalidOperation);
    }
    fogCoordPointer(context, type, stride, pointer);
}

void glEdgeFlagPointer_compat_body(GLContext* context, GLsizei stride, const void* pointer) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (stride < 0) return refuse(context, kGLInvalidValue);
        if (clientPointerRefused(context, pointer)) return refuse(context, kGLInvalidOperation);
    }
    edgeFlagPointer(context, stride, pointer);
}

void glInterleavedArrays_compat_body(GLContext* context, GLenum format, GLsizei stride, const void* pointer) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && stride < 0) return refuse(context, kGLInvalidValue);
    interleavedArrays(context, format, stride, pointer);
}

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
