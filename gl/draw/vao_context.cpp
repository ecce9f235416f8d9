// The vertex-array part of a context and the vertex array objects: the
// name table, the default state, binding (which creates objects on first
// use), generation, creation and deletion, and the buffers each object
// holds.
#include <pthread.h>

#include <cstdlib>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_limits.h"
#include "gl/draw/draw_fast_paths.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/draw/context_modules.h"
#include "gl/objects/named_object.h"
#include "gl/draw/vertex_array.h"

namespace {

constexpr uint32_t kGlFloat = 0x1406;

// Whether the name lies in one of the table's used-name ranges.
bool nameGenerated(NameTable* table, uint32_t name) {
    pthread_mutex_lock(&table->lock);
    bool found = false;
    for (const NameRange* r = table->ranges; r && r->first <= name; r = r->next)
        if (uint64_t(r->first) + r->count > name) {
            found = true;
            break;
        }
    pthread_mutex_unlock(&table->lock);
    return found;
}

void notifyState(GLContext* context, VertexArrayState* state, bool bound) {
    auto hook = bound ? context->hooks.VertexBufferBound : context->hooks.VertexBufferUnbound;
    if (!hook || !state) return;
    for (int i = 0; i < kAttribGeneric0; ++i) {
        const uint32_t name = state->attribs[i].cachedBufferName;
        if (BufferObject* b = name ? bufferLookup(context, name) : nullptr) hook(context, b, kBufferArray);
    }
    for (int i = 0; i < kDefaultBindings; ++i)
        if (state->bindings[i].buffer) hook(context, state->bindings[i].buffer, kBufferArray);
    // Binding a state tells the hardware its element buffer even when there is none.
    if (bound || state->elementBuffer) hook(context, state->elementBuffer, kBufferElementArray);
}

// Makes the object of a name never bound before; null (error recorded)
// without memory.
VertexArrayObject* createObject(GLContext* context, uint32_t name) {
    NameTable* table = context->names.vertexArrays;
    auto* object = static_cast<VertexArrayObject*>(calloc(1, sizeof(VertexArrayObject)));
    if (!object) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    vaoInitDefaults(context, object, name);
    if (!nameTableStore(context, table, name, object) || !nameTableMarkUsed(context, table, name)) {
        nameTableStore(context, table, name, nullptr);
        free(object);
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    return object;
}

}  // namespace

void vaoInitDefaults(GLContext* context, VertexArrayObject* object, uint32_t name) {
    VertexArrayState* state = nullptr;
    if (object) {
        object->head.name = name;
        state = &object->state;
    } else if (VertexArrayContext* arrays = context->modules.vertexArrays) {
        state = &arrays->defaultVertexArray;
    }
    if (!state) return;
    *state = VertexArrayState{};
    for (int i = 0; i < kVertexAttribArrays; ++i) {
        VertexAttribArray& a = state->attribs[i];
        a.size = 4;
        a.elementSize = 16;
        a.type = kGlFloat;
        a.effectiveStride = 16;
        a.bindingIndex = i >= kAttribGeneric0 ? uint32_t(i - kAttribGeneric0) : 0;
    }
    for (int i = 0; i < kDefaultBindings; ++i) state->bindings[i].stride = 16;
}

void vaoInitContext(GLContext* context) {
    if (!context->names.vertexArrays) context->names.vertexArrays = nameTableCreate(nametable::kVertexArrays, vaoFree);
    auto* arrays = static_cast<VertexArrayContext*>(calloc(1, sizeof(VertexArrayContext)));
    if (!context->names.vertexArrays || !arrays) glRecordErrorIn(context, kGLOutOfMemory);
    context->modules.vertexArrays = arrays;
    if (!arrays) return;
    vaoInitDefaults(context, nullptr, 0);
    arrays->arraysStable = 0;
    arrays->arraysLocked = 0;
    arrays->arrayLayoutChanged = 1;
    arrays->currentVertexArray = &arrays->defaultVertexArray;
    arrays->vertexArrayDirty = VA_DIRTY_ALL;
    selectDrawFastPaths(context);
}

void vaoFreeContext(GLContext* context) {
    // The context is going: its binding goes without telling the hardware.
    if (VertexArrayContext* arrays = context->modules.vertexArrays) {
        arrays->boundVertexArrayName = 0;
        arrays->boundVertexArray = nullptr;
        arrays->currentVertexArray = &arrays->defaultVertexArray;
    }
    nameTableRelease(context, context->names.vertexArrays);
    context->names.vertexArrays = nullptr;
    free(context->modules.vertexArrays);
    context->modules.vertexArrays = nullptr;
}

void vaoReleaseBuffer(GLContext* context, VertexArrayObject* vao, BufferObject* buffer) {
    if (!buffer || !vao) return;
    if (vaoReferencesBuffer(context, buffer, vao)) return;
    bufferRemoveUser(buffer, vao);
    bufferReleaseIfUnused(context, buffer);
}

void bindVertexArrayImpl(GLContext* context, uint32_t name) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    NameTable* table = context->names.vertexArrays;
    if (!arrays || !table || name == arrays->boundVertexArrayName) return;
    VertexArrayObject* object = nullptr;
    if (name) {
        void* found = nullptr;
        if (nameTableLookup(context, table, name, &found)) {
            object = static_cast<VertexArrayObject*>(found);
        } else if (void* stored = nameTableObject(context, table, name)) {
            object = static_cast<VertexArrayObject*>(stored);
        } else {
            if (context->api == kApiGles2 && !nameGenerated(table, name)) {
                glRecordErrorIn(context, kGLInvalidOperation);
                return;
            }
            object = createObject(context, name);
            if (!object) return;
        }
    }
    VertexArrayState* before = arrays->currentVertexArray;
    arrays->boundVertexArrayName = name;
    arrays->boundVertexArray = object;
    arrays->currentVertexArray = object ? &object->state : &arrays->defaultVertexArray;
    notifyState(context, before, false);
    notifyState(context, arrays->currentVertexArray, true);
    arrays->vertexArrayDirty |= VA_DIRTY_ENABLED | VA_DIRTY_FORMAT | VA_DIRTY_BUFFER;
    // The compatibility profile's draw entries choose their fast paths again.
    resetDrawDispatchToInstallers(context);
}

void bindVertexArray(GLContext* context, uint32_t name) { bindVertexArrayImpl(context, name); }

bool vaoFree(GLContext* context, void* vertexArray) {
    auto* vao = static_cast<VertexArrayObject*>(vertexArray);
    VertexArrayContext* arrays = context->modules.vertexArrays;
    if (arrays && arrays->boundVertexArray == vao) bindVertexArrayImpl(context, 0);
    VertexArrayState& s = vao->state;
    BufferObject* held[kVertexAttribArrays + kDefaultBindings];
    int count = 0;
    auto note = [&](BufferObject* b) {
        if (!b || b == s.elementBuffer) return;
        for (int i = 0; i < count; ++i)
            if (held[i] == b) return;
        held[count++] = b;
    };
    for (int i = 0; i < kVertexAttribArrays; ++i) {
        BufferObject* b = s.attribBuffers[i];
        if (!b && i >= kAttribGeneric0) {
            const uint32_t binding = s.attribs[i].bindingIndex;
            if (binding < uint32_t(kVertexBufferBindings)) b = s.bindings[binding].buffer;
        }
        note(b);
    }
    for (int i = 0; i < kDefaultBindings; ++i) note(s.bindings[i].buffer);
    BufferObject* element = s.elementBuffer;
    // The record no longer refers to anything: each buffer loses this user.
    s = VertexArrayState{};
    for (int i = 0; i < count; ++i) {
        bufferRemoveUser(held[i], vao);
        bufferReleaseIfUnused(context, held[i]);
    }
    if (element) {
        bufferRemoveUser(element, vao);
        bufferReleaseIfUnused(context, element);
    }
    if (context->names.vertexArrays) nameTableDeleteRange(context, context->names.vertexArrays, vao->head.name, 1);
    namedObjectFree(&vao->head);
    return true;
}

void deleteVertexArrays(GLContext* context, int32_t n, const uint32_t* names) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    NameTable* table = context->names.vertexArrays;
    if (!names || n <= 0 || !arrays || !table) return;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t name = names[i];
        if (!name) continue;
        if (name == arrays->boundVertexArrayName) bindVertexArrayImpl(context, 0);
        NameTableHold hold(table);
        void* object = nameTableObject(context, table, name);
        nameTableDeleteRange(context, table, name, 1);
        if (!object) continue;
        nameTableStore(context, table, name, nullptr);
        if (table->freeObject) table->freeObject(context, object);
    }
}

void genVertexArrays(GLContext* context, int32_t n, uint32_t* names) {
    NameTable* table = context->names.vertexArrays;
    if (!names || n <= 0 || !table) return;
    const uint32_t first = nameTableGen(context, table, n);
    if (!first) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    for (int32_t i = 0; i < n; ++i) names[i] = first + uint32_t(i);
    if (table->direct) nameTableReserve(context, table, first + uint32_t(n));
}

void createVertexArrays(GLContext* context, int32_t n, uint32_t* names) {
    genVertexArrays(context, n, names);
    if (!names || n <= 0 || !context->names.vertexArrays) return;
    for (int32_t i = 0; i < n; ++i)
        if (!nameTableObject(context, context->names.vertexArrays, names[i]) && !createObject(context, names[i]))
            return;
}

bool isVertexArray(GLContext* context, uint32_t name) {
    return context->names.vertexArrays && nameTableLookup(context, context->names.vertexArrays, name, nullptr);
}

void vertexArrayElementBuffer(GLContext* context, uint8_t named, uint32_t bufferName, VertexArrayObject* object) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    if (!arrays) return;
    if (named && object)
        bindVertexArrayElementBuffer(context, kBufferElementArray, bufferName, object, &object->state);
    else
        bindVertexArrayElementBuffer(context, kBufferElementArray, bufferName, nullptr, &arrays->defaultVertexArray);
}

// The context lets go of the glBegin/glEnd areas (the DRI record frees them)
// and the draw entries are chosen again; the layout array goes with the
// context's other arrays.
void immShutdown(GLContext* context) {
    ImmediateState& s = context->imm;
    s.ownVertexArea = s.vertexBase = s.vertexWrite = s.vertexAreaLimit = s.primitiveDataStart = nullptr;
    s.ownIndexArea = s.indexArea = nullptr;
    if (VertexArrayContext* arrays = context->modules.vertexArrays) arrays->vertexArrayDirty |= VA_DIRTY_FAST_PATHS;
}
