// Memory conversions: the stage list is chosen, the source is padded to
// whole block rows when it is compressed on the way (and the destination
// when it is decompressed), then a row runner walks the rows (and images)
// and calls the stages once per row, intermediate results alternating
// between spanA and spanB.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/services/cpum_maths.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/format_desc.h"
#include "gl/pixel/pixel_image.h"

namespace {

bool compressed(FormatIndex format) {
    return format < kFormatEmpty && formatDesc(format).compression != kCompressionNone;
}

int32_t rowSteps(const PixelImage* image, bool direct) {
    const bool blocks = image->srcBlockRows == 4 || image->dstBlockRows == 4 ||
                        (!direct && compressed(image->srcFormat) && compressed(image->dstFormat));
    return blocks ? int32_t((int64_t(image->height) + 3) / 4) : image->height;
}

void advance(PixelImage* image) {
    image->srcRow += image->srcRowStride * image->srcBlockRows;
    image->dstRow += image->dstRowStride * image->dstBlockRows;
}

// Runs stages first..last over one row: the first reads `input`, the last
// writes `output`, the others write spanA and spanB in turn. A row of more
// pixels than a span holds runs in pieces of one span each (whole bytes of
// a bitmap source), so no stage writes past a span.
void runRow(GLContext* context, PixelImage* image, int32_t first, int32_t last, const uint8_t* input, uint8_t* output) {
    const int32_t pixels = image->pixelsPerCall;
    const bool oneStage = first == last;
    if (oneStage || pixels <= kPixelSpanPixels || image->wideSpans[0]) {
        const void* in = input;
        uint8_t* spans[2] = {image->spanA, image->spanB};
        if (image->wideSpans[0]) spans[0] = image->wideSpans[0], spans[1] = image->wideSpans[1];
        for (int32_t s = first; s <= last; ++s) {
            void* out = s == last ? static_cast<void*>(output) : spans[(s - first) & 1];
            image->stages[s](context, image, in, out);
            in = out;
        }
        return;
    }
    // Pieces need a fixed byte step per pixel on both sides; four-row steps
    // have none and run in the conversion's wide spans, and a bitmap
    // destination is never wider than a span.
    if (image->srcBlockRows != 1 || image->dstBlockRows != 1 || image->dstPixelSize <= 0) return;
    const bool bitmapSource = image->srcPixelSize <= 0;
    for (int32_t done = 0; done < pixels; done += kPixelSpanPixels) {
        image->pixelsPerCall = pixels - done < kPixelSpanPixels ? pixels - done : kPixelSpanPixels;
        const uint8_t* in = input + (bitmapSource ? done / 8 : int64_t(done) * image->srcPixelSize);
        runRow(context, image, first, last, in, output + int64_t(done) * image->dstPixelSize);
    }
    image->pixelsPerCall = pixels;
}

// Block-row padding of one conversion. The temporaries hold every image
// of the conversion, each of whole block rows, and the image strides point
// into them while they are in use.
struct PaddedRows {
    uint8_t* source = nullptr;
    const uint8_t* realSource = nullptr;
    int64_t realSourceImageStride = 0;
    uint8_t* destination = nullptr;
    uint8_t* realDestination = nullptr;
    int64_t realDestinationImageStride = 0;
};

// Rows of each image rounded up to whole block rows; 0 when the image
// needs no padding or the temporary's size would not fit.
int64_t paddedRows(const PixelImage* image, int64_t stride) {
    const int64_t rows = image->height;
    const int64_t whole = (rows + 3) / 4 * 4;
    if (rows <= 0 || rows >= whole || stride <= 0 || image->depth <= 0) return 0;
    if (whole > INT64_MAX / stride / image->depth) return 0;
    return whole;
}

// Whole 4 x 4 blocks for the encoders: the missing rows of the last block
// row repeat the row above them. Each image is the `height` rows from its
// first row (the skips are already behind it), and the client's memory
// ends with the last pixel of the last row: neither the image height of
// the pixel store less the skipped rows nor whole padded rows are read.
bool padSource(GLContext* context, PixelImage* image, PaddedRows* padded) {
    if (image->srcBlockRows != 4) return true;
    const int64_t stride = image->srcRowStride;
    const int64_t whole = paddedRows(image, stride);
    if (whole == 0) return true;
    auto* copy = static_cast<uint8_t*>(calloc(size_t(whole * image->depth), size_t(stride)));
    if (!copy) return glRecordErrorIn(context, kGLOutOfMemory), false;
    const int64_t lastRow = int64_t(image->width) * image->srcPixelSize;
    const int64_t bytes = (image->height - 1) * stride + (lastRow < stride ? lastRow : stride);
    const int64_t repeat = bytes < stride ? bytes : stride;
    for (int32_t i = 0; i < image->depth; ++i) {
        uint8_t* to = copy + i * whole * stride;
        if (bytes > 0) memcpy(to, image->srcRow + i * image->srcImageStride, size_t(bytes));
        for (int64_t r = image->height; r < whole && repeat > 0; ++r)
            memcpy(to + r * stride, to + (r - 1) * stride, size_t(repeat));
    }
    padded->source = copy;
    padded->realSource = image->srcRow;
    padded->realSourceImageStride = image->srcImageStride;
    image->srcRow = copy;
    image->srcImageStride = whole * stride;
    return true;
}

// Whole block rows for the decoders, written into a temporary; unpad
// copies the real rows out.
bool padDestination(GLContext* context, PixelImage* image, PaddedRows* padded) {
    if (image->dstBlockRows != 4) return true;
    const int64_t stride = image->dstRowStride;
    const int64_t whole = paddedRows(image, stride);
    if (whole == 0) return true;
    auto* copy = static_cast<uint8_t*>(calloc(size_t(whole * image->depth), size_t(stride)));
    if (!copy) return glRecordErrorIn(context, kGLOutOfMemory), false;
    padded->destination = copy;
    padded->realDestination = image->dstRow;
    padded->realDestinationImageStride = image->dstImageStride;
    image->dstRow = copy;
    image->dstImageStride = whole * stride;
    return true;
}

// Frees the temporaries, the destination's after its real rows were copied
// out, and puts the real rows and strides back.
void unpad(PixelImage* image, const PaddedRows& padded) {
    if (padded.source) {
        free(padded.source);
        image->srcRow = padded.realSource;
        image->srcImageStride = padded.realSourceImageStride;
    }
    if (padded.destination) {
        const int64_t bytes = int64_t(image->width) * image->dstPixelSize;
        for (int32_t i = 0; i < image->depth; ++i)
            for (int64_t r = 0; r < image->height && bytes > 0; ++r)
                memcpy(padded.realDestination + i * padded.realDestinationImageStride + r * image->dstRowStride,
                       padded.destination + i * image->dstImageStride + r * image->dstRowStride, size_t(bytes));
        free(padded.destination);
        image->dstRow = padded.realDestination;
        image->dstImageStride = padded.realDestinationImageStride;
    }
}

void freeWideSpans(PixelImage* image) {
    free(image->wideSpans[0]);
    free(image->wideSpans[1]);
    image->wideSpans[0] = image->wideSpans[1] = nullptr;
}

// A chain of stages over four-row steps of more pixels than a span holds
// (block rows wider than 2,048 texels) runs in spans of the step's size.
bool makeWideSpans(GLContext* context, PixelImage* image) {
    image->wideSpans[0] = image->wideSpans[1] = nullptr;
    const bool blockSteps = image->srcBlockRows == 4 || image->dstBlockRows == 4;
    if (!blockSteps || image->stageCount < 2 || image->pixelsPerCall <= kPixelSpanPixels) return true;
    const size_t bytes = size_t(image->pixelsPerCall) * 16;
    image->wideSpans[0] = static_cast<uint8_t*>(calloc(1, bytes));
    image->wideSpans[1] = static_cast<uint8_t*>(calloc(1, bytes));
    if (image->wideSpans[0] && image->wideSpans[1]) return true;
    freeWideSpans(image);
    glRecordErrorIn(context, kGLOutOfMemory);
    return false;
}

}  // namespace

void pixelImageRunImages(GLContext* context, PixelImage* image, PixelRowRunner runner) {
    const uint8_t* srcStart = image->srcRow;
    uint8_t* dstStart = image->dstRow;
    for (int32_t i = 0; i < image->depth; ++i) {
        image->srcRow = srcStart + int64_t(i) * image->srcImageStride;
        image->dstRow = dstStart + int64_t(i) * image->dstImageStride;
        runner(context, image);
    }
    image->srcRow = srcStart;
    image->dstRow = dstStart;
}

void pixelRowsCopy(GLContext*, PixelImage* image) {
    const int64_t bytes = int64_t(image->srcElements) * image->srcElementSize * image->pixelsPerCall;
    int32_t steps = rowSteps(image, false);
    // Steps that lie back to back on both sides are one copy: a 64-row
    // read copied row by row paid the copy's start 64 times, more than the
    // bytes cost. Overlapping sides keep the row order's result.
    const bool backToBack = bytes > 0 && steps > 1 && image->srcRowStride * image->srcBlockRows == bytes &&
                            image->dstRowStride * image->dstBlockRows == bytes;
    if (backToBack) {
        const int64_t whole = bytes * steps;
        const uint8_t* from = image->srcRow;
        uint8_t* to = image->dstRow;
        if (to + whole <= from || from + whole <= to) {
            cpumCopyBytes(to, from, size_t(whole));
            image->srcRow += whole;
            image->dstRow += whole;
            steps = 0;
        }
    }
    for (int32_t step = steps; step > 0; --step) {
        if (bytes > 0) cpumCopyBytes(image->dstRow, image->srcRow, size_t(bytes));
        advance(image);
    }
}

void pixelRowsOneStage(GLContext* context, PixelImage* image) {
    for (int32_t step = rowSteps(image, false); step > 0; --step) {
        runRow(context, image, 0, 0, image->srcRow, image->dstRow);
        advance(image);
    }
}

void pixelRowsTwoStages(GLContext* context, PixelImage* image) {
    for (int32_t step = rowSteps(image, false); step > 0; --step) {
        runRow(context, image, 0, 1, image->srcRow, image->dstRow);
        advance(image);
    }
}

void pixelRowsChain(GLContext* context, PixelImage* image) {
    // The spans start zeroed as far as a step's stages reach into them (a
    // row's pieces are a span at most, four components of four bytes a
    // pixel): zeroing all of both, 256 KiB, was most of a small draw's or
    // read's time.
    const int64_t reach = int64_t(std::min(std::max(image->pixelsPerCall, 0), kPixelSpanPixels)) * 16;
    memset(image->spanA, 0, size_t(reach));
    memset(image->spanB, 0, size_t(reach));
    for (int32_t step = rowSteps(image, false); step > 0; --step) {
        runRow(context, image, 0, image->stageCount - 1, image->srcRow, image->dstRow);
        advance(image);
    }
}

void pixelRowsDirect(GLContext*, PixelImage* image) {
    const int64_t bytes = int64_t(image->width) * image->srcElements;
    for (int32_t step = rowSteps(image, true); step > 0; --step) {
        if (bytes > 0) cpumCopyBytes(image->dstRow, image->srcRow, size_t(bytes));
        advance(image);
    }
}

void pixelImageConvert(GLContext* context, PixelImage* image, int32_t kind) {
    if (image->width <= 0 || image->height <= 0 || image->depth <= 0 || !image->srcRow || !image->dstRow) return;
    if (!pixelImageChoosePipeline(context, image, kind)) return;
    PixelRowRunner runner = image->stageCount == 0   ? pixelRowsCopy
                            : image->stageCount == 1 ? pixelRowsOneStage
                            : image->stageCount == 2 ? pixelRowsTwoStages
                                                     : pixelRowsChain;
    if (image->convFilter)
        runner = kind == kPixelTransferSimple ? pixelRowsConvolve : pixelRowsConvolveSpan;
    else if (image->directCopy) {
        runner = pixelRowsDirect;
        image->directCopy = 0;
    }
    PaddedRows padded;
    if (!padSource(context, image, &padded) || !padDestination(context, image, &padded) ||
        !makeWideSpans(context, image)) {
        unpad(image, padded);
        return;
    }
    if (image->depth < 2)
        runner(context, image);
    else
        pixelImageRunImages(context, image, runner);
    freeWideSpans(image);
    unpad(image, padded);
}

void pixelImageConvertRead(GLContext* context, PixelImage* image) {
    image->applyTransfer = pixelFormatSkipsTransfer(image->srcFormat) ? 0 : 1;
    image->dimensions = 2;
    pixelImageConvert(context, image, kPixelTransferRead);
}

void pixelImageConvertCopyTex(GLContext* context, PixelImage* image) {
    image->applyTransfer = pixelFormatSkipsTransfer(image->srcFormat) ? 0 : 1;
    image->dimensions = int32_t(image->dimensionality);
    pixelImageConvert(context, image, kPixelTransferCopyTex);
}
