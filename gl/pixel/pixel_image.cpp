// The texture view of the pixel-conversion descriptor: the client image and
// the level laid out under their pixel-store values and mapped onto the
// source and destination sides, and the simple conversion (a row copy
// between sides that hold the same bytes, the conversion stages otherwise).
#include "gl/pixel/pixel_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/services/cpum_maths.h"
#include "gl/context/gl_context.h"
#include "gl/objects/format_desc.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/context/pixel_store.h"

namespace {

int64_t bytesPerPixel(FormatIndex index) { return (int64_t(formatDesc(index).bitsPerPixel) + 7) / 8; }

int64_t blocks(int64_t size, uint32_t edge) { return edge ? (size + edge - 1) / edge : size; }

bool compressedFormat(FormatIndex index) { return formatDesc(index).compression != kCompressionNone; }

void copyStore(PixelImage* image, const PixelStoreRecord& store) {
    image->swapBytes = store.swapBytes;
    image->lsbFirst = store.lsbFirst;
    image->skipPixels = store.skipPixels;
    image->skipRows = store.skipRows;
    image->skipImages = store.skipImages;
    image->rowLength = store.rowLength ? store.rowLength : image->width;
    image->imageHeight = store.imageHeight ? store.imageHeight : image->height;
    image->alignment = store.alignment ? store.alignment : 1;
    image->compressedBlockSize = store.compressedBlockSize;
    image->compressedBlockWidth = store.compressedBlockWidth;
    image->compressedBlockHeight = store.compressedBlockHeight;
    image->compressedBlockDepth = store.compressedBlockDepth;
}

void copySameBytes(PixelImage* image);

// The same bytes stand for the same texels on both sides: one layout of
// channels, element type and size; colour space alone may differ.
bool sameBytes(FormatIndex a, FormatIndex b) {
    if (a == b) return true;
    const FormatDesc& x = formatDesc(a);
    const FormatDesc& y = formatDesc(b);
    if (x.compression != kCompressionNone || y.compression != kCompressionNone) return false;
    auto channels = [](const FormatDesc& d) {
        return d.red.bits == 0 && d.green.bits == 0 && d.blue.bits == 0 && d.alpha.bits == 0 && d.luminance.bits == 0 &&
               d.intensity.bits == 0 && d.depth.bits == 0 && d.stencil.bits == 0;
    };
    if (channels(x) || channels(y)) return false;
    return x.bitsPerPixel == y.bitsPerPixel && x.elementType == y.elementType && x.red.bits == y.red.bits &&
           x.green.bits == y.green.bits && x.blue.bits == y.blue.bits && x.alpha.bits == y.alpha.bits &&
           x.luminance.bits == y.luminance.bits && x.intensity.bits == y.intensity.bits &&
           x.depth.bits == y.depth.bits && x.stencil.bits == y.stencil.bits && x.red.type == y.red.type &&
           x.alpha.type == y.alpha.type && x.baseFormat == y.baseFormat;
}

// The client image as a side of the conversion.
PixelStoreLayout clientStore(const PixelImage* image) {
    return {image->swapBytes,  image->lsbFirst,  image->skipPixels,  image->skipRows,
            image->skipImages, image->rowLength, image->imageHeight, image->alignment};
}

// The level: tight rows of its own width, at the region's offsets.
PixelStoreLayout levelStore(const PixelImage* image) {
    const int32_t element = pixelFormatElementSize(image->destFormat);
    return {0,
            1,
            image->destX,
            image->destY,
            image->destZ,
            image->destRowLength,
            image->destImageHeight,
            element > 0 ? element : 1};
}

void mapSide(GLContext* context, PixelImage* image, bool source, FormatIndex format, const uint8_t* data,
             const PixelStoreLayout& store) {
    image->textureView = 1;
    image->rowStep = 1;
    image->srcBlockRows = image->dstBlockRows = 1;
    image->zoomX = image->zoomY = 1.0f;
    if (source) {
        image->srcFormat = format;
        image->srcData = data;
        image->srcStore = store;
        image->srcY = 0.0f;
        pixelImageSourceLayout(context, image);
    } else {
        image->dstFormat = format;
        image->dstData = const_cast<uint8_t*>(data);
        image->dstStore = store;
        pixel_image_layout(context, image);
    }
}

void copySameBytes(PixelImage* image) {
    if (!image->destStart || !image->clientStart) return;
    const FormatDesc& desc = formatDesc(image->destFormat);
    int64_t rowBytes = int64_t(image->width) * bytesPerPixel(image->destFormat);
    int64_t rows = image->height;
    if (compressedFormat(image->destFormat)) {
        rowBytes = blocks(image->width, (desc.block >> 8) & 0xFF) * int64_t(desc.block & 0xFF);
        rows = blocks(image->height, (desc.block >> 16) & 0xFF);
    }
    auto* client = reinterpret_cast<uint8_t*>(uintptr_t(image->clientStart));
    // Rows without a gap between them on both sides (a tightly packed
    // client image into a region as wide as its level) go as one copy per
    // image: a call a row was a fifth of a small upload's time.
    if (rowBytes > 0 && image->destRowStride == rowBytes && image->clientRowStride == rowBytes) {
        const size_t bytes = size_t(rowBytes * rows);
        for (int32_t z = 0; z < image->depth; ++z) {
            uint8_t* level = image->destStart + z * image->destImageStride;
            uint8_t* memory = client + z * image->clientImageStride;
            if (image->readback)
                cpumCopyBytes(memory, level, bytes);
            else
                cpumCopyBytes(level, memory, bytes);
        }
        return;
    }
    for (int32_t z = 0; z < image->depth; ++z)
        for (int64_t y = 0; y < rows; ++y) {
            uint8_t* level = image->destStart + z * image->destImageStride + y * image->destRowStride;
            uint8_t* memory = client + z * image->clientImageStride + y * image->clientRowStride;
            // A read-back runs the other way: the texture side is the source.
            if (image->readback)
                memcpy(memory, level, size_t(rowBytes));
            else
                memcpy(level, memory, size_t(rowBytes));
        }
}

}  // namespace

void pixelImageReset(PixelImage* image) {
    // A clear the compiler knows the size of it writes in place as a string
    // store (`rep stosq`), which some cores start slowly: 42 ns for these
    // 864 bytes against 9 ns in the library's vector loop, a tenth of a
    // one-pixel read. The empty statement hides the size.
    size_t bytes = offsetof(PixelImage, spanA);
    __asm__("" : "+r"(bytes));
    memset(image, 0, bytes);
    image->clampToDest = 1;
    image->applyTransfer = 1;
    image->rowStep = 1;
    image->srcBlockRows = image->dstBlockRows = 1;
    image->zoomX = image->zoomY = 1.0f;
}

uint8_t* pixelImageReadStore(PixelImage* image, size_t bytes) {
    // A cache line's alignment: the copy from the GPU's page-aligned rows
    // then keeps both sides at one offset in a line (see cpumCopyBytes).
    constexpr size_t kAlignment = 64;
    if (bytes == 0) bytes = 1;
    if (image->readStore && image->readStoreBytes >= bytes) return image->readStore;
    if (bytes > SIZE_MAX - kAlignment) return nullptr;
    const size_t rounded = (bytes + kAlignment - 1) & ~(kAlignment - 1);
    auto* grown = static_cast<uint8_t*>(aligned_alloc(kAlignment, rounded));
    if (!grown) return nullptr;
    if (image->readData == image->readStore) image->readData = nullptr;
    free(image->readStore);
    image->readStore = grown;
    image->readStoreBytes = rounded;
    return grown;
}

void pixelImageDropRead(PixelImage* image) {
    if (image->readData != image->readStore && !image->readBorrowed) free(image->readData);
    image->readData = nullptr;
    image->readBorrowed = 0;
}

void pixelImageFreeStore(PixelImage* image) {
    pixelImageDropRead(image);
    free(image->readStore);
    image->readStore = nullptr;
    image->readStoreBytes = 0;
}

void pixelImageDefaultUnpack(GLContext* context, PixelImage* image) { copyStore(image, unpackStateInForce(context)); }

void pixelImageDefaultPack(GLContext* context, PixelImage* image) { copyStore(image, context->pixelStore.pack); }

void pixelImageClientLayout(GLContext* context, PixelImage* image) {
    const FormatDesc& desc = formatDesc(image->clientFormat);
    const int64_t rowPixels = image->rowLength > 0 ? image->rowLength : image->width;
    const int64_t imageRows = image->imageHeight > 0 ? image->imageHeight : image->height;
    if (compressedFormat(image->clientFormat)) {
        const uint32_t block = desc.block;
        image->clientRowStride = blocks(rowPixels, (block >> 8) & 0xFF) * int64_t(block & 0xFF);
        image->clientImageStride = image->clientRowStride * blocks(imageRows, (block >> 16) & 0xFF);
        image->clientStart = image->clientAddress;
        image->clientAlignment = int32_t(block & 0xFF);
    } else {
        const int64_t pixel = bytesPerPixel(image->clientFormat);
        const int64_t element = desc.elementBytes ? desc.elementBytes : (pixel ? pixel : 1);
        const int64_t align = image->alignment > 0 ? image->alignment : 1;
        const int64_t rowBytes = rowPixels * pixel;
        // Rows start on the alignment unless the elements are at least
        // that large.
        image->clientRowStride = element >= align ? rowBytes : (rowBytes + align - 1) / align * align;
        image->clientImageStride = image->clientRowStride * imageRows;
        image->clientStart =
            image->clientAddress + uint64_t(image->skipImages * image->clientImageStride +
                                            image->skipRows * image->clientRowStride + image->skipPixels * pixel);
        image->clientAlignment = int32_t(element);
    }
    image->clientImageBytes = image->clientImageStride * (image->depth > 0 ? image->depth : 1);
    mapSide(context, image, !image->readback, image->clientFormat,
            reinterpret_cast<const uint8_t*>(uintptr_t(image->clientAddress)), clientStore(image));
}

uint64_t pixelImageClientSpan(const PixelImage* image) {
    if (image->width <= 0 || image->height <= 0 || image->depth <= 0) return 0;
    constexpr uint64_t kTooLarge = UINT64_MAX;
    if (image->skipPixels < 0 || image->skipRows < 0 || image->skipImages < 0 || image->rowLength < 0 ||
        image->imageHeight < 0)
        return kTooLarge;
    // Every step is checked: the store values reach 2^31 each, so their
    // products leave 64 bits long before a buffer could hold them.
    bool wrapped = false;
    auto mul = [&wrapped](uint64_t a, uint64_t b) {
        uint64_t r = 0;
        wrapped |= __builtin_mul_overflow(a, b, &r);
        return r;
    };
    auto add = [&wrapped](uint64_t a, uint64_t b) {
        uint64_t r = 0;
        wrapped |= __builtin_add_overflow(a, b, &r);
        return r;
    };
    const FormatDesc& desc = formatDesc(image->clientFormat);
    const uint64_t rowPixels = uint64_t(image->rowLength > 0 ? image->rowLength : image->width);
    const uint64_t imageRows = uint64_t(image->imageHeight > 0 ? image->imageHeight : image->height);
    uint64_t rowStride = 0, imageStride = 0, start = 0, rowBytes = 0, rows = 0;
    if (compressedFormat(image->clientFormat)) {
        const uint32_t block = desc.block;
        const uint64_t blockBytes = block & 0xFF;
        rowStride = mul(uint64_t(blocks(int64_t(rowPixels), (block >> 8) & 0xFF)), blockBytes);
        imageStride = mul(rowStride, uint64_t(blocks(int64_t(imageRows), (block >> 16) & 0xFF)));
        rowBytes = uint64_t(blocks(image->width, (block >> 8) & 0xFF)) * blockBytes;
        rows = uint64_t(blocks(image->height, (block >> 16) & 0xFF));
    } else {
        const uint64_t pixel = uint64_t(bytesPerPixel(image->clientFormat));
        const uint64_t element = desc.elementBytes ? desc.elementBytes : (pixel ? pixel : 1);
        const uint64_t align = image->alignment > 0 ? uint64_t(image->alignment) : 1;
        const uint64_t packed = mul(rowPixels, pixel);
        rowStride = element >= align ? packed : mul(add(packed, align - 1) / align, align);
        imageStride = mul(rowStride, imageRows);
        start = add(add(mul(uint64_t(image->skipImages), imageStride), mul(uint64_t(image->skipRows), rowStride)),
                    mul(uint64_t(image->skipPixels), pixel));
        rowBytes = mul(uint64_t(image->width), pixel);
        rows = uint64_t(image->height);
    }
    const uint64_t last = add(mul(uint64_t(image->depth - 1), imageStride), mul(rows - 1, rowStride));
    const uint64_t end = add(add(start, last), rowBytes);
    return wrapped ? kTooLarge : end;
}

void pixelImageTextureLayout(GLContext* context, PixelImage* image) {
    const FormatDesc& desc = formatDesc(image->destFormat);
    if (compressedFormat(image->destFormat)) {
        const uint32_t block = desc.block;
        const uint32_t bw = (block >> 8) & 0xFF, bh = (block >> 16) & 0xFF;
        image->destRowStride = blocks(image->destRowLength, bw) * int64_t(block & 0xFF);
        image->destImageStride = image->destRowStride * blocks(image->destImageHeight, bh);
        image->destStart = image->destData ? image->destData + image->destZ * image->destImageStride +
                                                 blocks(image->destY, bh) * image->destRowStride +
                                                 blocks(image->destX, bw) * int64_t(block & 0xFF)
                                           : nullptr;
        mapSide(context, image, image->readback, image->destFormat, image->destData, levelStore(image));
        return;
    }
    const int64_t pixel = bytesPerPixel(image->destFormat);
    image->destRowStride = int64_t(image->destRowLength) * pixel;
    image->destImageStride = image->destRowStride * image->destImageHeight;
    image->destStart = image->destData ? image->destData + image->destZ * image->destImageStride +
                                             image->destY * image->destRowStride + image->destX * pixel
                                       : nullptr;
    mapSide(context, image, image->readback, image->destFormat, image->destData, levelStore(image));
}

void pixelImageConvertSimple(GLContext* context, PixelImage* image, uint32_t flag) {
    image->convertFlag = flag;
    image->applyTransfer = uint8_t(flag);
    // An upload is convolved by the filter of its texture's dimensions; a
    // read-back and the imaging tables' own transfers are not.
    if (image->textureView) image->dimensions = image->readback ? 0 : int32_t(image->dimensionality);
    // The texture view copies rows between sides that hold the same bytes
    // (compressed levels included) as they are.
    const bool swapped = image->swapBytes && pixelFormatElementSize(image->clientFormat) > 1;
    const bool transfer = flag && !image->readback && context && pixelTransferInForce(context);
    if (image->textureView && !swapped && !transfer && !(image->readback && image->textureLuminance) &&
        sameBytes(image->clientFormat, image->destFormat)) {
        copySameBytes(image);
        return;
    }
    pixelImageConvert(context, image, kPixelTransferSimple);
}
