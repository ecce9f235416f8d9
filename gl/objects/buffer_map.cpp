// Mapping buffers: glMapBuffer(Range), the flushed ranges of explicit-flush
// and persistent mappings, glUnmapBuffer, and the named forms.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <initializer_list>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"

namespace {

constexpr int32_t kFlushedRangeBlock = 4;

uint32_t accessFromBits(uint32_t bits) {
    switch (bits & (GL_MAP_READ_BIT | GL_MAP_WRITE_BIT)) {
    case GL_MAP_READ_BIT: return GL_READ_ONLY;
    case GL_MAP_WRITE_BIT: return GL_WRITE_ONLY;
    default: return GL_READ_WRITE;
    }
}

uint32_t templateAccess(GLContext* context) {
    const bool es = context->api == kApiGles1 || context->api == kApiGles2;
    return es ? GL_WRITE_ONLY : GL_READ_WRITE;
}

void* mapRange(GLContext* context, int64_t offset, int64_t length, uint32_t accessBits, BufferObject* object) {
    object->mapAccessFlags = accessBits;
    object->mapOffset = offset;
    object->mapLength = length;
    auto* base =
        static_cast<uint8_t*>(context->hooks.MapBufferRange ? context->hooks.MapBufferRange(context, object) : nullptr);
    object->mapped = 1;
    // A failed map hands the application null, not null + offset.
    object->mapPointer = base ? base + offset : nullptr;
    return object->mapPointer;
}

void clearMapping(BufferObject* object) {
    object->mapped = 0;
    object->mapPointer = nullptr;
    object->mapAccessFlags = 0;
    object->mapOffset = 0;
    object->mapLength = 0;
}

// The kind a named flush marks: the uniform, atomic-counter or
// shader-storage point the object is bound at, checked in that order.
uint32_t namedFlushKind(GLContext* context, const BufferObject* object) {
    for (uint32_t kind : {kBufferUniform, kBufferAtomicCounter, kBufferShaderStorage})
        if (boundBuffer(context, kind) == object) return kind;
    return kBufferArray;
}

}  // namespace

void* implMapBuffer(GLContext* context, uint32_t, uint32_t access, BufferObject* object, uint32_t bits) {
    return implMapNamedBuffer(context, access, object, bits);
}

void* implMapNamedBuffer(GLContext* context, uint32_t access, BufferObject* object, uint32_t bits) {
    object->mapAccessFlags = bits;
    object->mapOffset = 0;
    object->mapLength = object->size;
    object->access = access;
    object->mapPointer = context->hooks.MapBuffer ? context->hooks.MapBuffer(context, object) : nullptr;
    object->mapped = 1;
    return object->mapPointer;
}

void* implMapBufferRange(GLContext* context, uint32_t, int64_t offset, int64_t length, uint32_t accessBits,
                         BufferObject* object) {
    object->access = accessFromBits(accessBits);
    return mapRange(context, offset, length, accessBits, object);
}

void* implMapNamedBufferRange(GLContext* context, int64_t offset, int64_t length, uint32_t accessBits,
                              BufferObject* object) {
    return mapRange(context, offset, length, accessBits, object);
}

void implFlushMappedBufferRange(GLContext* context, uint32_t, int64_t offset, int64_t length, BufferObject* object,
                                uint32_t kind) {
    markBufferBindingsDirty(context, object, kind);
    addFlushedBufferRange(context, object, offset, length);
}

void implFlushMappedNamedBufferRange(GLContext* context, uint32_t, int64_t offset, int64_t length,
                                     BufferObject* object) {
    implFlushMappedBufferRange(context, 0, offset, length, object, namedFlushKind(context, object));
}

void addFlushedBufferRange(GLContext* context, BufferObject* object, int64_t offset, int64_t length) {
    const int32_t count = object->flushedRangeCount;
    if (!object->flushedRanges || (count > 0 && count % kFlushedRangeBlock == 0)) {
        // The array grows by a block; without memory the ranges recorded so
        // far stay and this one is not added.
        const size_t room = size_t(count) + kFlushedRangeBlock;
        auto* grown = static_cast<FlushedRange*>(realloc(object->flushedRanges, room * sizeof(FlushedRange)));
        if (!grown) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return;
        }
        object->flushedRanges = grown;
    }
    object->flushedRanges[count] = FlushedRange{object->mapOffset + offset, length};
    object->flushedRangeCount = count + 1;
    if ((object->mapAccessFlags & GL_MAP_PERSISTENT_BIT) && context->hooks.FlushMappedBufferRange)
        context->hooks.FlushMappedBufferRange(context, object);
}

bool implUnmapBuffer(GLContext* context, uint32_t, uint32_t kind, BufferObject* object) {
    const bool ok = implUnmapNamedBuffer(context, object);
    object->access = templateAccess(context);
    markBufferBindingsDirty(context, object, kind);
    return ok;
}

bool implUnmapNamedBuffer(GLContext* context, BufferObject* object) {
    const int ok = context->hooks.UnmapBuffer ? context->hooks.UnmapBuffer(context, object) : 1;
    clearMapping(object);
    object->storageValid = ok ? 1 : 0;
    return ok != 0;
}
