// Buffer binding points: the sixteen generic points of a context, the
// vertex array's element buffer, the indexed points of kinds 6 to 9 and the
// transform-feedback bindings by object name; and the dirty bits a changed
// uniform, atomic-counter or shader-storage binding leaves for the next draw.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/transform_feedback_object.h"

namespace {

#ifndef GL_PARAMETER_BUFFER
#define GL_PARAMETER_BUFFER 0x80EE
#endif

struct TargetRow {
    uint32_t target;
    uint32_t kind;
};

constexpr TargetRow kTargets[] = {
    {GL_ARRAY_BUFFER, kBufferArray},
    {GL_ELEMENT_ARRAY_BUFFER, kBufferElementArray},
    {GL_PIXEL_PACK_BUFFER, kBufferPixelPack},
    {GL_PIXEL_UNPACK_BUFFER, kBufferPixelUnpack},
    {GL_TEXTURE_BUFFER, kBufferTexture},
    {GL_TRANSFORM_FEEDBACK_BUFFER, kBufferTransformFeedback},
    {GL_UNIFORM_BUFFER, kBufferUniform},
    {GL_ATOMIC_COUNTER_BUFFER, kBufferAtomicCounter},
    {GL_SHADER_STORAGE_BUFFER, kBufferShaderStorage},
    {GL_COPY_READ_BUFFER, kBufferCopyRead},
    {GL_COPY_WRITE_BUFFER, kBufferCopyWrite},
    {GL_DRAW_INDIRECT_BUFFER, kBufferDrawIndirect},
    {GL_DISPATCH_INDIRECT_BUFFER, kBufferDispatchIndirect},
    {GL_QUERY_BUFFER, kBufferQuery},
    {GL_PARAMETER_BUFFER, kBufferParameter},
};

TransformFeedbackObject* currentTransformFeedback(GLContext* context) {
    TransformFeedbackState* state = context->modules.transformFeedback;
    return state ? state->bound : nullptr;
}

// A name never returned by glGenBuffers (compatibility contexts accept
// them) or a generated one: the object is made at its first bind.
BufferObject* objectForBind(GLContext* context, uint32_t name) {
    if (BufferObject* found = bufferLookup(context, name)) return found;
    NameTable* table = context->names.buffers;
    if (!table) return nullptr;
    auto* object = static_cast<BufferObject*>(calloc(1, sizeof(BufferObject)));
    if (!object) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    initBufferObject(context, object, name);
    if (!nameTableStore(context, table, name, object) || !nameTableMarkUsed(context, table, name)) {
        nameTableStore(context, table, name, nullptr);
        free(object);
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    return object;
}

// Binding another uniform, atomic-counter or shader-storage point to a
// buffer such a binding already uses changes what that binding sees.
void markSharedUseDirty(GLContext* context, uint32_t oldMask) {
    if (oldMask & (1u << kBufferUniform))
        markBufferBindingDirty(context, kBufferUniform);
    else if (oldMask & (1u << kBufferAtomicCounter))
        markBufferBindingDirty(context, kBufferAtomicCounter);
    else if (oldMask & (1u << kBufferShaderStorage))
        markBufferBindingDirty(context, kBufferShaderStorage);
}

IndexedBufferBinding* indexedSlot(GLContext* context, uint32_t kind, uint32_t index) {
    if (kind == kBufferTransformFeedback) {
        TransformFeedbackObject* xfb = currentTransformFeedback(context);
        return xfb && index < uint32_t(kTransformFeedbackBufferSlots) ? &xfb->bindings[index] : nullptr;
    }
    BufferBindingState* state = context->modules.buffers;
    if (!state || kind >= kBufferBindingPoints || !state->indexed[kind] || index >= state->indexedCounts[kind])
        return nullptr;
    return &state->indexed[kind][index];
}

}  // namespace

uint32_t unpackBufferNameInForce(const GLContext* context) {
    const BufferBindingState* state = context->modules.buffers;
    return state && !context->executingList ? state->bindings[kBufferPixelUnpack].name : 0;
}

uint32_t bufferTargetToBindingIndex(uint32_t target) {
    for (const TargetRow& row : kTargets)
        if (row.target == target) return row.kind;
    return kBufferNoBinding;
}

void markBufferBindingDirty(GLContext* context, uint32_t kind) {
    uint16_t bit = 0;
    switch (kind) {
    case kBufferUniform: bit = kResourceUniformBuffers; break;
    case kBufferAtomicCounter: bit = kResourceAtomicCounterBuffers; break;
    case kBufferShaderStorage: bit = kResourceStorageBuffers; break;
    default: return;
    }
    context->hwDirty.resourceBits |= bit;
    context->hwDirty.groups |= DIRTY_SHADER_RESOURCES;
    if (context->api == kApiCompat) {
        context->swDirty.resourceBits |= bit;
        context->swDirty.groups |= DIRTY_SHADER_RESOURCES;
    }
}

void markBufferBindingsDirty(GLContext* context, BufferObject* object, uint32_t kind) {
    BufferChangeWatch* watch = object ? object->changeWatch : nullptr;
    if (!watch || kind < kBufferUniform || kind > kBufferShaderStorage) return;
    for (uint32_t i = 0; i < watch->mapBytes; ++i) watch->map[i] = 0;
    for (BufferUserNode* node = watch->holders; node; node = node->next)
        if (node->item) static_cast<uint8_t*>(node->item)[1] = 1;
    markBufferBindingDirty(context, kind);
}

BufferObject* bufferObjectForBind(GLContext* context, uint32_t name) { return objectForBind(context, name); }

void implBindBuffer(GLContext* context, uint32_t, uint32_t name, uint32_t kind) {
    bindBufferToBindingIndex(context, kind, name);
    VertexArrayContext* arrays = context->modules.vertexArrays;
    if (arrays) bindVertexArrayElementBuffer(context, kind, name, arrays->boundVertexArray, arrays->currentVertexArray);
}

void bindBufferToBindingIndex(GLContext* context, uint32_t kind, uint32_t name) {
    BufferBindingState* state = context->modules.buffers;
    if (!state || kind >= kBufferBindingPoints) return;
    BufferBinding& point = state->bindings[kind];
    if (name == point.name) return;
    BufferObject* object = nullptr;
    if (name) {
        object = objectForBind(context, name);
        if (!object) return;
    }
    BufferObject* old = point.buffer;
    point = BufferBinding{name, object};

    // The current transform-feedback object mirrors the generic point and
    // holds its buffer as its own binding.
    BufferObject* oldMirror = nullptr;
    TransformFeedbackObject* xfb = kind == kBufferTransformFeedback ? currentTransformFeedback(context) : nullptr;
    if (xfb) {
        oldMirror = xfb->buffer.buffer;
        bufferHoldIndexed(object);
        xfb->buffer = IndexedBufferBinding{name, object, 0, 0};
        if (oldMirror && oldMirror->indexedHolders) --oldMirror->indexedHolders;
    }

    if (old) {
        old->bindingMask &= ~(1u << kind);
        if (old->bindingCount) --old->bindingCount;
        bufferReleaseIfUnused(context, old);
    }
    if (oldMirror && oldMirror != old) bufferReleaseIfUnused(context, oldMirror);
    if (!object) return;

    const uint32_t oldMask = object->bindingMask;
    ++object->bindingCount;
    object->bindingMask |= 1u << kind;
    if (!(oldMask & (1u << kind))) markSharedUseDirty(context, oldMask);
    if (context->hooks.EnsureBufferObject) context->hooks.EnsureBufferObject(context, object, kind);
}

void bindVertexArrayElementBuffer(GLContext* context, uint32_t kind, uint32_t name, VertexArrayObject* vao,
                                  VertexArrayState* vaoState) {
    if (kind != kBufferElementArray || !vaoState || name == vaoState->elementBufferName) return;
    BufferObject* fresh = bufferLookup(context, name);
    BufferObject* old = vaoState->elementBuffer;
    if (old && vaoState->elementBufferName && context->hooks.VertexBufferUnbound)
        context->hooks.VertexBufferUnbound(context, old, kBufferElementArray);
    if (fresh && context->hooks.VertexBufferBound)
        context->hooks.VertexBufferBound(context, fresh, kBufferElementArray);
    if (vao && old) {
        vaoState->elementBuffer = nullptr;
        vaoState->elementBufferName = 0;
        if (!vaoReferencesBuffer(context, old, vao)) bufferRemoveUser(old, vao);
        bufferReleaseIfUnused(context, old);
    }
    if (vao && fresh && !bufferHasUser(fresh, vao)) bufferAddUser(context, fresh, vao);
    vaoState->elementBufferName = name;
    vaoState->elementBuffer = fresh;
}

void implBindBufferBase(GLContext* context, uint32_t, uint32_t index, uint32_t name, uint32_t kind) {
    bindBufferToBindingIndex(context, kind, name);
    bindBufferIndexed(context, kind, index, name, 0, kWholeBuffer);
}

void implBindBufferRange(GLContext* context, uint32_t, uint32_t index, uint32_t name, int64_t offset, int64_t size,
                         uint32_t kind) {
    bindBufferToBindingIndex(context, kind, name);
    bindBufferIndexed(context, kind, index, name, offset, size);
}

void bindBufferIndexed(GLContext* context, uint32_t kind, uint32_t index, uint32_t name, int64_t offset, int64_t size) {
    IndexedBufferBinding* slot = indexedSlot(context, kind, index);
    if (!slot) return;
    if (kind == kBufferTransformFeedback && name == 0) {
        bufferSetHeldBinding(context, slot, 0, nullptr, offset, size);
        return;
    }
    BufferObject* object = nullptr;
    if (name) {
        object = bufferLookup(context, name);
        if ((!object || object->head.name != name) && glChecksArguments(context)) {
            glRecordErrorIn(context, kGLInvalidOperation);
            return;
        }
    }
    bufferSetHeldBinding(context, slot, name, object, offset, size);
    markBufferBindingDirty(context, kind);
}

void transformFeedbackBufferBinding(GLContext* context, uint32_t, uint32_t xfbName, uint32_t index, uint32_t name,
                                    int64_t offset, int64_t size) {
    // Name 0 is the context's default object, which is in no name table.
    void* found = nullptr;
    if (xfbName == 0) {
        found = context->modules.transformFeedback ? context->modules.transformFeedback->defaultObject : nullptr;
    } else if (!context->names.transformFeedbacks ||
               !nameTableLookup(context, context->names.transformFeedbacks, xfbName, &found)) {
        return;
    }
    auto* xfb = static_cast<TransformFeedbackObject*>(found);
    if (!xfb) return;
    if (index >= uint32_t(kTransformFeedbackBufferSlots)) return;
    bufferSetHeldBinding(context, &xfb->bindings[index], name, bufferLookup(context, name), offset, size);
}

void implTransformFeedbackBufferBase(GLContext* context, uint32_t xfbName, uint32_t index, uint32_t name) {
    transformFeedbackBufferBinding(context, kBufferTransformFeedback, xfbName, index, name, 0, kWholeBuffer);
}

void implTransformFeedbackBufferRange(GLContext* context, uint32_t xfbName, uint32_t index, uint32_t name,
                                      int64_t offset, int64_t size) {
    transformFeedbackBufferBinding(context, kBufferTransformFeedback, xfbName, index, name, offset, size);
}

bool bufferUserAdd(BufferUserNode** list, void* item) {
    for (BufferUserNode* node = *list; node; node = node->next)
        if (node->item == item) return true;
    auto* node = static_cast<BufferUserNode*>(calloc(1, sizeof(BufferUserNode)));
    if (!node) return false;
    node->item = item;
    node->next = *list;
    *list = node;
    return true;
}

void bufferUserRemove(BufferUserNode** list, const void* item) {
    for (BufferUserNode** link = list; *link; link = &(*link)->next) {
        if ((*link)->item != item) continue;
        BufferUserNode* node = *link;
        *link = node->next;
        free(node);
        return;
    }
}
