// Filling texture levels on the CPU: the conversion descriptor's client and
// texture sides, the upload of a whole level or a region through the pixel
// path, the sRGB decode of GL_SR8_EXT levels and the expansion of paletted
// images.
#include "gl/pixel/texture/texture_upload.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <algorithm>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_level.h"
#include "gl/pixel/pixel_image.h"

#ifndef GL_PALETTE4_RGB8_OES
#define GL_PALETTE4_RGB8_OES 0x8B90
#endif

namespace {

bool isNormalized(const FormatChannel& channel, uint32_t type) { return channel.bits && channel.type == type; }

int64_t blocks(int64_t size, uint32_t edge) { return edge ? (size + edge - 1) / edge : size; }

// Sets the client side of the descriptor common to plain and compressed
// sources.
void clientSide(PixelImage* d, int32_t width, int32_t height, int32_t depth, FormatIndex index, uint64_t address) {
    d->width = width;
    d->height = height;
    d->depth = depth;
    d->clientAddress = address;
    d->clientFormat = index;
    d->clientCount = 1;
    d->clientControl = 0;
    d->conversionState = 0;
    d->scale = 1.0f;
    d->readback = 0;
}

// A client source reads no framebuffer: what the context's last read left
// of its attachment would have the conversion treat the client's data as
// a colour buffer read back (luminance into red alone).
void clientSource(PixelImage* d, int32_t width, int32_t height, int32_t depth, FormatIndex index, uint64_t address) {
    clientSide(d, width, height, depth, index, address);
    d->readAttachment = 0;
    d->readStorageFormat = kFormatNone;
}

// The rows of a 1D array level are its layers.
int32_t levelImageHeight(const TextureObject* texture, const TextureImage* image) {
    return texture->targetIndex == kTexture1DArray ? int32_t(image->layerCount) : image->height;
}

uint32_t dimensionalityOf(TextureTargetIndex index) {
    if (index == kTextureCubeMap || index == kTexture1DArray || index == kTexture2DArray) return 2;
    return index + 1;
}

// A mapped unpack buffer for the length of one upload.
struct MappedSource {
    GLContext* context;
    BufferObject* buffer;
    const uint8_t* base = nullptr;
    bool mapped = false;
    MappedSource(GLContext* c, BufferObject* b, uint64_t data) : context(c), buffer(b) {
        if (!buffer) {
            base = reinterpret_cast<const uint8_t*>(uintptr_t(data));
            return;
        }
        void* address = context->hooks.MapBuffer ? context->hooks.MapBuffer(context, buffer) : nullptr;
        mapped = true;
        if (address) base = static_cast<const uint8_t*>(address) + data;
    }
    ~MappedSource() {
        if (mapped && context->hooks.UnmapBuffer) context->hooks.UnmapBuffer(context, buffer);
    }
};

uint8_t srgbToLinear(uint8_t value) {
    const float c = float(value) / 255.0f;
    const float linear = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    return uint8_t(linear * 255.0f + 0.5f);
}

template <uint32_t IndexBits, uint32_t EntryBytes>
void expandPalette(int32_t width, int32_t height, const uint8_t* indices, const uint8_t* palette,
                   uint8_t* destination) {
    const int64_t count = int64_t(width) * height;
    for (int64_t i = 0; i < count; ++i) {
        uint32_t index;
        if (IndexBits == 4)
            index = (i & 1) ? indices[i / 2] & 0x0F : indices[i / 2] >> 4;
        else
            index = indices[i];
        memcpy(destination + i * EntryBytes, palette + index * EntryBytes, EntryBytes);
    }
}

struct PaletteExpansion {
    void (*expand)(int32_t, int32_t, const uint8_t*, const uint8_t*, uint8_t*);
    uint32_t internalFormat, format, type;
};

constexpr PaletteExpansion kPaletteExpansions[] = {
    {expandPalette<4, 3>, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    {expandPalette<4, 4>, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    {expandPalette<4, 2>, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {expandPalette<4, 2>, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {expandPalette<4, 2>, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {expandPalette<8, 3>, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    {expandPalette<8, 4>, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    {expandPalette<8, 2>, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {expandPalette<8, 2>, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {expandPalette<8, 2>, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
};

}  // namespace

bool formatIsIntegerForUpload(FormatIndex index) {
    const FormatDesc& d = formatDesc(index);
    auto integer = [](const FormatChannel& c) { return c.type == GL_INT || c.type == GL_UNSIGNED_INT; };
    if (integer(d.red) || integer(d.green) || integer(d.blue) || integer(d.alpha) || integer(d.depth) ||
        integer(d.luminance) || integer(d.intensity))
        return true;
    return integer(d.stencil) && d.depth.bits == 0;
}

void initTexelSourceDesc(GLContext* context, PixelImage* d, int32_t width, int32_t height, int32_t depth,
                         FormatIndex index, uint64_t address) {
    clientSource(d, width, height, depth, index, address);
    const FormatDesc& f = formatDesc(index);
    const bool depthless = f.depth.bits == 0;
    d->unsignedNormalized =
        isNormalized(f.red, GL_UNSIGNED_NORMALIZED) || isNormalized(f.alpha, GL_UNSIGNED_NORMALIZED) ||
        isNormalized(f.luminance, GL_UNSIGNED_NORMALIZED) || isNormalized(f.intensity, GL_UNSIGNED_NORMALIZED) ||
        isNormalized(f.depth, GL_UNSIGNED_NORMALIZED) || (depthless && isNormalized(f.stencil, GL_UNSIGNED_NORMALIZED));
    d->signedNormalized =
        isNormalized(f.red, GL_SIGNED_NORMALIZED) || isNormalized(f.alpha, GL_SIGNED_NORMALIZED) ||
        isNormalized(f.luminance, GL_SIGNED_NORMALIZED) || isNormalized(f.intensity, GL_SIGNED_NORMALIZED) ||
        isNormalized(f.depth, GL_SIGNED_NORMALIZED) || (depthless && isNormalized(f.stencil, GL_SIGNED_NORMALIZED));
    pixelImageDefaultUnpack(context, d);
}

void initCompressedSourceDesc(GLContext* context, PixelImage* d, int32_t width, int32_t height, int32_t depth,
                              FormatIndex index, uint64_t address) {
    clientSource(d, width, height, depth, index, address);
    d->unsignedNormalized = d->signedNormalized = 0;
    pixelImageDefaultUnpack(context, d);
    if (d->compressedBlockSize == 0 || d->compressedBlockWidth == 0) {
        d->skipPixels = d->skipRows = d->skipImages = 0;
        d->rowLength = width;
        d->imageHeight = height;
    } else if (d->compressedBlockHeight == 0) {
        d->skipRows = d->skipImages = 0;
        d->imageHeight = height;
    } else if (d->compressedBlockDepth == 0) {
        d->skipImages = 0;
    }
}

void initTextureImageDestDesc(GLContext*, PixelImage* d, TextureObject* texture, uint32_t face, uint32_t level) {
    const TextureImage* image = textureImage(texture, face, level);
    d->destData = image ? image->data : nullptr;
    d->destControl = 0;
    d->destCount = 1;
    d->destX = d->destY = d->destZ = 0;
    d->destRowLength = image ? image->width : 0;
    d->destImageHeight = image ? levelImageHeight(texture, image) : 0;
    d->dimensionality = dimensionalityOf(texture->targetIndex);
    d->destFormat = image ? image->storageFormatIndex : kFormatNone;
    d->destElementBytes = d->destFormat == kFormatNone ? 0 : formatDesc(d->destFormat).elementBytes;
}

void initTextureSubImageDestDesc(GLContext* context, PixelImage* d, TextureObject* texture, uint32_t face,
                                 uint32_t level, int32_t x, int32_t y, int32_t z) {
    initTextureImageDestDesc(context, d, texture, face, level);
    const TextureImage* image = textureImage(texture, face, level);
    const int32_t border = image ? image->border : 0;
    // The border runs along the dimensions the target has.
    const TextureTargetIndex index = texture->targetIndex;
    d->destX = x + border;
    d->destY = y + (index == kTexture1D || index == kTexture1DArray ? 0 : border);
    d->destZ = z + (index == kTexture3D ? border : 0);
}

void initTextureImageSourceDesc(GLContext*, PixelImage* d, TextureObject* texture, const TextureImage* record,
                                const TextureImage* companion) {
    d->destData = record ? record->data : nullptr;
    d->destControl = 0;
    d->destCount = 1;
    d->destX = d->destY = d->destZ = 0;
    d->destFormat = companion ? companion->storageFormatIndex : record ? record->storageFormatIndex : kFormatNone;
    d->destElementBytes = d->destFormat == kFormatNone ? 0 : formatDesc(d->destFormat).elementBytes;
    d->textureLuminance = 0;
    if (const TextureImage* level = companion ? companion : record;
        level && level->formatIndex < kFormatIndexCount && d->destFormat < kFormatIndexCount) {
        const FormatDesc& asked = formatDesc(level->formatIndex);
        const FormatDesc& kept = formatDesc(d->destFormat);
        if (asked.luminance.bits && !asked.red.bits && kept.red.bits && !kept.luminance.bits)
            d->textureLuminance = asked.alpha.bits ? GL_LUMINANCE_ALPHA : GL_LUMINANCE;
    }
    d->destRowLength = record ? record->width : 0;
    d->destImageHeight = record ? levelImageHeight(texture, record) : 0;
    // A bordered 1D level keeps its border texels in the rows around the
    // image.
    if (record && texture->targetIndex == kTexture1D) d->destY = record->border;
    d->dimensionality = dimensionalityOf(texture->targetIndex);
}

void initTextureSubImageSourceDesc(GLContext* context, PixelImage* d, TextureObject* texture,
                                   const TextureImage* record, int32_t x, int32_t y, int32_t z) {
    initTextureImageSourceDesc(context, d, texture, record, nullptr);
    const int32_t border = record ? record->border : 0;
    // The border runs along the dimensions the target has, as for uploads.
    const TextureTargetIndex index = texture->targetIndex;
    d->destX = x + border;
    d->destY = y + (index == kTexture1D || index == kTexture1DArray ? 0 : border);
    d->destZ = z + (index == kTexture3D ? border : 0);
}

void initReadbackDestDesc(GLContext* context, PixelImage* d, int32_t width, int32_t height, int32_t depth,
                          FormatIndex index, uint64_t address) {
    clientSide(d, width, height, depth, index, address);
    d->unsignedNormalized = d->signedNormalized = 0;
    pixelImageDefaultPack(context, d);
    d->readback = 1;
}

void dropClientImages(PixelImage* d, const TextureObject* texture) {
    const TextureTargetIndex target = texture ? texture->targetIndex : kTexture2D;
    if (target == kTexture3D || target == kTexture2DArray || target == kTextureCubeMapArray) return;
    d->skipImages = 0;
    d->imageHeight = 0;
}

bool unpackClientSpan(GLContext* context, const TextureObject* texture, int32_t width, int32_t height, int32_t depth,
                      FormatIndex index, uint64_t* span) {
    // The context's descriptor: the validation runs before any conversion
    // fills it.
    PixelImage* source = contextPixelImage(context);
    if (!source) return false;
    if (formatDesc(index).compression != kCompressionNone)
        initCompressedSourceDesc(context, source, width, height, depth, index, 0);
    else
        initTexelSourceDesc(context, source, width, height, depth, index, 0);
    if (texture && formatDesc(index).compression == kCompressionNone) dropClientImages(source, texture);
    *span = pixelImageClientSpan(source);
    return true;
}

void uploadTexImageData(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t width,
                        int32_t height, int32_t depth, FormatIndex index, BufferObject* buffer, uint64_t data) {
    TextureImage* image = textureImage(texture, face, level);
    PixelImage* d = contextPixelImage(context);
    if (!image || !d) return;
    MappedSource source(context, buffer, data);
    if (source.base && allocTextureImageData(context, texture, face, level)) {
        initTexelSourceDesc(context, d, width, height, depth, index, uint64_t(uintptr_t(source.base)));
        dropClientImages(d, texture);
        initTextureImageDestDesc(context, d, texture, face, level);
        pixelImageClientLayout(context, d);
        pixelImageTextureLayout(context, d);
        if (!d->swapBytes)
            d->useUploadSwizzle =
                context->hooks.SelectUploadFormat && context->hooks.SelectUploadFormat(context, texture, face, level);
        pixelImageConvertSimple(context, d, formatIsIntegerForUpload(index) ? 0 : 1);
        if (image->internalFormat == GL_SR8_EXT && image->data) {
            // One byte a texel; never past the level's copy.
            const int64_t copy = image->imageSize * (image->layerCount > 1 ? image->layerCount : 1);
            const int64_t texels = int64_t(width) * height * depth;
            for (int64_t i = 0; i < texels && i < copy; ++i) image->data[i] = srgbToLinear(image->data[i]);
        }
    }
}

void uploadCompressedTexSubImageData(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level,
                                     int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth,
                                     FormatIndex index, int64_t byteCount, BufferObject* buffer, uint64_t data) {
    TextureImage* image = textureImage(texture, face, level);
    PixelImage* d = contextPixelImage(context);
    if (!image || !d) return;
    MappedSource source(context, buffer, data);
    if (!source.base || !allocTextureImageData(context, texture, face, level) || !image->data) return;
    const bool whole = x == 0 && y == 0 && width == image->width && height == image->height;
    const uint32_t flag = formatIsIntegerForUpload(index) ? 0 : 1;
    if (!whole && x >= 0 && y >= 0) {
        if (image->compressed) {
            // In the format's own blocks (ASTC's are up to 12 x 12, or
            // volumes), a 3D level's block slices one after another; never
            // past the level's copy nor the caller's bytes.
            const FormatDesc& f = formatDesc(image->storageFormatIndex);
            const int64_t blockBytes = f.block & 0xFF;
            const uint32_t bw = std::max(1u, (f.block >> 8) & 0xFFu), bh = std::max(1u, (f.block >> 16) & 0xFFu);
            const uint32_t bd = std::max(1u, f.block >> 24);
            const int64_t rowBlocks = blocks(width, bw), pitch = blocks(image->width, bw) * blockBytes;
            const int64_t levelRows = blocks(image->height, bh), rows = blocks(height, bh);
            const int64_t firstRow = y / bh, firstColumn = x / bw;
            const bool layered = textureIndexIsLayered(texture->targetIndex);
            const int64_t sliceBytes = pitch * levelRows;
            const int64_t slices = layered ? depth : blocks(depth, bd), firstSlice = layered ? z : z / bd;
            const uint8_t* from = source.base;
            int64_t left = byteCount;
            const int64_t rowBytes = rowBlocks * blockBytes;
            for (int64_t slice = firstSlice; slice < firstSlice + slices; ++slice) {
                TextureImage* target = layered ? textureImage(texture, uint32_t(slice), level) : image;
                if (!target || !target->data) break;
                const int64_t base = layered ? 0 : slice * sliceBytes;
                for (int64_t row = 0; row < rows && firstRow + row < levelRows; ++row) {
                    const int64_t at = base + (firstRow + row) * pitch + firstColumn * blockBytes;
                    if (left < rowBytes || at < 0 || at + rowBytes > target->imageSize) return;
                    memcpy(target->data + at, from, size_t(rowBytes));
                    from += rowBytes;
                    left -= rowBytes;
                }
            }
        } else {
            initTexelSourceDesc(context, d, width, height, depth, index, uint64_t(uintptr_t(source.base)));
            dropClientImages(d, texture);
            initTextureSubImageDestDesc(context, d, texture, face, level, x, y, face == 0 ? z : 0);
            pixelImageClientLayout(context, d);
            pixelImageTextureLayout(context, d);
            pixelImageConvertSimple(context, d, flag);
        }
        return;
    }
    if (image->compressed) {
        const int64_t room = image->compressedSize;
        memcpy(image->data, source.base, size_t(byteCount < room ? byteCount : room));
        return;
    }
    initTexelSourceDesc(context, d, width, height, depth, index, uint64_t(uintptr_t(source.base)));
    dropClientImages(d, texture);
    initTextureImageDestDesc(context, d, texture, face, level);
    pixelImageClientLayout(context, d);
    pixelImageTextureLayout(context, d);
    pixelImageConvertSimple(context, d, flag);
}

bool expandPaletteImage(uint32_t paletteFormat, int32_t width, int32_t height, const uint8_t* indices,
                        const uint8_t* palette, uint8_t* destination, uint32_t* internalFormat, uint32_t* format,
                        uint32_t* type) {
    const uint32_t row = paletteFormat - GL_PALETTE4_RGB8_OES;
    if (row >= sizeof kPaletteExpansions / sizeof kPaletteExpansions[0]) return false;
    const PaletteExpansion& e = kPaletteExpansions[row];
    if (internalFormat) *internalFormat = e.internalFormat;
    if (format) *format = e.format;
    if (type) *type = e.type;
    if (!palette || !indices || !destination) return true;
    e.expand(width, height, indices, palette, destination);
    return true;
}
