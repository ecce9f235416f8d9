// Immutable storage, buffer textures, views, invalidation, clears and image
// copies. The storage entries select the active unit's texture of the
// target (a proxy target only records its layer count) and make their
// checks in a fixed order ending with the level count against the size.
// The invalidate entries check and change nothing: the driver keeps
// texture contents. Unchecked, no call hands gl/objects/ a missing object,
// a negative size or a level outside the level records.
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/api/core/texture_storage_entries_core.h"
#include "gl/api/texture_image_targets.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/image_copy.h"
#include "gl/objects/texture_buffer_image.h"
#include "gl/pixel/texture/texture_clear.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_storage.h"

namespace {

// floor(log2(n)) + 1 for n >= 1; 0 for 0.
int32_t bitLength(uint32_t n) {
    int32_t bits = 0;
    for (; n; n >>= 1) ++bits;
    return bits;
}

uint32_t maxOf(GLsizei a, GLsizei b) { return uint32_t(std::max(std::max(a, b), 0)); }

// The layer count a storage target implies.
int32_t layerCountOf(uint32_t target, GLsizei height, GLsizei depth) {
    switch (target) {
    case GL_TEXTURE_CUBE_MAP:
    case GL_PROXY_TEXTURE_CUBE_MAP: return 6;
    case GL_TEXTURE_1D_ARRAY:
    case GL_PROXY_TEXTURE_1D_ARRAY: return height;
    case GL_TEXTURE_2D_ARRAY:
    case GL_PROXY_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return depth;
    default: return 1;
    }
}

// The storage dimensions a call carries.
struct StorageCall {
    GLsizei levels;
    GLenum internalformat;
    GLsizei width, height, depth;
    int dims;  // 1, 2 or 3: which sizes the command has
    int32_t maxLevels;
};

// Steps 2 to 5 of the storage checks on a selected texture; the
// FormatIndex to store with, or kFormatNone to stop.
FormatIndex storageChecked(GLContext* context, const TextureObject* texture, const StorageCall& c) {
    const bool checks = entryChecks(context);
    if (checks) {
        if (texture->head.name == 0) return refuse(context, kGLInvalidOperation), kFormatNone;
        if (c.levels < 1 || c.width < 1 || (c.dims >= 2 && c.height < 1) || (c.dims == 3 && c.depth < 1))
            return refuse(context, kGLInvalidValue), kFormatNone;
        if (!isSizedInternalFormat(c.internalformat)) return refuse(context, kGLInvalidEnum), kFormatNone;
    }
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(c.internalformat, GL_FLOAT, &sized);
    if (checks) {
        if (index == kFormatNone || !sized) return refuse(context, kGLInvalidEnum), kFormatNone;
        if (texture->params.immutable) return refuse(context, kGLInvalidOperation), kFormatNone;
        if (c.levels > c.maxLevels) return refuse(context, kGLInvalidOperation), kFormatNone;
    } else if (index >= kFormatEmpty || c.levels < 1 || c.levels > c.maxLevels || c.width < 1 ||
               (c.dims >= 2 && c.height < 1) || (c.dims == 3 && c.depth < 1) ||
               uint32_t(c.levels) > texture->levelCount) {
        return kFormatNone;
    }
    return index;
}

TextureParams* unitRecord(GLContext* context, TextureTargetIndex index) {
    TextureContextState* state = context->modules.textures;
    const uint32_t unit = context->state.texture.activeUnit;
    if (!state || unit >= state->unitCount || index >= kTextureTargets) return nullptr;
    return &state->units[unit].params[index];
}

void recordProxyLayers(TextureObject* proxy, int32_t layers) {
    if (proxy) proxy->storageFaceCount = layers;
}

// The texture target a proxy target stands for; other targets as they are.
GLenum withoutProxy(GLenum target) {
    switch (target) {
    case GL_PROXY_TEXTURE_1D: return GL_TEXTURE_1D;
    case GL_PROXY_TEXTURE_2D: return GL_TEXTURE_2D;
    case GL_PROXY_TEXTURE_3D: return GL_TEXTURE_3D;
    case GL_PROXY_TEXTURE_RECTANGLE: return GL_TEXTURE_RECTANGLE;
    case GL_PROXY_TEXTURE_CUBE_MAP: return GL_TEXTURE_CUBE_MAP;
    case GL_PROXY_TEXTURE_1D_ARRAY: return GL_TEXTURE_1D_ARRAY;
    case GL_PROXY_TEXTURE_2D_ARRAY: return GL_TEXTURE_2D_ARRAY;
    case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: return GL_TEXTURE_CUBE_MAP_ARRAY;
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE: return GL_TEXTURE_2D_MULTISAMPLE;
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
    default: return target;
    }
}

int32_t maxLevels2D(GLenum target, GLsizei width, GLsizei height) {
    switch (withoutProxy(target)) {
    case GL_TEXTURE_1D_ARRAY: return bitLength(uint32_t(std::max(width, 0)));
    case GL_TEXTURE_2D_MULTISAMPLE: return 0;
    default: return bitLength(maxOf(width, height));
    }
}

int32_t maxLevels3D(GLenum target, GLsizei width, GLsizei height, GLsizei depth) {
    switch (withoutProxy(target)) {
    case GL_TEXTURE_3D: return bitLength(maxOf(maxOf(width, height), depth));
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return 0;
    default: return bitLength(maxOf(width, height));
    }
}

// The size of one level of a storage: the layers of an array are never
// halved.
void storageLevelSize(GLenum target, int32_t level, const StorageCall& c, int32_t* w, int32_t* h, int32_t* d) {
    const GLenum t = withoutProxy(target);
    auto halved = [level](int32_t n) { return std::max(1, n >> level); };
    *w = halved(c.width);
    *h = c.dims < 2 ? 1 : t == GL_TEXTURE_1D_ARRAY ? c.height : halved(c.height);
    *d = c.dims < 3 ? 1 : t == GL_TEXTURE_3D ? halved(c.depth) : c.depth;
}

// A proxy storage answers, as a proxy image does, whether the storage would
// fit: the proxy's levels become those the storage would make, or, for a
// storage too large, empty ones (with no error). Arguments no storage could
// have are errors as for any target and leave the proxy's levels as they
// were.
void proxyStorage(GLContext* context, TextureObject* proxy, GLenum target, const StorageCall& c) {
    if (!proxy) return;
    recordProxyLayers(proxy, layerCountOf(target, c.height, c.depth));
    const bool checks = entryChecks(context);
    if (c.levels < 1 || c.width < 1 || (c.dims >= 2 && c.height < 1) || (c.dims == 3 && c.depth < 1)) {
        if (checks) refuse(context, kGLInvalidValue);
        return;
    }
    uint8_t sized = 0;
    const FormatIndex index = isSizedInternalFormat(c.internalformat)
                                  ? formatIndexFromFormatType(c.internalformat, GL_FLOAT, &sized)
                                  : kFormatNone;
    if (index >= kFormatEmpty || !sized) {
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    if (c.levels > c.maxLevels) {
        if (checks) refuse(context, kGLInvalidOperation);
        return;
    }
    const bool cube = withoutProxy(target) == GL_TEXTURE_CUBE_MAP;
    const uint32_t faces = cube ? 6 : 1;
    int32_t w = 0, h = 0, d = 0;
    storageLevelSize(target, 0, c, &w, &h, &d);
    // The size rules of the image commands, and the device's memory for
    // the largest level; the memory check's error is no answer of a proxy.
    const uint32_t before = context->pendingError;
    const bool fits =
        !texImageTooLarge(context, cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : withoutProxy(target), 0, w, h, d, 0) &&
        textureLevelFits(context, index, w, h, d * int32_t(faces), 1);
    if (before == kGLNoError) glTakeError(context);
    const FormatIndex storage = textureStorageFormat(context, index);
    for (uint32_t face = 0; face < faces; ++face) {
        TextureImage* records = ensureTextureFace(context, proxy, face);
        if (!records) return;
        for (uint32_t level = 0; level < proxy->levelCount; ++level) {
            if (fits && level < uint32_t(c.levels)) {
                storageLevelSize(target, int32_t(level), c, &w, &h, &d);
                defineTextureImageLevel(context, proxy, face, level, c.internalformat, index, storage, w, h, d, 0, 0);
            } else {
                resetTextureImageLevel(&records[level]);
                records[level].internalFormat = GL_RGBA;
            }
        }
    }
}

// ---- Buffer textures ------------------------------------------------------------

// offset and size in the buffer: not negative, size at least 1, offset a
// multiple of the alignment (0 allows offset 0 only).
bool rangeValid(GLContext* context, GLintptr offset, GLsizeiptr size) {
    const uint32_t alignment = context->limits.textureBufferOffsetAlignment;
    if (offset < 0 || size < 1) return false;
    return alignment ? offset % alignment == 0 : offset == 0;
}

// Compared without a sum: offset + size could wrap.
bool rangeInside(const BufferObject* buffer, GLintptr offset, GLsizeiptr size) {
    return buffer->size >= 0 && offset <= buffer->size && size <= buffer->size - offset;
}

// ---- Invalidation ---------------------------------------------------------------

bool invalidateRegionValid(const TextureObject* texture, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                           GLsizei width, GLsizei height, GLsizei depth) {
    const int64_t layers = texture->storageFaceCount > 0 ? texture->storageFaceCount : 0;
    uint32_t face = 0;
    int64_t x = xoffset, y = yoffset, z = zoffset, w = width, h = height, d = depth;
    switch (texture->params.glTarget) {
    case GL_TEXTURE_1D_ARRAY: {
        const TextureImage* base = textureImage(texture, 0, uint32_t(level));
        const int64_t count = base ? base->layerCount : layers;
        if (y < 0 || y + h > count) return false;
        face = uint32_t(y);
        y = 0;
        h = 1;
        break;
    }
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: {
        const TextureImage* base = textureImage(texture, 0, uint32_t(level));
        const int64_t count = texture->params.glTarget == GL_TEXTURE_CUBE_MAP ? 6 : base ? base->layerCount : layers;
        if (z < 0 || z + d > count) return false;
        face = uint32_t(z);
        z = 0;
        d = 1;
        break;
    }
    default: break;
    }
    const TextureImage* image = textureImage(texture, face, uint32_t(level));
    const int64_t b = image ? image->border : 0;
    const int64_t iw = image ? image->width : 0, ih = image ? image->height : 0, id = image ? image->depth : 0;
    return !(x < -b || x + w > iw - b || y < -b || y + h > ih - b || z < -b || z + d > id - b);
}

// ---- Clears ---------------------------------------------------------------------

uint32_t highestLevel(const GLContext* context, const TextureObject* texture) {
    switch (texture->targetIndex) {
    case kTexture3D: return context->limits.max3DTextureLevels - 1;
    case kTextureCubeMap: return context->limits.maxCubeMapTextureLevels - 1;
    default: return context->limits.maxTextureLevels - 1;
    }
}

bool wholeLevelRegion(const TextureObject* texture, const TextureImage* image, GLsizei* w, GLsizei* h, GLsizei* d);

// Where a clear lands: a view clears its storage owner's levels and layers,
// its level 0 and first layer being the owner's viewMinLevel and
// viewMinLayer.
struct ClearTarget {
    TextureObject* owner;
    GLint level;
    GLint firstLayer;
    const TextureImage* image;  // null: no image at that level
};

ClearTarget clearTargetOf(GLContext* context, TextureObject* texture, GLint level) {
    ClearTarget t{texture, level, 0, nullptr};
    if (texture->isView) {
        if (level >= texture->params.viewNumLevels) return t;
        t.owner = textureStorageOwner(context, texture);
        if (!t.owner) return t;
        t.level = level + texture->params.viewMinLevel;
        t.firstLayer = texture->params.viewMinLayer;
    }
    const TextureImage* image = textureImage(t.owner, 0, uint32_t(t.level));
    t.image = image && image->width > 0 ? image : nullptr;
    return t;
}

// The y and z offsets in the owner's records: its layers follow the view's.
void ownerOffsets(const ClearTarget& t, GLint* yoffset, GLint* zoffset) {
    switch (t.owner->targetIndex) {
    case kTexture1DArray: *yoffset += t.firstLayer; break;
    case kTextureCubeMap:
    case kTexture2DArray:
    case kTexture2DMultisampleArray:
    case kTextureCubeMapArray: *zoffset += t.firstLayer; break;
    default: break;
    }
}

// The region lies inside the level, its border included.
bool clearRegionInside(const TextureObject* texture, const TextureImage* image, GLint x, GLint y, GLint z,
                       GLsizei width, GLsizei height, GLsizei depth) {
    GLsizei w = 0, h = 0, d = 0;
    if (!wholeLevelRegion(texture, image, &w, &h, &d)) return false;
    const int64_t b = image->border > 0 ? image->border : 0;
    const TextureTargetIndex index = texture->targetIndex;
    const int64_t by = index == kTexture1D || index == kTexture1DArray ? 0 : b;
    const int64_t bz = index == kTexture3D ? b : 0;
    auto inside = [](int64_t offset, int64_t size, int64_t extent, int64_t border) {
        return offset >= -border && offset + size <= extent - border;
    };
    return inside(x, width, w, b) && inside(y, height, h, by) && inside(z, depth, d, bz);
}

// Depth data goes only into depth images, stencil data only into stencil
// images, depth-stencil data only into depth-stencil images, colour data
// only into colour images.
bool clearDataFits(GLenum format, FormatIndex level) {
    if (level >= kFormatEmpty) return true;
    const FormatDesc& d = formatDesc(level);
    const bool depth = d.depth.bits != 0, stencil = d.stencil.bits != 0;
    switch (format) {
    case GL_DEPTH_COMPONENT: return depth;
    case GL_STENCIL_INDEX: return stencil;
    case GL_DEPTH_STENCIL: return depth && stencil;
    default: return !depth && !stencil;
    }
}

FormatIndex clearFormatOf(GLenum format, GLenum type) {
    uint8_t sized = 0;
    return formatIndexFromFormatType(format, type, &sized);
}

// The whole level's region by target; false for a buffer texture or
// another kind without one.
bool wholeLevelRegion(const TextureObject* texture, const TextureImage* image, GLsizei* w, GLsizei* h, GLsizei* d) {
    const int32_t layers = image->layerCount > 0 ? image->layerCount : 1;
    *w = image->width;
    *h = 1;
    *d = 1;
    switch (texture->targetIndex) {
    case kTexture1D: return true;
    case kTexture2D:
    case kTextureRectangle:
    case kTexture2DMultisample: *h = image->height; return true;
    case kTexture3D:
        *h = image->height;
        *d = image->depth;
        return true;
    case kTextureCubeMap:
        *h = image->height;
        *d = 6;
        return true;
    case kTexture1DArray: *h = layers; return true;
    case kTexture2DArray:
    case kTexture2DMultisampleArray:
    case kTextureCubeMapArray:
        *h = image->height;
        *d = layers;
        return true;
    default:
        *h = image->height;
        *d = image->depth;
        return false;
    }
}

}  // namespace

// ---- Immutable storage ----------------------------------------------------------

// A target outside the set is GL_INVALID_OPERATION here, unlike the 2D
// and 3D forms.
void glTexStorage1D_core_body(GLContext* context, GLenum target, GLsizei levels, GLenum internalformat, GLsizei width) {
    if (target == GL_PROXY_TEXTURE_1D) {
        const StorageCall c{levels, internalformat, width, 1, 1, 1, bitLength(uint32_t(std::max(width, 0)))};
        return proxyStorage(context, proxyTexture(context, kTexture1D), target, c);
    }
    if (target != GL_TEXTURE_1D) {
        if (entryChecks(context)) refuse(context, kGLInvalidOperation);
        return;
    }
    TextureObject* texture = activeUnitTexture(context, kTexture1D);
    if (!texture) return;
    const StorageCall c{levels, internalformat, width, 1, 1, 1, bitLength(uint32_t(std::max(width, 0)))};
    const FormatIndex index = storageChecked(context, texture, c);
    if (index == kFormatNone) return;
    implTexStorage1D(context, target, levels, internalformat, width, texture, unitRecord(context, kTexture1D),
                     context->state.texture.activeUnit, index);
}

void glTexStorage2D_core_body(GLContext* context, GLenum target, GLsizei levels, GLenum internalformat, GLsizei width,
                              GLsizei height) {
    const ImageTarget t = target == GL_TEXTURE_CUBE_MAP
                              ? ImageTarget{activeUnitTexture(context, kTextureCubeMap), 0, false}
                          : isCubeFaceTarget(target) ? ImageTarget{nullptr, 0, false}
                                                     : image2DTarget(context, target);
    if (!t.texture) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    const StorageCall c{levels, internalformat, width, height, 1, 2, maxLevels2D(target, width, height)};
    if (t.proxy) return proxyStorage(context, t.texture, target, c);
    const FormatIndex index = storageChecked(context, t.texture, c);
    if (index == kFormatNone) return;
    implTexStorage2D(context, target, levels, internalformat, width, height, t.texture,
                     unitRecord(context, t.texture->targetIndex), context->state.texture.activeUnit, index);
}

void glTexStorage3D_core_body(GLContext* context, GLenum target, GLsizei levels, GLenum internalformat, GLsizei width,
                              GLsizei height, GLsizei depth) {
    const ImageTarget t = image3DTarget(context, target);
    if (!t.texture) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    const StorageCall c{levels, internalformat, width, height, depth, 3, maxLevels3D(target, width, height, depth)};
    if (t.proxy) return proxyStorage(context, t.texture, target, c);
    const FormatIndex index = storageChecked(context, t.texture, c);
    if (index == kFormatNone) return;
    // Depth and stencil images are never three-dimensional.
    if (target == GL_TEXTURE_3D && entryChecks(context) && index < kFormatEmpty &&
        (formatDesc(index).depth.bits || formatDesc(index).stencil.bits))
        return refuse(context, kGLInvalidOperation);
    implTexStorage3D(context, target, levels, internalformat, width, height, depth, t.texture,
                     unitRecord(context, t.texture->targetIndex), context->state.texture.activeUnit, index);
}

void glTexStorage2DMultisample_core_body(GLContext* context, GLenum target, GLsizei samples, GLenum internalformat,
                                         GLsizei width, GLsizei height, GLboolean fixedsamplelocations) {
    const bool proxy = target == GL_PROXY_TEXTURE_2D_MULTISAMPLE;
    if (target != GL_TEXTURE_2D_MULTISAMPLE && !proxy) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    TextureObject* texture =
        proxy ? proxyTexture(context, kTexture2DMultisample) : activeUnitTexture(context, kTexture2DMultisample);
    if (!texture) return;
    if (!proxy && entryChecks(context) && texture->head.name == 0) return refuse(context, kGLInvalidOperation);
    implTexStorage2DMultisample(context, target, samples, internalformat, width, height, fixedsamplelocations, texture,
                                proxy);
}

void glTexStorage3DMultisample_core_body(GLContext* context, GLenum target, GLsizei samples, GLenum internalformat,
                                         GLsizei width, GLsizei height, GLsizei depth, GLboolean fixedsamplelocations) {
    const bool proxy = target == GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY;
    if (target != GL_TEXTURE_2D_MULTISAMPLE_ARRAY && !proxy) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    TextureObject* texture = proxy ? proxyTexture(context, kTexture2DMultisampleArray)
                                   : activeUnitTexture(context, kTexture2DMultisampleArray);
    if (!texture) return;
    if (!proxy && entryChecks(context) && texture->head.name == 0) return refuse(context, kGLInvalidOperation);
    implTexStorage3DMultisample(context, target, samples, internalformat, width, height, depth, fixedsamplelocations,
                                texture, proxy);
}

// ---- Buffer textures ------------------------------------------------------------

void glTexBuffer_core_body(GLContext* context, GLenum target, GLenum internalformat, GLuint buffer) {
    const bool checks = entryChecks(context);
    if (target != GL_TEXTURE_BUFFER) {
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    if (checks && !validateTexBufferFormat(context, target, internalformat)) return;
    BufferObject* object = buffer ? bufferLookup(context, buffer) : nullptr;
    if (buffer && !object) {
        if (checks) refuse(context, kGLInvalidOperation);
        return;
    }
    implTexBuffer(context, target, internalformat, buffer, object, activeUnitTexture(context, kTextureBuffer));
}

// Buffer 0 detaches whatever buffer the texture has: its offset and size
// are ignored (the texture's own go back to zero), as applications that
// detach with glTexBufferRange(target, format, 0, 0, 0) rely on.
void glTexBufferRange_core_body(GLContext* context, GLenum target, GLenum internalformat, GLuint buffer,
                                GLintptr offset, GLsizeiptr size) {
    const bool checks = entryChecks(context);
    if (target != GL_TEXTURE_BUFFER) {
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    if (checks && !validateTexBufferFormat(context, target, internalformat)) return;
    BufferObject* object = buffer ? bufferLookup(context, buffer) : nullptr;
    if (checks) {
        if (buffer && !rangeValid(context, offset, size)) return refuse(context, kGLInvalidValue);
        if (buffer && !object) return refuse(context, kGLInvalidOperation);
        if (object && !rangeInside(object, offset, size)) return refuse(context, kGLInvalidValue);
    } else if (buffer && (!object || offset < 0 || size < 0)) {
        return;
    }
    implTexBufferRange(context, target, internalformat, buffer, offset, size, object,
                       activeUnitTexture(context, kTextureBuffer));
}

// ---- Views ----------------------------------------------------------------------

void glTextureView_core_body(GLContext* context, GLuint texture, GLenum target, GLuint origtexture,
                             GLenum internalformat, GLuint minlevel, GLuint numlevels, GLuint minlayer,
                             GLuint numlayers) {
    NameTable* table = context->names.textures;
    if (entryChecks(context)) {
        if (texture == 0) return refuse(context, kGLInvalidValue);
        if (!nameGeneratedIn(context, table, texture)) return refuse(context, kGLInvalidOperation);
        if (namedTextureOf(context, texture)) return refuse(context, kGLInvalidOperation);
    }
    TextureObject* parent = namedTextureOf(context, origtexture);
    if (!parent) {
        if (entryChecks(context)) refuse(context, kGLInvalidValue);
        return;
    }
    // Unchecked, a name that is 0 or already has a texture gets no view.
    if (texture == 0 || namedTextureOf(context, texture)) return;
    if (!validateTextureView(context, parent, target, internalformat, minlevel, minlayer, numlevels, numlayers)) return;
    const TextureTargetIndex index = textureTargetToIndex(target);
    if (index == kTextureInvalid) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    const TextureParams& p = parent->params;
    // Unchecked, the ranges must still lie inside the parent's.
    if (minlevel >= uint32_t(p.viewNumLevels) || minlayer >= uint32_t(p.viewNumLayers) || !numlevels || !numlayers)
        return;
    auto* view = static_cast<TextureObject*>(calloc(1, sizeof(TextureObject)));
    if (!view) return refuse(context, kGLOutOfMemory);
    const uint32_t levels = std::min(numlevels, uint32_t(p.viewNumLevels) - minlevel);
    const uint32_t layers = std::min(numlayers, uint32_t(p.viewNumLayers) - minlayer);
    implTextureView(context, texture, target, origtexture, internalformat, view, parent, index,
                    uint32_t(p.viewMinLevel) + minlevel, uint32_t(p.viewMinLayer) + minlayer, levels, layers);
    // The view is the name table's now, unless it could not be entered.
    if (namedTextureOf(context, texture) != view) free(view);
}

// ---- Invalidation ---------------------------------------------------------------

void glInvalidateTexImage_core_body(GLContext* context, GLuint texture, GLint level) {
    if (!entryChecks(context)) return;
    const TextureObject* object = namedTextureOf(context, texture);
    if (!object || level < 0) return refuse(context, kGLInvalidValue);
    if (uint32_t(level) > object->levelCount - 1) return refuse(context, kGLInvalidValue);
}

void glInvalidateTexSubImage_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                       GLint zoffset, GLsizei width, GLsizei height, GLsizei depth) {
    if (!entryChecks(context)) return;
    const TextureObject* object = namedTextureOf(context, texture);
    if (width < 0 || height < 0 || depth < 0 || level < 0 || !object || uint32_t(level) > object->levelCount - 1)
        return refuse(context, kGLInvalidValue);
    if (!invalidateRegionValid(object, level, xoffset, yoffset, zoffset, width, height, depth))
        return refuse(context, kGLInvalidValue);
}

// ---- Clears ---------------------------------------------------------------------

void glClearTexImage_core_body(GLContext* context, GLuint texture, GLint level, GLenum format, GLenum type,
                               const void* data) {
    TextureObject* object = namedTextureOf(context, texture);
    const bool checks = entryChecks(context);
    if (checks) {
        if (!object) return refuse(context, kGLInvalidOperation);
        if (level < 0 || uint32_t(level) > highestLevel(context, object)) return refuse(context, kGLInvalidValue);
    }
    if (!object || level < 0) return;
    const FormatIndex clearIndex = clearFormatOf(format, type);
    const ClearTarget target = clearTargetOf(context, object, level);
    const TextureImage* image = target.image;
    if (!image) {
        if (checks) refuse(context, kGLInvalidOperation);
        return;
    }
    if (checks) {
        if (image->formatIndex < kFormatEmpty && formatDesc(image->formatIndex).compression != kCompressionNone)
            return refuse(context, kGLInvalidOperation);
        if (clearIndex >= kFormatEmpty) return refuse(context, kGLInvalidOperation);
        if ((formatIsInteger(image->formatIndex) != 0) != (formatIsInteger(clearIndex) != 0))
            return refuse(context, kGLInvalidOperation);
        if (!clearDataFits(format, image->formatIndex)) return refuse(context, kGLInvalidOperation);
    }
    GLsizei w = 0, h = 0, d = 0;
    if (!wholeLevelRegion(object, image, &w, &h, &d)) {
        if (checks) refuse(context, kGLInvalidOperation);
        return;
    }
    // A view's layers are its own count of the owner's.
    if (object->isView && object->targetIndex == kTexture1DArray) h = std::min(h, object->params.viewNumLayers);
    if (object->isView && (object->targetIndex == kTexture2DArray || object->targetIndex == kTextureCubeMapArray))
        d = std::min(d, object->params.viewNumLayers);
    GLint y = 0, z = 0;
    ownerOffsets(target, &y, &z);
    clearTexSubImage(context, target.owner, target.level, 0, y, z, w, h, d, clearIndex, data);
}

void glClearTexSubImage_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                  GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                                  GLenum type, const void* data) {
    TextureObject* object = namedTextureOf(context, texture);
    const bool checks = entryChecks(context);
    if (checks) {
        if (!object) return refuse(context, kGLInvalidOperation);
        uint32_t face = 0;
        switch (object->params.glTarget) {
        case GL_TEXTURE_1D:
        case GL_TEXTURE_2D:
        case GL_TEXTURE_3D:
        case GL_TEXTURE_RECTANGLE:
        case GL_TEXTURE_2D_MULTISAMPLE: break;
        case GL_TEXTURE_CUBE_MAP:
        case GL_TEXTURE_2D_ARRAY:
        case GL_TEXTURE_CUBE_MAP_ARRAY:
        case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: face = uint32_t(zoffset); break;
        case GL_TEXTURE_1D_ARRAY: face = uint32_t(yoffset); break;
        default: return refuse(context, kGLInvalidOperation);
        }
        // A level without an image, or a region reaching outside it, is an
        // invalid operation here (a sub-image upload calls the region an
        // invalid value).
        const TextureImage* image = level >= 0 ? clearTargetOf(context, object, level).image : nullptr;
        if (level >= 0 && !image) return refuse(context, kGLInvalidOperation);
        if (image && width >= 0 && height >= 0 && depth >= 0 &&
            !clearRegionInside(object, image, xoffset, yoffset, zoffset, width, height, depth))
            return refuse(context, kGLInvalidOperation);
        // A view's own records do not hold its levels: the checks above
        // looked at its owner's.
        if (object->isView) {
            if (level < 0 || width < 0 || height < 0 || depth < 0) return refuse(context, kGLInvalidValue);
        } else {
            // A cube map's faces are the region's layers (checked above):
            // each face's own region is one slice deep.
            const bool cube = object->params.glTarget == GL_TEXTURE_CUBE_MAP;
            if (!validateTexSubImageRegion(context, object, face, level, xoffset, yoffset, cube ? 0 : zoffset, width,
                                           height, cube ? std::min<GLsizei>(depth, 1) : depth, format, type, 0))
                return;
        }
    }
    const FormatIndex clearIndex = clearFormatOf(format, type);
    if (checks && clearIndex < kFormatEmpty && formatDesc(clearIndex).compression != kCompressionNone)
        return refuse(context, kGLInvalidOperation);
    if (!object || level < 0 || width < 0 || height < 0 || depth < 0) return;
    const ClearTarget target = clearTargetOf(context, object, level);
    if (!target.image) return;
    ownerOffsets(target, &yoffset, &zoffset);
    clearTexSubImage(context, target.owner, target.level, xoffset, yoffset, zoffset, width, height, depth, clearIndex,
                     data);
}

// ---- Image copies ---------------------------------------------------------------

// An unknown target is reported only while checking.
void glCopyImageSubData_core_body(GLContext* context, GLuint srcName, GLenum srcTarget, GLint srcLevel, GLint srcX,
                                  GLint srcY, GLint srcZ, GLuint dstName, GLenum dstTarget, GLint dstLevel, GLint dstX,
                                  GLint dstY, GLint dstZ, GLsizei srcWidth, GLsizei srcHeight, GLsizei srcDepth) {
    bool srcIsTexture = false, dstIsTexture = false;
    TextureTargetIndex srcIndex = kTextureInvalid, dstIndex = kTextureInvalid;
    const bool known = copyImageTargetIndex(srcTarget, &srcIsTexture, &srcIndex) &&
                       copyImageTargetIndex(dstTarget, &dstIsTexture, &dstIndex);
    if (!known) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    if (srcWidth < 0 || srcHeight < 0 || srcDepth < 0) {
        if (entryChecks(context)) refuse(context, kGLInvalidValue);
        return;
    }
    implCopyImageSubData(context, srcName, srcTarget, srcLevel, srcX, srcY, srcZ, dstName, dstTarget, dstLevel, dstX,
                         dstY, dstZ, srcWidth, srcHeight, srcDepth, srcIsTexture, srcIndex, dstIsTexture, dstIndex);
}
