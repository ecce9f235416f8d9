// Compressed levels. The image entry defines the level (size, formats,
// compressed size) before it calls here; these store the client's blocks
// into the level's CPU copy, mark it dirty and hand it to the hardware
// layer, which uploads it as it uploads any other level. Region updates of
// a resident level first bring its CPU copy up to date, so the blocks
// outside the region survive the upload of the whole level.
#include "gl/objects/texture_compressed_image.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_context.h"
#include "gl/context/room_hooks.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_mipmap.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_palette.h"
#include "gl/context/pixel_store.h"

#include <new>
#include <vector>

namespace {

// Blocks of `edge` texels covering size texels; an edge of 0 covers nothing.
int64_t ceilBlocks(int64_t size, uint32_t edge) { return edge ? (size + edge - 1) / edge : 0; }

bool levelResident(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level) {
    return context->hooks.IsTextureLevelResident &&
           context->hooks.IsTextureLevelResident(context, texture, face, level) != 0;
}

// The bound pixel-unpack buffer; *missing when its name has no object.
BufferObject* boundUnpackBuffer(GLContext* context, bool* missing) {
    *missing = false;
    const uint32_t name = unpackBufferNameInForce(context);
    if (name == 0) return nullptr;
    BufferObject* buffer = bufferLookup(context, name);
    *missing = buffer == nullptr;
    return buffer;
}

// Whole-level store shared by the 2D and 3D commands.
void storeLevel(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t imageSize,
                const void* data, BufferObject* buffer, int dimensions) {
    TextureImage* image = textureImage(texture, face, level);
    if (!image) return;
    const uint64_t address = uint64_t(uintptr_t(data));
    const bool given = data || buffer;
    if (given) {
        gRoomHooks.uploadCompressedTexSubImage(context, texture, face, level, 0, 0, 0, image->width, image->height,
                                               image->depth, image->formatIndex, imageSize, buffer, address);
        const int32_t layers = image->layerCount > 1 ? image->layerCount : 1;
        for (int32_t layer = 0; layer < layers; ++layer)
            markTextureLevelDirty(texture, layers > 1 ? uint32_t(layer) : face, level);
    }
    if (dimensions == 2) {
        if (context->hooks.AllocCompressedTexImage2D)
            context->hooks.AllocCompressedTexImage2D(context, texture, face, level);
    } else if (context->hooks.AllocCompressedTexImage3D) {
        context->hooks.AllocCompressedTexImage3D(context, texture, level);
    }
    // The blocks are in the CPU copy already: nothing is left to convert.
    tryHardwareTexImageUpload(context, texture, face, level, image->width, image->height, image->depth,
                              image->formatIndex, nullptr, 0, true);
    texture->respecified = 0;
    // The new level may complete the chain (or break it): a completeness
    // answered before it was defined no longer holds.
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
}

// The checks of a region update; false after recording the error.
bool regionAcceptable(GLContext* context, const TextureImage* image, int32_t x, int32_t y, int32_t z, int32_t width,
                      int32_t height, int32_t depth, int32_t layers, uint32_t format, int32_t imageSize) {
    if (!image || !image->compressed || image->width <= 0) return glRecordErrorIn(context, kGLInvalidOperation), false;
    if (x < 0 || y < 0 || z < 0 || width < 0 || height < 0 || depth < 0 || imageSize < 0)
        return glRecordErrorIn(context, kGLInvalidValue), false;
    const int64_t extentZ = layers > 1 ? layers : image->depth;
    if (int64_t(x) + width > image->width || int64_t(y) + height > image->height || int64_t(z) + depth > extentZ)
        return glRecordErrorIn(context, kGLInvalidValue), false;
    if (format != image->internalFormat) return glRecordErrorIn(context, kGLInvalidOperation), false;
    const FormatDesc& d = formatDesc(image->formatIndex);
    const uint32_t bw = (d.block >> 8) & 0xFF, bh = (d.block >> 16) & 0xFF;
    // Regions start on block edges and end on one or at the level's edge.
    if ((bw && x % int32_t(bw)) || (bh && y % int32_t(bh)) ||
        (bw && width % int32_t(bw) && int64_t(x) + width != image->width) ||
        (bh && height % int32_t(bh) && int64_t(y) + height != image->height))
        return glRecordErrorIn(context, kGLInvalidOperation), false;
    if (int64_t(imageSize) != compressedImageBytes(image->formatIndex, width, height, depth))
        return glRecordErrorIn(context, kGLInvalidValue), false;
    return true;
}

// Stores the region's blocks into the CPU copy and hands the level to the
// hardware layer.
void updateRegion(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t x, int32_t y,
                  int32_t z, int32_t width, int32_t height, int32_t depth, int32_t imageSize, const void* data,
                  int dimensions) {
    bool missing = false;
    BufferObject* buffer = boundUnpackBuffer(context, &missing);
    if (missing || (!buffer && !data) || int64_t(width) * height * depth == 0) return;
    const uint64_t offset = uint64_t(uintptr_t(data));
    if (buffer && (offset > uint64_t(buffer->size) || uint64_t(imageSize) > uint64_t(buffer->size) - offset)) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    TextureImage* image = textureImage(texture, face, level);
    if (!image) return;
    const bool resident = levelResident(context, texture, face, level);
    if (resident && !image->data && context->hooks.EnsureTextureStorage)
        context->hooks.EnsureTextureStorage(context, texture, level);
    gRoomHooks.uploadCompressedTexSubImage(context, texture, face, level, x, y, z, width, height, depth,
                                           image->formatIndex, imageSize, buffer, offset);
    markTextureLevelDirty(texture, face, level);
    if (dimensions == 1 && context->hooks.CompressedTexSubImage1D)
        context->hooks.CompressedTexSubImage1D(context, texture, level, x, width);
    if (dimensions == 2 && context->hooks.CompressedTexSubImage2D)
        context->hooks.CompressedTexSubImage2D(context, texture, face, level, x, y, width, height);
    if (dimensions == 3 && context->hooks.CompressedTexSubImage3D)
        context->hooks.CompressedTexSubImage3D(context, texture, face, level, x, y, z, width, height, depth);
    if (levelResident(context, texture, face, level)) {
        freeTextureImageData(texture, face, level);
        clearTextureLevelDirty(texture, face, level);
    }
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
}

}  // namespace

bool useCompressedBlockPixelStore(GLContext* context, FormatIndex index, bool unpack) {
    if (index >= kFormatEmpty || formatDesc(index).compression == kCompressionNone) return false;
    const PixelStoreRecord& s = unpack ? unpackStateInForce(context) : context->pixelStore.pack;
    if (s.compressedBlockSize == 0 || s.compressedBlockWidth == 0) return false;
    if (s.rowLength || s.skipPixels) return true;
    return s.compressedBlockHeight != 0 && (s.imageHeight || s.skipRows || s.skipImages);
}

int64_t compressedImageBytes(FormatIndex index, int32_t width, int32_t height, int32_t depth) {
    if (index >= kFormatEmpty) return 0;
    const uint32_t block = formatDesc(index).block;
    const int64_t bytes = block & 0xFF;
    const int64_t layers = depth > 0 ? ceilBlocks(depth, (block >> 24) & 0xFF) : 1;
    return ceilBlocks(width, (block >> 8) & 0xFF) * ceilBlocks(height, (block >> 16) & 0xFF) * layers * bytes;
}

void implCompressedTexImage2D(GLContext* context, uint32_t, int32_t level, uint32_t, int32_t, int32_t, int32_t,
                              int32_t imageSize, const void* data, TextureObject* texture, BufferObject* buffer,
                              FormatIndex, FormatIndex, int proxy, uint32_t face) {
    if (!texture || proxy || level < 0) return;
    storeLevel(context, texture, face, uint32_t(level), imageSize, data, buffer, 2);
}

void implCompressedTexImage3D(GLContext* context, uint32_t, int32_t level, uint32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t imageSize, const void* data, TextureObject* texture, BufferObject* buffer,
                              FormatIndex, FormatIndex, int proxy) {
    if (!texture || proxy || level < 0) return;
    storeLevel(context, texture, 0, uint32_t(level), imageSize, data, buffer, 3);
}

void implCompressedTexSubImage1D(GLContext* context, TextureObject* texture, int32_t level, int32_t xoffset,
                                 int32_t width, uint32_t format, int32_t imageSize, const void* data) {
    if (!texture || level < 0) return;
    const TextureImage* image = textureImage(texture, 0, uint32_t(level));
    if (!regionAcceptable(context, image, xoffset, 0, 0, width, 1, 1, 1, format, imageSize)) return;
    updateRegion(context, texture, 0, uint32_t(level), xoffset, 0, 0, width, 1, 1, imageSize, data, 1);
}

void implCompressedTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level,
                                 int32_t xoffset, int32_t yoffset, int32_t width, int32_t height, uint32_t format,
                                 int32_t imageSize, const void* data) {
    if (!texture || level < 0) return;
    // A 1D array's rows are its layers: the entry passes the first as face.
    const bool rows = texture->targetIndex == kTexture1DArray;
    const TextureImage* image = textureImage(texture, rows ? 0 : face, uint32_t(level));
    if (!regionAcceptable(context, image, xoffset, yoffset, 0, width, height, 1, 1, format, imageSize)) return;
    updateRegion(context, texture, rows ? 0 : face, uint32_t(level), xoffset, yoffset, 0, width, height, 1, imageSize,
                 data, 2);
}

void implCompressedTexSubImage3D(GLContext* context, TextureObject* texture, uint32_t, int32_t level, int32_t xoffset,
                                 int32_t yoffset, int32_t zoffset, int32_t width, int32_t height, int32_t depth,
                                 uint32_t format, int32_t imageSize, const void* data) {
    if (!texture || level < 0) return;
    const TextureImage* image = textureImage(texture, 0, uint32_t(level));
    const int32_t layers = image && textureIndexIsLayered(texture->targetIndex) ? image->layerCount : 1;
    if (!regionAcceptable(context, image, xoffset, yoffset, zoffset, width, height, depth, layers, format, imageSize))
        return;
    updateRegion(context, texture, 0, uint32_t(level), xoffset, yoffset, zoffset, width, height, depth, imageSize, data,
                 3);
}

// ---- Paletted images (GL_OES_compressed_paletted_texture) ----------------------

namespace {

struct PaletteTarget {
    TextureObject* texture;
    uint32_t face;
    bool proxy;
};

PaletteTarget paletteTarget(GLContext* context, uint32_t target) {
    const uint32_t unit = context->state.texture.activeUnit;
    if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
        return {boundTexture(context, unit, kTextureCubeMap), target - GL_TEXTURE_CUBE_MAP_POSITIVE_X, false};
    switch (target) {
    case GL_TEXTURE_2D: return {boundTexture(context, unit, kTexture2D), 0, false};
    case GL_TEXTURE_RECTANGLE: return {boundTexture(context, unit, kTextureRectangle), 0, false};
    case GL_TEXTURE_1D_ARRAY: return {boundTexture(context, unit, kTexture1DArray), 0, false};
    case GL_TEXTURE_2D_MULTISAMPLE: return {boundTexture(context, unit, kTexture2DMultisample), 0, false};
    case GL_PROXY_TEXTURE_2D: return {proxyTexture(context, kTexture2D), 0, true};
    case GL_PROXY_TEXTURE_RECTANGLE: return {proxyTexture(context, kTextureRectangle), 0, true};
    case GL_PROXY_TEXTURE_CUBE_MAP: return {proxyTexture(context, kTextureCubeMap), 0, true};
    case GL_PROXY_TEXTURE_1D_ARRAY: return {proxyTexture(context, kTexture1DArray), 0, true};
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE: return {proxyTexture(context, kTexture2DMultisample), 0, true};
    default: return {nullptr, 0, false};
    }
}

// Bytes of indices of a width x height level, as the data advances past it.
int64_t paletteLevelAdvance(int32_t width, int32_t height, uint32_t bits) {
    return width == 1 && height == 1 ? 1 : int64_t(width) * height * bits / 8;
}

}  // namespace

void compressedTexImage2DPalette(uint32_t target, int32_t level, uint32_t internalFormat, int32_t width, int32_t height,
                                 int32_t border, int32_t imageSize, const void* data) {
    GLContext* context = glCurrentContext();
    if (!context) return;
    const PaletteTarget t = paletteTarget(context, target);
    if (!t.texture) return glRecordErrorIn(context, kGLInvalidEnum);
    if (!validatePaletteTexImage(context, level, width, height, border)) return;
    uint32_t bits = 0, entryBytes = 0;
    if (!paletteFormatInfo(internalFormat, &bits, &entryBytes)) return glRecordErrorIn(context, kGLInvalidEnum);
    if (!validateTexImageSize(context, target, 0, width, height, 1, 0).ok) return;

    // Every level named by -level must exist in the mipmap chain, and the
    // data must hold the palette and every level's indices: reading past
    // the client's imageSize bytes would take another object's memory.
    const int32_t levels = 1 - level;
    int32_t chain = 1;
    for (int32_t size = width > height ? width : height; size > 1; size >>= 1) ++chain;
    if (levels > chain) return glRecordErrorIn(context, kGLInvalidValue);
    const int64_t paletteBytes = (int64_t(1) << bits) * entryBytes;
    if (data) {
        int64_t needed = paletteBytes;
        int32_t w = width, h = height;
        for (int32_t i = 0; i < levels; ++i) {
            needed += i + 1 < levels ? paletteLevelAdvance(w, h, bits) : (int64_t(w) * h * bits + 7) / 8;
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        if (imageSize < 0 || needed > imageSize) return glRecordErrorIn(context, kGLInvalidValue);
    }

    std::vector<uint8_t> expanded;
    try {
        expanded.assign(size_t(width) * size_t(height) * entryBytes, 0);
    } catch (const std::bad_alloc&) {
        return glRecordErrorIn(context, kGLOutOfMemory);
    }
    // The expanded rows are tightly packed: they are read with the default
    // unpack state and alignment 1, whatever the application set.
    const PixelStoreRecord savedUnpack = context->pixelStore.unpack;
    PixelStoreRecords defaults;
    pixelStoreDefaults(&defaults);
    context->pixelStore.unpack = defaults.unpack;
    context->pixelStore.unpack.alignment = 1;

    const uint8_t* palette = static_cast<const uint8_t*>(data);
    const uint8_t* indices = palette ? palette + paletteBytes : nullptr;
    int32_t w = width, h = height;
    for (int32_t i = 0; i < levels; ++i) {
        PaletteExpansion expansion{};
        expandPaletteImage(internalFormat, w, h, indices, palette, expanded.data(), &expansion);
        implTexImage2D(context, target, i, expansion.internalFormat, w, h, 0, expansion.format, expansion.type,
                       palette && !t.proxy ? expanded.data() : nullptr, t.texture, t.proxy ? 1 : 0, t.face, 0);
        if (indices) indices += paletteLevelAdvance(w, h, bits);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    context->pixelStore.unpack = savedUnpack;
}
