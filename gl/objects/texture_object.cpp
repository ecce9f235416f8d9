// Texture records: target numbering, the template and per-target defaults,
// the face and level arrays, the context's units with their default and
// proxy textures, teardown and the adoption of a shared texture table.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/context/image_units.h"
#include "gl/objects/texture_env.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/context_modules.h"
#include "gl/objects/image_units.h"

#ifndef GL_TEXTURE_EXTERNAL_OES
#define GL_TEXTURE_EXTERNAL_OES 0x8D65
#endif

namespace {

constexpr int32_t kMax3DTextureSize = 2048;

// GL target of each index.
constexpr uint32_t kIndexTargets[kTextureTargets] = {
    GL_TEXTURE_1D,
    GL_TEXTURE_2D,
    GL_TEXTURE_3D,
    GL_TEXTURE_CUBE_MAP,
    GL_TEXTURE_RECTANGLE,
    GL_TEXTURE_1D_ARRAY,
    GL_TEXTURE_2D_ARRAY,
    GL_TEXTURE_BUFFER,
    GL_TEXTURE_2D_MULTISAMPLE,
    GL_TEXTURE_2D_MULTISAMPLE_ARRAY,
    GL_TEXTURE_CUBE_MAP_ARRAY,
    GL_TEXTURE_EXTERNAL_OES,
};

// Face counts by index: 0 stands for the array-layer limit.
constexpr uint32_t kIndexFaces[kTextureTargets] = {1, 1, 1, 6, 1, 0, 0, 1, 1, 0, 0, 1};
// Targets with a single level.
constexpr bool kIndexSingleLevel[kTextureTargets] = {false, false, false, false, true,  false,
                                                     false, true,  true,  false, false, true};

CountedMutex g_textureLock = {PTHREAD_MUTEX_INITIALIZER, 0};

bool coreOrModernEs(const GLContext* context) {
    return context->coreProfile || context->forwardCompatible || context->api == kApiCore ||
           (context->api == kApiGles2 && context->major >= 3);
}

TextureImage* newLevelRecords(const GLContext* context, uint32_t levels);

void initImage(const GLContext* context, TextureImage& image) {
    image.formatIndex =
        context->coreProfile || context->forwardCompatible || context->api == kApiCore ? 22 : kFormatNone;
    image.storageFormatIndex = kFormatNone;
    image.uploadFormatIndex = kFormatNone;
    image.generation = 1;
    const int32_t max2D = int32_t(context->limits.maxTextureSize);
    image.dirtyBox[0] = max2D;
    image.dirtyBox[2] = max2D;
    image.dirtyBox[4] = kMax3DTextureSize;
}

void freeImage(GLContext* context, TextureImage& image, uint32_t level, uint32_t* dirtyMask) {
    // Layers of a shared allocation point into the first layer's block:
    // only the record whose block it is frees it.
    if (image.hasCpuCopy && image.data) {
        free(image.data);
    }
    image.data = nullptr;
    image.hasCpuCopy = 0;
    if (dirtyMask && level < 32) *dirtyMask &= ~(1u << level);
    releaseImageUnpackBuffer(context, &image, nullptr, 0);
}

void freeFaceArrays(GLContext* context, TextureObject* texture) {
    if (texture->faceImages) {
        // The layers of a layered level point into the first layer's block,
        // which that record frees.
        const bool layered = textureIndexIsLayered(texture->targetIndex);
        for (uint32_t face = 0; face < texture->faceCount; ++face) {
            TextureImage* levels = texture->faceImages[face];
            if (!levels) continue;
            uint32_t* mask = texture->levelDirtyMask ? &texture->levelDirtyMask[face] : nullptr;
            for (uint32_t level = 0; level < texture->levelCount; ++level) {
                if (layered && face > 0) levels[level].hasCpuCopy = 0;
                // Layer 0 owns the block even after its own record let go.
                if (layered && face == 0) levels[level].hasCpuCopy = levels[level].data != nullptr;
                freeImage(context, levels[level], level, mask);
            }
            free(levels);
        }
    }
    free(texture->faceImages);
    free(texture->levelDirtyMask);
    texture->faceImages = nullptr;
    texture->levelDirtyMask = nullptr;
}

void freeUserNodes(GLContext* context, BufferUserNode*& head) {
    while (BufferUserNode* node = head) {
        head = node->next;
        if (node->release) node->release(context, node->item);
        free(node);
    }
}

TextureContextState* module(const GLContext* context) { return context->modules.textures; }

TextureImage* newLevelRecords(const GLContext* context, uint32_t levels) {
    auto* records = static_cast<TextureImage*>(calloc(levels ? levels : 1, sizeof(TextureImage)));
    if (records)
        for (uint32_t level = 0; level < levels; ++level) initImage(context, records[level]);
    return records;
}

}  // namespace

CountedMutex* textureLock() { return &g_textureLock; }

TextureTargetIndex textureTargetToIndex(uint32_t target) {
    switch (target) {
    case GL_TEXTURE_1D: return kTexture1D;
    case GL_TEXTURE_2D: return kTexture2D;
    case GL_TEXTURE_3D: return kTexture3D;
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_X:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_X:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Y:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Z:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z: return kTextureCubeMap;
    case GL_TEXTURE_RECTANGLE: return kTextureRectangle;
    case GL_TEXTURE_1D_ARRAY: return kTexture1DArray;
    case GL_TEXTURE_2D_ARRAY: return kTexture2DArray;
    case GL_TEXTURE_BUFFER: return kTextureBuffer;
    case GL_TEXTURE_2D_MULTISAMPLE: return kTexture2DMultisample;
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return kTexture2DMultisampleArray;
    case GL_TEXTURE_CUBE_MAP_ARRAY: return kTextureCubeMapArray;
    case GL_TEXTURE_EXTERNAL_OES: return kTextureExternal;
    default: return kTextureInvalid;
    }
}

TextureTargetIndex textureKindOfTarget(uint32_t target) {
    if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) return kTextureInvalid;
    return textureTargetToIndex(target);
}

uint32_t textureIndexToTarget(TextureTargetIndex index) { return index < kTextureTargets ? kIndexTargets[index] : 0; }

void textureTargetFacesAndLevels(const GLContext* context, TextureTargetIndex index, uint32_t* faces,
                                 uint32_t* levels) {
    uint32_t f = 1, l = kMaxTextureLevels;
    if (index < kTextureTargets) {
        f = kIndexFaces[index] ? kIndexFaces[index] : context->limits.maxArrayTextureLayers;
        if (kIndexSingleLevel[index]) l = 1;
    }
    if (f == 0) f = 1;
    if (faces) *faces = f;
    if (levels) *levels = l;
}

void initTextureUnitDefaults(GLContext* context) {
    TextureContextState* state = module(context);
    if (!state) return;
    TextureObject& t = state->templateTexture;
    free(t.head.label.text);
    t = TextureObject{};
    t.changeSerial = 1;
    TextureParams& p = t.params;
    p.priority = 1.0f;
    p.completenessMinFilter = GL_NEAREST_MIPMAP_LINEAR;
    SamplerState& s = p.sampler;
    s.wrapS = s.wrapT = s.wrapR = GL_REPEAT;
    s.minFilter = GL_NEAREST_MIPMAP_LINEAR;
    s.magFilter = GL_LINEAR;
    s.compareMode = GL_NONE;
    s.compareFunc = GL_LEQUAL;
    s.minLod = -1000.0f;
    s.maxLod = 1000.0f;
    s.maxAnisotropy = 1.0f;
    s.srgbDecode = GL_DECODE_EXT;
    s.modernEsFlag = context->api == kApiGles2 && context->major >= 3 ? 1 : 0;
    p.maxLevel = 1000;
    p.effectiveMaxLevel = 1000;
    p.depthTextureMode = coreOrModernEs(context) ? GL_RED : GL_LUMINANCE;
    p.depthStencilTextureMode = GL_DEPTH_COMPONENT;
    p.hwComponentMapping = 0x3fff0;
    p.swizzle[0] = GL_RED;
    p.swizzle[1] = GL_GREEN;
    p.swizzle[2] = GL_BLUE;
    p.swizzle[3] = GL_ALPHA;
    p.imageFormatCompatibilityType = GL_IMAGE_FORMAT_COMPATIBILITY_BY_SIZE;
    p.fixedSampleLocations = 1;
    t.drawableBuffer = -1;
}

bool initTextureObject(GLContext* context, TextureObject* texture, uint32_t name, TextureTargetIndex index,
                       int useGivenSizes, uint32_t faces, uint32_t levels) {
    TextureContextState* state = module(context);
    if (state) {
        *texture = state->templateTexture;
        texture->head.label = ObjectLabel{};
    }
    texture->head.name = name;
    texture->targetIndex = index;
    texture->params.glTarget = textureIndexToTarget(index);
    texture->isView = 0;
    SamplerState& s = texture->params.sampler;
    switch (index) {
    case kTextureRectangle:
        s.wrapS = s.wrapT = s.wrapR = GL_CLAMP_TO_EDGE;
        s.minFilter = GL_LINEAR;
        break;
    case kTextureExternal:
        s.wrapS = s.wrapT = GL_CLAMP_TO_EDGE;
        s.minFilter = GL_LINEAR;
        break;
    // A multisample texture is only fetched, never filtered or wrapped: its
    // sampler state starts as GL reports it (nearest, clamped to the edge).
    case kTexture2DMultisample:
    case kTexture2DMultisampleArray:
        s.wrapS = s.wrapT = s.wrapR = GL_CLAMP_TO_EDGE;
        s.minFilter = s.magFilter = GL_NEAREST;
        break;
    default: break;
    }
    uint32_t f = 0, l = 0;
    textureTargetFacesAndLevels(context, index, &f, &l);
    if (useGivenSizes) {
        f = faces;
        l = levels;
    }
    texture->faceCount = f;
    texture->levelCount = l;
    texture->levelDirtyMask = static_cast<uint32_t*>(calloc(f ? f : 1, sizeof(uint32_t)));
    texture->faceImages = static_cast<TextureImage**>(calloc(f ? f : 1, sizeof(TextureImage*)));
    bool ok = texture->levelDirtyMask && texture->faceImages;
    // A layered target has a face slot per possible layer; the slots past
    // the first get their records when a level with that many layers is
    // defined (ensureTextureFace), not thousands up front per texture.
    const uint32_t eager = textureIndexIsLayered(index) ? 1 : f;
    for (uint32_t face = 0; ok && face < eager && face < f; ++face) {
        texture->faceImages[face] = newLevelRecords(context, l);
        ok = texture->faceImages[face] != nullptr;
    }
    texture->copyTextureName = 0;
    texture->params.depthStencilTextureMode = GL_DEPTH_COMPONENT;
    texture->contextBindCounts = nullptr;
    texture->contextBindCountsCapacity = 0;
    NameTable* table = context->names.textures;
    if (ok && table && table->sharingContexts > 1) {
        const uint32_t capacity = uint32_t(table->sharingContexts + 1) * 2;
        texture->contextBindCounts = static_cast<int32_t*>(calloc(capacity, sizeof(int32_t)));
        if (texture->contextBindCounts)
            texture->contextBindCountsCapacity = capacity;
        else
            ok = false;
    }
    if (!ok) {
        freeFaceArrays(context, texture);
        free(texture->contextBindCounts);
        texture->contextBindCounts = nullptr;
        texture->contextBindCountsCapacity = 0;
        texture->faceCount = texture->levelCount = 0;
        glRecordErrorIn(context, kGLOutOfMemory);
    }
    return ok;
}

TextureImage* textureImage(const TextureObject* texture, uint32_t face, uint32_t level) {
    if (!texture || !texture->faceImages || face >= texture->faceCount || level >= texture->levelCount) return nullptr;
    TextureImage* levels = texture->faceImages[face];
    return levels ? &levels[level] : nullptr;
}

TextureImage* textureViewImage(const TextureObject* texture, uint32_t face, uint32_t level) {
    if (texture && texture->isView) {
        face += uint32_t(texture->params.viewMinLayer > 0 ? texture->params.viewMinLayer : 0);
        level += uint32_t(texture->params.viewMinLevel > 0 ? texture->params.viewMinLevel : 0);
    }
    return textureImage(texture, face, level);
}

TextureImage* ensureTextureFace(GLContext* context, TextureObject* texture, uint32_t face) {
    if (!texture || !texture->faceImages || face >= texture->faceCount) return nullptr;
    if (!texture->faceImages[face]) {
        texture->faceImages[face] = newLevelRecords(context, texture->levelCount);
        if (!texture->faceImages[face]) glRecordErrorIn(context, kGLOutOfMemory);
    }
    return texture->faceImages[face];
}

bool textureIndexIsLayered(TextureTargetIndex index) {
    return index == kTexture1DArray || index == kTexture2DArray || index == kTexture2DMultisampleArray ||
           index == kTextureCubeMapArray;
}

TextureObject* defaultTexture(const GLContext* context, TextureTargetIndex index) {
    TextureContextState* state = module(context);
    return state && index < kTextureTargets ? &state->defaults[index] : nullptr;
}

TextureObject* proxyTexture(const GLContext* context, TextureTargetIndex index) {
    TextureContextState* state = module(context);
    return state && index < kTextureTargets ? &state->proxies[index] : nullptr;
}

TextureObject* boundTexture(const GLContext* context, uint32_t unit, TextureTargetIndex index) {
    TextureContextState* state = module(context);
    if (!state || !state->bindings || unit >= state->unitCount || index >= kTextureTargets) return nullptr;
    return static_cast<TextureObject*>(state->bindings[unit].slots[index]);
}

void freeTextureObjectStorage(GLContext* context, TextureObject* texture) {
    if (texture->hwTexture) {
        if (context->hooks.FreeTextureObject) context->hooks.FreeTextureObject(context, texture);
        texture->hwTexture = nullptr;
    }
    if (texture->swrastData) {
        free(texture->swrastData);
        texture->swrastData = nullptr;
    }
    freeFaceArrays(context, texture);
    freeUserNodes(context, texture->unitUsers);
    free(texture->contextBindCounts);
    texture->contextBindCounts = nullptr;
    free(texture->head.label.text);
    texture->head.label = ObjectLabel{};
}

void initTextureState(GLContext* context) {
    context->state.texture.activeUnit = 0;
    initTextureEnvDefaults(context);
    // The image units live in the context and need no memory of their own.
    initImageUnits(context);
    if (!context->names.textures)
        makeContextNameTable(context, &context->names.textures, nametable::kTextures, releaseTextureObject);
    auto* state = static_cast<TextureContextState*>(calloc(1, sizeof(TextureContextState)));
    if (!state) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    context->modules.textures = state;
    if (context->services.countedMutexInit) {
        context->services.countedMutexInit(&g_textureLock);
        state->lockTaken = 1;
    }
    uint32_t units = context->limits.maxCombinedTextureImageUnits;
    if (units == 0) units = 1;
    state->bindings = static_cast<TextureUnitBindings*>(calloc(units, sizeof(TextureUnitBindings)));
    state->units = static_cast<TextureUnitState*>(calloc(units, sizeof(TextureUnitState)));
    if (!state->bindings || !state->units) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    state->unitCount = units;
    initTextureUnitDefaults(context);
    for (TextureTargetIndex index = 0; index < kTextureTargets; ++index) {
        TextureObject* texture = &state->defaults[index];
        if (!initTextureObject(context, texture, 0, index, 0)) return;
        // Every unit holds the default texture: its unit list is one block
        // of nodes, freed with the context.
        auto* nodes = static_cast<BufferUserNode*>(calloc(units, sizeof(BufferUserNode)));
        if (!nodes) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return;
        }
        for (uint32_t unit = 0; unit < units; ++unit) {
            state->bindings[unit].slots[index] = texture;
            state->units[unit].params[index] = texture->params;
            nodes[unit].item = reinterpret_cast<void*>(uintptr_t(unit));
            nodes[unit].next = unit + 1 < units ? &nodes[unit + 1] : nullptr;
        }
        texture->unitUsers = nodes;
        TextureObject* proxy = &state->proxies[index];
        if (!initTextureObject(context, proxy, 0, index, 0)) return;
        proxy->params.samples = 0;
    }
}

namespace {
void releaseTextureShareIndex(GLContext* context);
}  // namespace

void freeTextureState(GLContext* context) {
    TextureContextState* state = module(context);
    if (state && state->bindings) {
        CountedMutex* lock = state->lockTaken ? &g_textureLock : nullptr;
        if (lock && context->services.mutexLock) context->services.mutexLock(lock);
        releaseImageUnits(context);
        for (uint32_t unit = 0; unit < state->unitCount; ++unit)
            for (TextureTargetIndex index = 0; index < kTextureTargets; ++index) {
                auto* texture = static_cast<TextureObject*>(state->bindings[unit].slots[index]);
                if (!texture || texture->head.name == 0) continue;
                texture->head.flags &= ~kTextureDeleteRequested;
                bindTextureToUnit(context, unit, index, 0);
            }
        if (lock && context->services.mutexUnlock) context->services.mutexUnlock(lock);
    }
    releaseTextureShareIndex(context);
    nameTableRelease(context, context->names.textures);
    context->names.textures = nullptr;
    if (state) {
        for (TextureObject* group : {state->defaults, state->proxies})
            for (uint32_t index = 0; index < kTextureTargets; ++index) {
                TextureObject& texture = group[index];
                // The default textures' unit nodes are one block.
                BufferUserNode* block = group == state->defaults ? texture.unitUsers : nullptr;
                texture.unitUsers = nullptr;
                freeTextureObjectStorage(context, &texture);
                free(block);
            }
        free(state->templateTexture.head.label.text);
        free(state->bindings);
        free(state->units);
        if (state->lockTaken && context->services.countedMutexRelease)
            context->services.countedMutexRelease(&g_textureLock);
        free(state);
    }
    context->modules.textures = nullptr;
}

void textureSetDefaultDepthMode(GLContext* context, uint32_t mode) {
    TextureContextState* state = module(context);
    if (!state) return;
    state->templateTexture.params.depthTextureMode = mode;
    for (TextureObject& texture : state->defaults) texture.params.depthTextureMode = mode;
    for (TextureObject& texture : state->proxies) texture.params.depthTextureMode = mode;
    if (!state->units) return;
    for (uint32_t unit = 0; unit < state->unitCount; ++unit)
        for (TextureTargetIndex index = 0; index < kTextureTargets; ++index)
            if (state->bindings[unit].slots[index] == &state->defaults[index])
                state->units[unit].params[index].depthTextureMode = mode;
}

namespace {

// Grows a texture's per-context counts to cover share index count.
bool growBindCounts(TextureObject* texture, int32_t shareCount) {
    const uint32_t capacity = uint32_t(shareCount + 1) * 2;
    if (texture->contextBindCountsCapacity > uint32_t(shareCount + 1)) return true;
    auto* counts = static_cast<int32_t*>(realloc(texture->contextBindCounts, capacity * sizeof(int32_t)));
    if (!counts) return false;
    for (uint32_t i = texture->contextBindCountsCapacity; i < capacity; ++i) counts[i] = 0;
    texture->contextBindCounts = counts;
    texture->contextBindCountsCapacity = capacity;
    return true;
}

// Calls f on every texture of the table (its lock held).
template <typename F>
void forEachTexture(NameTable* table, F f) {
    if (table->direct)
        for (uint32_t name = 0; name < table->directLength; ++name)
            if (table->direct[name]) f(static_cast<TextureObject*>(table->direct[name]));
    if (table->buckets)
        for (int32_t b = 0; b < table->bucketCount; ++b)
            for (NameHashNode* node = table->buckets[b]; node; node = node->next)
                if (node->object) f(static_cast<TextureObject*>(node->object));
}

// A context leaving a shared texture table gives its share index back, so
// that the count arrays of the textures stay as long as the most contexts
// that shared the table at once, however many come and go: its entries are
// cleared for the next holder; the highest index lowers the share count
// (never below 2: a table once shared keeps counting), any other waits for
// the next context that adopts the table.
void releaseTextureShareIndex(GLContext* context) {
    NameTable* table = context->names.textures;
    const int32_t index = context->slotIndex;
    if (!table || index < 1) return;
    // Contexts of the group on other threads join and leave meanwhile: the
    // counts are read under the table's lock like they are written.
    pthread_mutex_lock(&table->lock);
    if (table->refCount < 2 || table->sharingContexts < 2) {
        pthread_mutex_unlock(&table->lock);
        return;
    }
    forEachTexture(table, [index](TextureObject* texture) {
        if (texture->contextBindCounts && uint32_t(index) < texture->contextBindCountsCapacity)
            texture->contextBindCounts[index] = 0;
    });
    if (index == table->sharingContexts && index > 2) {
        --table->sharingContexts;
        // Indices given back earlier that are now the highest go with it.
        for (bool lowered = true; lowered && table->sharingContexts > 2;) {
            lowered = false;
            for (int32_t i = 0; i < table->freeShareIndexCount; ++i)
                if (table->freeShareIndices[i] == table->sharingContexts) {
                    table->freeShareIndices[i] = table->freeShareIndices[--table->freeShareIndexCount];
                    --table->sharingContexts;
                    lowered = true;
                    break;
                }
        }
    } else if (index < table->sharingContexts) {
        auto* grown = static_cast<int32_t*>(
            realloc(table->freeShareIndices, size_t(table->freeShareIndexCount + 1) * sizeof(int32_t)));
        // Without memory the index is not reused: only the arrays stay longer.
        if (grown) {
            table->freeShareIndices = grown;
            table->freeShareIndices[table->freeShareIndexCount++] = index;
        }
    }
    pthread_mutex_unlock(&table->lock);
    context->slotIndex = 0;
}

}  // namespace

void shareTextureNameTable(GLContext* context, GLContext* share) {
    NameTable* shared = share->names.textures;
    if (!shared || context->names.textures == shared) return;
    adoptNameTable(context, &context->names.textures, shared);
    pthread_mutex_lock(&shared->lock);
    // An index a context gave back first; its entries are zero and every
    // texture's array already reaches it.
    if (shared->freeShareIndexCount > 0) {
        context->slotIndex = shared->freeShareIndices[--shared->freeShareIndexCount];
        pthread_mutex_unlock(&shared->lock);
        return;
    }
    const int32_t count = ++shared->sharingContexts;
    context->slotIndex = count;
    bool ok = true;
    forEachTexture(shared, [&ok, count](TextureObject* texture) { ok = growBindCounts(texture, count) && ok; });
    pthread_mutex_unlock(&shared->lock);
    if (!ok) glRecordErrorIn(context, kGLOutOfMemory);
}
