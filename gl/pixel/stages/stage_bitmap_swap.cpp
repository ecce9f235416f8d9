// Stages around the type conversions: GL_BITMAP rows to floats, byte swaps
// of 16- and 32-bit elements, the minifying copies of a row drawn with an
// x zoom below 1 (zoomRuns holds the source-pixel steps), and the gathers
// of a step's four source rows into one strip for a block compressor.
#include <cstring>

#include "gl/pixel/pixel_image.h"
#include "gl/pixel/stages/pixel_stages.h"

namespace {

// Bit `index` of a bitmap row from its first pixel on.
bool bitAt(const uint8_t* row, int64_t index, bool lsbFirst) {
    const uint8_t byte = row[index >> 3];
    const int bit = int(index & 7);
    return (lsbFirst ? byte >> bit : byte >> (7 - bit)) & 1;
}

// Calls take(pixel) for the first pixel and then every pixel the next
// zoomRuns entry further on, while the consumed count stays inside the row;
// at least one pixel is taken.
template <typename Take>
void eachZoomedPixel(const PixelImage* image, Take take) {
    int64_t at = 0;
    for (int k = 0;; ++k) {
        take(at);
        if (k >= int(sizeof image->zoomRuns / sizeof image->zoomRuns[0])) break;
        const int16_t step = image->zoomRuns[k];
        // A run of zero would never reach the end of the row.
        if (step <= 0) break;
        at += step;
        if (at >= image->pixelsPerCall) break;
    }
}

template <int Bytes>
void drawCopyZoomed(const PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    eachZoomedPixel(image, [&](int64_t pixel) {
        memcpy(out, in + pixel * Bytes, Bytes);
        out += Bytes;
    });
}

template <int Bytes>
void swapUnits(const void* input, void* output, int64_t units) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int64_t u = 0; u < units; ++u, in += Bytes, out += Bytes)
        for (int b = 0; b < Bytes; ++b) out[b] = in[Bytes - 1 - b];
}

template <int Bytes, bool Swap>
void copyZoomedElements(const PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    const int64_t pixelBytes = image->srcPixelSize;
    const int32_t elements = image->srcElements;
    eachZoomedPixel(image, [&](int64_t pixel) {
        const uint8_t* from = in + pixel * pixelBytes;
        if (Swap)
            swapUnits<Bytes>(from, out, elements);
        else
            memcpy(out, from, size_t(elements) * Bytes);
        out += int64_t(elements) * Bytes;
    });
}

int64_t units(int32_t pixels, int32_t pixelBytes, int unitBytes) {
    return pixels > 0 && pixelBytes > 0 ? int64_t(pixels) * pixelBytes / unitBytes : 0;
}

}  // namespace

void unpackBitmap(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* row = static_cast<const uint8_t*>(input);
    auto* out = static_cast<float*>(output);
    const bool lsbFirst = image->srcStore.lsbFirst != 0;
    for (int64_t p = 0; p < image->pixelsPerCall; ++p)
        out[p] = bitAt(row, image->srcBitOffset + p, lsbFirst) ? 1.0f : 0.0f;
}

void unpackBitmapZoomed(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* row = static_cast<const uint8_t*>(input);
    auto* out = static_cast<float*>(output);
    const bool lsbFirst = image->srcStore.lsbFirst != 0;
    if (image->pixelsPerCall <= 0) return;
    eachZoomedPixel(image,
                    [&](int64_t pixel) { *out++ = bitAt(row, image->srcBitOffset + pixel, lsbFirst) ? 1.0f : 0.0f; });
}

void drawCopyZoomed8(GLContext*, PixelImage* image, const void* input, void* output) {
    drawCopyZoomed<1>(image, input, output);
}

void drawCopyZoomed24(GLContext*, PixelImage* image, const void* input, void* output) {
    drawCopyZoomed<3>(image, input, output);
}

void drawCopyZoomed32(GLContext*, PixelImage* image, const void* input, void* output) {
    drawCopyZoomed<4>(image, input, output);
}

void byteSwap16(GLContext*, PixelImage* image, const void* input, void* output) {
    swapUnits<2>(input, output, units(image->pixelsPerCall, image->srcPixelSize, 2));
}

void byteSwap32(GLContext*, PixelImage* image, const void* input, void* output) {
    swapUnits<4>(input, output, units(image->pixelsPerCall, image->srcPixelSize, 4));
}

void byteSwap16Dest(GLContext*, PixelImage* image, const void* input, void* output) {
    swapUnits<2>(input, output, units(image->pixelsPerCall, image->dstPixelSize, 2));
}

void byteSwap32Dest(GLContext*, PixelImage* image, const void* input, void* output) {
    swapUnits<4>(input, output, units(image->pixelsPerCall, image->dstPixelSize, 4));
}

void byteSwap16Zoomed(GLContext*, PixelImage* image, const void* input, void* output) {
    if (image->pixelsPerCall > 0) copyZoomedElements<2, true>(image, input, output);
}

void byteSwap32Zoomed(GLContext*, PixelImage* image, const void* input, void* output) {
    if (image->pixelsPerCall > 0) copyZoomedElements<4, true>(image, input, output);
}

void copyZoomed8(GLContext*, PixelImage* image, const void* input, void* output) {
    if (image->pixelsPerCall > 0) copyZoomedElements<1, false>(image, input, output);
}

void copyZoomed16(GLContext*, PixelImage* image, const void* input, void* output) {
    if (image->pixelsPerCall > 0) copyZoomedElements<2, false>(image, input, output);
}

void copyZoomed32(GLContext*, PixelImage* image, const void* input, void* output) {
    if (image->pixelsPerCall > 0) copyZoomedElements<4, false>(image, input, output);
}

void gatherBlockRows(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    if (image->width <= 0 || image->srcPixelSize <= 0) return;
    const size_t rowBytes = size_t(image->width) * size_t(image->srcPixelSize);
    for (int r = 0; r < 4; ++r) memcpy(out + r * rowBytes, in + int64_t(r) * image->srcRowStride, rowBytes);
}

void gatherFloatRows(GLContext*, PixelImage* image, const void* input, void* output) {
    if (image->srcBlockRows <= 1 || image->width <= 0 || image->srcElements <= 0) return;
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    const int32_t rows = image->srcBlockRows < image->height ? image->srcBlockRows : image->height;
    const size_t rowBytes = size_t(image->width) * size_t(image->srcElements) * 4;
    for (int32_t r = 0; r < rows; ++r) memcpy(out + r * rowBytes, in + int64_t(r) * image->srcRowStride, rowBytes);
}
