// GL ES 2.0-3.2 buffer and vertex-attribute entries. The buffer entries
// test the target first: GL ES has no query or parameter buffer target.
// Unchecked, an entry never hands the buffer objects a missing object or a
// range outside the buffer (an application that updates with nothing bound
// gets no effect rather than a write through a null record).
#include "gl/api/es/buffer_entries_es.h"

#include <GL/glcorearb.h>
#include <GL/glext.h>

#include "gl/api/core/buffer_entries_core.h"
#include "gl/api/core/entry_frame.h"
#include "gl/api/core/vertex_array_entries_core.h"
#include "gl/api/vertex_pointer_rules.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/vertex_array.h"
#include "gl/draw/client_array_pointers.h"
#include "gl/draw/draw_texture.h"
#include "gl/state/misc_queries.h"
#include "gl/context/pending_values.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/gl_es_enums.h"
#include "gl/draw/vertex_array.h"

namespace {

// Bit of the driver option word that refuses negative array offsets.
constexpr uint64_t kOptionRefuseNegativeOffsets = 1ull << 41;
// kIntOes1010102, which the desktop headers lack.
constexpr GLenum kIntOes1010102 = 0x8DF7;
// The board whose attribute divisor needs no vertex array object.
constexpr uint16_t kBoardDivisorWithoutVao = 8;

// The binding point of a GL ES buffer target; kBufferNoBinding for the
// query and parameter buffers, which GL ES lacks.
uint32_t esBindingIndex(GLenum target) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    return kind > kBufferDispatchIndirect ? kBufferNoBinding : kind;
}

bool esUsage(GLenum usage) {
    switch (usage) {
    case GL_STREAM_DRAW:
    case GL_STREAM_READ:
    case GL_STREAM_COPY:
    case GL_STATIC_DRAW:
    case GL_STATIC_READ:
    case GL_STATIC_COPY:
    case GL_DYNAMIC_DRAW:
    case GL_DYNAMIC_READ:
    case GL_DYNAMIC_COPY: return true;
    default: return false;
    }
}

// The two entry sets' buffer-data rules differ in three places: GL ES 1.1
// binds only the array and element buffers, its sub-data entries accept a
// persistently mapped buffer and test the range before the mapping, and its
// glBufferData neither refuses a mapped buffer nor keeps the store on size 0.
enum class EsSet { es1, es2 };

// GL ES 1.1: GL_ARRAY_BUFFER and GL_ELEMENT_ARRAY_BUFFER only.
uint32_t es1BindingIndex(GLenum target) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    return kind > 1 ? kBufferNoBinding : kind;
}

uint32_t bindingOf(EsSet set, GLenum target) {
    return set == EsSet::es1 ? es1BindingIndex(target) : esBindingIndex(target);
}

BufferObject* boundOfKind(GLContext* context, uint32_t kind) {
    return kind == kBufferNoBinding ? nullptr : boundBuffer(context, kind);
}

// The checks glBufferSubData and glGetBufferSubData share after the target;
// 0 or the error.
uint32_t subDataError(EsSet set, const BufferObject* object, int64_t offset, int64_t size) {
    if (!object) return kGLInvalidOperation;
    const bool mapped = object->mapped && (set == EsSet::es2 || !(object->mapAccessFlags & GL_MAP_PERSISTENT_BIT));
    if (set == EsSet::es2 && mapped) return kGLInvalidOperation;
    if (!bufferRangeInside(offset, size, object->size)) return kGLInvalidValue;
    if (mapped) return kGLInvalidOperation;
    return 0;
}

void bufferData(EsSet set, GLContext* context, GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    const uint32_t kind = bindingOf(set, target);
    BufferObject* object = boundOfKind(context, kind);
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuse(context, kGLInvalidEnum);
        if (set == EsSet::es2 && object && object->mapped) return refuse(context, kGLInvalidOperation);
        if (size < 0) return refuse(context, kGLInvalidValue);
        if (!object) return refuse(context, kGLInvalidOperation);
        if (!esUsage(usage)) return refuse(context, kGLInvalidEnum);
    }
    // Unchecked, no missing object or negative size reaches the buffers; in
    // GL ES 2.0 and later size 0 keeps the store the buffer has.
    if (!object || size < 0 || (set == EsSet::es2 && size == 0)) return;
    implBufferData(context, target, size, data, usage, kind, object);
}

void bufferSubData(EsSet set, GLContext* context, GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    const uint32_t kind = bindingOf(set, target);
    BufferObject* object = boundOfKind(context, kind);
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuse(context, kGLInvalidEnum);
        if (const uint32_t error = subDataError(set, object, offset, size)) return refuse(context, error);
        if (object->immutable && !(object->storageFlags & GL_DYNAMIC_STORAGE_BIT))
            return refuse(context, kGLInvalidOperation);
    }
    if (!object || !bufferRangeInside(offset, size, object->size)) return;
    implBufferSubData(context, object, offset, size, data);
}

void getBufferSubData(EsSet set, GLContext* context, GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
    const uint32_t kind = bindingOf(set, target);
    BufferObject* object = boundOfKind(context, kind);
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuse(context, kGLInvalidEnum);
        if (const uint32_t error = subDataError(set, object, offset, size)) return refuse(context, error);
    }
    if (!object || !bufferRangeInside(offset, size, object->size)) return;
    implGetBufferSubData(context, target, offset, size, data, object);
}

// glBindBuffer of either set, once its set has chosen the binding point.
void bindOfKind(GLContext* context, GLenum target, GLuint buffer, uint32_t kind) {
    if (kind == kBufferNoBinding) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    implBindBuffer(context, target, buffer, kind);
}

bool arrayBufferBound(const GLContext* context) {
    const BufferBindingState* buffers = context->modules.buffers;
    return buffers && buffers->bindings[kBufferArray].name != 0;
}

const VertexArrayContext* vertexArrays(const GLContext* context) { return context->modules.vertexArrays; }

uint16_t boardId(const GLContext* context) {
    const GLDevice* device = context->services.device;
    return device && device->hw ? device->hw->adapter.deviceId : 0;
}

bool oesPackedType(GLenum type) { return type == GL_UNSIGNED_INT_10_10_10_2_OES || type == kIntOes1010102; }

// The type checks of glVertexAttribPointer after its common head; 0 or
// the error.
uint32_t pointerTypeError(const GLContext* context, GLint size, GLenum type, GLboolean normalized) {
    if (size == GL_BGRA && ((type != GL_UNSIGNED_BYTE && !packed2101010(type)) || !normalized))
        return kGLInvalidOperation;
    if (packed2101010(type) && size != 4 && size != GL_BGRA) return kGLInvalidOperation;
    if (type == GL_UNSIGNED_INT_10F_11F_11F_REV && size != 3) return kGLInvalidOperation;
    if (oesPackedType(type)) {
        if (!extIsEnabled(context, "GL_OES_vertex_type_10_10_10_2")) return kGLInvalidEnum;
        if (size != 3 && size != 4) return kGLInvalidValue;
        return 0;
    }
    if (!pointerTypeAccepted(type) && type != GL_HALF_FLOAT_OES) return kGLInvalidEnum;
    return 0;
}

}  // namespace

void glBindBuffer_es2_body(GLContext* context, GLenum target, GLuint buffer) {
    bindOfKind(context, target, buffer, esBindingIndex(target));
}

void glBufferData_es2_body(GLContext* context, GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    bufferData(EsSet::es2, context, target, size, data, usage);
}

void glBufferSubData_es2_body(GLContext* context, GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    bufferSubData(EsSet::es2, context, target, offset, size, data);
}

void glGetBufferSubData_es2_body(GLContext* context, GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
    getBufferSubData(EsSet::es2, context, target, offset, size, data);
}

// Client arrays are GL ES 2.0's own: only a bound vertex array object asks
// for an array buffer. The packed and BGRA layouts are stored under the
// driver's codes whatever the gate.
void glVertexAttribPointer_es2_body(GLContext* context, GLuint index, GLint size, GLenum type, GLboolean normalized,
                                    GLsizei stride, const void* pointer) {
    ++context->arrayLayoutCalls;
    if (entryChecks(context)) {
        if (const uint32_t error = pointerHeadError(context, index, size, stride, true)) return refuse(context, error);
        if ((ctxGetDriverFlags(context) & kOptionRefuseNegativeOffsets) && arrayBufferBound(context) &&
            int64_t(reinterpret_cast<intptr_t>(pointer)) < 0)
            return refuse(context, kGLInvalidValue);
        if (const uint32_t error = pointerTypeError(context, size, type, normalized)) return refuse(context, error);
        if (index >= context->limits.maxVertexAttribBindings) return refuse(context, kGLInvalidValue);
        const VertexArrayContext* arrays = vertexArrays(context);
        if (arrays && arrays->boundVertexArrayName != 0 && !arrayBufferBound(context) && pointer)
            return refuse(context, kGLInvalidOperation);
    }
    uint32_t storedSize = 0, storedType = 0;
    storedPair(size, type, &storedSize, &storedType);
    if (type == GL_UNSIGNED_INT_10_10_10_2_OES) storedType = ATTRIB_TYPE_UINT_10_10_10_2;
    if (type == kIntOes1010102) storedType = ATTRIB_TYPE_INT_10_10_10_2;
    vertexAttribPointerCommon(context, index, storedSize, storedType, normalized ? 1 : 0, 0, uint32_t(stride), pointer,
                              0);
}

void glGetVertexAttribIiv_es2_body(GLContext* context, GLuint index, GLenum pname, GLint* params) {
    getVertexAttribIntegersEs(context, index, pname, params);
}

void glGetVertexAttribIuiv_es2_body(GLContext* context, GLuint index, GLenum pname, GLuint* params) {
    getVertexAttribUnsignedEs(context, index, pname, params);
}

void glGetVertexAttribPointerv_es2_body(GLContext* context, GLuint index, GLenum pname, void** pointer) {
    if (entryChecks(context)) {
        if (index >= context->limits.maxVertexAttribs || !pointer) return refuse(context, kGLInvalidValue);
        if (pname != GL_VERTEX_ATTRIB_ARRAY_POINTER) return refuse(context, kGLInvalidEnum);
    }
    VertexArrayState* state = currentVertexArray(context);
    if (pname != GL_VERTEX_ATTRIB_ARRAY_POINTER || !pointer || !state || index >= uint32_t(kAttribGenerics)) return;
    *pointer = const_cast<void*>(state->genericAttribs()[index].pointer);
}

// GL ES 3.0 allows a divisor on the default vertex array; later versions
// want an object bound (but on one board).
void glVertexAttribDivisor_es2_body(GLContext* context, GLuint index, GLuint divisor) {
    if (entryChecks(context)) {
        const VertexArrayContext* arrays = vertexArrays(context);
        const bool pastEs30 = context->major > 3 || (context->major == 3 && context->minor > 0);
        if ((!arrays || !arrays->boundVertexArray) && boardId(context) != kBoardDivisorWithoutVao && pastEs30)
            return refuse(context, kGLInvalidOperation);
        if (index >= context->limits.maxVertexAttribs) return refuse(context, kGLInvalidValue);
    }
    vertexAttribDivisor(context, index, divisor);
}

// ---- GL ES 1.x ------------------------------------------------------------------

namespace {

// GL_POINT_SIZE_ARRAY_POINTER_OES, which the desktop headers lack.
constexpr GLenum kPointSizeArrayPointerOes = 0x898C;

bool halfFloatOn(const GLContext* context) { return extIsEnabled(context, "GL_OES_vertex_half_float") != 0; }

// The array types of a fixed-function pointer: byte and short (vertex,
// normal, texture coordinates) or unsigned byte (colour), float, GLfixed,
// and the OES half float.
bool es1ArrayType(const GLContext* context, GLenum type, bool colour) {
    if (type == GL_HALF_FLOAT_OES) return halfFloatOn(context);
    if (type == GL_FLOAT || type == GL_FIXED) return true;
    return colour ? type == GL_UNSIGNED_BYTE : (type == GL_BYTE || type == GL_SHORT);
}

GLenum handedType(GLenum type) { return type == GL_HALF_FLOAT_OES ? GL_HALF_FLOAT : type; }

// A client pointer while a vertex array object is bound and no array
// buffer is.
bool clientPointerRefused(const GLContext* context, const void* pointer) {
    const VertexArrayContext* arrays = vertexArrays(context);
    return arrays && arrays->boundVertexArrayName != 0 && !arrayBufferBound(context) && pointer;
}

bool es1PointerName(GLenum pname) {
    return pname == GL_FEEDBACK_BUFFER_POINTER || pname == GL_SELECTION_BUFFER_POINTER ||
           (pname >= GL_VERTEX_ARRAY_POINTER && pname <= GL_EDGE_FLAG_ARRAY_POINTER) ||
           pname == GL_DEBUG_CALLBACK_FUNCTION || pname == GL_DEBUG_CALLBACK_USER_PARAM ||
           pname == GL_FOG_COORD_ARRAY_POINTER || pname == GL_SECONDARY_COLOR_ARRAY_POINTER ||
           pname == kPointSizeArrayPointerOes;
}

}  // namespace

void glBindBuffer_es1_body(GLContext* context, GLenum target, GLuint buffer) {
    bindOfKind(context, target, buffer, es1BindingIndex(target));
}

void glBufferData_es1_body(GLContext* context, GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    bufferData(EsSet::es1, context, target, size, data, usage);
}

void glBufferSubData_es1_body(GLContext* context, GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    bufferSubData(EsSet::es1, context, target, offset, size, data);
}

void glGetBufferSubData_es1_body(GLContext* context, GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
    getBufferSubData(EsSet::es1, context, target, offset, size, data);
}

// Unchecked, the type is still refused (GL_INVALID_ENUM).
void glVertexPointer_es1_body(GLContext* context, GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (entryChecks(context)) {
        if (size < 2 || size > 4 || stride < 0) return refuse(context, kGLInvalidValue);
        if (clientPointerRefused(context, pointer)) return refuse(context, kGLInvalidOperation);
    }
    if (!es1ArrayType(context, type, false)) return refuse(context, kGLInvalidEnum);
    vertexPointer(context, size, handedType(type), stride, pointer);
}

void glColorPointer_es1_body(GLContext* context, GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (entryChecks(context)) {
        if (size != 4 || stride < 0) return refuse(context, kGLInvalidValue);
        if (!es1ArrayType(context, type, true)) return refuse(context, kGLInvalidEnum);
    }
    colorPointer(context, size, handedType(type), stride, pointer);
}

// Unchecked, a type outside the list is ignored, but the half float while
// its extension is off is refused.
void glNormalPointer_es1_body(GLContext* context, GLenum type, GLsizei stride, const void* pointer) {
    if (entryChecks(context)) {
        if (stride < 0) return refuse(context, kGLInvalidValue);
        if (clientPointerRefused(context, pointer)) return refuse(context, kGLInvalidOperation);
        if (!es1ArrayType(context, type, false)) return refuse(context, kGLInvalidEnum);
    } else if (!es1ArrayType(context, type, false)) {
        if (type == GL_HALF_FLOAT_OES) refuse(context, kGLInvalidEnum);
        return;
    }
    normalPointer(context, handedType(type), stride, pointer);
}

// Unchecked, a type outside the list is ignored; the half float is handed
// on without looking at its extension.
void glTexCoordPointer_es1_body(GLContext* context, GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (entryChecks(context)) {
        if (size < 1 || size > 4 || stride < 0) return refuse(context, kGLInvalidValue);
        if (clientPointerRefused(context, pointer)) return refuse(context, kGLInvalidOperation);
        if (!es1ArrayType(context, type, false)) return refuse(context, kGLInvalidEnum);
    } else if (type != GL_HALF_FLOAT_OES && !es1ArrayType(context, type, false)) {
        return;
    }
    texCoordPointer(context, size, handedType(type), stride, pointer);
}

void glGetPointerv_es1_body(GLContext* context, GLenum pname, void** params) {
    if (entryChecks(context) && !es1PointerName(pname)) return refuse(context, kGLInvalidEnum);
    if (params) implGetPointerv(context, pname, params);
}

void glPointSizePointer_es1_body(GLContext* context, GLenum type, GLsizei stride, const void* pointer) {
    pointSizePointer(context, type, stride, pointer);
}

void glDrawTexs_es1_body(GLContext* context, GLshort x, GLshort y, GLshort z, GLshort width, GLshort height) {
    drawTexs(context, x, y, z, width, height);
}
void glDrawTexi_es1_body(GLContext* context, GLint x, GLint y, GLint z, GLint width, GLint height) {
    drawTexi(context, x, y, z, width, height);
}
void glDrawTexx_es1_body(GLContext* context, GLfixed x, GLfixed y, GLfixed z, GLfixed width, GLfixed height) {
    drawTexx(context, x, y, z, width, height);
}
void glDrawTexf_es1_body(GLContext* context, GLfloat x, GLfloat y, GLfloat z, GLfloat width, GLfloat height) {
    drawTexf(context, x, y, z, width, height);
}
// The vector forms read their five values only when given them.
void glDrawTexsv_es1_body(GLContext* context, const GLshort* v) {
    if (v) drawTexs(context, v[0], v[1], v[2], v[3], v[4]);
}
void glDrawTexiv_es1_body(GLContext* context, const GLint* v) {
    if (v) drawTexi(context, v[0], v[1], v[2], v[3], v[4]);
}
void glDrawTexxv_es1_body(GLContext* context, const GLfixed* v) {
    if (v) drawTexx(context, v[0], v[1], v[2], v[3], v[4]);
}
void glDrawTexfv_es1_body(GLContext* context, const GLfloat* v) {
    if (v) drawTexf(context, v[0], v[1], v[2], v[3], v[4]);
}

// ---- GL ES 3.x mapping, copies and vertex bindings ---------------------------
// No entry here looks at the context's version: a GL ES 2.0 context maps
// ranges and copies as a 3.x one does.

namespace {

// The map access bits GL ES 3.0 knows: read, write, the two invalidations,
// explicit flushes and unsynchronised maps. Persistent and coherent maps
// are desktop bits.
constexpr GLbitfield kEsMapAccessBits = 0x3F;

BufferObject* esBoundBuffer(GLContext* context, uint32_t kind) {
    return kind < kBufferBindingPoints ? boundBuffer(context, kind) : nullptr;
}

bool esVertexArrayObjectBound(const GLContext* context) {
    const VertexArrayContext* arrays = vertexArrays(context);
    return arrays && arrays->boundVertexArray != nullptr;
}

}  // namespace

void* glMapBuffer_es2_body(GLContext* context, GLenum target, GLenum access) {
    return bufferMapAt(context, target, access, esBindingIndex(target));
}

GLboolean glUnmapBuffer_es2_body(GLContext* context, GLenum target) {
    return bufferUnmapAt(context, target, esBindingIndex(target));
}

void* glMapBufferRange_es2_body(GLContext* context, GLenum target, GLintptr offset, GLsizeiptr length,
                                GLbitfield access) {
    const uint32_t kind = esBindingIndex(target);
    BufferObject* object = esBoundBuffer(context, kind);
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuseWith<void*>(context, kGLInvalidEnum);
        if (length == 0) return refuseWith<void*>(context, kGLInvalidOperation);
        // A context that names GL_EXT_buffer_storage maps persistently and
        // coherently too (buffers made by glBufferStorageEXT).
        const GLbitfield allowed = extIsEnabled(context, "GL_EXT_buffer_storage")
                                       ? kEsMapAccessBits | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT
                                       : kEsMapAccessBits;
        if (access & ~allowed) return refuseWith<void*>(context, kGLInvalidValue);
        if (!bufferMapRangeAccessValid(length, access)) return refuseWith<void*>(context, kGLInvalidOperation);
        if (!bufferMapRangeObjectValid(context, object, offset, length, access)) return nullptr;
    }
    if (!object || object->mapped || !bufferRangeInside(offset, length, object->size)) return nullptr;
    return implMapBufferRange(context, target, offset, length, access, object);
}

void glFlushMappedBufferRange_es2_body(GLContext* context, GLenum target, GLintptr offset, GLsizeiptr length) {
    bufferFlushMappedAt(context, target, offset, length, esBindingIndex(target));
}

void glGetBufferPointerv_es2_body(GLContext* context, GLenum target, GLenum pname, void** params) {
    bufferPointerAt(context, target, pname, params, esBindingIndex(target));
}

// A mapped buffer at either point is refused before the targets are looked
// at; the write target may be any binding point, the query and parameter
// buffers included (nothing is bound there in GL ES).
void glCopyBufferSubData_es2_body(GLContext* context, GLenum readTarget, GLenum writeTarget, GLintptr readOffset,
                                  GLintptr writeOffset, GLsizeiptr size) {
    const uint32_t readKind = bufferTargetToBindingIndex(readTarget);
    const uint32_t writeKind = bufferTargetToBindingIndex(writeTarget);
    BufferObject* read = esBoundBuffer(context, readKind);
    BufferObject* write = esBoundBuffer(context, writeKind);
    if (entryChecks(context)) {
        if ((read && mappedForCpuOnly(read)) || (write && mappedForCpuOnly(write)))
            return refuse(context, kGLInvalidOperation);
        if (esBindingIndex(readTarget) == kBufferNoBinding || writeKind == kBufferNoBinding)
            return refuse(context, kGLInvalidEnum);
        if (!read || !write) return refuse(context, kGLInvalidOperation);
        if (!bufferCopyRangesValid(context, read, write, readOffset, writeOffset, size)) return;
    }
    if (!read || !write || mappedForCpuOnly(read) || mappedForCpuOnly(write) ||
        !bufferRangeInside(readOffset, size, read->size) || !bufferRangeInside(writeOffset, size, write->size))
        return;
    implCopyBufferSubData(context, readTarget, writeTarget, readOffset, writeOffset, size, writeKind, read, write);
}

// Name 0 binds the default vertex array. Unchecked, a name never generated
// binds nothing.
void glBindVertexArray_es2_body(GLContext* context, GLuint array) {
    if (array != 0 && !vertexArrayNameGenerated(context, array))
        return entryChecks(context) ? refuse(context, kGLInvalidOperation) : void();
    bindVertexArray(context, array);
}

// GL ES has no binding points outside a vertex array object: with the
// default one bound the call is refused whatever the checks.
void glBindVertexBuffer_es2_body(GLContext* context, GLuint bindingindex, GLuint buffer, GLintptr offset,
                                 GLsizei stride) {
    const bool generated = buffer == 0 || bufferNameGenerated(context, buffer);
    if (entryChecks(context)) {
        if (!esVertexArrayObjectBound(context)) return refuse(context, kGLInvalidOperation);
        if (!generated) return refuse(context, kGLInvalidOperation);
        if (bindingindex >= context->limits.maxVertexAttribBindings) return refuse(context, kGLInvalidValue);
        if (const uint32_t error = bindingArgumentsError(context, offset, stride)) return refuse(context, error);
    }
    if (!esVertexArrayObjectBound(context)) return refuse(context, kGLInvalidOperation);
    VertexArrayState* state = currentVertexArray(context);
    if (!generated || !state || bindingindex >= uint32_t(kVertexBufferBindings)) return;
    bindVertexBufferCommon(context, &state->bindings[bindingindex], buffer, offset, uint32_t(stride), 0, 1);
}

void glVertexBindingDivisor_es2_body(GLContext* context, GLuint bindingindex, GLuint divisor) {
    if (entryChecks(context)) {
        if (!esVertexArrayObjectBound(context)) return refuse(context, kGLInvalidOperation);
        if (bindingindex >= context->limits.maxVertexAttribBindings) return refuse(context, kGLInvalidValue);
    }
    if (!esVertexArrayObjectBound(context)) return;
    vertexBindingDivisor(context, bindingindex, divisor);
}
