// Memory conversions: the stage list is chosen, the source is padded to
// whole block rows when it is compressed on the way (and the destination
// when it is decompressed), then a row runner walks the rows (and images)
// and calls the stages once per row, intermediate results alternating
// between spanA and spanB.
#include <cstdlib>
#include <cstring>

#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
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
    if (oneStage || pixels <= kPixelSpanPixels) {
        const void* in = input;
        uint8_t* spans[2] = {image->spanA, image->spanB};
        for (int32_t s = first; s <= last; ++s) {
            void* out = s == last ? static_cast<void*>(output) : spans[(s - first) & 1];
            image->stages[s](context, image, in, out);
            in = out;
        }
        return;
    }
    // Pieces need a fixed byte step per pixel on both sides; four-row steps
    // and bitmap destinations have none, and are not run.
    if (image->srcBlockRows != 1 || image->dstBlockRows != 1 || image->dstPixelSize <= 0) return;
    const bool bitmapSource = image->srcPixelSize <= 0;
    for (int32_t done = 0; done < pixels; done += kPixelSpanPixels) {
        image->pixelsPerCall = pixels - done < kPixelSpanPixels ? pixels - done : kPixelSpanPixels;
        const uint8_t* in = input + (bitmapSource ? done / 8 : int64_t(done) * image->srcPixelSize);
        runRow(context, image, first, last, in, output + int64_t(done) * image->dstPixelSize);
    }
    image->pixelsPerCall = pixels;
}

struct PaddedRows {
    uint8_t* source = nullptr;
    uint8_t* destination = nullptr;
    uint8_t* realDestination = nullptr;
    int64_t realRows = 0;
};

// Whole 4 x 4 blocks for the encoders: the missing rows of the last block
// row repeat the row above them.
bool padSource(GLContext* context, PixelImage* image, PaddedRows* padded) {
    if (image->srcBlockRows != 4) return true;
    const int64_t rows = int64_t(image->srcStore.imageHeight) - image->srcStore.skipRows;
    const int64_t whole = (rows + 3) / 4 * 4;
    const int64_t stride = image->srcRowStride;
    if (rows <= 0 || rows >= whole || stride <= 0) return true;
    auto* copy = static_cast<uint8_t*>(calloc(size_t(whole), size_t(stride)));
    if (!copy) return glRecordErrorIn(context, kGLOutOfMemory), false;
    const int64_t bytes = rows * stride - int64_t(image->srcStore.skipPixels) * image->srcPixelSize;
    if (bytes > 0) memcpy(copy, image->srcRow, size_t(bytes));
    const int64_t repeat = bytes < stride ? bytes : stride;
    for (int64_t r = rows; r < whole && repeat > 0; ++r)
        memcpy(copy + r * stride, copy + (r - 1) * stride, size_t(repeat));
    padded->source = copy;
    image->srcRow = copy;
    return true;
}

bool padDestination(GLContext* context, PixelImage* image, PaddedRows* padded) {
    if (image->dstBlockRows != 4) return true;
    const int64_t rows = int64_t(image->dstStore.imageHeight) - image->dstStore.skipRows;
    const int64_t whole = (rows + 3) / 4 * 4;
    const int64_t stride = image->dstRowStride;
    if (rows <= 0 || rows >= whole || stride <= 0) return true;
    auto* copy = static_cast<uint8_t*>(calloc(size_t(whole), size_t(stride)));
    if (!copy) return glRecordErrorIn(context, kGLOutOfMemory), false;
    padded->destination = copy;
    padded->realDestination = image->dstRow;
    padded->realRows = rows;
    image->dstRow = copy;
    return true;
}

void unpad(PixelImage* image, const PaddedRows& padded, const uint8_t* sourceRow) {
    if (padded.source) {
        free(padded.source);
        image->srcRow = sourceRow;
    }
    if (padded.destination) {
        const int64_t rows = image->height < padded.realRows ? image->height : padded.realRows;
        const int64_t bytes = int64_t(image->width) * image->dstPixelSize;
        for (int64_t r = 0; r < rows && bytes > 0; ++r)
            memcpy(padded.realDestination + r * image->dstRowStride, padded.destination + r * image->dstRowStride,
                   size_t(bytes));
        free(padded.destination);
        image->dstRow = padded.realDestination;
    }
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
    for (int32_t step = rowSteps(image, false); step > 0; --step) {
        if (bytes > 0) memcpy(image->dstRow, image->srcRow, size_t(bytes));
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
    memset(image->spanA, 0, sizeof image->spanA);
    memset(image->spanB, 0, sizeof image->spanB);
    for (int32_t step = rowSteps(image, false); step > 0; --step) {
        runRow(context, image, 0, image->stageCount - 1, image->srcRow, image->dstRow);
        advance(image);
    }
}

void pixelRowsDirect(GLContext*, PixelImage* image) {
    const int64_t bytes = int64_t(image->width) * image->srcElements;
    for (int32_t step = rowSteps(image, true); step > 0; --step) {
        if (bytes > 0) memcpy(image->dstRow, image->srcRow, size_t(bytes));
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
    if (image->directCopy) {
        runner = pixelRowsDirect;
        image->directCopy = 0;
    }
    const uint8_t* sourceRow = image->srcRow;
    PaddedRows padded;
    if (!padSource(context, image, &padded) || !padDestination(context, image, &padded)) {
        unpad(image, PaddedRows{padded.source, nullptr, nullptr, 0}, sourceRow);
        return;
    }
    if (image->depth < 2)
        runner(context, image);
    else
        pixelImageRunImages(context, image, runner);
    unpad(image, padded, sourceRow);
}

void pixelImageConvertRead(GLContext* context, PixelImage* image) {
    image->applyTransfer = pixelFormatSkipsTransfer(image->srcFormat) ? 0 : 1;
    pixelImageConvert(context, image, kPixelTransferRead);
}

void pixelImageConvertCopyTex(GLContext* context, PixelImage* image) {
    image->applyTransfer = pixelFormatSkipsTransfer(image->srcFormat) ? 0 : 1;
    pixelImageConvert(context, image, kPixelTransferCopyTex);
}
