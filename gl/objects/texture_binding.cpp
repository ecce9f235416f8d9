// Binding textures to units: the one binding routine with its reference
// and per-context counts, the unit copies, the dirty marks the validation
// reads, the active units and the lock that serialises binds across sharing
// contexts.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/context/pending_vertices.h"
#include "gl/context/lazy_validation.h"
#include "gl/objects/context_modules.h"

namespace {

// Every parameter bit of a unit's dirty word (the upper word's bits 4-30).
constexpr uint64_t kAllParameterBits = 0x7FFFFFF0ull << 32;
constexpr uint32_t kWorkaroundFramebufferCopy = 20;

void markUnitBits(StateDirtySet& set, uint32_t unit, uint64_t bits) {
    if (unit < 128) set.textureUnitMask[unit / 64] |= 1ull << (unit % 64);
    if (set.textureUnitBits) set.textureUnitBits[unit] |= bits;
    set.groups |= DIRTY_TEXTURE_UNITS;
}

void markUnit(GLContext* context, uint32_t unit, uint64_t bits) {
    markUnitBits(context->hwDirty, unit, bits);
    if (context->api == kApiCompat) markUnitBits(context->swDirty, unit, bits);
}

bool unitListHas(const TextureObject* texture, uint32_t unit) {
    for (const BufferUserNode* node = texture->unitUsers; node; node = node->next)
        if (uintptr_t(node->item) == unit) return true;
    return false;
}

bool addUnitUser(TextureObject* texture, uint32_t unit) {
    if (unitListHas(texture, unit)) return true;
    auto* node = static_cast<BufferUserNode*>(calloc(1, sizeof(BufferUserNode)));
    if (!node) return false;
    node->item = reinterpret_cast<void*>(uintptr_t(unit));
    node->next = texture->unitUsers;
    texture->unitUsers = node;
    return true;
}

int32_t* bindCount(GLContext* context, TextureObject* texture) {
    const NameTable* table = context->names.textures;
    if (!table || table->sharingContexts <= 1 || !texture->contextBindCounts) return nullptr;
    const uint32_t slot = uint32_t(context->slotIndex);
    return slot < texture->contextBindCountsCapacity ? &texture->contextBindCounts[slot] : nullptr;
}

// The texture of a name, made at its first bind. Null when the name holds
// a texture of another target (error recorded with checking on) or memory
// ran out (GL_OUT_OF_MEMORY, nothing made).
TextureObject* lookUpOrCreate(GLContext* context, TextureTargetIndex index, uint32_t name, bool* stop) {
    *stop = false;
    if (name == 0) return defaultTexture(context, index);
    NameTable* table = context->names.textures;
    if (!table) {
        *stop = true;
        return nullptr;
    }
    auto* texture = static_cast<TextureObject*>(nameTableObject(context, table, name));
    if (texture) {
        if (texture->targetIndex != index && context->validateArguments) {
            glRecordErrorIn(context, kGLInvalidOperation);
            *stop = true;
            return nullptr;
        }
        return texture;
    }
    texture = static_cast<TextureObject*>(calloc(1, sizeof(TextureObject)));
    if (!texture) {
        glRecordErrorIn(context, kGLOutOfMemory);
        *stop = true;
        return nullptr;
    }
    if (!initTextureObject(context, texture, name, index, 0)) {
        free(texture);
        *stop = true;
        return nullptr;
    }
    if (!nameTableStore(context, table, name, texture) || !nameTableMarkUsed(context, table, name)) {
        nameTableStore(context, table, name, nullptr);
        freeTextureObjectStorage(context, texture);
        free(texture);
        glRecordErrorIn(context, kGLOutOfMemory);
        *stop = true;
        return nullptr;
    }
    return texture;
}

// The old texture of a slot loses this unit's reference.
void dropUnitReference(GLContext* context, TextureObject* old) {
    if (old->head.name == 0) return;
    if (old->refCount > 0) --old->refCount;
    int32_t* count = bindCount(context, old);
    if (count && *count > 0) --*count;
    const NameTable* table = context->names.textures;
    if (count && *count == 0 && table && table->refCount > 1) releaseTextureContextUses(context, old);
    if (old->refCount == 0 && (old->head.flags & kTextureDeleteRequested)) releaseTextureObject(context, old);
}

}  // namespace

void textureTakeReference(GLContext* context, TextureObject* texture) {
    if (!texture || texture->head.name == 0) return;
    ++texture->refCount;
    if (int32_t* count = bindCount(context, texture)) ++*count;
}

void textureDropReference(GLContext* context, TextureObject* texture) {
    if (texture) dropUnitReference(context, texture);
}

namespace {

uint32_t activeUnit(const GLContext* context) { return context->state.texture.activeUnit; }

void lockTextures(GLContext* context) {
    if (context->services.mutexLock) context->services.mutexLock(textureLock());
}

void unlockTextures(GLContext* context) {
    if (context->services.mutexUnlock) context->services.mutexUnlock(textureLock());
}

void unitChanged(GLContext* context, uint32_t unit) {
    if (context->hooks.TextureUnitChanged) context->hooks.TextureUnitChanged(context, unit);
}

}  // namespace

void markTextureUnitDirty(GLContext* context, uint32_t unit, uint32_t byteIndex, uint8_t bits) {
    if (byteIndex < 8) markUnit(context, unit, uint64_t(bits) << (8 * byteIndex));
}

void bindTextureToUnit(GLContext* context, uint32_t unit, TextureTargetIndex index, uint32_t name) {
    TextureContextState* state = context->modules.textures;
    if (!state || !state->bindings || unit >= state->unitCount || index >= kTextureTargets) return;
    TextureUnitState& copy = state->units[unit];
    if (name == kTextureNoBind || name == copy.boundName[index]) return;
    auto* old = static_cast<TextureObject*>(state->bindings[unit].slots[index]);
    flushPendingVertices(context);

    bool stop = false;
    TextureObject* texture = lookUpOrCreate(context, index, name, &stop);
    if (stop || !texture) return;
    if (name != 0 && !addUnitUser(texture, unit)) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }

    state->bindings[unit].slots[index] = texture;
    if (old) {
        // The unit's copy may be newer than the texture (setters write both);
        // the level range stays the texture's own.
        memcpy(&old->params, &copy.params[index], kTextureWriteBackBytes);
        dropUnitReference(context, old);
    }
    copy.params[index] = texture->params;
    copy.boundName[index] = name;
    if (name != 0) {
        ++texture->refCount;
        if (int32_t* count = bindCount(context, texture)) ++*count;
    }
    markTextureUnitDirty(context, unit, 0, 6);
    markUnit(context, unit, kAllParameterBits);
    if (context->hooks.EnsureTextureObject) context->hooks.EnsureTextureObject(context, texture);
    if (context->api == kApiCompat || context->api == kApiGles1) armLazyDrawValidation(context);
}

void implBindTexture(GLContext* context, uint32_t target, uint32_t name) {
    const TextureTargetIndex index = textureKindOfTarget(target);
    if (index == kTextureInvalid && context->validateArguments) {
        glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    lockTextures(context);
    if (context->workaroundCode == int32_t(kWorkaroundFramebufferCopy) && name != 0 &&
        nameTableObject(context, context->names.textures, name))
        bindFramebufferTextureCopy(context, target, index, name);
    else
        bindTextureToUnit(context, activeUnit(context), index, name);
    unlockTextures(context);
}

void implBindTextureUnit(GLContext* context, uint32_t unit, uint32_t name, TextureObject* texture) {
    if (!texture) return;
    const uint32_t previous = activeUnit(context);
    if (unit == previous) {
        lockTextures(context);
        bindTextureToUnit(context, unit, texture->targetIndex, name);
        unlockTextures(context);
        return;
    }
    context->state.texture.activeUnit = unit;
    unitChanged(context, unit);
    lockTextures(context);
    bindTextureToUnit(context, unit, texture->targetIndex, name);
    unlockTextures(context);
    context->state.texture.activeUnit = previous;
    unitChanged(context, previous);
}

void bindMultiTexture(GLContext* context, uint32_t texunit, uint32_t target, uint32_t name, TextureTargetIndex index) {
    (void)target;
    const uint32_t unit = texunit - GL_TEXTURE0;
    const uint32_t previous = activeUnit(context);
    if (unit != previous) {
        flushPendingVertices(context);
        context->state.texture.activeUnit = unit;
        unitChanged(context, unit);
    }
    lockTextures(context);
    bindTextureToUnit(context, unit, index, name);
    unlockTextures(context);
    if (unit != previous) {
        context->state.texture.activeUnit = previous;
        unitChanged(context, previous);
    }
}

void implActiveTexture(GLContext* context, uint32_t texunit) {
    const uint32_t unit = texunit - GL_TEXTURE0;
    context->state.texture.activeUnit = unit;
    unitChanged(context, unit);
}

// The texture-coordinate array commands, their enables and queries read
// the unit from the default vertex array's state.
void implClientActiveTexture(GLContext* context, uint32_t texunit) {
    if (TextureContextState* state = context->modules.textures) state->clientActiveUnit = texunit - GL_TEXTURE0;
    if (VertexArrayContext* arrays = context->modules.vertexArrays)
        arrays->defaultVertexArray.clientActiveTexture = texunit - GL_TEXTURE0;
}

void bindFramebufferTextureCopy(GLContext* context, uint32_t target, TextureTargetIndex index, uint32_t name) {
    (void)target;
    auto* texture = static_cast<TextureObject*>(nameTableObject(context, context->names.textures, name));
    if (!texture) return;
    // Until framebuffer completeness records its multisample value and the
    // colour attachment, no framebuffer names this texture as the one the
    // application draws into: the plain bind applies.
    bindTextureToUnit(context, activeUnit(context), index, name);
}
