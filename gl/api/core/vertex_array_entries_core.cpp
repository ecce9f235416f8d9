// Entries of vertex array objects, generic attribute arrays and their
// queries. glVertexAttribPointer turns GL_BGRA and the packed types into
// the stored size and code whatever the gate; glBindVertexArray tests the
// name whatever the gate. Unchecked calls never reach past the generic
// attributes: the vertex-array code bounds every index.
#include "gl/api/core/vertex_array_entries_core.h"

#include <GL/glcorearb.h>

#include <cstdint>
#include <cstring>

#include "gl/api/core/entry_frame.h"
#include "gl/api/vertex_pointer_rules.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/name_table.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/name_generated.h"
#include "gl/state/enables.h"
#include "gl/context/gl_state_block.h"
#include "gl/state/misc_queries.h"
#include "gl/draw/context_modules.h"
#include "gl/draw/vertex_array.h"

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

}  // namespace

// The core profile has no default vertex array object: these commands need a
// bound one. The compatibility set shares the entries and has object 0.
bool vertexArrayMissing(const GLContext* context) { return context->api != kApiCompat && !vertexArrayBound(context); }

bool vertexArrayNameGenerated(GLContext* context, GLuint name) {
    NameTable* table = context->names.vertexArrays;
    if (!table) return false;
    pthread_mutex_lock(&table->lock);
    const bool generated = nameWasGenerated(&context->api, table->ranges, name);
    pthread_mutex_unlock(&table->lock);
    return generated;
}

namespace {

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

// The value of an attribute-record pname for generic attribute index of
// a vertex array; false for a pname the records do not answer.
bool attribRecordValue(const VertexArrayState& state, uint32_t index, GLenum pname, uint32_t* value, bool* isSigned) {
    const VertexAttribArray& a = state.attribs[kAttribGeneric0 + index];
    const VertexBufferBinding* binding =
        a.bindingIndex < uint32_t(kVertexBufferBindings) ? &state.bindings[a.bindingIndex] : nullptr;
    *isSigned = false;
    switch (pname) {
    case GL_VERTEX_ATTRIB_ARRAY_ENABLED: *value = (state.enabledMask >> (kAttribGeneric0 + index)) & 1u; break;
    case GL_VERTEX_ATTRIB_ARRAY_SIZE: *value = bgraCode(a.type) ? GL_BGRA : a.size; break;
    case GL_VERTEX_ATTRIB_ARRAY_STRIDE:
        *value = a.stride;
        *isSigned = true;
        break;
    case GL_VERTEX_ATTRIB_ARRAY_TYPE: *value = reportedType(a.type); break;
    case GL_VERTEX_ATTRIB_ARRAY_LONG: *value = a.isLong; break;
    case GL_VERTEX_ATTRIB_ARRAY_NORMALIZED: *value = a.normalized; break;
    case GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING: *value = binding ? binding->bufferName : 0; break;
    case GL_VERTEX_ATTRIB_ARRAY_INTEGER: *value = a.integer; break;
    case GL_VERTEX_ATTRIB_ARRAY_DIVISOR: *value = binding ? binding->divisor : 0; break;
    case GL_VERTEX_ATTRIB_BINDING: *value = a.bindingIndex; break;
    case GL_VERTEX_ATTRIB_RELATIVE_OFFSET: *value = a.relativeOffset; break;
    default: return false;
    }
    return true;
}

// How a query form writes its values.
enum class Form { Int, Float, Double, IntegerInt, IntegerUint, Long };

// The current value of generic attribute index: four doubles when the double
// commands set it last, else the four stored words, also read as floats.
// Whether the words hold it.
bool currentValue(const CurrentState& current, uint32_t index, double* values, uint32_t* words) {
    if (current.genericAttribKinds && current.genericDoubles &&
        current.genericAttribKinds[index] == kGenericValueDoubles) {
        const CurrentAttribDoubles& d = current.genericDoubles[index];
        const double stored[4] = {d.x, d.y, d.z, d.w};
        memcpy(values, stored, sizeof stored);
        return false;
    }
    memcpy(words, &current.genericAttribs[index], 4 * sizeof(uint32_t));
    for (int i = 0; i < 4; ++i) {
        float f;
        memcpy(&f, &words[i], sizeof f);
        values[i] = f;
    }
    return true;
}

// A value as a 32-bit integer, rounded toward zero; NaN gives 0 and values
// past the range the nearest end, where a plain conversion is undefined.
int32_t towardZero(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

template <typename T>
void put(T* params, uint32_t value, bool isSigned) {
    if constexpr (std::is_floating_point<T>::value)
        *params = isSigned ? T(int32_t(value)) : T(value);
    else
        *params = T(value);
}

// GL ES answers the current value of attribute 0 in every form; the core
// profile refuses it to the double and integer forms.
template <Form F, typename T>
void getVertexAttrib(GLContext* context, GLuint index, GLenum pname, T* params, bool es = false) {
    const bool checks = entryChecks(context);
    if (checks && (index >= context->limits.maxVertexAttribs || !params)) return refuse(context, kGLInvalidValue);
    const bool firstWithoutCurrent =
        !es && (F == Form::Double || F == Form::Long || F == Form::IntegerInt || F == Form::IntegerUint);
    if (checks && firstWithoutCurrent && index == 0 && pname == GL_CURRENT_VERTEX_ATTRIB)
        return refuse(context, kGLInvalidOperation);
    VertexArrayState* state = currentVertexArray(context);
    if (!params || !state || index >= uint32_t(kAttribGenerics) || !context->state.current.genericAttribs) return;
    uint32_t value = 0;
    bool isSigned = false;
    switch (pname) {
    case GL_CURRENT_VERTEX_ATTRIB: {
        double values[4];
        uint32_t words[4];
        const bool isWords = currentValue(context->state.current, index, values, words);
        for (int i = 0; i < 4; ++i) {
            if constexpr (F == Form::IntegerInt || F == Form::IntegerUint) {
                params[i] = isWords ? T(words[i]) : T(towardZero(values[i]));  // the stored words as they are
            } else if constexpr (F == Form::Int) {
                params[i] = T(towardZero(values[i]));
            } else {
                params[i] = T(values[i]);
            }
        }
        return;
    }
    default:
        if (!attribRecordValue(*state, index, pname, &value, &isSigned)) {
            if (checks) refuse(context, kGLInvalidEnum);
            return;
        }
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
    ++context->arrayLayoutCalls;
    if (entryChecks(context)) {
        // A vertex array object may leave an attribute without a buffer
        // as long as it names no client memory (a null offset); clients
        // set the format before they bind the buffer.
        if (!arrayBufferBound(context) && (pointer || !vertexArrayBound(context)))
            return refuse(context, kGLInvalidOperation);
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
    ++context->arrayLayoutCalls;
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
    ++context->arrayLayoutCalls;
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
        // An index past the attributes is named before a missing vertex
        // array object, as the other implementations order the two.
        if (index >= context->limits.maxVertexAttribs) return refuse(context, kGLInvalidValue);
        if (vertexArrayMissing(context)) return refuse(context, kGLInvalidOperation);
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
void getVertexAttribIntegersEs(GLContext* context, GLuint index, GLenum pname, GLint* params) {
    getVertexAttrib<Form::IntegerInt>(context, index, pname, params, true);
}
void getVertexAttribUnsignedEs(GLContext* context, GLuint index, GLenum pname, GLuint* params) {
    getVertexAttrib<Form::IntegerUint>(context, index, pname, params, true);
}

void glGetVertexAttribPointerv_core_body(GLContext* context, GLuint index, GLenum pname, void** pointer) {
    const bool checks = entryChecks(context);
    if (checks) {
        if (index >= context->limits.maxVertexAttribs || !pointer) return refuse(context, kGLInvalidValue);
        // Recorded, and the query still answers.
        if (vertexArrayMissing(context)) refuse(context, kGLInvalidOperation);
        if (pname != GL_VERTEX_ATTRIB_ARRAY_POINTER) return refuse(context, kGLInvalidValue);
    }
    VertexArrayState* state = currentVertexArray(context);
    if (pname != GL_VERTEX_ATTRIB_ARRAY_POINTER || !pointer || !state || index >= uint32_t(kAttribGenerics)) return;
    *pointer = const_cast<void*>(state->genericAttribs()[index].pointer);
}

// ---- Separate formats and binding points --------------------------------------

bool bufferNameGenerated(GLContext* context, GLuint name) {
    NameTable* table = context->names.buffers;
    if (!table) return false;
    pthread_mutex_lock(&table->lock);
    const bool generated = nameWasGenerated(&context->api, table->ranges, name);
    pthread_mutex_unlock(&table->lock);
    return generated;
}

namespace {

// The object of a direct-state-access call: null for name 0 or a name no
// object has, where the implementations work on the default one.
VertexArrayObject* namedVertexArray(GLContext* context, GLuint name) {
    void* object = nullptr;
    if (name != 0 && context->names.vertexArrays) nameTableLookup(context, context->names.vertexArrays, name, &object);
    return static_cast<VertexArrayObject*>(object);
}

VertexArrayState* stateOfObject(GLContext* context, VertexArrayObject* object) {
    if (object) return &object->state;
    VertexArrayContext* arrays = context->modules.vertexArrays;
    return arrays ? &arrays->defaultVertexArray : nullptr;
}

}  // namespace

// The bounds of one binding point's buffer, offset and stride; 0 or the error.
uint32_t bindingArgumentsError(const GLContext* context, GLintptr offset, GLsizei stride) {
    if (stride < 0 || offset < 0 || uint32_t(stride) > context->limits.maxVertexAttribStride) return kGLInvalidValue;
    return 0;
}

namespace {

// first + count past the binding points, summed so that no first wraps.
bool bindingRangePast(const GLContext* context, GLuint first, GLsizei count) {
    return int64_t(first) + int64_t(count) > int64_t(context->limits.maxVertexAttribBindings);
}

// The attribute pnames glGetVertexArrayIndexediv answers.
bool indexedPnameKnown(GLenum pname) {
    switch (pname) {
    case GL_VERTEX_ATTRIB_ARRAY_ENABLED:
    case GL_VERTEX_ATTRIB_ARRAY_SIZE:
    case GL_VERTEX_ATTRIB_ARRAY_STRIDE:
    case GL_VERTEX_ATTRIB_ARRAY_TYPE:
    case GL_VERTEX_ATTRIB_ARRAY_NORMALIZED:
    case GL_VERTEX_ATTRIB_ARRAY_INTEGER:
    case GL_VERTEX_ATTRIB_ARRAY_LONG:
    case GL_VERTEX_ATTRIB_ARRAY_DIVISOR:
    case GL_VERTEX_ATTRIB_RELATIVE_OFFSET: return true;
    default: return false;
    }
}

bool vertexArrayUnknown(GLuint vaobj, const VertexArrayObject* object) { return vaobj != 0 && !object; }

uint8_t isBoundName(const GLContext* context, GLuint vaobj) {
    const VertexArrayContext* arrays = context->modules.vertexArrays;
    return arrays && arrays->boundVertexArrayName == vaobj ? 1 : 0;
}

}  // namespace

void glBindVertexBuffer_core_body(GLContext* context, GLuint bindingindex, GLuint buffer, GLintptr offset,
                                  GLsizei stride) {
    if (buffer != 0 && !bufferNameGenerated(context, buffer)) return refuse(context, kGLInvalidOperation);
    if (entryChecks(context)) {
        if (vertexArrayMissing(context)) return refuse(context, kGLInvalidOperation);
        if (bindingindex >= context->limits.maxVertexAttribBindings) return refuse(context, kGLInvalidValue);
        if (const uint32_t error = bindingArgumentsError(context, offset, stride)) return refuse(context, error);
    }
    VertexArrayState* state = currentVertexArray(context);
    if (!state || bindingindex >= uint32_t(kVertexBufferBindings)) return;
    bindVertexBufferCommon(context, &state->bindings[bindingindex], buffer, offset, uint32_t(stride), 0, 1);
}

void glBindVertexBuffers_core_body(GLContext* context, GLuint first, GLsizei count, const GLuint* buffers,
                                   const GLintptr* offsets, const GLsizei* strides) {
    const bool checks = entryChecks(context);
    if (checks && bindingRangePast(context, first, count)) return refuse(context, kGLInvalidOperation);
    if (count <= 0) return;
    // Buffers come with an offset and a stride each: without the arrays
    // nothing is bound (and nothing read).
    if (buffers && (!offsets || !strides)) {
        if (checks) refuse(context, kGLInvalidValue);
        return;
    }
    VertexArrayState* state = currentVertexArray(context);
    for (GLsizei i = 0; i < count; ++i) {
        const uint64_t index = uint64_t(first) + uint64_t(i);
        const GLuint buffer = buffers ? buffers[i] : 0;
        const GLintptr offset = buffers ? offsets[i] : 0;
        const GLsizei stride = buffers ? strides[i] : 16;
        if (checks) {
            // An error skips this binding point only.
            if (buffer != 0 && !bufferNameGenerated(context, buffer)) {
                refuse(context, kGLInvalidOperation);
                continue;
            }
            if (vertexArrayMissing(context)) {
                refuse(context, kGLInvalidOperation);
                continue;
            }
            if (const uint32_t error = bindingArgumentsError(context, offset, stride)) {
                refuse(context, error);
                continue;
            }
        }
        if (!state || index >= uint64_t(kVertexBufferBindings)) continue;
        bindVertexBufferCommon(context, &state->bindings[index], buffer, buffer ? offset : 0,
                               buffer ? uint32_t(stride) : 16u, 0, 1);
    }
}

void glVertexAttribFormat_core_body(GLContext* context, GLuint attribindex, GLint size, GLenum type,
                                    GLboolean normalized, GLuint relativeoffset) {
    // The shared format check runs inside and stores the converted pair.
    vertexAttribFormat(context, attribindex, uint32_t(size), type, normalized ? 1 : 0, relativeoffset);
}

void glVertexAttribIFormat_core_body(GLContext* context, GLuint attribindex, GLint size, GLenum type,
                                     GLuint relativeoffset) {
    vertexAttribIFormat(context, attribindex, uint32_t(size), type, relativeoffset);
}

namespace {

uint32_t longFormatError(const GLContext* context, GLuint attribindex, GLint size, GLenum type, GLuint relativeoffset) {
    if (attribindex >= context->limits.maxVertexAttribs || size < 1 || size > 4) return kGLInvalidValue;
    if (type != GL_DOUBLE) return kGLInvalidEnum;
    if (relativeoffset > context->limits.maxVertexAttribRelativeOffset) return kGLInvalidValue;
    return 0;
}

}  // namespace

void glVertexAttribLFormat_core_body(GLContext* context, GLuint attribindex, GLint size, GLenum type,
                                     GLuint relativeoffset) {
    if (entryChecks(context)) {
        if (vertexArrayMissing(context)) return refuse(context, kGLInvalidOperation);
        if (const uint32_t error = longFormatError(context, attribindex, size, type, relativeoffset))
            return refuse(context, error);
    }
    vertexAttribLFormat(context, attribindex, uint32_t(size), type, relativeoffset);
}

void glVertexAttribBinding_core_body(GLContext* context, GLuint attribindex, GLuint bindingindex) {
    if (entryChecks(context)) {
        if (vertexArrayMissing(context)) return refuse(context, kGLInvalidOperation);
        if (attribindex >= context->limits.maxVertexAttribs || bindingindex >= context->limits.maxVertexAttribBindings)
            return refuse(context, kGLInvalidValue);
    }
    vertexAttribBinding(context, attribindex, bindingindex);
}

void glVertexBindingDivisor_core_body(GLContext* context, GLuint bindingindex, GLuint divisor) {
    if (entryChecks(context)) {
        if (vertexArrayMissing(context)) return refuse(context, kGLInvalidOperation);
        if (bindingindex >= context->limits.maxVertexAttribBindings) return refuse(context, kGLInvalidValue);
    }
    vertexBindingDivisor(context, bindingindex, divisor);
}

// ---- Direct state access ----------------------------------------------------------
// The object is looked up whatever the gate; an unknown name with the checks
// off works on the default vertex array.

void glEnableVertexArrayAttrib_core_body(GLContext* context, GLuint vaobj, GLuint index) {
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    if (entryChecks(context)) {
        if (!object) return refuse(context, kGLInvalidOperation);
        if (index >= context->limits.maxVertexAttribs) return refuse(context, kGLInvalidValue);
    }
    implEnableVertexArrayAttrib(context, vaobj, index, object);
}

void glDisableVertexArrayAttrib_core_body(GLContext* context, GLuint vaobj, GLuint index) {
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    if (entryChecks(context)) {
        if (!object) return refuse(context, kGLInvalidOperation);
        if (index >= context->limits.maxVertexAttribs) return refuse(context, kGLInvalidValue);
    }
    implDisableVertexArrayAttrib(context, vaobj, index, object);
}

void glVertexArrayElementBuffer_core_body(GLContext* context, GLuint vaobj, GLuint buffer) {
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    if (entryChecks(context)) {
        if (vertexArrayUnknown(vaobj, object)) return refuse(context, kGLInvalidOperation);
        if (buffer != 0 && !bufferLookup(context, buffer)) return refuse(context, kGLInvalidOperation);
    }
    vertexArrayElementBuffer(context, object ? 1 : 0, buffer, object);
}

void glVertexArrayVertexBuffer_core_body(GLContext* context, GLuint vaobj, GLuint bindingindex, GLuint buffer,
                                         GLintptr offset, GLsizei stride) {
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    if (entryChecks(context)) {
        if (vertexArrayUnknown(vaobj, object)) return refuse(context, kGLInvalidOperation);
        if (buffer != 0 && !bufferNameGenerated(context, buffer)) return refuse(context, kGLInvalidOperation);
        if (bindingindex >= context->limits.maxVertexAttribBindings) return refuse(context, kGLInvalidValue);
        if (const uint32_t error = bindingArgumentsError(context, offset, stride)) return refuse(context, error);
    }
    VertexArrayState* state = stateOfObject(context, object);
    if (!state || bindingindex >= uint32_t(kVertexBufferBindings)) return;
    bindVertexBufferCommon(context, &state->bindings[bindingindex], buffer, offset, uint32_t(stride), 0,
                           isBoundName(context, vaobj));
}

void glVertexArrayVertexBuffers_core_body(GLContext* context, GLuint vaobj, GLuint first, GLsizei count,
                                          const GLuint* buffers, const GLintptr* offsets, const GLsizei* strides) {
    const bool checks = entryChecks(context);
    if (checks && bindingRangePast(context, first, count)) return refuse(context, kGLInvalidOperation);
    if (count <= 0) return;
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    if (checks && vertexArrayUnknown(vaobj, object)) return refuse(context, kGLInvalidOperation);
    if (buffers && (!offsets || !strides)) {
        if (checks) refuse(context, kGLInvalidValue);
        return;
    }
    if (checks) {
        // Every binding passes before any changes.
        for (GLsizei i = 0; buffers && i < count; ++i) {
            if (buffers[i] != 0 && !bufferNameGenerated(context, buffers[i]))
                return refuse(context, kGLInvalidOperation);
            if (const uint32_t error = bindingArgumentsError(context, offsets[i], strides[i]))
                return refuse(context, error);
        }
    }
    VertexArrayState* state = stateOfObject(context, object);
    const uint8_t notify = isBoundName(context, vaobj);
    for (GLsizei i = 0; state && i < count; ++i) {
        const uint64_t index = uint64_t(first) + uint64_t(i);
        if (index >= uint64_t(kVertexBufferBindings)) break;
        if (buffers)
            bindVertexBufferCommon(context, &state->bindings[index], buffers[i], buffers[i] ? offsets[i] : 0,
                                   buffers[i] ? uint32_t(strides[i]) : 16u, 0, notify);
        else
            bindVertexBufferCommon(context, &state->bindings[index], 0, 0, 16, 0, notify);
    }
}

void glVertexArrayAttribBinding_core_body(GLContext* context, GLuint vaobj, GLuint attribindex, GLuint bindingindex) {
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    if (entryChecks(context)) {
        if (vertexArrayUnknown(vaobj, object)) return refuse(context, kGLInvalidOperation);
        if (attribindex >= context->limits.maxVertexAttribs || bindingindex >= context->limits.maxVertexAttribBindings)
            return refuse(context, kGLInvalidValue);
    }
    vertexArrayAttribBinding(context, vaobj, attribindex, bindingindex, object);
}

void glVertexArrayAttribFormat_core_body(GLContext* context, GLuint vaobj, GLuint attribindex, GLint size, GLenum type,
                                         GLboolean normalized, GLuint relativeoffset) {
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    if (entryChecks(context) && vertexArrayUnknown(vaobj, object)) return refuse(context, kGLInvalidOperation);
    vertexArrayAttribFormat(context, vaobj, attribindex, uint32_t(size), type, normalized ? 1 : 0, relativeoffset,
                            object);
}

void glVertexArrayAttribIFormat_core_body(GLContext* context, GLuint vaobj, GLuint attribindex, GLint size, GLenum type,
                                          GLuint relativeoffset) {
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    if (entryChecks(context) && vertexArrayUnknown(vaobj, object)) return refuse(context, kGLInvalidOperation);
    vertexArrayAttribIFormat(context, vaobj, attribindex, uint32_t(size), type, relativeoffset, object);
}

void glVertexArrayAttribLFormat_core_body(GLContext* context, GLuint vaobj, GLuint attribindex, GLint size, GLenum type,
                                          GLuint relativeoffset) {
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    if (entryChecks(context)) {
        if (vertexArrayUnknown(vaobj, object)) return refuse(context, kGLInvalidOperation);
        if (const uint32_t error = longFormatError(context, attribindex, size, type, relativeoffset))
            return refuse(context, error);
    }
    vertexArrayAttribLFormat(context, vaobj, attribindex, uint32_t(size), type, relativeoffset, object);
}

void glVertexArrayBindingDivisor_core_body(GLContext* context, GLuint vaobj, GLuint bindingindex, GLuint divisor) {
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    if (entryChecks(context)) {
        if (vertexArrayUnknown(vaobj, object)) return refuse(context, kGLInvalidOperation);
        if (bindingindex >= context->limits.maxVertexAttribBindings) return refuse(context, kGLInvalidValue);
    }
    vertexArrayBindingDivisor(context, vaobj, bindingindex, divisor, object);
}

void glGetVertexArrayiv_core_body(GLContext* context, GLuint vaobj, GLenum pname, GLint* param) {
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    if (entryChecks(context)) {
        if (vertexArrayUnknown(vaobj, object)) return refuse(context, kGLInvalidOperation);
        if (pname != GL_ELEMENT_ARRAY_BUFFER_BINDING) return refuse(context, kGLInvalidEnum);
    }
    const VertexArrayState* state = stateOfObject(context, object);
    if (state && param) *param = GLint(state->elementBufferName);
}

void glGetVertexArrayIndexediv_core_body(GLContext* context, GLuint vaobj, GLuint index, GLenum pname, GLint* param) {
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    const bool checks = entryChecks(context);
    if (checks) {
        if (vertexArrayUnknown(vaobj, object)) return refuse(context, kGLInvalidOperation);
        if (index >= context->limits.maxVertexAttribs) return refuse(context, kGLInvalidValue);
    }
    if (!indexedPnameKnown(pname)) {
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    const VertexArrayState* state = stateOfObject(context, object);
    uint32_t value = 0;
    bool isSigned = false;
    if (!param || !state || index >= uint32_t(kAttribGenerics)) return;
    attribRecordValue(*state, index, pname, &value, &isSigned);
    if (param) *param = GLint(value);
}

void glGetVertexArrayIndexed64iv_core_body(GLContext* context, GLuint vaobj, GLuint index, GLenum pname,
                                           GLint64* param) {
    VertexArrayObject* object = namedVertexArray(context, vaobj);
    if (entryChecks(context)) {
        if (vertexArrayUnknown(vaobj, object)) return refuse(context, kGLInvalidOperation);
        if (index >= context->limits.maxVertexAttribs) return refuse(context, kGLInvalidValue);
        if (pname != GL_VERTEX_BINDING_OFFSET) return refuse(context, kGLInvalidEnum);
    }
    const VertexArrayState* state = stateOfObject(context, object);
    if (state && param && index < uint32_t(kVertexBufferBindings)) *param = state->bindings[index].offset;
}

void glGetPointerv_core_body(GLContext* context, GLenum pname, void** params) {
    if (entryChecks(context)) {
        switch (pname) {
        case 0x0DF0:  // GL_FEEDBACK_BUFFER_POINTER
        case 0x0DF3:  // GL_SELECTION_BUFFER_POINTER
        case 0x808E:  // GL_VERTEX_ARRAY_POINTER
        case 0x808F:  // GL_NORMAL_ARRAY_POINTER
        case 0x8090:  // GL_COLOR_ARRAY_POINTER
        case 0x8091:  // GL_INDEX_ARRAY_POINTER
        case 0x8092:  // GL_TEXTURE_COORD_ARRAY_POINTER
        case 0x8093:  // GL_EDGE_FLAG_ARRAY_POINTER
        case GL_DEBUG_CALLBACK_FUNCTION:
        case GL_DEBUG_CALLBACK_USER_PARAM:
        case 0x8456:  // GL_FOG_COORD_ARRAY_POINTER
        case 0x845D:  // GL_SECONDARY_COLOR_ARRAY_POINTER
            break;
        default: return refuse(context, kGLInvalidEnum);
        }
    }
    implGetPointerv(context, pname, params);
}
