// Level read-back. The level's CPU copy is the source: a level that lives
// in the hardware's resource only is read back into it first (the
// hardware layer's GetTexImage hook). The destination is client memory, or
// the pixel-pack buffer mapped for the call with pixels as the offset; a
// range past either bound is refused before a byte is written.
#include "gl/pixel/texture/texture_readback.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/pixel_store.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/pixel_buffer_memory.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_level.h"
#include "gl/pixel/texture/texture_upload.h"
#include "gl/pixel/pixel_image.h"

namespace {

void fail(GLContext* context, uint32_t error) { glRecordErrorIn(context, error); }

// A pack-buffer offset must start an element of the client format (a
// component, or the whole pixel of a packed type); client memory may start
// anywhere.
bool misplacedInBuffer(const PixelBufferMemory& destination, FormatIndex client) {
    if (!destination.bufferBound()) return false;
    const FormatDesc& desc = formatDesc(client);
    const uint64_t pixel = (uint64_t(desc.bitsPerPixel) + 7) / 8;
    const uint64_t element = desc.elementBytes ? desc.elementBytes : (pixel ? pixel : 1);
    return destination.offset() % element != 0;
}

// The level's data in its CPU copy, brought up to date by the hardware
// layer first (a level the chip wrote since, by a copy, blit or draw, is
// read back over an older CPU copy); false when there is none to read.
bool levelOnCpu(GLContext* context, TextureObject* texture, uint32_t level, const TextureImage* record) {
    if (context->hooks.GetTexImage) context->hooks.GetTexImage(context, texture, level);
    return record->data != nullptr;
}

// Converts a whole level (all its layers) into the destination under the
// pack state. bufSize < 0: no caller bound.
// A view's level is read from its owner's record in the view's own format
// (companion: the view's record of the level).
void readLevel(GLContext* context, TextureObject* texture, uint32_t level, const TextureImage* record,
               const TextureImage* companion, uint32_t format, uint32_t type, int64_t bufSize, void* pixels) {
    PixelImage* d = contextPixelImage(context);
    if (!d || record->width <= 0) return;
    const int32_t depth = record->layerCount > 1 ? record->layerCount : (record->depth > 0 ? record->depth : 1);
    const int32_t height = texture->targetIndex == kTexture1DArray ? 1 : record->height;
    uint8_t sized = 0;
    const FormatIndex client = formatIndexFromFormatType(format, type, &sized);
    PixelBufferMemory destination(context, pixels);
    initReadbackDestDesc(context, d, record->width, texture->targetIndex == kTexture1DArray ? depth : height,
                         texture->targetIndex == kTexture1DArray ? 1 : depth, client, 0);
    dropClientImages(d, texture);
    const uint64_t span = pixelImageClientSpan(d);
    if (span == UINT64_MAX || (bufSize >= 0 && span > uint64_t(bufSize)) ||
        (destination.bufferBound() && span > destination.room()) || misplacedInBuffer(destination, client))
        return fail(context, kGLInvalidOperation);
    if (!levelOnCpu(context, texture, level, record)) return;
    uint8_t* start = destination.start();
    if (!start) return;
    initTextureImageSourceDesc(context, d, texture, record, companion);
    initReadbackDestDesc(context, d, record->width, texture->targetIndex == kTexture1DArray ? depth : height,
                         texture->targetIndex == kTexture1DArray ? 1 : depth, client, uint64_t(uintptr_t(start)));
    dropClientImages(d, texture);
    pixelImageClientLayout(context, d);
    pixelImageTextureLayout(context, d);
    pixelImageConvertSimple(context, d, 1);
}

// Copies the level's blocks, every layer, to the destination.
int64_t ceilDiv(int64_t a, int64_t b) { return b > 0 ? (a + b - 1) / b : a; }

// Where the blocks of a compressed region go in the client's memory: rows
// of blocks `rowBytes` apart, layers `imageBytes` apart, the first block at
// `start`. Tightly packed unless the pack state names the block's size and
// width; then its row length and skipped pixels count in blocks of that
// size, and with the block's height also its skipped rows and image height,
// and with the block's depth its skipped images.
struct CompressedPacking {
    int64_t rowBytes, imageBytes, start, span;
};

CompressedPacking compressedPacking(const PixelStoreRecord& pack, uint32_t block, int32_t width, int32_t height,
                                    int32_t depth) {
    const int64_t bw = std::max<int64_t>(1, (block >> 8) & 0xFF), bh = std::max<int64_t>(1, (block >> 16) & 0xFF);
    const int64_t bytes = block & 0xFF;
    const int64_t blocksX = ceilDiv(width, bw), blocksY = ceilDiv(height, bh);
    CompressedPacking c{blocksX * bytes, blocksX * bytes * blocksY, 0, 0};
    if (pack.compressedBlockSize > 0 && pack.compressedBlockWidth > 0) {
        const int64_t size = pack.compressedBlockSize, w = pack.compressedBlockWidth;
        c.rowBytes = ceilDiv(pack.rowLength > 0 ? pack.rowLength : width, w) * size;
        c.start = int64_t(std::max(0, pack.skipPixels)) / w * size;
        c.imageBytes = c.rowBytes * blocksY;
        if (pack.compressedBlockHeight > 0) {
            const int64_t h = pack.compressedBlockHeight;
            c.start += int64_t(std::max(0, pack.skipRows)) / h * c.rowBytes;
            c.imageBytes = c.rowBytes * ceilDiv(pack.imageHeight > 0 ? pack.imageHeight : height, h);
            if (pack.compressedBlockDepth > 0)
                c.start += int64_t(std::max(0, pack.skipImages)) / pack.compressedBlockDepth * c.imageBytes;
        }
    }
    c.span = width && height && depth
                 ? c.start + (depth - 1) * c.imageBytes + (blocksY - 1) * c.rowBytes + blocksX * bytes
                 : 0;
    return c;
}

// A region's blocks from a level's CPU copy: the faces of a cube map are
// records of their own (z the first face), the layers of arrays and the
// slices of a volume lie one after another in the level's one record.
void packCompressedRegion(GLContext* context, TextureObject* texture, uint32_t level, int32_t x, int32_t y, int32_t z,
                          int32_t width, int32_t height, int32_t depth, int64_t bufSize, void* pixels) {
    const bool faces = texture->targetIndex == kTextureCubeMap;
    TextureImage* first = textureImage(texture, faces ? uint32_t(z) : 0, level);
    if (!first || !first->compressed || first->width <= 0) return;
    const uint32_t block = formatDesc(first->formatIndex).block;
    const int64_t bw = std::max<int64_t>(1, (block >> 8) & 0xFF), bh = std::max<int64_t>(1, (block >> 16) & 0xFF);
    const int64_t bytes = block & 0xFF;
    const CompressedPacking c = compressedPacking(context->pixelStore.pack, block, width, height, depth);
    const int64_t rowCopy = ceilDiv(width, bw) * bytes, rows = ceilDiv(height, bh);
    PixelBufferMemory destination(context, pixels);
    if (c.span <= 0) return;
    // Rows of the region wider than the rows they are given would overlap.
    if (c.rowBytes < rowCopy || (bufSize >= 0 && c.span > bufSize) ||
        (destination.bufferBound() && uint64_t(c.span) > destination.room()))
        return fail(context, kGLInvalidOperation);
    for (int32_t i = 0; i < depth; ++i) {
        TextureImage* record = faces ? textureImage(texture, uint32_t(z + i), level) : first;
        if (!record || !levelOnCpu(context, texture, level, record)) return;
        const int64_t pitch = ceilDiv(record->width, bw) * bytes;
        const int64_t layerBytes = pitch * ceilDiv(record->height, bh);
        const int64_t layer = faces ? 0 : int64_t(z + i) * layerBytes;
        uint8_t* start = destination.start();
        if (!start) return;
        for (int64_t r = 0; r < rows; ++r) {
            const int64_t from = layer + (y / bh + r) * pitch + (x / bw) * bytes;
            if (from < 0 || from + rowCopy > record->compressedSize) return;
            memcpy(start + c.start + i * c.imageBytes + r * c.rowBytes, record->data + from, size_t(rowCopy));
        }
    }
}

void readCompressedLevel(GLContext* context, TextureObject* texture, uint32_t level, const TextureImage* record,
                         int64_t bufSize, void* pixels) {
    if (!record->compressed || record->compressedSize <= 0) return;
    // Placed by the pack state's blocks: the level as a region.
    const PixelStoreRecord& pack = context->pixelStore.pack;
    if (pack.compressedBlockSize > 0 && pack.compressedBlockWidth > 0 && record->width > 0 &&
        texture->targetIndex != kTexture1DArray) {
        const bool faces = texture->targetIndex == kTextureCubeMap;
        int32_t face = 0;
        for (int32_t f = 0; faces && f < 6; ++f)
            if (textureImage(texture, uint32_t(f), level) == record) face = f;
        const int32_t layers = record->layerCount > 1 ? record->layerCount : std::max(1, record->depth);
        return packCompressedRegion(context, texture, level, 0, 0, face, record->width, std::max(1, record->height),
                                    faces ? 1 : layers, bufSize, pixels);
    }
    const uint64_t bytes = uint64_t(record->compressedSize);
    PixelBufferMemory destination(context, pixels);
    if ((bufSize >= 0 && bytes > uint64_t(bufSize)) || (destination.bufferBound() && bytes > destination.room()))
        return fail(context, kGLInvalidOperation);
    if (!levelOnCpu(context, texture, level, record)) return;
    if (uint8_t* start = destination.start()) memcpy(start, record->data, size_t(bytes));
}

// Converts a region of one record (of layer 0 for the layers kept in one
// block: 1D arrays along y, 2D and cube-map arrays along z) into dest.
// A view's region takes the format of its own record (companion).
bool readRegion(GLContext* context, PixelImage* d, TextureObject* texture, const TextureImage* record,
                const TextureImage* companion, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
                int32_t depth, FormatIndex client, bool images, uint8_t* dest) {
    initTextureSubImageSourceDesc(context, d, texture, record, x, y, z);
    if (companion) {
        d->destFormat = companion->storageFormatIndex;
        d->destElementBytes = d->destFormat == kFormatNone ? 0 : formatDesc(d->destFormat).elementBytes;
    }
    initReadbackDestDesc(context, d, width, height, depth, client, uint64_t(uintptr_t(dest)));
    if (!images) dropClientImages(d, texture);
    pixelImageClientLayout(context, d);
    pixelImageTextureLayout(context, d);
    pixelImageConvertSimple(context, d, 1);
    return true;
}

TextureObject* readBackTexture(GLContext* context, uint32_t target, uint32_t* face) {
    *face = 0;
    const uint32_t unit = context->state.texture.activeUnit;
    if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) {
        *face = target - GL_TEXTURE_CUBE_MAP_POSITIVE_X;
        return boundTexture(context, unit, kTextureCubeMap);
    }
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY: return boundTexture(context, unit, textureTargetToIndex(target));
    default: return nullptr;
    }
}

// A view is read from the texture whose storage it uses, its level 0 being
// the owner's first level of the view. That holds for a view of the whole
// of a texture of its own kind (the layers of an array owner share one
// record, read whole); any other view is answered as itself.
TextureObject* viewOwner(GLContext* context, TextureObject* texture, int32_t* level) {
    if (!texture->isView || *level < 0) return texture;
    TextureObject* owner = textureStorageOwner(context, texture);
    if (!owner || texture->viewParent != owner || owner->targetIndex != texture->targetIndex) return texture;
    const TextureParams& p = texture->params;
    const int32_t ownerLevel = *level + p.viewMinLevel;
    const TextureImage* first = textureImage(owner, 0, uint32_t(ownerLevel));
    if (!first) return texture;
    if (textureIndexIsLayered(owner->targetIndex) && (p.viewMinLayer != 0 || p.viewNumLayers != first->layerCount))
        return texture;
    *level = ownerLevel;
    return owner;
}

// A view of part of its owner's layers, or of another kind than its owner,
// is read as the region of the owner it covers: all its layers, or the
// face asked for of a cube map view.
void readViewPart(GLContext* context, TextureObject* view, int32_t level, uint32_t face, const TextureImage* own,
                  uint32_t format, uint32_t type, int64_t bufSize, void* pixels) {
    const TextureTargetIndex target = view->targetIndex;
    const int32_t layers = view->params.viewNumLayers;
    const bool oneRow = target == kTexture1D || target == kTexture1DArray;
    const int32_t height = target == kTexture1DArray ? layers : oneRow ? 1 : own->height;
    const int32_t depth = target == kTexture2DArray || target == kTextureCubeMapArray ? layers
                          : target == kTexture3D                                      ? own->depth
                                                                                      : 1;
    const int32_t z = target == kTextureCubeMap ? int32_t(face) : 0;
    implGetTextureSubImage(context, view->params.glTarget, level, 0, 0, z, own->width, height, depth, format, type,
                           bufSize < 0 ? -1 : int32_t(std::min<int64_t>(bufSize, INT32_MAX)), pixels, view, z);
}

}  // namespace

void implGetTexImage(GLContext* context, uint32_t target, int32_t level, uint32_t format, uint32_t type, void* pixels) {
    uint32_t face = 0;
    TextureObject* texture = readBackTexture(context, target, &face);
    if (!texture) return fail(context, kGLInvalidEnum);
    // A rectangle has level 0 only.
    if (target == GL_TEXTURE_RECTANGLE && level != 0) return fail(context, kGLInvalidValue);
    // The checks and the conversion take the view's own format; the bytes
    // are its owner's.
    if (!validateGetTexImage(context, texture, level, face, format, type)) return;
    const bool layered = textureIndexIsLayered(texture->targetIndex);
    const TextureImage* own = textureViewImage(texture, layered ? 0 : face, uint32_t(level));
    if (!own || !validateGetTexImageFormat(context, format, own->internalFormat)) return;
    TextureObject* view = texture;
    texture = viewOwner(context, texture, &level);
    if (view->isView && texture == view) return readViewPart(context, view, level, face, own, format, type, -1, pixels);
    TextureImage* record = textureImage(texture, face, uint32_t(level));
    if (!record) return;
    readLevel(context, texture, uint32_t(level), record, view->isView ? own : nullptr, format, type, -1, pixels);
}

bool readTextureViewPart(GLContext* context, TextureObject* view, int32_t level, uint32_t face, uint32_t format,
                         uint32_t type, int32_t bufSize, void* pixels) {
    if (!view || !view->isView || level < 0) return false;
    int32_t ownerLevel = level;
    if (viewOwner(context, view, &ownerLevel) != view) return false;
    const bool layered = textureIndexIsLayered(view->targetIndex);
    const TextureImage* own = textureViewImage(view, layered ? 0 : face, uint32_t(level));
    if (own) readViewPart(context, view, level, face, own, format, type, bufSize < 0 ? 0 : bufSize, pixels);
    return true;
}

void implGetnTexImage(GLContext* context, uint32_t, int32_t level, uint32_t format, uint32_t type, int32_t bufSize,
                      void* pixels, TextureObject* owner, TextureImage* ownerRecord, TextureImage* companion) {
    if (!owner || !ownerRecord || level < 0) return;
    readLevel(context, owner, uint32_t(level), ownerRecord, companion, format, type, bufSize < 0 ? 0 : bufSize, pixels);
}

void implGetCompressedTexImage(GLContext* context, uint32_t, int32_t level, void* pixels, TextureObject* texture,
                               TextureImage* record) {
    if (!texture || !record || level < 0) return;
    readCompressedLevel(context, texture, uint32_t(level), record, -1, pixels);
}

void implGetnCompressedTexImage(GLContext* context, uint32_t, int32_t level, int32_t bufSize, void* pixels,
                                TextureImage* record, TextureObject* texture) {
    if (!texture || !record || level < 0) return;
    readCompressedLevel(context, texture, uint32_t(level), record, bufSize < 0 ? 0 : bufSize, pixels);
}

void implGetCompressedTextureSubImage(GLContext* context, int32_t level, int32_t xoffset, int32_t yoffset,
                                      int32_t zoffset, int32_t width, int32_t height, int32_t depth, int32_t bufSize,
                                      void* pixels, TextureObject* texture) {
    if (!texture || level < 0 || xoffset < 0 || yoffset < 0 || zoffset < 0 || width < 0 || height < 0 || depth < 0)
        return;
    packCompressedRegion(context, texture, uint32_t(level), xoffset, yoffset, zoffset, width, height, depth,
                         bufSize < 0 ? 0 : bufSize, pixels);
}

void implGetTextureSubImage(GLContext* context, uint32_t, int32_t level, int32_t xoffset, int32_t yoffset,
                            int32_t zoffset, int32_t width, int32_t height, int32_t depth, uint32_t format,
                            uint32_t type, int32_t bufSize, void* pixels, TextureObject* texture, int32_t face) {
    if (!texture || level < 0 || width < 0 || height < 0 || depth < 0 || xoffset < 0 || yoffset < 0 || zoffset < 0)
        return;
    // A view reads its storage owner's levels and layers.
    TextureObject* owner = textureStorageOwner(context, texture);
    if (!owner) return;
    const TextureImage* companion = nullptr;
    if (texture->isView) {
        const bool layered = textureIndexIsLayered(texture->targetIndex);
        companion = textureViewImage(texture, layered || face < 0 ? 0 : uint32_t(face), uint32_t(level));
        if (!companion) return;
        level += texture->params.viewMinLevel;
        const int32_t first = texture->params.viewMinLayer;
        if (owner->targetIndex == kTexture1DArray) yoffset += first;
        // A cube map's faces are its layers.
        if (owner->targetIndex == kTexture2DArray || owner->targetIndex == kTextureCubeMapArray ||
            owner->targetIndex == kTexture2DMultisampleArray || owner->targetIndex == kTextureCubeMap)
            zoffset += first;
        face += first;
    }
    PixelImage* d = contextPixelImage(context);
    if (!d || int64_t(width) * height * depth == 0) return;
    uint8_t sized = 0;
    const FormatIndex client = formatIndexFromFormatType(format, type, &sized);
    PixelBufferMemory destination(context, pixels);
    // The faces of a cube map read together are images too.
    const bool images = owner->targetIndex == kTextureCubeMap;
    initReadbackDestDesc(context, d, width, height, depth, client, 0);
    if (!images) dropClientImages(d, owner);
    const uint64_t span = pixelImageClientSpan(d);
    if (span == UINT64_MAX || (bufSize >= 0 && span > uint64_t(bufSize)) ||
        (destination.bufferBound() && span > destination.room()) || misplacedInBuffer(destination, client))
        return fail(context, kGLInvalidOperation);
    // Faces read together lie one image stride apart in the client's
    // memory (the pack state's image height and row length, not the bytes
    // one face covers): the span of two images less the span of one.
    initReadbackDestDesc(context, d, width, height, 2, client, 0);
    const uint64_t twoImages = pixelImageClientSpan(d);
    initReadbackDestDesc(context, d, width, height, 1, client, 0);
    if (!images) dropClientImages(d, owner);
    const uint64_t layerSpan = twoImages - pixelImageClientSpan(d);
    const bool faces = owner->targetIndex == kTextureCubeMap;
    const bool oneBlock = textureIndexIsLayered(owner->targetIndex);
    for (int32_t i = 0; i < (faces ? depth : 1); ++i) {
        const uint32_t recordFace = faces ? uint32_t(zoffset + i) : oneBlock ? 0 : uint32_t(face > 0 ? face : 0);
        TextureImage* record = textureImage(owner, recordFace, uint32_t(level));
        if (!record || !levelOnCpu(context, owner, uint32_t(level), record)) return;
        uint8_t* start = destination.start();
        if (!start) return;
        readRegion(context, d, owner, record, companion, xoffset, yoffset, faces ? 0 : zoffset, width, height,
                   faces ? 1 : depth, client, images, start + (faces ? uint64_t(i) * layerSpan : 0));
    }
}
