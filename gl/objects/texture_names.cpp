// Texture names and life: gen, create, delete, is-texture and priorities,
// the release of a texture from everything that uses it, and the free that
// runs when the last reference of a deleted texture goes.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/context/image_units.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/context_modules.h"
#include "gl/objects/image_units.h"

namespace {

TextureContextState* module(const GLContext* context) { return context->modules.textures; }

// Units of this context whose slot for the texture's target holds it.
template <class Fn>
void forEachHoldingUnit(GLContext* context, TextureObject* texture, Fn fn) {
    TextureContextState* state = module(context);
    if (!state || !state->bindings) return;
    // Collect first: fn may rebind, which may add or drop nodes.
    for (BufferUserNode* node = texture->unitUsers; node;) {
        BufferUserNode* next = node->next;
        const uint32_t unit = uint32_t(uintptr_t(node->item));
        if (unit < state->unitCount && state->bindings[unit].slots[texture->targetIndex] == texture) fn(unit);
        node = next;
    }
}

void clearSampledSlot(GLContext* context, TextureObject* texture) {
    TextureContextState* state = module(context);
    if (!state || !state->bindings) return;
    for (BufferUserNode* node = texture->unitUsers; node; node = node->next) {
        const uint32_t unit = uint32_t(uintptr_t(node->item));
        if (unit < state->unitCount && state->bindings[unit].slots[kUnitSampledSlot] == texture)
            state->bindings[unit].slots[kUnitSampledSlot] = nullptr;
    }
}

// Every framebuffer point that holds the texture lets it go (with the
// hardware told). Applications with workaround code 7 only have the bound
// framebuffers searched.
void detachFromFramebuffers(GLContext* context, TextureObject* texture) {
    const bool boundOnly = context->workaroundCode == 7;
    BufferUserNode* node = texture->framebufferUsers;
    while (node) {
        // Detaching the last point removes this node.
        BufferUserNode* next = node->next;
        auto* framebuffer = static_cast<FramebufferObject*>(node->item);
        const bool bound = framebuffer == context->drawFramebuffer || framebuffer == context->readFramebuffer;
        for (uint32_t i = 0; framebuffer && (bound || !boundOnly) && i < kFramebufferAttachmentCount; ++i) {
            const FramebufferAttachment& a = framebuffer->attachments[i];
            if (a.type != GL_TEXTURE || a.object != texture) continue;
            texture->head.flags &= ~kTextureDeleteRequested;
            framebufferTextureCommon(context, framebuffer, int32_t(i), nullptr, 0, 0, 0, false);
        }
        node = next;
    }
}

void freeNodes(GLContext* context, BufferUserNode*& head) {
    while (BufferUserNode* node = head) {
        head = node->next;
        if (node->release) node->release(context, node->item);
        free(node);
    }
}

// The view drops its reference on the texture whose storage it shares.
void dropViewParent(GLContext* context, TextureObject* view) {
    TextureObject* parent = view->viewParent;
    if (!parent) return;
    if (parent->refCount > 0) --parent->refCount;
    const NameTable* table = context->names.textures;
    if (table && table->sharingContexts > 1 && parent->contextBindCounts &&
        uint32_t(context->slotIndex) < parent->contextBindCountsCapacity) {
        int32_t& count = parent->contextBindCounts[context->slotIndex];
        if (count > 0) --count;
        if (count == 0 && table->refCount > 1) releaseTextureContextUses(context, parent);
    }
    view->viewParent = nullptr;
    if (parent->refCount == 0 && (parent->head.flags & kTextureDeleteRequested)) releaseTextureObject(context, parent);
}

}  // namespace

void implGenTextures(GLContext* context, int32_t n, uint32_t* names) {
    NameTable* table = context->names.textures;
    if (!names || n <= 0 || !table) return;
    const uint32_t first = nameTableGen(context, table, n);
    if (first == 0) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    for (int32_t i = 0; i < n; ++i) names[i] = first + uint32_t(i);
    if (table->direct) nameTableReserve(context, table, first + uint32_t(n));
}

void implCreateTextures(GLContext* context, uint32_t target, int32_t n, uint32_t* names, TextureTargetIndex index) {
    (void)target;
    NameTable* table = context->names.textures;
    if (!names || n <= 0 || !table) return;
    const uint32_t first = nameTableGen(context, table, n);
    if (first == 0) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t name = first + uint32_t(i);
        names[i] = name;
        auto* texture = static_cast<TextureObject*>(calloc(1, sizeof(TextureObject)));
        bool ok = texture && initTextureObject(context, texture, name, index, 0);
        if (ok && !nameTableStore(context, table, name, texture)) {
            freeTextureObjectStorage(context, texture);
            ok = false;
        }
        if (!ok) {
            // The name stays reserved without an object: its first bind
            // makes the texture.
            free(texture);
            glRecordErrorIn(context, kGLOutOfMemory);
            continue;
        }
        if (context->hooks.EnsureTextureObject) context->hooks.EnsureTextureObject(context, texture);
    }
    if (table->direct) nameTableReserve(context, table, first + uint32_t(n));
}

void implDeleteTextures(GLContext* context, int32_t n, const uint32_t* names) {
    NameTable* table = context->names.textures;
    if (!names || n <= 0 || !table) return;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t name = names[i];
        if (name == 0) continue;
        if (context->services.mutexLock) context->services.mutexLock(textureLock());
        if (auto* texture = static_cast<TextureObject*>(nameTableObject(context, table, name))) {
            unbindImageUnitsOf(context, texture);
            releaseTextureObject(context, texture);
            nameTableStore(context, table, name, nullptr);
        } else {
            nameTableDeleteRange(context, table, name, 1);
        }
        if (context->services.mutexUnlock) context->services.mutexUnlock(textureLock());
    }
}

TextureObject* implIsTexture(GLContext* context, uint32_t name) {
    void* object = nullptr;
    if (!context->names.textures || !nameTableLookup(context, context->names.textures, name, &object)) return nullptr;
    return static_cast<TextureObject*>(object);
}

void implPrioritizeTextures(GLContext* context, int32_t n, const uint32_t* names, const float* priorities) {
    NameTable* table = context->names.textures;
    TextureContextState* state = module(context);
    if (!names || !priorities || n <= 0 || !table || !state) return;
    for (int32_t i = 0; i < n; ++i) {
        if (names[i] == 0) continue;
        auto* texture = static_cast<TextureObject*>(nameTableObject(context, table, names[i]));
        if (!texture) continue;
        const float p = priorities[i];
        // NaN compares false both ways and lands on 1.
        const float clamped = p < 0.0f ? 0.0f : (p <= 1.0f ? p : 1.0f);
        texture->params.priority = clamped;
        ++texture->changeSerial;
        forEachHoldingUnit(context, texture, [&](uint32_t unit) {
            state->units[unit].params[texture->targetIndex].priority = clamped;
            markTextureUnitDirty(context, unit, 4, 0x20);
        });
    }
}

bool releaseTextureContextUses(GLContext* context, TextureObject* texture) {
    clearSampledSlot(context, texture);
    if (texture->hwTexture && context->hooks.TextureReleaseTargets)
        context->hooks.TextureReleaseTargets(context, texture);
    return true;
}

void releaseImageUnpackBuffer(GLContext* context, TextureImage* image, BufferObject* buffer, uint64_t offset) {
    if (BufferObject* held = image->pendingBuffer) {
        image->pendingBuffer = nullptr;
        bufferDropIndexed(context, held);
    }
    image->pendingBuffer = buffer;
    image->pendingData = offset;
    if (buffer) bufferHoldIndexed(buffer);
}

bool releaseTextureObject(GLContext* context, void* object) {
    auto* texture = static_cast<TextureObject*>(object);
    TextureContextState* state = module(context);
    // The units of this context give up the texture; the default texture
    // takes its place.
    forEachHoldingUnit(context, texture, [&](uint32_t unit) {
        texture->head.flags &= ~kTextureDeleteRequested;
        bindTextureToUnit(context, unit, texture->targetIndex, 0);
    });
    if (state) clearSampledSlot(context, texture);
    if (texture->drawable) releaseTextureDrawableImage(context, texture);
    detachFromFramebuffers(context, texture);
    // This context's image units let it go as if texture 0 were bound to
    // them; units of contexts sharing the names keep it alive.
    for (ImageUnitBinding& record : context->imageUnits)
        if (record.texture == texture) {
            texture->head.flags &= ~kTextureDeleteRequested;
            bindImageUnit(context, &record, 0, 0, 0, 0, GL_READ_ONLY, GL_R32UI);
        }
    if (texture->buffer && texture->buffer->textureBufferName == texture->head.name)
        texture->buffer->textureBufferName = 0;
    if (texture->hwTexture && context->hooks.TextureReleaseTargets)
        context->hooks.TextureReleaseTargets(context, texture);

    NameTable* table = context->names.textures;
    const bool requested = (texture->head.flags & kTextureDeleteRequested) != 0;
    if (texture->refCount > 0 && !requested) {
        texture->head.flags |= kTextureDeleteRequested;
        if (table) nameTableDeleteRange(context, table, texture->head.name, 1);
        return true;
    }
    if (!requested) {
        texture->head.flags |= kTextureDeleteRequested;
        if (table) nameTableDeleteRange(context, table, texture->head.name, 1);
    }
    // A texture whose last reference went after its name was deleted may
    // still sit in the table under the name the application reused: only
    // clear the entry that is this texture.
    if (table && texture->head.name && nameTableObject(context, table, texture->head.name) == texture)
        nameTableStore(context, table, texture->head.name, nullptr);
    freeTextureObjectStorage(context, texture);
    // Only now does a view let its parent go (after its own hardware
    // record, which lies over the parent's storage): while views of it
    // live, a deleted view still stands between them and that storage.
    dropViewParent(context, texture);
    free(texture->eglImageDesc);
    free(texture->vdpauPlane);
    freeNodes(context, texture->framebufferUsers);
    freeNodes(context, texture->imageUnitUsers);
    free(texture);
    return true;
}
