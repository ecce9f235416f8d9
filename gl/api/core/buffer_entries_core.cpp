// Entries of the buffer-object commands. Target forms test the target first
// (glBindBuffer tests the name first, glBindBufferRange its offset and size);
// named forms look the object up first. Ranges are compared as
// size > buffer size - offset after the sign tests, so no sum can wrap.
// Whatever the gate, an entry never hands an implementation a missing object:
// with checks off such a call ends without effect.
#include <GL/glcorearb.h>

#include "gl/api/core/buffer_entries_core.h"
#include "gl/api/core/entry_frame.h"
#include "gl/context/name_table.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/name_generated.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/context/pending_values.h"

namespace {

constexpr uint32_t kStorageFlagBits = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT |
                                      GL_DYNAMIC_STORAGE_BIT | GL_CLIENT_STORAGE_BIT;
// Read mappings may not invalidate or skip synchronisation.
constexpr uint32_t kNotWithRead =
    GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
// Bits a range mapping asks of the buffer's storage flags.
constexpr uint32_t kStorageAskedBits = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;

bool validUsage(GLenum usage) {
    return usage >= GL_STREAM_DRAW && usage <= GL_DYNAMIC_COPY && usage != GL_STREAM_DRAW + 3 &&
           usage != GL_STATIC_DRAW + 3;
}

// Whether [offset, offset + size) meets the mapped range. Differences are
// taken unsigned: they cannot wrap for any signed inputs.
bool meetsMapping(const BufferObject* object, int64_t offset, int64_t size) {
    const int64_t mapOffset = object->mapOffset, mapLength = object->mapLength;
    if (size <= 0 || mapLength <= 0) return false;
    if (offset >= mapOffset) return uint64_t(offset) - uint64_t(mapOffset) < uint64_t(mapLength);
    return uint64_t(mapOffset) - uint64_t(offset) < uint64_t(size);
}

BufferObject* namedBuffer(GLContext* context, GLuint name) { return bufferLookup(context, name); }

bool nameGenerated(GLContext* context, GLuint name) {
    NameTable* table = context->names.buffers;
    if (name == 0) return nameWasGenerated(&context->api, nullptr, 0);
    if (!table) return false;
    pthread_mutex_lock(&table->lock);
    const bool generated = nameWasGenerated(&context->api, table->ranges, name);
    pthread_mutex_unlock(&table->lock);
    return generated;
}

bool transformFeedbackActive(GLContext* context) {
    TransformFeedbackState* state = context->modules.transformFeedback;
    return state && state->bound && state->bound->active;
}

uint32_t indexedPoints(GLContext* context, uint32_t kind) {
    BufferBindingState* state = context->modules.buffers;
    return state && kind < kBufferBindingPoints ? state->indexedCounts[kind] : 0;
}

bool isIndexedTarget(GLenum target) {
    return target == GL_TRANSFORM_FEEDBACK_BUFFER || target == GL_UNIFORM_BUFFER ||
           target == GL_ATOMIC_COUNTER_BUFFER || target == GL_SHADER_STORAGE_BUFFER;
}

// Points first .. first + count - 1 all exist; computed in 64 bits so that a
// first near the top of the range cannot wrap past the count.
bool pointsExist(GLContext* context, uint32_t kind, GLuint first, GLsizei count) {
    return count > 0 && uint64_t(first) + uint64_t(count) <= uint64_t(indexedPoints(context, kind));
}

// The update rule of a mapped buffer: false when the call ends here (a
// range beside the mapping, whatever the gate; or an overlap of a mapping
// that is not persistent, with the error while checking).
bool updateAllowedWhileMapped(GLContext* context, BufferObject* object, int64_t offset, int64_t size, bool checks) {
    if (!object->mapped) return true;
    if (!meetsMapping(object, offset, size)) return false;
    if (checks && !(object->mapAccessFlags & GL_MAP_PERSISTENT_BIT)) {
        refuse(context, kGLInvalidOperation);
        return false;
    }
    return true;
}

// The shared tail of the sub-data updates after the object is known.
void subData(GLContext* context, BufferObject* object, int64_t offset, int64_t size, const void* data, bool named) {
    const bool checks = entryChecks(context);
    if (checks && !bufferRangeInside(offset, size, object->size)) return refuse(context, kGLInvalidValue);
    if (!updateAllowedWhileMapped(context, object, offset, size, checks)) return;
    if (checks && object->immutable && !(object->storageFlags & GL_DYNAMIC_STORAGE_BIT))
        return refuse(context, kGLInvalidOperation);
    if (!bufferRangeInside(offset, size, object->size)) return;
    named ? implNamedBufferSubData(context, object, offset, size, data)
          : implBufferSubData(context, object, offset, size, data);
}

}  // namespace

// [offset, offset + size) inside a buffer of `total` bytes.
bool bufferRangeInside(int64_t offset, int64_t size, int64_t total) {
    return offset >= 0 && size >= 0 && offset <= total && size <= total - offset;
}

bool bufferPersistentlyMapped(const BufferObject* object) {
    return object->mapped && (object->mapAccessFlags & GL_MAP_PERSISTENT_BIT);
}

bool mappedForCpuOnly(const BufferObject* object) { return object->mapped && !bufferPersistentlyMapped(object); }

// Access bits of glMapBuffer's access enum; 0 for anything else.
uint32_t bufferMapAccessBits(GLenum access) {
    switch (access) {
    case GL_READ_ONLY: return GL_MAP_READ_BIT;
    case GL_WRITE_ONLY: return GL_MAP_WRITE_BIT;
    case GL_READ_WRITE: return GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    default: return 0;
    }
}

// The access bits a range mapping may name; any other is GL_INVALID_VALUE,
// before the tests of the bits' combinations.
constexpr GLbitfield kMapRangeAccessBits = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT |
                                           GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT |
                                           GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;

// The access and length tests both range mappings make first.
bool bufferMapRangeAccessValid(GLsizeiptr length, GLbitfield access) {
    if (length == 0) return false;
    if (!(access & (GL_MAP_READ_BIT | GL_MAP_WRITE_BIT))) return false;
    if ((access & GL_MAP_READ_BIT) && (access & kNotWithRead)) return false;
    if ((access & GL_MAP_FLUSH_EXPLICIT_BIT) && !(access & GL_MAP_WRITE_BIT)) return false;
    return true;
}

// The tests of both range mappings once the object is known; null and the
// error when one fails.
bool bufferMapRangeObjectValid(GLContext* context, BufferObject* object, GLintptr offset, GLsizeiptr length,
                               GLbitfield access) {
    if (!object || object->mapped) return refuse(context, kGLInvalidOperation), false;
    if (offset < 0 || length < 0 || !bufferRangeInside(offset, length, object->size))
        return refuse(context, kGLInvalidValue), false;
    if ((access & kStorageAskedBits) & ~object->storageFlags) return refuse(context, kGLInvalidOperation), false;
    return true;
}

bool bufferFlushRangeValid(GLContext* context, BufferObject* object, GLintptr offset, GLsizeiptr length) {
    if (!object || !object->mapped || !(object->mapAccessFlags & GL_MAP_FLUSH_EXPLICIT_BIT))
        return refuse(context, kGLInvalidOperation), false;
    if (!bufferRangeInside(offset, length, object->mapLength)) return refuse(context, kGLInvalidValue), false;
    return true;
}

// The tests of both copies once the objects are known.
bool bufferCopyRangesValid(GLContext* context, BufferObject* read, BufferObject* write, int64_t readOffset,
                           int64_t writeOffset, int64_t size) {
    if (!bufferRangeInside(readOffset, size, read->size) || !bufferRangeInside(writeOffset, size, write->size))
        return refuse(context, kGLInvalidValue), false;
    if (read == write && size > 0) {
        const bool apart =
            readOffset >= writeOffset ? readOffset - writeOffset >= size : writeOffset - readOffset >= size;
        if (!apart) return refuse(context, kGLInvalidValue), false;
    }
    return true;
}

// ---- Names and generic bindings ----------------------------------------------

void glGenBuffers_core_body(GLContext* context, GLsizei n, GLuint* buffers) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implGenBuffers(context, n, buffers);
}

void glCreateBuffers_core_body(GLContext* context, GLsizei n, GLuint* buffers) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implCreateBuffers(context, n, buffers);
}

void glDeleteBuffers_core_body(GLContext* context, GLsizei n, const GLuint* buffers) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implDeleteBuffers(context, n, buffers);
}

GLboolean glIsBuffer_core_body(GLContext* context, GLuint buffer) {
    return implIsBuffer(context, buffer) ? GL_TRUE : GL_FALSE;
}

void glBindBuffer_core_body(GLContext* context, GLenum target, GLuint buffer) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    if (entryChecks(context)) {
        if (buffer != 0 && !nameGenerated(context, buffer)) return refuse(context, kGLInvalidOperation);
        if (kind == kBufferNoBinding) return refuse(context, kGLInvalidEnum);
    }
    if (kind == kBufferNoBinding) return;
    implBindBuffer(context, target, buffer, kind);
}

// ---- Storage, updates and reads ------------------------------------------------

void glBufferData_core_body(GLContext* context, GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    BufferObject* object = boundBuffer(context, kind);
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuse(context, kGLInvalidEnum);
        if (size < 0) return refuse(context, kGLInvalidValue);
        if (!object) return refuse(context, kGLInvalidOperation);
        if (!validUsage(usage)) return refuse(context, kGLInvalidEnum);
        if (object->immutable) return refuse(context, kGLInvalidOperation);
    }
    if (!object || size < 0) return;
    implBufferData(context, target, size, data, usage, kind, object);
}

void glBufferStorage_core_body(GLContext* context, GLenum target, GLsizeiptr size, const void* data, GLbitfield flags) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    BufferObject* object = boundBuffer(context, kind);
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuse(context, kGLInvalidEnum);
        if (!validateBufferStorage(context, object, size, data, flags)) return;
    }
    if (!object || size <= 0) return;
    implBufferStorage(context, target, size, data, flags, object, kind);
}

void glBufferSubData_core_body(GLContext* context, GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    BufferObject* object = boundBuffer(context, kind);
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuse(context, kGLInvalidEnum);
        if (!object) return refuse(context, kGLInvalidOperation);
    }
    if (object) subData(context, object, offset, size, data, false);
}

void glGetBufferSubData_core_body(GLContext* context, GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    BufferObject* object = boundBuffer(context, kind);
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuse(context, kGLInvalidEnum);
        if (!object) return refuse(context, kGLInvalidOperation);
        if (!bufferRangeInside(offset, size, object->size)) return refuse(context, kGLInvalidValue);
        if (object->mapped && !bufferPersistentlyMapped(object)) return refuse(context, kGLInvalidOperation);
    }
    if (!object || !bufferRangeInside(offset, size, object->size)) return;
    implGetBufferSubData(context, target, offset, size, data, object);
}

void glCopyBufferSubData_core_body(GLContext* context, GLenum readTarget, GLenum writeTarget, GLintptr readOffset,
                                   GLintptr writeOffset, GLsizeiptr size) {
    const uint32_t readKind = bufferTargetToBindingIndex(readTarget);
    const uint32_t writeKind = bufferTargetToBindingIndex(writeTarget);
    BufferObject* read = boundBuffer(context, readKind);
    BufferObject* write = boundBuffer(context, writeKind);
    if (entryChecks(context)) {
        if (readKind == kBufferNoBinding || writeKind == kBufferNoBinding) return refuse(context, kGLInvalidEnum);
        if (!write || !read) return refuse(context, kGLInvalidOperation);
        if (!bufferCopyRangesValid(context, read, write, readOffset, writeOffset, size)) return;
        // A persistent mapping stays while the GL reads and writes the
        // buffer: that is what it is for.
        if (mappedForCpuOnly(read) || mappedForCpuOnly(write)) return refuse(context, kGLInvalidOperation);
    }
    if (!read || !write || !bufferRangeInside(readOffset, size, read->size) ||
        !bufferRangeInside(writeOffset, size, write->size))
        return;
    implCopyBufferSubData(context, readTarget, writeTarget, readOffset, writeOffset, size, writeKind, read, write);
}

void glClearBufferData_core_body(GLContext* context, GLenum target, GLenum internalformat, GLenum format, GLenum type,
                                 const void* data) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuse(context, kGLInvalidEnum);
        // GL_ARB_clear_buffer_object names GL_INVALID_VALUE for an empty
        // binding point, and applications and conformance suites test it.
        if (!boundBuffer(context, kind)) return refuse(context, kGLInvalidValue);
    }
    if (!boundBuffer(context, kind)) return;
    implClearBufferData(context, kind, internalformat, format, type, data);
}

void glClearBufferSubData_core_body(GLContext* context, GLenum target, GLenum internalformat, GLintptr offset,
                                    GLsizeiptr size, GLenum format, GLenum type, const void* data) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuse(context, kGLInvalidEnum);
        // GL_ARB_clear_buffer_object names GL_INVALID_VALUE for an empty
        // binding point, and applications and conformance suites test it.
        if (!boundBuffer(context, kind)) return refuse(context, kGLInvalidValue);
    }
    if (!boundBuffer(context, kind)) return;
    implClearBufferSubData(context, kind, internalformat, offset, size, format, type, data);
}

// Invalidation tells the device nothing here: the contents simply become
// undefined, which keeping them satisfies. A name without a buffer object
// (zero, never generated, or generated and never bound) is
// GL_INVALID_VALUE; a mapping that is not persistent refuses the whole
// buffer, and a range that meets the mapped range (GL_INVALID_OPERATION).
void glInvalidateBufferData_core_body(GLContext* context, GLuint buffer) {
    if (!entryChecks(context)) return;
    BufferObject* object = namedBuffer(context, buffer);
    if (!object) return refuse(context, kGLInvalidValue);
    if (object->mapped && !bufferPersistentlyMapped(object)) return refuse(context, kGLInvalidOperation);
}

void glInvalidateBufferSubData_core_body(GLContext* context, GLuint buffer, GLintptr offset, GLsizeiptr length) {
    if (!entryChecks(context)) return;
    BufferObject* object = namedBuffer(context, buffer);
    if (!object) return refuse(context, kGLInvalidValue);
    if (!bufferRangeInside(offset, length, object->size)) return refuse(context, kGLInvalidValue);
    if (object->mapped && !bufferPersistentlyMapped(object) && offset < object->mapOffset + object->mapLength &&
        object->mapOffset < offset + length)
        return refuse(context, kGLInvalidOperation);
}

// ---- Mapping ----------------------------------------------------------------------

void* bufferMapAt(GLContext* context, GLenum target, GLenum access, uint32_t kind) {
    BufferObject* object = kind < kBufferBindingPoints ? boundBuffer(context, kind) : nullptr;
    const uint32_t bits = bufferMapAccessBits(access);
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuseWith<void*>(context, kGLInvalidEnum);
        if (!object || object->mapped) return refuseWith<void*>(context, kGLInvalidOperation);
        if (!bits) return refuseWith<void*>(context, kGLInvalidEnum);
        if ((bits & object->storageFlags) != bits) return refuseWith<void*>(context, kGLInvalidOperation);
    }
    if (!object || object->mapped) return nullptr;
    flushPendingVertices(context);
    return implMapBuffer(context, target, access, object, bits);
}

void* glMapBuffer_core_body(GLContext* context, GLenum target, GLenum access) {
    return bufferMapAt(context, target, access, bufferTargetToBindingIndex(target));
}

void* glMapBufferRange_core_body(GLContext* context, GLenum target, GLintptr offset, GLsizeiptr length,
                                 GLbitfield access) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    BufferObject* object = boundBuffer(context, kind);
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuseWith<void*>(context, kGLInvalidEnum);
        if (access & ~kMapRangeAccessBits) return refuseWith<void*>(context, kGLInvalidValue);
        if (!bufferMapRangeAccessValid(length, access)) return refuseWith<void*>(context, kGLInvalidOperation);
        if (!bufferMapRangeObjectValid(context, object, offset, length, access)) return nullptr;
    }
    if (!object || object->mapped || !bufferRangeInside(offset, length, object->size)) return nullptr;
    return implMapBufferRange(context, target, offset, length, access, object);
}

void bufferFlushMappedAt(GLContext* context, GLenum target, GLintptr offset, GLsizeiptr length, uint32_t kind) {
    BufferObject* object = kind < kBufferBindingPoints ? boundBuffer(context, kind) : nullptr;
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuse(context, kGLInvalidEnum);
        if (!object) return refuse(context, kGLInvalidOperation);
        if (!bufferFlushRangeValid(context, object, offset, length)) return;
    }
    if (!object || !object->mapped || !bufferRangeInside(offset, length, object->mapLength)) return;
    implFlushMappedBufferRange(context, target, offset, length, object, kind);
}

void glFlushMappedBufferRange_core_body(GLContext* context, GLenum target, GLintptr offset, GLsizeiptr length) {
    bufferFlushMappedAt(context, target, offset, length, bufferTargetToBindingIndex(target));
}

GLboolean bufferUnmapAt(GLContext* context, GLenum target, uint32_t kind) {
    BufferObject* object = kind < kBufferBindingPoints ? boundBuffer(context, kind) : nullptr;
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding) return refuseWith<GLboolean>(context, kGLInvalidEnum);
        if (!object || !object->mapped) return refuseWith<GLboolean>(context, kGLInvalidOperation);
    }
    if (!object || !object->mapped) return GL_FALSE;
    return implUnmapBuffer(context, target, kind, object) ? GL_TRUE : GL_FALSE;
}

GLboolean glUnmapBuffer_core_body(GLContext* context, GLenum target) {
    return bufferUnmapAt(context, target, bufferTargetToBindingIndex(target));
}

// ---- Queries -------------------------------------------------------------------------

void glGetBufferParameteriv_core_body(GLContext*, GLenum target, GLenum pname, GLint* params) {
    int64_t value = 0;
    getBufferParameter(target, pname, &value);
    if (params) *params = GLint(value);
}

void glGetBufferParameteri64v_core_body(GLContext*, GLenum target, GLenum pname, GLint64* params) {
    int64_t value = 0;
    if (getBufferParameter(target, pname, &value) && params) *params = value;
}

void bufferPointerAt(GLContext* context, GLenum target, GLenum pname, void** params, uint32_t kind) {
    BufferObject* object = kind < kBufferBindingPoints ? boundBuffer(context, kind) : nullptr;
    if (entryChecks(context)) {
        if (kind == kBufferNoBinding || pname != GL_BUFFER_MAP_POINTER) return refuse(context, kGLInvalidEnum);
        if (!object) return refuse(context, kGLInvalidOperation);
    }
    if (!object || !params) return;
    implGetBufferPointerv(context, target, pname, params, kind);
}

void glGetBufferPointerv_core_body(GLContext* context, GLenum target, GLenum pname, void** params) {
    bufferPointerAt(context, target, pname, params, bufferTargetToBindingIndex(target));
}

// ---- Indexed binding points -------------------------------------------------------

void glBindBufferBase_core_body(GLContext* context, GLenum target, GLuint index, GLuint buffer) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    if (entryChecks(context)) {
        if (target == GL_TRANSFORM_FEEDBACK_BUFFER && transformFeedbackActive(context))
            return refuse(context, kGLInvalidOperation);
        if (!isIndexedTarget(target)) return refuse(context, kGLInvalidEnum);
        if (index >= indexedPoints(context, kind)) return refuse(context, kGLInvalidValue);
        // As glBindBuffer: a name never generated (or deleted since).
        if (buffer != 0 && !nameGenerated(context, buffer)) return refuse(context, kGLInvalidOperation);
    }
    // Without checks an unknown target or a point the kind lacks changes
    // nothing (the generic point is not rebound either).
    if (!isIndexedTarget(target) || index >= indexedPoints(context, kind)) return;
    implBindBufferBase(context, target, index, buffer, kind);
}

void glBindBufferRange_core_body(GLContext* context, GLenum target, GLuint index, GLuint buffer, GLintptr offset,
                                 GLsizeiptr size) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    if (entryChecks(context)) {
        if (buffer != 0 && !nameGenerated(context, buffer)) return refuse(context, kGLInvalidOperation);
        if (offset < 0) return refuse(context, kGLInvalidValue);
        if (buffer != 0 && size <= 0) return refuse(context, kGLInvalidValue);
        const GLLimits& limits = context->limits;
        switch (target) {
        case GL_TRANSFORM_FEEDBACK_BUFFER:
            if (transformFeedbackActive(context)) return refuse(context, kGLInvalidOperation);
            if (size % 4 || offset % 4) return refuse(context, kGLInvalidValue);
            break;
        case GL_UNIFORM_BUFFER:
            if (limits.uniformBufferOffsetAlignment && offset % limits.uniformBufferOffsetAlignment)
                return refuse(context, kGLInvalidValue);
            break;
        case GL_SHADER_STORAGE_BUFFER:
            if (limits.shaderStorageBufferOffsetAlignment && offset % limits.shaderStorageBufferOffsetAlignment)
                return refuse(context, kGLInvalidValue);
            break;
        case GL_ATOMIC_COUNTER_BUFFER:
            if (buffer != 0 && offset % 4) return refuse(context, kGLInvalidValue);
            break;
        // GL_TEXTURE_BUFFER has no indexed points: like any other target
        // outside the four, an unknown one.
        default: return refuse(context, kGLInvalidEnum);
        }
        if (index >= indexedPoints(context, kind)) return refuse(context, kGLInvalidValue);
    }
    if (kind == kBufferNoBinding || index >= indexedPoints(context, kind)) return;
    implBindBufferRange(context, target, index, buffer, offset, size, kind);
}

void glBindBuffersBase_core_body(GLContext* context, GLenum target, GLuint first, GLsizei count,
                                 const GLuint* buffers) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    const bool checks = entryChecks(context);
    if (checks) {
        if (target == GL_TRANSFORM_FEEDBACK_BUFFER && transformFeedbackActive(context))
            return refuse(context, kGLInvalidOperation);
        if (!isIndexedTarget(target)) return refuse(context, kGLInvalidEnum);
        if (!pointsExist(context, kind, first, count)) return refuse(context, kGLInvalidOperation);
    }
    // Without checks, points past the kind's last end the call as a whole.
    if (!isIndexedTarget(target) || !pointsExist(context, kind, first, count)) return;
    flushPendingVertices(context);
    for (GLsizei k = 0; k < count; ++k) {
        const uint32_t point = first + uint32_t(k);
        const GLuint name = buffers ? buffers[k] : 0;
        if (checks && name != 0 && !bufferLookup(context, name)) {
            refuse(context, kGLInvalidOperation);
            continue;
        }
        bindBufferIndexed(context, kind, point, name, 0, buffers ? kWholeBuffer : 0);
    }
}

void glBindBuffersRange_core_body(GLContext* context, GLenum target, GLuint first, GLsizei count, const GLuint* buffers,
                                  const GLintptr* offsets, const GLsizeiptr* sizes) {
    const uint32_t kind = bufferTargetToBindingIndex(target);
    const bool known = isIndexedTarget(target) || target == GL_TEXTURE_BUFFER;
    const bool checks = entryChecks(context);
    if (checks) {
        if (target == GL_TRANSFORM_FEEDBACK_BUFFER && transformFeedbackActive(context))
            return refuse(context, kGLInvalidOperation);
        if (!known) return refuse(context, kGLInvalidEnum);
        if (!pointsExist(context, kind, first, count)) return refuse(context, kGLInvalidOperation);
    }
    if (!known || !pointsExist(context, kind, first, count)) return;
    const GLLimits& limits = context->limits;
    for (GLsizei k = 0; k < count; ++k) {
        const uint32_t point = first + uint32_t(k);
        if (!buffers) {
            bindBufferIndexed(context, kind, point, 0, 0, 0);
            continue;
        }
        const GLuint name = buffers[k];
        const int64_t offset = offsets ? offsets[k] : 0;
        const int64_t size = sizes ? sizes[k] : 0;
        if (checks) {
            bool bad = size <= 0 || offset < 0;
            if (target == GL_UNIFORM_BUFFER)
                bad = bad || (limits.uniformBufferOffsetAlignment && offset % limits.uniformBufferOffsetAlignment);
            else if (target == GL_TEXTURE_BUFFER)
                bad = bad || name != 0;
            else if (target == GL_SHADER_STORAGE_BUFFER)
                bad = bad || (name != 0 && limits.shaderStorageBufferOffsetAlignment &&
                              offset % limits.shaderStorageBufferOffsetAlignment);
            else if (target == GL_TRANSFORM_FEEDBACK_BUFFER)
                bad = bad || offset % 4 || size % 4;
            else if (target == GL_ATOMIC_COUNTER_BUFFER)
                bad = bad || (name != 0 && offset % 4);
            if (bad) {
                refuse(context, kGLInvalidValue);
                continue;
            }
        }
        bindBufferIndexed(context, kind, point, name, offset, size);
    }
}

// ---- Named forms ------------------------------------------------------------------

void glNamedBufferStorage_core_body(GLContext* context, GLuint buffer, GLsizeiptr size, const void* data,
                                    GLbitfield flags) {
    BufferObject* object = namedBuffer(context, buffer);
    if (entryChecks(context) && !validateBufferStorage(context, object, size, data, flags)) return;
    if (!object || size <= 0) return;
    implNamedBufferStorage(context, buffer, size, data, flags, object);
}

void glNamedBufferData_core_body(GLContext* context, GLuint buffer, GLsizeiptr size, const void* data, GLenum usage) {
    BufferObject* object = namedBuffer(context, buffer);
    if (entryChecks(context)) {
        if (!object) return refuse(context, kGLInvalidOperation);
        if (size < 0) return refuse(context, kGLInvalidValue);
        if (object->immutable) return refuse(context, kGLInvalidOperation);
        if (!validUsage(usage)) return refuse(context, kGLInvalidEnum);
    }
    if (!object || size < 0) return;
    implNamedBufferData(context, buffer, size, data, usage, object);
}

void glNamedBufferSubData_core_body(GLContext* context, GLuint buffer, GLintptr offset, GLsizeiptr size,
                                    const void* data) {
    BufferObject* object = namedBuffer(context, buffer);
    if (entryChecks(context) && !object) return refuse(context, kGLInvalidOperation);
    if (object) subData(context, object, offset, size, data, true);
}

void glCopyNamedBufferSubData_core_body(GLContext* context, GLuint readBuffer, GLuint writeBuffer, GLintptr readOffset,
                                        GLintptr writeOffset, GLsizeiptr size) {
    BufferObject* read = namedBuffer(context, readBuffer);
    BufferObject* write = namedBuffer(context, writeBuffer);
    if (entryChecks(context)) {
        if (!read || !write) return refuse(context, kGLInvalidOperation);
        if (!bufferCopyRangesValid(context, read, write, readOffset, writeOffset, size)) return;
        if (mappedForCpuOnly(read) || mappedForCpuOnly(write)) return refuse(context, kGLInvalidOperation);
    }
    if (!read || !write || !bufferRangeInside(readOffset, size, read->size) ||
        !bufferRangeInside(writeOffset, size, write->size))
        return;
    implCopyNamedBufferSubData(context, readBuffer, writeBuffer, readOffset, writeOffset, size, read, write);
}

void glClearNamedBufferData_core_body(GLContext* context, GLuint buffer, GLenum internalformat, GLenum format,
                                      GLenum type, const void* data) {
    BufferObject* object = namedBuffer(context, buffer);
    if (!object) {
        if (entryChecks(context)) refuse(context, kGLInvalidOperation);
        return;
    }
    implClearNamedBufferData(context, object, internalformat, format, type, data);
}

void glClearNamedBufferSubData_core_body(GLContext* context, GLuint buffer, GLenum internalformat, GLintptr offset,
                                         GLsizeiptr size, GLenum format, GLenum type, const void* data) {
    BufferObject* object = namedBuffer(context, buffer);
    if (!object) {
        if (entryChecks(context)) refuse(context, kGLInvalidOperation);
        return;
    }
    implClearNamedBufferSubData(context, object, internalformat, offset, size, format, type, data);
}

void* glMapNamedBuffer_core_body(GLContext* context, GLuint buffer, GLenum access) {
    BufferObject* object = namedBuffer(context, buffer);
    const uint32_t bits = bufferMapAccessBits(access);
    if (entryChecks(context)) {
        if (!object || object->mapped) return refuseWith<void*>(context, kGLInvalidOperation);
        if (!bits) return refuseWith<void*>(context, kGLInvalidEnum);
        if ((bits & object->storageFlags) != bits) return refuseWith<void*>(context, kGLInvalidOperation);
    }
    if (!object || object->mapped || !bits) return nullptr;
    return implMapNamedBuffer(context, access, object, bits);
}

void* glMapNamedBufferRange_core_body(GLContext* context, GLuint buffer, GLintptr offset, GLsizeiptr length,
                                      GLbitfield access) {
    BufferObject* object = namedBuffer(context, buffer);
    if (entryChecks(context)) {
        if (access & ~kMapRangeAccessBits) return refuseWith<void*>(context, kGLInvalidValue);
        if (!bufferMapRangeAccessValid(length, access)) return refuseWith<void*>(context, kGLInvalidOperation);
        if (!bufferMapRangeObjectValid(context, object, offset, length, access)) return nullptr;
    }
    if (!object || object->mapped || !bufferRangeInside(offset, length, object->size)) return nullptr;
    return implMapNamedBufferRange(context, offset, length, access, object);
}

void glFlushMappedNamedBufferRange_core_body(GLContext* context, GLuint buffer, GLintptr offset, GLsizeiptr length) {
    BufferObject* object = namedBuffer(context, buffer);
    if (entryChecks(context) && !bufferFlushRangeValid(context, object, offset, length)) return;
    if (!object || !object->mapped || !bufferRangeInside(offset, length, object->mapLength)) return;
    implFlushMappedNamedBufferRange(context, buffer, offset, length, object);
}

GLboolean glUnmapNamedBuffer_core_body(GLContext* context, GLuint buffer) {
    BufferObject* object = namedBuffer(context, buffer);
    if (!object || !object->mapped) {
        if (entryChecks(context)) refuse(context, kGLInvalidOperation);
        return GL_FALSE;
    }
    return implUnmapNamedBuffer(context, object) ? GL_TRUE : GL_FALSE;
}

void glGetNamedBufferParameteriv_core_body(GLContext*, GLuint buffer, GLenum pname, GLint* params) {
    int64_t value = 0;
    getNamedBufferParameter(buffer, pname, &value);
    if (params) *params = GLint(value);
}

void glGetNamedBufferParameteri64v_core_body(GLContext*, GLuint buffer, GLenum pname, GLint64* params) {
    int64_t value = 0;
    if (getNamedBufferParameter(buffer, pname, &value) && params) *params = value;
}

void glGetNamedBufferPointerv_core_body(GLContext* context, GLuint buffer, GLenum pname, void** params) {
    BufferObject* object = namedBuffer(context, buffer);
    if (entryChecks(context)) {
        if (pname != GL_BUFFER_MAP_POINTER) return refuse(context, kGLInvalidEnum);
        if (!object) return refuse(context, kGLInvalidOperation);
    }
    if (!object || !params) return;
    *params = object->mapped ? object->mapPointer : nullptr;
}

void glGetNamedBufferSubData_core_body(GLContext* context, GLuint buffer, GLintptr offset, GLsizeiptr size,
                                       void* data) {
    BufferObject* object = namedBuffer(context, buffer);
    if (entryChecks(context)) {
        if (!object) return refuse(context, kGLInvalidOperation);
        if (!bufferRangeInside(offset, size, object->size)) return refuse(context, kGLInvalidValue);
        if (object->mapped && !bufferPersistentlyMapped(object)) return refuse(context, kGLInvalidOperation);
    }
    if (!object || !bufferRangeInside(offset, size, object->size) || !data || size == 0) return;
    if (context->hooks.GetBufferSubData) context->hooks.GetBufferSubData(context, object, offset, size, data);
}
