// Buffer objects of a context: the buffer state's life, names, objects, the
// holders that keep a deleted buffer alive and the delete that frees it.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/objects/context_modules.h"
#include "gl/objects/named_object.h"

namespace {

constexpr uint32_t kDeleteRequested = 0x1;

bool deleteRequested(const BufferObject* object) { return (object->head.flags & kDeleteRequested) != 0; }

bool unused(const BufferObject* object) {
    return object->bindingCount == 0 && object->indexedHolders == 0 && !object->vertexArrayUsers;
}

void requestDelete(GLContext* context, BufferObject* object) {
    if (deleteRequested(object)) return;
    object->head.flags |= kDeleteRequested;
    if (context->names.buffers) nameTableDeleteRange(context, context->names.buffers, object->head.name, 1);
}

void freeUserList(GLContext* context, BufferUserNode* node) {
    while (node) {
        BufferUserNode* next = node->next;
        if (node->release) node->release(context, node->item);
        free(node);
        node = next;
    }
}

void freeBufferObject(GLContext* context, BufferObject* object) {
    if (object->hardware && context->hooks.DeleteBuffer) context->hooks.DeleteBuffer(context, object);
    if (BufferChangeWatch* watch = object->changeWatch) {
        freeUserList(context, watch->holders);
        free(watch->map);
        free(watch);
    }
    freeUserList(context, object->vertexArrayUsers);
    free(object->flushedRanges);
    free(object->cpuCopy);
    namedObjectFree(&object->head);
}

// The generic and indexed binding points of this context that hold the
// object are cleared.
void unbindFromContext(GLContext* context, BufferObject* object) {
    BufferBindingState* state = context->modules.buffers;
    if (!state) return;
    TransformFeedbackState* xfb = context->modules.transformFeedback;
    TransformFeedbackObject* current = xfb ? xfb->bound : nullptr;
    for (uint32_t kind = 0; kind < kBufferBindingPoints; ++kind) {
        const bool mirrored = kind == kBufferTransformFeedback && current && current->buffer.buffer == object;
        if (state->bindings[kind].buffer == object || mirrored) {
            // Keep the unbind from freeing what is being deleted.
            object->head.flags &= ~kDeleteRequested;
            bindBufferToBindingIndex(context, kind, 0);
        }
        for (uint32_t i = 0; i < state->indexedCounts[kind]; ++i) {
            const IndexedBufferBinding* slot = nullptr;
            if (kind == kBufferTransformFeedback)
                slot = current && i < uint32_t(kTransformFeedbackBufferSlots) ? &current->bindings[i] : nullptr;
            else if (state->indexed[kind])
                slot = &state->indexed[kind][i];
            if (slot && slot->buffer == object) bindBufferIndexed(context, kind, i, 0, 0, 0);
        }
    }
}

// Clears the state's references to the object: binding points, attribute
// buffers (the current state's arrays also lose their data pointer) and
// the element buffer.
bool unbindFromVertexArray(VertexArrayState* state, const BufferObject* object, uint32_t attribs, bool current) {
    bool cleared = false;
    for (VertexBufferBinding& binding : state->bindings) {
        if (binding.buffer != object) continue;
        binding.buffer = nullptr;
        binding.bufferName = 0;
        cleared = true;
    }
    for (uint32_t a = 0; a < attribs; ++a) {
        if (state->attribBuffers[a] != object) continue;
        VertexAttribArray& array = state->attribs[a];
        state->attribBuffers[a] = nullptr;
        state->bufferBackedMask &= ~(1u << a);
        array.cachedBufferName = 0;
        if (current) array.pointer = nullptr;
        cleared = true;
    }
    if (state->elementBuffer == object) {
        state->elementBuffer = nullptr;
        state->elementBufferName = 0;
        cleared = true;
    }
    return cleared;
}

void unbindFromVertexArrays(GLContext* context, BufferObject* object) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    if (!arrays) return;
    bool cleared = false;
    if (arrays->currentVertexArray)
        cleared |= unbindFromVertexArray(arrays->currentVertexArray, object, kVertexAttribArrays, true);
    if (arrays->currentVertexArray != &arrays->defaultVertexArray)
        cleared |= unbindFromVertexArray(&arrays->defaultVertexArray, object, kVertexAttribArrays, false);
    if (cleared) arrays->vertexArrayDirty |= VA_DIRTY_BUFFER | VA_DIRTY_POINTER | VA_DIRTY_FORMAT;
    if (cleared && arrays->boundVertexArray) bufferRemoveUser(object, arrays->boundVertexArray);
}

// The buffer texture backed by the buffer lets it go, so that the texture
// never points at a buffer about to be freed.
void unbindFromTexture(GLContext* context, BufferObject* object) {
    NameTable* textures = context->names.textures;
    void* found = nullptr;
    if (!object->textureBufferName || !textures ||
        !nameTableLookup(context, textures, object->textureBufferName, &found) || !found)
        return;
    auto* texture = static_cast<TextureObject*>(found);
    if (texture->buffer != object) return;
    texture->buffer = nullptr;
    texture->bufferOffset = 0;
    texture->bufferSize = 0;
}

}  // namespace

// ---- Context life -----------------------------------------------------------

void initBufferObjectState(GLContext* context) {
    if (!context->names.buffers)
        makeContextNameTable(context, &context->names.buffers, nametable::kBuffers, deleteBufferObject);
    auto* state = static_cast<BufferBindingState*>(calloc(1, sizeof(BufferBindingState)));
    if (!state) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    state->indexedCounts[kBufferTransformFeedback] = context->limits.maxTransformFeedbackBuffers;
    state->indexedCounts[kBufferUniform] = context->limits.maxUniformBufferBindings;
    state->indexedCounts[kBufferAtomicCounter] = context->limits.maxAtomicCounterBufferBindings;
    state->indexedCounts[kBufferShaderStorage] = context->limits.maxShaderStorageBufferBindings;
    // Only the current transform-feedback object's slots exist for kind 6.
    if (state->indexedCounts[kBufferTransformFeedback] > uint32_t(kTransformFeedbackBufferSlots))
        state->indexedCounts[kBufferTransformFeedback] = kTransformFeedbackBufferSlots;
    for (uint32_t kind = kBufferUniform; kind <= kBufferShaderStorage; ++kind) {
        if (!state->indexedCounts[kind]) continue;
        state->indexed[kind] =
            static_cast<IndexedBufferBinding*>(calloc(state->indexedCounts[kind], sizeof(IndexedBufferBinding)));
        if (!state->indexed[kind]) {
            state->indexedCounts[kind] = 0;
            glRecordErrorIn(context, kGLOutOfMemory);
        }
    }
    context->modules.buffers = state;
    initDefaultBufferObject(context);
}

void initDefaultBufferObject(GLContext* context) {
    BufferBindingState* state = context->modules.buffers;
    if (!state) return;
    const bool es = context->api == kApiGles1 || context->api == kApiGles2;
    state->defaultBuffer = BufferObject{};
    state->defaultBuffer.usage = GL_STATIC_DRAW;
    state->defaultBuffer.access = es ? GL_WRITE_ONLY : GL_READ_WRITE;
}

void initBufferObject(GLContext* context, BufferObject* object, uint32_t name) {
    *object = context->modules.buffers ? context->modules.buffers->defaultBuffer : BufferObject{};
    object->head.name = name;
}

void shareBufferNameTable(GLContext* context, GLContext* share) {
    adoptNameTable(context, &context->names.buffers, share->names.buffers);
}

void freeBufferObjectState(GLContext* context) {
    if (BufferBindingState* state = context->modules.buffers) {
        // The delete-requested bit stays: an unnamed buffer whose last
        // binding is here is freed by this unbind, not leaked.
        for (uint32_t kind = 0; kind < kBufferBindingPoints; ++kind)
            if (state->bindings[kind].name && state->bindings[kind].buffer) bindBufferToBindingIndex(context, kind, 0);
        for (uint32_t kind = kBufferUniform; kind <= kBufferShaderStorage; ++kind)
            for (uint32_t i = 0; state->indexed[kind] && i < state->indexedCounts[kind]; ++i)
                bufferSetHeldBinding(context, &state->indexed[kind][i], 0, nullptr, 0, 0);
    }
    nameTableRelease(context, context->names.buffers);
    context->names.buffers = nullptr;
    if (BufferBindingState* state = context->modules.buffers) {
        for (IndexedBufferBinding* array : state->indexed) free(array);
        free(state->defaultBuffer.head.label.text);
        free(state);
    }
    context->modules.buffers = nullptr;
}

// ---- Names and objects ------------------------------------------------------

BufferObject* bufferLookup(GLContext* context, uint32_t name) {
    void* found = nullptr;
    if (!name || !context->names.buffers || !nameTableLookup(context, context->names.buffers, name, &found))
        return nullptr;
    return static_cast<BufferObject*>(found);
}

BufferObject* boundBuffer(GLContext* context, uint32_t kind) {
    BufferBindingState* state = context->modules.buffers;
    return state && kind < kBufferBindingPoints ? state->bindings[kind].buffer : nullptr;
}

void implGenBuffers(GLContext* context, int32_t n, uint32_t* names) {
    NameTable* table = context->names.buffers;
    if (!names || n <= 0 || !table) return;
    const uint32_t first = nameTableGen(context, table, n);
    if (!first) return;
    for (int32_t i = 0; i < n; ++i) names[i] = first + uint32_t(i);
    if (table->direct && !nameTableReserve(context, table, first + uint32_t(n)))
        glRecordErrorIn(context, kGLOutOfMemory);
}

void implCreateBuffers(GLContext* context, int32_t n, uint32_t* names) {
    NameTable* table = context->names.buffers;
    if (!names || n <= 0 || !table) return;
    implGenBuffers(context, n, names);
    for (int32_t i = 0; i < n; ++i) {
        auto* object = static_cast<BufferObject*>(calloc(1, sizeof(BufferObject)));
        if (!object) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return;
        }
        initBufferObject(context, object, names[i]);
        if (!nameTableStore(context, table, names[i], object)) {
            free(object);
            glRecordErrorIn(context, kGLOutOfMemory);
            return;
        }
        if (context->hooks.EnsureBufferObject) context->hooks.EnsureBufferObject(context, object, kBufferUniform);
    }
}

void implDeleteBuffers(GLContext* context, int32_t n, const uint32_t* names) {
    NameTable* table = context->names.buffers;
    if (n <= 0 || !names || !table) return;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t name = names[i];
        if (!name) continue;
        NameTableHold hold(table);
        void* found = nullptr;
        if (nameTableLookup(context, table, name, &found)) {
            if (table->freeObject && table->freeObject(context, found)) nameTableStore(context, table, name, nullptr);
        } else {
            nameTableDeleteRange(context, table, name, 1);
        }
    }
}

bool implIsBuffer(GLContext* context, uint32_t name) { return bufferLookup(context, name) != nullptr; }

bool deleteBufferObject(GLContext* context, void* object) {
    auto* buffer = static_cast<BufferObject*>(object);
    if (!deleteRequested(buffer)) {
        unbindFromContext(context, buffer);
        unbindFromVertexArrays(context, buffer);
    }
    unbindFromTexture(context, buffer);
    if (!unused(buffer)) {
        requestDelete(context, buffer);
        return true;
    }
    requestDelete(context, buffer);
    freeBufferObject(context, buffer);
    return true;
}

// ---- Holders ------------------------------------------------------------------

void bufferReleaseIfUnused(GLContext* context, BufferObject* object) {
    if (object && unused(object) && deleteRequested(object)) deleteBufferObject(context, object);
}

void bufferHoldIndexed(BufferObject* object) {
    if (object) ++object->indexedHolders;
}

void bufferDropIndexed(GLContext* context, BufferObject* object) {
    if (!object) return;
    if (object->indexedHolders) --object->indexedHolders;
    bufferReleaseIfUnused(context, object);
}

void bufferSetHeldBinding(GLContext* context, IndexedBufferBinding* slot, uint32_t name, BufferObject* object,
                          int64_t offset, int64_t size) {
    BufferObject* old = slot->buffer;
    bufferHoldIndexed(object);
    *slot = IndexedBufferBinding{name, object, offset, size};
    bufferDropIndexed(context, old);
}

bool bufferHasUser(const BufferObject* object, const void* item) {
    for (const BufferUserNode* node = object->vertexArrayUsers; node; node = node->next)
        if (node->item == item) return true;
    return false;
}

bool bufferAddUser(GLContext* context, BufferObject* object, void* item) {
    auto* node = static_cast<BufferUserNode*>(calloc(1, sizeof(BufferUserNode)));
    if (!node) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return false;
    }
    *node = BufferUserNode{item, nullptr, object->vertexArrayUsers};
    object->vertexArrayUsers = node;
    return true;
}

void bufferRemoveUser(BufferObject* object, const void* item) {
    for (BufferUserNode** link = &object->vertexArrayUsers; *link; link = &(*link)->next) {
        if ((*link)->item != item) continue;
        BufferUserNode* node = *link;
        *link = node->next;
        free(node);
        return;
    }
}
