// Whole-level uploads (glTexImage1D/2D/3D after their checks): the level is
// defined, the data offered to the hardware as a pending source when it
// needs no conversion (else converted into the CPU copy first), the
// hardware allocation hook runs, and the CPU copy is dropped once the
// hardware holds the level.
#include "gl/objects/texture_image.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/context/room_hooks.h"
#include "gl/context/pixel_store.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_mipmap.h"

namespace {

// Colour-index bitmaps are the one colour-index layout the pipeline reads
// (through the index maps); other colour-index rows have no layout.
FormatIndex formatOf(uint32_t first, uint32_t type) {
    if (first == GL_COLOR_INDEX && type == GL_BITMAP) return kFormatEmpty;
    uint8_t sized = 0;
    return formatIndexFromFormatType(first, type, &sized);
}

// The row a level of the internal format stores in.
FormatIndex storageOf(uint32_t internalFormat, uint32_t type) {
    if (internalFormat == GL_COLOR_INDEX && type == GL_BITMAP) return kFormatEmpty;
    uint8_t sized = 0;
    return textureLevelFormatIndexFromFormatType(internalFormat, type, &sized);
}

int64_t bytesPerPixel(FormatIndex index) { return (int64_t(formatDesc(index).bitsPerPixel) + 7) / 8; }

// The records of a level: its layers for an array level, else the face's.
template <class Fn>
void forEachLayer(TextureObject* texture, uint32_t face, uint32_t level, Fn fn) {
    const TextureImage* image = textureImage(texture, face, level);
    if (!image) return;
    if (image->layerCount > 1 && textureIndexIsLayered(texture->targetIndex)) {
        for (int32_t layer = 0; layer < image->layerCount; ++layer)
            if (TextureImage* record = textureImage(texture, uint32_t(layer), level)) fn(uint32_t(layer), record);
        return;
    }
    fn(face, textureImage(texture, face, level));
}

void clearPending(GLContext* context, TextureImage* image) {
    releaseImageUnpackBuffer(context, image, nullptr, 0);
    image->pendingWidth = image->pendingHeight = image->pendingDepth = 0;
}

bool levelResident(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level) {
    return context->hooks.IsTextureLevelResident &&
           context->hooks.IsTextureLevelResident(context, texture, face, level) != 0;
}

BufferObject* unpackBuffer(GLContext* context, uint32_t name, bool* missing) {
    *missing = false;
    if (name == 0) return nullptr;
    auto* buffer = context->names.buffers
                       ? static_cast<BufferObject*>(nameTableObject(context, context->names.buffers, name))
                       : nullptr;
    *missing = buffer == nullptr;
    return buffer;
}

}  // namespace

void markTextureUnitsChanged(GLContext* context, TextureObject* texture) {
    TextureContextState* state = context->modules.textures;
    if (!state || !state->bindings || texture->targetIndex >= kTextureTargets) return;
    for (const BufferUserNode* node = texture->unitUsers; node; node = node->next) {
        const uint32_t unit = uint32_t(uintptr_t(node->item));
        if (unit < state->unitCount && state->bindings[unit].slots[texture->targetIndex] == texture)
            markTextureUnitDirty(context, unit, 0, 0x02);
    }
}

bool texUploadNeedsConversion(GLContext* context, FormatIndex sourceIndex, FormatIndex storageIndex, int32_t width,
                              int32_t height) {
    if (sourceIndex != storageIndex) return true;
    const PixelStoreRecord& unpack = unpackStateInForce(context);
    const int64_t bytes = bytesPerPixel(sourceIndex);
    const int64_t alignment = unpack.alignment > 0 ? unpack.alignment : 1;
    if (bytes % alignment != 0 || bytes < alignment) return true;
    if (unpack.skipImages || unpack.skipRows || unpack.skipPixels) return true;
    // Swapped elements are put in order on the CPU.
    if (unpack.swapBytes && pixelFormatElementSize(sourceIndex) > 1) return true;
    if (unpack.rowLength && unpack.rowLength != width) return true;
    if (unpack.imageHeight && unpack.imageHeight != height) return true;
    if (context->hooks.CanUploadFormat && !context->hooks.CanUploadFormat(context, sourceIndex, sourceIndex))
        return true;
    return false;
}

bool uploadTexImage(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t width,
                    int32_t height, int32_t depth, FormatIndex sourceIndex, FormatIndex storageIndex,
                    BufferObject* buffer, uint64_t pixels) {
    TextureImage* image = textureImage(texture, face, level);
    if (!image) return false;
    forEachLayer(texture, face, level, [&](uint32_t, TextureImage* record) { clearPending(context, record); });
    bool converted = false;
    // A level narrowed by a convolution is never the source's own rows.
    const bool narrowed = image->width != width || image->height != height;
    if (texUploadNeedsConversion(context, sourceIndex, storageIndex, width, height) ||
        image->internalFormat == GL_SR8_EXT || narrowed) {
        // A GL_SR8_EXT level is decoded on the way: the hardware never sees
        // its sRGB bytes.
        gRoomHooks.uploadTexImage(context, texture, face, level, width, height, depth, sourceIndex, buffer, pixels);
        converted = true;
    } else {
        // Each layer reads its own slice of the source.
        const int64_t pixel = bytesPerPixel(sourceIndex);
        const TextureTargetIndex index = texture->targetIndex;
        const int64_t step = index == kTexture1DArray ? int64_t(width) * pixel
                             : index == kTexture2DArray || index == kTextureCubeMapArray
                                 ? int64_t(width) * height * pixel
                                 : 0;
        forEachLayer(texture, face, level, [&](uint32_t layer, TextureImage* record) {
            const uint64_t offset = uint64_t(int64_t(layer) * step);
            releaseImageUnpackBuffer(context, record, buffer, pixels + (pixels || buffer ? offset : 0));
            record->pendingWidth = width;
            record->pendingHeight = height;
            record->pendingDepth = depth;
        });
    }
    if (pixels || buffer)
        forEachLayer(texture, face, level,
                     [&](uint32_t layer, TextureImage*) { markTextureLevelDirty(texture, layer, level); });
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    return converted;
}

void tryHardwareTexImageUpload(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t width,
                               int32_t height, int32_t depth, FormatIndex sourceIndex, BufferObject* buffer,
                               uint64_t pixels, bool converted) {
    if (levelResident(context, texture, face, level)) {
        if (texture->targetIndex != kTextureCubeMap) {
            forEachLayer(texture, face, level, [&](uint32_t layer, TextureImage* record) {
                freeTextureImageData(texture, layer, level);
                clearTextureLevelDirty(texture, layer, level);
                clearPending(context, record);
            });
        } else {
            // The faces of a cube level keep their copies.
            for (uint32_t f = 0; f < 6; ++f) {
                TextureImage* record = textureImage(texture, f, level);
                if (!record) continue;
                clearTextureLevelDirty(texture, f, level);
                clearPending(context, record);
            }
        }
    } else {
        if ((pixels || buffer) && !converted)
            gRoomHooks.uploadTexImage(context, texture, face, level, width, height, depth, sourceIndex, buffer, pixels);
        forEachLayer(texture, face, level, [&](uint32_t, TextureImage* record) { clearPending(context, record); });
    }
    if (texture->params.autoGenerateMipmap && int64_t(level) == texture->params.baseLevel)
        generateMipmap(context, texture, face, texture->params.baseLevel);
    // Framebuffer attachments cannot hold textures yet: no framebuffer to
    // invalidate.
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
}

void updateCubeMapAfterImage(GLContext* context, TextureObject* texture, uint32_t face) {
    if (texture->targetIndex != kTextureCubeMap || face == 0 || !texture->params.autoGenerateMipmap) return;
    const TextureImage* positiveX =
        texture->params.baseLevel >= 0 ? textureImage(texture, 0, uint32_t(texture->params.baseLevel)) : nullptr;
    if (!positiveX || !positiveX->compressed) return;
    texture->params.autoGenerateMipmap = 0;
    texture->clampToBaseLevel = 1;
    computeTextureMipmapRange(context, texture);
    markTextureUnitDirty(context, context->state.texture.activeUnit, 0, 0x02);
}

namespace {

// The steps the three members share once the level is defined.
void finishTexImage(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t width,
                    int32_t height, int32_t depth, uint32_t format, uint32_t type, uint64_t pixels,
                    uint32_t unpackBufferName, int allocKind) {
    bool missing = false;
    BufferObject* buffer = unpackBuffer(context, unpackBufferName, &missing);
    if (missing) return;
    const FormatIndex source = formatOf(format, type);
    if (buffer && !validateUnpackBufferRange(context, texture, width, height, depth, source, type, buffer, pixels))
        return;
    const TextureImage* image = textureImage(texture, face, level);
    if (!image) return;
    const bool converted = uploadTexImage(context, texture, face, level, width, height, depth, source,
                                          image->storageFormatIndex, buffer, pixels);
    if (allocKind == 2) {
        if (context->hooks.AllocTexImage2D) context->hooks.AllocTexImage2D(context, texture, face, level);
    } else {
        HookTexImageAlloc alloc = allocKind == 1 ? context->hooks.AllocTexImage1D : context->hooks.AllocTexImage3D;
        if (alloc) alloc(context, texture, level);
    }
    tryHardwareTexImageUpload(context, texture, face, level, width, height, depth, source, buffer, pixels, converted);
}

uint64_t addressOf(const void* pixels) { return uint64_t(uintptr_t(pixels)); }

// The size of the image an upload defines: a convolution whose border mode
// is GL_REDUCE narrows a 1D image by the filter's width less one, a 2D image
// by its width and height less one (a filter larger than the image leaves
// an empty level).
void convolvedSize(const GLContext* context, int dimensions, int32_t* width, int32_t* height) {
    const EnableState& e = context->state.enables;
    const ConvolutionFilter* filter = nullptr;
    if (dimensions == 1 && e.convolution1D)
        filter = &context->imaging.convolutionFilters[0];
    else if (dimensions == 2 && (e.convolution2D || e.separable2D))
        filter = &context->imaging.convolutionFilters[e.convolution2D ? 1 : 2];
    if (!filter || filter->borderMode != GL_REDUCE || filter->width <= 0) return;
    *width = std::max(0, *width + 1 - filter->width);
    if (dimensions == 2 && filter->height > 0) *height = std::max(0, *height + 1 - filter->height);
}

}  // namespace

void implTexImage1D(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat, int32_t width,
                    int32_t border, uint32_t format, uint32_t type, const void* pixels, TextureObject* texture,
                    int proxy, uint32_t unpackBufferName) {
    (void)target;
    if (!texture || level < 0) return;
    if (texture->drawable) releaseTextureDrawableImage(context, texture);
    const FormatIndex index = storageOf(internalFormat, type);
    int32_t levelWidth = width, levelHeight = 1;
    convolvedSize(context, 1, &levelWidth, &levelHeight);
    defineTextureImageLevel(context, texture, 0, uint32_t(level), internalFormat, index,
                            textureStorageFormat(context, index), levelWidth, 1, 1, border, 0);
    if (proxy) return;
    finishTexImage(context, texture, 0, uint32_t(level), width, 1, 1, format, type, addressOf(pixels), unpackBufferName,
                   1);
}

void implTexImage2D(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat, int32_t width,
                    int32_t height, int32_t border, uint32_t format, uint32_t type, const void* pixels,
                    TextureObject* texture, int proxy, uint32_t face, uint32_t unpackBufferName) {
    (void)target;
    if (!texture || level < 0) return;
    TextureImage* records = ensureTextureFace(context, texture, face);
    if (!records || uint32_t(level) >= texture->levelCount) return;
    records[level].uploadFormatIndex = formatOf(format, type);
    if (texture->drawable) releaseTextureDrawableImage(context, texture);
    updateCubeMapAfterImage(context, texture, face);
    const FormatIndex index = storageOf(internalFormat, type);
    int32_t levelWidth = width, levelHeight = height;
    convolvedSize(context, 2, &levelWidth, &levelHeight);
    defineTextureImageLevel(context, texture, face, uint32_t(level), internalFormat, index,
                            textureStorageFormat(context, index), levelWidth, levelHeight, 1, border, 0);
    if (!proxy)
        finishTexImage(context, texture, face, uint32_t(level), width, height, 1, format, type, addressOf(pixels),
                       unpackBufferName, 2);
    texture->respecified = 0;
}

void implTexImage3D(GLContext* context, int32_t level, uint32_t internalFormat, int32_t width, int32_t height,
                    int32_t depth, int32_t border, uint32_t format, uint32_t type, const void* pixels,
                    TextureObject* texture, int proxy, uint32_t unpackBufferName) {
    if (!texture || level < 0) return;
    const FormatIndex index = storageOf(internalFormat, type);
    defineTextureImageLevel(context, texture, 0, uint32_t(level), internalFormat, index,
                            textureStorageFormat(context, index), width, height, depth, border, 0);
    if (proxy) return;
    finishTexImage(context, texture, 0, uint32_t(level), width, height, depth, format, type, addressOf(pixels),
                   unpackBufferName, 3);
}
