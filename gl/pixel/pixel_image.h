// The pixel-conversion descriptor: one scratch instance per context that
// texture uploads and read-backs fill (client side, texture side) before
// the pixel path lays out both sides and converts. The conversion stages
// of the pixel path are not built: a conversion copies rows when both sides
// have the same format and converts nothing otherwise.
#pragma once

#include <cstdint>

#include "gl/objects/format_desc.h"

struct GLContext;

struct PixelImage {
    // Client side.
    int32_t width, height, depth;
    uint64_t clientAddress;
    FormatIndex clientFormat;
    uint32_t clientCount;    // 1
    uint32_t clientControl;  // cleared
    int32_t swapBytes, lsbFirst;
    int32_t skipPixels, skipRows, skipImages;
    int32_t rowLength, imageHeight, alignment;
    uint8_t unsignedNormalized, signedNormalized;
    int32_t compressedBlockSize, compressedBlockWidth, compressedBlockHeight, compressedBlockDepth;
    uint32_t conversionState;  // cleared
    float scale;               // 1.0
    // Texture side.
    FormatIndex destFormat;
    uint8_t* destData;
    uint32_t destControl;  // cleared
    uint32_t destCount;    // 1
    int32_t destX, destY, destZ;
    int32_t destRowLength, destImageHeight;
    uint32_t destElementBytes;
    uint32_t dimensionality;
    uint8_t useUploadSwizzle;  // the hardware's answer to SelectUploadFormat
    uint32_t readback;         // 1 while a read-back conversion runs
    void* scratchBuffer;
    // Layouts (pixelImageClientLayout, pixel_image_layout).
    int64_t clientImageBytes;
    int32_t clientAlignment;
    int64_t clientRowStride, clientImageStride;
    uint64_t clientStart;
    int64_t destRowStride, destImageStride;
    uint8_t* destStart;
    uint32_t convertFlag;  // 0 keeps integer values, 1 normalizes
};
using TexelConvertDesc = PixelImage;

// The context's scratch descriptor, made on first use; null without memory.
PixelImage* contextPixelImage(GLContext* context);

// The unpack (pack) pixel-store state into the client side; a row length
// or image height of 0 stands for the width or height.
void pixelImageDefaultUnpack(GLContext* context, PixelImage* image);
void pixelImageDefaultPack(GLContext* context, PixelImage* image);
// Strides and the first byte of the client side under its pixel-store
// values; sets clientImageBytes and clientAlignment.
void pixelImageClientLayout(GLContext* context, PixelImage* image);
// Bytes from the client address to one past the last byte the conversion
// reads under the image's pixel-store values (the layout need not have
// run): skips, row length, image height and row alignment included.
// UINT64_MAX when the span does not fit in 64 bits or a store value is
// negative.
uint64_t pixelImageClientSpan(const PixelImage* image);
// Strides and the first byte of the texture side.
void pixel_image_layout(GLContext* context, PixelImage* image);
// Converts the client pixels into the texture side (flag 0 keeps integer
// values). Copies rows when both sides have one format; any other pair
// waits for the pixel path's conversion stages.
void pixelImageConvertSimple(GLContext* context, PixelImage* image, uint32_t flag);
