// The row runners of a conversion with a convolution filter. The filter
// stage needs rows before its first output row (the delay steps run the
// stages only up to it) and rows after the last source row to drain its
// history (the extra steps start at it, with no source row read). The 16
// row buffers the filter keeps its history in exist for one run.
#include <cstdlib>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/pixel/pixel_image.h"

namespace {

constexpr size_t kConvolutionRowBuffers = 16;
constexpr size_t kConvolutionRowBufferBytes = 524288;

// The row buffers of one run, freed with it.
class ConvolutionBuffers {
public:
    ConvolutionBuffers(GLContext* context, PixelImage* image) : image_(image) {
        image->convBuffers = calloc(kConvolutionRowBuffers, kConvolutionRowBufferBytes);
        if (!image->convBuffers) glRecordErrorIn(context, kGLOutOfMemory);
    }
    ~ConvolutionBuffers() {
        free(image_->convBuffers);
        image_->convBuffers = nullptr;
    }
    ConvolutionBuffers(const ConvolutionBuffers&) = delete;
    ConvolutionBuffers& operator=(const ConvolutionBuffers&) = delete;
    bool made() const { return image_->convBuffers != nullptr; }

private:
    PixelImage* image_;
};

// Runs stages first..last of one step: `input` feeds the first, every stage
// but the last writes the span it did not read, the last writes dstRow.
void runStep(GLContext* context, PixelImage* image, int32_t first, int32_t last, const void* input) {
    for (int32_t s = first; s <= last; ++s) {
        void* output = s == last               ? static_cast<void*>(image->dstRow)
                       : input == image->spanA ? static_cast<void*>(image->spanB)
                                               : static_cast<void*>(image->spanA);
        image->stages[s](context, image, input, output);
        input = output;
    }
}

// A stage list the runner can walk: the filter stage inside it, every slot
// filled, and rows a span holds (the filter's rows are never split).
bool runnable(const PixelImage* image) {
    if (image->stageCount < 1 || image->stageCount > kPixelFinalStage) return false;
    if (image->convStageIndex < 0 || image->convStageIndex >= image->stageCount) return false;
    if (image->convDelayRows < 0 || image->convExtraRows < 0) return false;
    if (image->pixelsPerCall > kPixelSpanPixels) return false;
    for (int32_t s = 0; s < image->stageCount; ++s)
        if (!image->stages[s]) return false;
    return true;
}

}  // namespace

void pixelRowsConvolve(GLContext* context, PixelImage* image) {
    if (!runnable(image)) return;
    ConvolutionBuffers buffers(context, image);
    if (!buffers.made()) return;
    const int32_t width = image->width, pixels = image->pixelsPerCall;
    const int64_t rows = int64_t(image->height) + image->convExtraRows;
    const int64_t steps = image->srcBlockRows == 4 ? (rows + 3) / 4 : rows;
    for (int64_t i = 0; i < steps; ++i) {
        // A narrowing filter set both for the rest of the last row.
        image->width = width;
        image->pixelsPerCall = pixels;
        image->convRow = int32_t(i);
        const int32_t last = i < image->convDelayRows ? image->convStageIndex : image->stageCount - 1;
        if (i < image->height) {
            runStep(context, image, 0, last, image->srcRow);
            image->srcRow += image->srcRowStride * image->srcBlockRows;
        } else {
            runStep(context, image, image->convStageIndex, last, image->spanA);
        }
        if (i >= image->convDelayRows) image->dstRow += image->dstRowStride;
    }
    image->width = width;
    image->pixelsPerCall = pixels;
}

// The read-back kinds: the source is the framebuffer's copy in memory, so
// the first stage reads srcRow as in the other memory runners; srcY keeps
// counting the framebuffer rows read.
void pixelRowsConvolveSpan(GLContext* context, PixelImage* image) {
    if (!runnable(image)) return;
    ConvolutionBuffers buffers(context, image);
    if (!buffers.made()) return;
    const int32_t width = image->width, pixels = image->pixelsPerCall;
    const int64_t steps = int64_t(image->height) + image->convExtraRows;
    for (int64_t i = 0; i < steps; ++i) {
        // A narrowing filter set both for the rest of the last row.
        image->width = width;
        image->pixelsPerCall = pixels;
        image->convRow = int32_t(i);
        const int32_t last = i < image->convDelayRows ? image->convStageIndex : image->stageCount - 1;
        if (i < image->height) {
            runStep(context, image, 0, last, image->srcRow);
            image->srcRow += image->srcRowStride;
        } else {
            runStep(context, image, image->convStageIndex, last, image->spanA);
        }
        image->srcY += float(image->rowStep);
        if (i >= image->convDelayRows) image->dstRow += image->dstRowStride;
    }
    image->width = width;
    image->pixelsPerCall = pixels;
}
