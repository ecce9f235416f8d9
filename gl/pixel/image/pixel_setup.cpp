// The two sides of a conversion: their pixel-store sets (client memory
// under the pack or unpack state, internal storage tight) and their layouts
// (first row, strides, element counts, bit offset and whether rows need a
// swap or a bit shift).
#include <GL/gl.h>

#include "gl/context/gl_context.h"
#include "gl/objects/format_desc.h"
#include "gl/pixel/pixel_image.h"
#include "gl/context/pixel_store.h"

namespace {

struct SideLayout {
    const uint8_t* row;
    int64_t rowStride, imageStride;
    int32_t pixelSize, elements, elementSize, bitOffset;
    uint8_t plain;
};

int32_t ceilQuarter(int32_t value) { return value > 0 ? int32_t((int64_t(value) + 3) / 4) : value; }

SideLayout layoutSide(FormatIndex format, const PixelStoreLayout& store, const uint8_t* data, float rowsOffset,
                      int32_t rowStep) {
    SideLayout out{};
    const FormatDesc& desc = formatDesc(format);
    const bool bitmap = format == kFormatEmpty || desc.elementType == GL_BITMAP;
    int32_t rowLength = store.rowLength, imageHeight = store.imageHeight;
    int32_t skipPixels = store.skipPixels, skipRows = store.skipRows;
    if (format <= kFormatNone && desc.compression != kCompressionNone) {
        rowLength = ceilQuarter(rowLength);
        imageHeight = ceilQuarter(imageHeight);
        skipPixels = ceilQuarter(skipPixels);
        skipRows = ceilQuarter(skipRows);
    }
    int64_t rowBytes = 0;
    const int32_t elementSize = pixelFormatElementSize(format);
    if (elementSize > 0) {
        out.elements = int32_t(desc.elementsPerPixel);
        out.elementSize = elementSize;
        out.pixelSize = out.elements * elementSize;
        rowBytes = int64_t(rowLength) * out.pixelSize;
    }
    if (bitmap) rowBytes = (int64_t(rowLength) + 7) / 8;
    const int64_t alignment = store.alignment > 0 ? store.alignment : 1;
    rowBytes = (rowBytes + alignment - 1) / alignment * alignment;
    out.plain = !((bitmap && skipPixels % 8 != 0) || (store.swapBytes && elementSize > 1));
    if (bitmap) {
        out.bitOffset = skipPixels % 8;
        out.row = data + skipPixels / 8 + int64_t(skipRows) * rowBytes;
    } else {
        out.row = data + int64_t(skipPixels) * out.pixelSize + int64_t(rowsOffset) * rowBytes +
                  int64_t(store.skipImages) * rowBytes * imageHeight + int64_t(skipRows) * rowBytes * rowStep;
    }
    out.rowStride = rowBytes * rowStep;
    out.imageStride = rowBytes * imageHeight;
    return out;
}

// A pixel-store record as a side reads it; a row length or image height of
// 0 or less stands for the image's width or height.
void loadStore(PixelImage* image, const PixelStoreRecord& record, PixelStoreLayout* store) {
    *store = {record.swapBytes,  record.lsbFirst,  record.skipPixels,  record.skipRows,
              record.skipImages, record.rowLength, record.imageHeight, record.alignment};
    if (store->rowLength <= 0) store->rowLength = image->width;
    if (store->imageHeight <= 0) store->imageHeight = image->height;
    image->compressedBlock[0] = record.compressedBlockSize;
    image->compressedBlock[1] = record.compressedBlockWidth;
    image->compressedBlock[2] = record.compressedBlockHeight;
    image->compressedBlock[3] = record.compressedBlockDepth;
}

// Internal storage: no swap, no skips, rows of exactly the width, aligned
// to the element size.
PixelStoreLayout storageStore(const PixelImage* image, FormatIndex format) {
    const int32_t element = pixelFormatElementSize(format);
    return {0, 1, 0, 0, 0, image->width, image->height, element > 0 ? element : 1};
}

}  // namespace

bool pixelFormatSkipsTransfer(FormatIndex format) {
    const FormatDesc& d = formatDesc(format);
    auto integer = [](const FormatChannel& c) { return c.type == GL_INT || c.type == GL_UNSIGNED_INT; };
    if (integer(d.red) || integer(d.green) || integer(d.blue) || integer(d.alpha) || integer(d.luminance) ||
        integer(d.depth))
        return true;
    // Stencil indices are integers of every type, and GL shifts, offsets
    // and maps them all.
    return false;
}

void pixelImageSourceLayout(GLContext*, PixelImage* image) {
    const SideLayout side =
        layoutSide(image->srcFormat, image->srcStore, image->srcData, image->srcY, image->rowStep ? image->rowStep : 1);
    image->srcRow = side.row;
    image->srcRowStride = side.rowStride;
    image->srcPixelSize = side.pixelSize;
    image->srcImageStride = side.imageStride;
    image->srcElements = side.elements;
    image->srcElementSize = side.elementSize;
    image->srcPlain = side.plain;
    image->srcBitOffset = side.bitOffset;
}

void pixel_image_layout(GLContext*, PixelImage* image) {
    const SideLayout side = layoutSide(image->dstFormat, image->dstStore, image->dstData, 0.0f, 1);
    image->dstRow = const_cast<uint8_t*>(side.row);
    image->dstRowStride = side.rowStride;
    image->dstPixelSize = side.pixelSize;
    image->dstImageStride = side.imageStride;
    image->dstElements = side.elements;
    image->dstElementSize = side.elementSize;
    image->dstPlain = side.plain;
    image->dstBitOffset = side.bitOffset;
    image->clampToDest = 1;
    image->rawElements = 0;
}

// Display lists keep their client images tight: while a list executes the
// images are read with alignment 1, no skips and rows of the width.
void pixelImageSourceUnpackState(GLContext* context, PixelImage* image) {
    loadStore(image, unpackStateInForce(context), &image->srcStore);
}

void pixelImageDestPackState(GLContext* context, PixelImage* image) {
    loadStore(image, context->pixelStore.pack, &image->dstStore);
}

void pixelImageSetSourceClient(GLContext* context, PixelImage* image, int32_t width, int32_t height, int32_t depth,
                               FormatIndex format, const void* data) {
    image->width = width;
    image->height = height;
    image->depth = depth;
    image->srcFormat = format;
    image->srcData = static_cast<const uint8_t*>(data);
    pixelImageSourceUnpackState(context, image);
    pixelImageSourceLayout(context, image);
}

void pixelImageSetDestClient(GLContext* context, PixelImage* image, FormatIndex format, void* data) {
    image->dstFormat = format;
    image->dstData = static_cast<uint8_t*>(data);
    pixelImageDestPackState(context, image);
    pixel_image_layout(context, image);
    image->drawX = 0.0f;
    image->zoomX = 1.0f;
}

void pixelImageSetSourceStorage(GLContext* context, PixelImage* image, int32_t width, int32_t height, int32_t depth,
                                FormatIndex format, const void* data) {
    image->width = width;
    image->height = height;
    image->depth = depth;
    image->srcFormat = format;
    image->srcData = static_cast<const uint8_t*>(data);
    image->srcStore = storageStore(image, format);
    pixelImageSourceLayout(context, image);
    image->dimensions = 0;
}

void pixelImageSetDest(GLContext* context, PixelImage* image, FormatIndex format, void* data) {
    image->dstFormat = format;
    image->dstData = static_cast<uint8_t*>(data);
    image->dstStore = storageStore(image, format);
    pixel_image_layout(context, image);
    image->dimensions = 0;
}

void pixelImageSetDestOffset(GLContext* context, PixelImage* image, int32_t x, int32_t y, FormatIndex format,
                             void* data) {
    image->dstFormat = format;
    image->dstData = static_cast<uint8_t*>(data);
    image->dstStore = storageStore(image, format);
    image->dstStore.skipPixels = x;
    image->dstStore.skipRows = y;
    pixel_image_layout(context, image);
}
