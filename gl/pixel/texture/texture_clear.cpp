// A texture clear converts one texel of the application's value into the
// level's stored format (the texture's clear value, which the hardware
// layer reads), then writes that texel over every texel of the region in
// the level's CPU copy (read back first when the level lives on the chip)
// and hands the region to the hardware as a sub-image update: the texels
// change, as glClearTexImage says they must.
#include "gl/pixel/texture/texture_clear.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_level.h"
#include "gl/pixel/texture/texture_upload.h"
#include "gl/pixel/pixel_image.h"

namespace {

// The first record a region names, and whether the region's layers are
// records of their own (arrays, cube faces) along y (1D arrays) or z.
struct ClearLayout {
    uint32_t firstRecord;
    bool layersAlongY;
    bool layersAlongZ;
};

ClearLayout layoutOf(const TextureObject* texture, int32_t yoffset, int32_t zoffset) {
    switch (texture->targetIndex) {
    case kTextureCubeMap:
    case kTexture2DArray:
    case kTexture2DMultisampleArray:
    case kTextureCubeMapArray: return {uint32_t(zoffset), false, true};
    case kTexture1DArray: return {uint32_t(yoffset), true, false};
    default: return {0, false, false};
    }
}

bool resident(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level) {
    return context->hooks.IsTextureLevelResident &&
           context->hooks.IsTextureLevelResident(context, texture, face, level) != 0;
}

// Writes the texel over a box of one record's CPU copy; box in texels
// inside the border.
void fillRecord(TextureImage* image, const uint8_t* texel, uint32_t bytes, int32_t x, int32_t y, int32_t z,
                int32_t width, int32_t height, int32_t depth) {
    if (!image->data || bytes == 0) return;
    const int64_t rowLength = image->width, imageHeight = image->height;
    const int64_t slices = image->depth > 0 ? image->depth : 1;
    const int64_t b = image->border > 0 ? image->border : 0;
    // The box in the record's own coordinates, border included, kept
    // inside the record: a whole-level box of a bordered image counts the
    // border in its size.
    const int64_t x0 = std::max<int64_t>(int64_t(x) + b, 0), x1 = std::min<int64_t>(int64_t(x) + b + width, rowLength);
    const int64_t yb = image->height > 1 ? b : 0;
    const int64_t y0 = std::max<int64_t>(int64_t(y) + yb, 0);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + yb + height, imageHeight);
    const int64_t z0 = std::max<int64_t>(z, 0), z1 = std::min<int64_t>(int64_t(z) + depth, slices);
    for (int64_t k = z0; k < z1; ++k)
        for (int64_t j = y0; j < y1; ++j) {
            uint8_t* row = image->data + ((k * imageHeight + j) * rowLength + x0) * bytes;
            for (int64_t i = x0; i < x1; ++i, row += bytes) memcpy(row, texel, bytes);
        }
}

// One record's share of the region: its copy made current, filled, marked
// and handed to the hardware.
void clearRecord(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t x, int32_t y,
                 int32_t z, int32_t width, int32_t height, int32_t depth) {
    TextureImage* image = textureImage(texture, face, level);
    if (!image || image->compressed) return;
    const bool onChip = resident(context, texture, face, level);
    if (onChip && !image->data && context->hooks.EnsureTextureStorage)
        context->hooks.EnsureTextureStorage(context, texture, level);
    if (!allocTextureImageData(context, texture, face, level)) return;
    const uint32_t bytes = formatDesc(image->storageFormatIndex).bitsPerPixel / 8;
    fillRecord(image, texture->clearValue, bytes <= sizeof texture->clearValue ? bytes : 0, x, y, z, width, height,
               depth);
    const int32_t box[6] = {x, x + width, y, y + height, z, z + depth};
    growTextureDirtyBox(image, box);
    markTextureLevelDirty(texture, face, level);
    // The hardware takes an array's layers from the region's last offset,
    // as a sub-image upload gives them: the layer this record holds, not
    // the record's own offset (which would name the layers from 0 on).
    const TextureTargetIndex index = texture->targetIndex;
    const bool layersAlongZ =
        index == kTexture2DArray || index == kTexture2DMultisampleArray || index == kTextureCubeMapArray;
    if (index == kTexture3D || layersAlongZ) {
        if (context->hooks.TexSubImage3D)
            context->hooks.TexSubImage3D(context, texture, face, level, x, y, layersAlongZ ? int32_t(face) : z, width,
                                         height, layersAlongZ ? 1 : depth);
    } else if (index == kTexture1DArray) {
        if (context->hooks.TexSubImage2D)
            context->hooks.TexSubImage2D(context, texture, face, level, x, int32_t(face), width, 1);
    } else if (context->hooks.TexSubImage2D) {
        context->hooks.TexSubImage2D(context, texture, face, level, x, y, width, height);
    }
    if (resident(context, texture, face, level)) {
        freeTextureImageData(texture, face, level);
        clearTextureLevelDirty(texture, face, level);
    }
}

}  // namespace

void initClearValueSourceDesc(GLContext*, PixelImage* d, uint8_t* destination, FormatIndex index) {
    d->destData = destination;
    d->destControl = 0;
    d->destCount = 1;
    d->destX = d->destY = d->destZ = 0;
    d->destFormat = index;
    d->destElementBytes = index == kFormatNone ? 0 : formatDesc(index).elementBytes;
    d->destRowLength = 1;
    d->destImageHeight = 1;
    d->dimensionality = 2;
}

bool convertClearTexel(GLContext* context, FormatIndex dataIndex, const void* data, FormatIndex destIndex,
                       uint8_t* destination) {
    PixelImage* d = contextPixelImage(context);
    if (!d) return false;
    initTexelSourceDesc(context, d, 1, 1, 1, dataIndex, uint64_t(uintptr_t(data)));
    initClearValueSourceDesc(context, d, destination, destIndex);
    pixelImageClientLayout(context, d);
    pixelImageTextureLayout(context, d);
    pixelImageConvertSimple(context, d, formatIsInteger(dataIndex) ? 0 : 1);
    return true;
}

void clearTexSubImage(GLContext* context, TextureObject* texture, int32_t level, int32_t xoffset, int32_t yoffset,
                      int32_t zoffset, int32_t width, int32_t height, int32_t depth, FormatIndex dataIndex,
                      const void* data) {
    if (!texture || level < 0 || width < 0 || height < 0 || depth < 0 || xoffset < 0 || yoffset < 0 || zoffset < 0)
        return;
    const ClearLayout layout = layoutOf(texture, yoffset, zoffset);
    const TextureImage* image = textureImage(texture, layout.firstRecord, uint32_t(level));
    if (!image) return;
    memset(texture->clearValue, 0, sizeof texture->clearValue);
    const FormatDesc& stored = formatDesc(image->storageFormatIndex);
    if (data && dataIndex < kFormatEmpty && stored.bitsPerPixel / 8 <= sizeof texture->clearValue)
        convertClearTexel(context, dataIndex, data, image->storageFormatIndex, texture->clearValue);
    if (context->hooks.ClearTexImage) context->hooks.ClearTexImage(context, texture);
    const int32_t layers = layout.layersAlongY ? height : layout.layersAlongZ ? depth : 1;
    for (int32_t i = 0; i < layers; ++i)
        clearRecord(context, texture, layout.firstRecord + uint32_t(i), uint32_t(level), xoffset,
                    layout.layersAlongY ? 0 : yoffset, layout.layersAlongZ || layout.layersAlongY ? 0 : zoffset, width,
                    layout.layersAlongY ? 1 : height, layout.layersAlongZ ? 1 : depth);
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
}
