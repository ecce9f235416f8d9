// Entries of vertex array objects, generic attribute arrays and their
// queries. glVertexAttribPointer turns GL_BGRA and the packed types into
// the stored size and code whatever the gate; glBindVertexArray tests the
// name whatever the gate. Unchecked calls never reach past the generic
// attributes: the vertex-array code bounds every index.
#include "gl/api/core/vertex_array_entries_core.h"

#include <GL/glcorearb.h>

#include <cstring>

#include "gl/api/core/entry_frame.h"
#include "gl/dri/context_modules.h"
#include "gl/dri/gl_context_life.h"
#include "gl/dri/name_table.h"
#include "gl/draw/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/name_generated.h"
#include "gl/state/enables.h"
#include "gl/state/gl_state_block.h"

namespace {

// Bit of the driver option word that refuses negative integer-array offsets.
constexpr uint64_t kOptionRefuseNegativeOffsets = 1ull << 41;

bool arrayBufferBound(const GLContext* context) {
    const BufferBindingState* buffers = context->modules.buffers;
    return buffers && buffers->bindings[kBufferArray].name != 0;
}

bool vertexArrayBound(const GLContext* context) {
    const VertexArrayContext* arrays = context->modules.vertexArrays;
    return arrays && arrays->boundVertexArrayName != 0;
}

bool vertexArrayNameGenerated(GLContext* context, GLuint name) {
    NameTable* table = context->names.vertexArrays;
    if (!table) return false;
    pthread_mutex_lock(&table->lock);
    const bool generated = nameWasGenerated(&context->api, table->ranges, name);
    pthread_mutex_unlock(&table->lock);
    return generated;
}

bool packed2101010(GLenum type) { return type == GL_UNSIGNED_INT_2_10_10_10_REV || type == GL_INT_2_10_10_10_REV; }

bool pointerTypeAccepted(GLenum type) {
    return (type >= GL_BYTE && type <= GL_FLOAT) || type == GL_DOUBLE || type == GL_HALF_FLOAT || type == GL_FIXED ||
           packed2101010(type) || type == GL_UNSIGNED_INT_10F_11F_11F_REV;
}

// The stored size and code of a pointer's size and type.
void storedPair(GLint size, GLenum type, uint32_t* storedSize, uint32_t* storedType) {
    *storedSize = uint32_t(size);
    *storedType = type;
    const bool bgra = size == GL_BGRA;
    if (type == GL_UNSIGNED_BYTE && bgra) {
        *storedSize = 4, *storedType = ATTRIB_TYPE_UBYTE_BGRA;
    } else if (type == GL_UNSIGNED_INT_2_10_10_10_REV) {
        *storedSize = 4, *storedType = bgra ? ATTRIB_TYPE_UINT_2_10_10_10_REV_BGRA : ATTRIB_TYPE_UINT_2_10_10_10_REV;
    } else if (type == GL_INT_2_10_10_10_REV) {
        *storedSize = 4, *storedType = bgra ? ATTRIB_TYPE_INT_2_10_10_10_REV_BGRA : ATTRIB_TYPE_INT_2_10_10_10_REV;
    } else if (type == GL_UNSIGNED_INT_10F_11F_11F_REV) {
        *storedType = ATTRIB_TYPE_UINT_10F_11F_11F_REV;
    }
}

// The GL type a stored code reports.
GLenum reportedType(uint32_t code) {
    switch (code) {
    case ATTRIB_TYPE_UINT_2_10_10_10_REV:
    case ATTRIB_TYPE_UINT_2_10_10_10_REV_BGRA: return GL_UNSIGNED_INT_2_10_10_10_REV;
    case ATTRIB_TYPE_INT_2_10_10_10_REV:
    case ATTRIB_TYPE_INT_2_10_10_10_REV_BGRA: return GL_INT_2_10_10_10_REV;
    case ATTRIB_TYPE_UINT_10F_11F_11F_REV: return GL_UNSIGNED_INT_10F_11F_11F_REV;
    case ATTRIB_TYPE_UBYTE_BGRA: return GL_UNSIGNED_BYTE;
    default: return code;
    }
}

bool bgraCode(uint32_t code) { return code >= ATTRIB_TYPE_UBYTE_BGRA && code <= ATTRIB_TYPE_INT_2_10_10_10_REV_BGRA; }

// The first failing check of the pointer entries' common head, or 0.
uint32_t pointerHeadError(const GLContext* context, GLuint index, GLint size, GLsizei stride, bool bgraAllowed) {
    const GLLimits& l = context->limits;
    if (index >= l.maxVertexAttribs || stride < 0) return kGLInvalidValue;
    if (!((size >= 1 && size <= 4) || (bgraAllowed && size == GL_BGRA))) return kGLInvalidValue;
    if (uint32_t(stride) > l.maxVertexAttribStride) return kGLInvalidValue;
    return 0;
}

// How a query form writes its values.
enum class Form { Int, Float, Double, IntegerInt, IntegerUint, Long };

template <typename T>
void put(T* params, uint32_t value, bool isSigned) {
    if constexpr (std::is_floating_point<T>::value)
        *params = isSigned ? T(int32_t(value)) : T(value);
    else
        *params = T(value);
}

template <Form F, typename T>
void getVertexAttrib(GLContext* context, GLuint index, GLenum pname, T* params) {
    const bool checks = entryChecks(context);
    if (checks && (index >= context->limits.maxVertexAttribs || !params)) return refuse(context, kGLInvalidValue);
    const bool firstWithoutCurrent =
        F == Form::Double || F == Form::Long || F == Form::IntegerInt || F == Form::IntegerUint;
    if (checks && firstWithoutCurrent && index == 0 && pname == GL_CURRENT_VERTEX_ATTRIB)
        return refuse(context, kGLInvalidOperation);
    VertexArrayState* state = currentVertexArray(context);
    if (!params || !state || index >= uint32_t(kAttribGenerics)) return;
    const VertexAttribArray& a = state->genericAttribs()[index];
    const VertexBufferBinding* binding =
        a.bindingIndex < uint32_t(kVertexBufferBindings) ? &state->bindings[a.bindingIndex] : nullptr;
    uint32_t value = 0;
    bool isSigned = false;
    switch (pname) {
    case GL_VERTEX_ATTRIB_ARRAY_ENABLED: value = (state->enabledMask >> (kAttribGeneric0 + index)) & 1u; break;
    case GL_VERTEX_ATTRIB_ARRAY_SIZE: value = bgraCode(a.type) ? GL_BGRA : a.size; break;
    case GL_VERTEX_ATTRIB_ARRAY_STRIDE:
        value = a.stride;
        isSigned = true;
        break;
    case GL_VERTEX_ATTRIB_ARRAY_TYPE: value = reportedType(a.type); break;
    case GL_VERTEX_ATTRIB_ARRAY_LONG: value = a.isLong; break;
    case GL_VERTEX_ATTRIB_ARRAY_NORMALIZED: value = a.normalized; break;
    case GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING: value = binding ? binding->bufferName : 0; break;
    case GL_VERTEX_ATTRIB_ARRAY_INTEGER: value = a.integer; break;
    case GL_VERTEX_ATTRIB_ARRAY_DIVISOR: value = binding ? binding->divisor : 0; break;
    case GL_VERTEX_ATTRIB_BINDING: value = a.bindingIndex; break;
    case GL_VERTEX_ATTRIB_RELATIVE_OFFSET: value = a.relativeOffset; break;
    case GL_CURRENT_VERTEX_ATTRIB: {
        const CurrentAttribSlot* slots = context->state.current.genericAttribs;
        if (!slots) return;
        float v[4];
        memcpy(v, &slots[index], sizeof v);
        for (int i = 0; i < 4; ++i) {
            if constexpr (F == Form::IntegerInt || F == Form::IntegerUint) {
                memcpy(&params[i], &v[i], sizeof(T));  // the stored 32-bit words
            } else if constexpr (F == Form::Int) {
                params[i] = T(v[i]);  // toward zero
            } else {
                params[i] = T(v[i]);
            }
        }
        return;
    }
    default:
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    put(params, value, isSigned);
}

}  // namespace

void glGenVertexArrays_core_body(GLContext* context, GLsizei n, GLuint* arrays) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    genVertexArrays(context, n, arrays);
}

void glCreateVertexArrays_core_body(GLContext* context, GLsizei n, GLuint* arrays) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    createVertexArrays(context, n, arrays);
}

void glDeleteVertexArrays_core_body(GLContext* context, GLsizei n, const GLuint* arrays) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    deleteVertexArrays(context, n, arrays);
}

GLboolean glIsVertexArray_core_body(GLContext* context, GLuint array) {
    return isVertexArray(context, array) ? GL_TRUE : GL_FALSE;
}

void glBindVertexArray_core_body(GLContext* context, GLuint array) {
    if (array != 0 && !vertexArrayNameGenerated(context, array)) return refuse(context, kGLInvalidOperation);
    bindVertexArray(context, array);
}

void glVertexAttribPointer_core_body(GLContext* context, GLuint index, GLint size, GLenum type, GLboolean normalized,
                                     GLsizei stride, const void* pointer) {
    if (entryChecks(context)) {
        if (!arrayBufferBound(context)) return refuse(context, kGLInvalidOperation);
        if (const uint32_t error = pointerHeadError(context, index, size, stride, true)) return refuse(context, error);
        if (size == GL_BGRA) {
            if (type != GL_UNSIGNED_BYTE && !packed2101010(type)) return refuse(context, kGLInvalidOperation);
            if (!normalized) return refuse(context, kGLInvalidOperation);
        }
        if (type == GL_UNSIGNED_INT_10F_11F_11F_REV && size != 3) return refuse(context, kGLInvalidOperation);
        if (packed2101010(type) && size != 4 && size != GL_BGRA) return refuse(context, kGLInvalidOperation);
        if (!pointerTypeAccepted(type)) return refuse(context, kGLInvalidEnum);
        if (index >= context->limits.maxVertexAttribBindings) return refuse(context, kGLInvalidValue);
    }
    // The conversion holds whatever the gate, and so does its refusal.
    if (!pointerTypeAccepted(type)) return refuse(context, kGLInvalidEnum);
    uint32_t storedSize = 0, storedType = 0;
    storedPair(size, type, &storedSize, &storedType);
    vertexAttribPointerCommon(context, index, storedSize, storedType, normalized ? 1 : 0, 0, uint32_t(stride), pointer,
                              0);
}

void glVertexAttribIPointer_core_body(GLContext* context, GLuint index, GLint size, GLenum type, GLsizei stride,
                                      const void* pointer) {
    const bool checks = entryChecks(context);
    if (checks)
        if (const uint32_t error = pointerHeadError(context, index, size, stride, false)) return refuse(context, error);
    const uint64_t options = ctxGetDriverFlags(context);
    if (checks) {
        if ((options & kOptionRefuseNegativeOffsets) && arrayBufferBound(context) &&
            int64_t(reinterpret_cast<intptr_t>(pointer)) < 0)
            return refuse(context, kGLInvalidValue);
        if (type < GL_BYTE || type > GL_UNSIGNED_INT) return refuse(context, kGLInvalidEnum);
        if (index >= context->limits.maxVertexAttribBindings) return refuse(context, kGLInvalidValue);
        if (vertexArrayBound(context) && !arrayBufferBound(context) && pointer)
            return refuse(context, kGLInvalidOperation);
    }
    vertexAttribPointerCommon(context, index, uint32_t(size), type, 0, 1, uint32_t(stride), pointer, 0);
}

void glVertexAttribLPointer_core_body(GLContext* context, GLuint index, GLint size, GLenum type, GLsizei stride,
                                      const void* pointer) {
    if (entryChecks(context)) {
        if (const uint32_t error = pointerHeadError(context, index, size, stride, false)) return refuse(context, error);
        if (type != GL_DOUBLE) return refuse(context, kGLInvalidEnum);
        if (vertexArrayBound(context) && !arrayBufferBound(context) && pointer)
            return refuse(context, kGLInvalidOperation);
    }
    vertexAttribPointerCommon(context, index, uint32_t(size), type, 0, 0, uint32_t(stride), pointer, 1);
}

void glEnableVertexAttribArray_core_body(GLContext* context, GLuint index) {
    if (entryChecks(context) && index >= context->limits.maxVertexAttribs) return refuse(context, kGLInvalidValue);
    implEnableVertexAttribArray(context, index);
}

void glDisableVertexAttribArray_core_body(GLContext* context, GLuint index) {
    if (entryChecks(context) && index >= context->limits.maxVertexAttribs) return refuse(context, kGLInvalidValue);
    implDisableVertexAttribArray(context, index);
}

void glVertexAttribDivisor_core_body(GLContext* context, GLuint index, GLuint divisor) {
    if (entryChecks(context)) {
        if (!vertexArrayBound(context)) return refuse(context, kGLInvalidOperation);
        if (index >= context->limits.maxVertexAttribs) return refuse(context, kGLInvalidValue);
    }
    vertexAttribDivisor(context, index, divisor);
}

void glGetVertexAttribiv_core_body(GLContext* context, GLuint index, GLenum pname, GLint* params) {
    getVertexAttrib<Form::Int>(context, index, pname, params);
}
void glGetVertexAttribfv_core_body(GLContext* context, GLuint index, GLenum pname, GLfloat* params) {
    getVertexAttrib<Form::Float>(context, index, pname, params);
}
void glGetVertexAttribdv_core_body(GLContext* context, GLuint index, GLenum pname, GLdouble* params) {
    getVertexAttrib<Form::Double>(context, index, pname, params);
}
void glGetVertexAttribIiv_core_body(GLContext* context, GLuint index, GLenum pname, GLint* params) {
    getVertexAttrib<Form::IntegerInt>(context, index, pname, params);
}
void glGetVertexAttribIuiv_core_body(GLContext* context, GLuint index, GLenum pname, GLuint* params) {
    getVertexAttrib<Form::IntegerUint>(context, index, pname, params);
}
void glGetVertexAttribLdv_core_body(GLContext* context, GLuint index, GLenum pname, GLdouble* params) {
    getVertexAttrib<Form::Long>(context, index, pname, params);
}

void glGetVertexAttribPointerv_core_body(GLContext* context, GLuint index, GLenum pname, void** pointer) {
    const bool checks = entryChecks(context);
    if (checks) {
        if (index >= context->limits.maxVertexAttribs || !pointer) return refuse(context, kGLInvalidValue);
        // Recorded, and the query still answers.
        if (!vertexArrayBound(context)) refuse(context, kGLInvalidOperation);
        if (pname != GL_VERTEX_ATTRIB_ARRAY_POINTER) return refuse(context, kGLInvalidValue);
    }
    VertexArrayState* state = currentVertexArray(context);
    if (pname != GL_VERTEX_ATTRIB_ARRAY_POINTER || !pointer || !state || index >= uint32_t(kAttribGenerics)) return;
    *pointer = const_cast<void*>(state->genericAttribs()[index].pointer);
}
