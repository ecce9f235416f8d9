// The choice of the imaging stages of a pipeline, in the order GL applies
// the operations: colour table, convolution with its scale and bias and
// the post-convolution table, colour matrix with its scale and bias and the
// post-colour-matrix table, then histogram and minmax. What the derived
// pixel state leaves out, or a record that cannot run (a filter without an
// image, a table without entries), appends nothing.
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_context.h"
#include "gl/objects/format_desc.h"
#include "gl/pixel/imaging/imaging_stages.h"
#include "gl/context/imaging_state.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_pipeline.h"

namespace {

// Appends a stage; a full list gets a count past the final slot, which the
// builder refuses.
void append(PixelImage* image, PixelStage stage) {
    if (!stage) return;
    if (image->stageCount >= kPixelFinalStage) {
        image->stageCount = kPixelFinalStage + 1;
        return;
    }
    image->stages[image->stageCount++] = stage;
}

uint32_t opsOf(GLContext* context) {
    const PixelPathDerived* d = pixelPathDerivedOf(context);
    return d ? d->imagingOps : 0;
}

uint32_t baseOf(FormatIndex index) { return index < kFormatEmpty ? formatDesc(index).baseFormat : 0; }

}  // namespace

void chooseColorTableStage(GLContext* context, PixelImage* image) {
    if (opsOf(context) & kImagingOpColorTable) append(image, stageColorTable);
}

void chooseConvolutionStages(GLContext* context, PixelImage* image) {
    const PixelPathDerived* d = pixelPathDerivedOf(context);
    if (!d) return;
    const ConvolutionFilter* filter = nullptr;
    if (image->dimensions == 1)
        filter = d->filter1D;
    else if (image->dimensions == 2 || image->dimensions == 3)
        filter = d->filter2D;
    else
        return;
    const PixelConvolveKernel kernel = chooseConvolveKernel(filter);
    if (kernel) {
        image->convFilter = const_cast<ConvolutionFilter*>(filter);
        image->convKernel = kernel;
        image->convStageIndex = image->stageCount;
        if (image->dimensions == 1) {
            append(image, stageConvolve1D);
            image->convDelayRows = image->convExtraRows = 0;
        } else if (filter->borderMode == GL_REDUCE) {
            append(image, stageConvolve2DReduce);
            image->convDelayRows = filter->height - 1;
            image->convExtraRows = 0;
        } else {
            append(image, stageConvolve2DBorder);
            image->convDelayRows = image->convExtraRows = filter->height - (filter->height / 2 + 1);
        }
        if (d->imagingOps & kImagingOpPostConvolutionScaleBias) append(image, stagePostConvolutionScaleBias);
    } else {
        image->convFilter = nullptr;
    }
    if (d->imagingOps & kImagingOpPostConvolutionColorTable) append(image, stagePostConvolutionColorTable);
}

void chooseColorMatrixStages(GLContext* context, PixelImage* image) {
    const uint32_t ops = opsOf(context);
    if (ops & kImagingOpColorMatrix)
        append(image, ops & kImagingOpPostColorMatrixScaleBias ? stageColorMatrixScaleBias : stageColorMatrix);
    else if (ops & kImagingOpPostColorMatrixScaleBias)
        append(image, stagePostColorMatrixScaleBias);
    if (ops & kImagingOpPostColorMatrixColorTable) append(image, stagePostColorMatrixColorTable);
}

bool chooseHistogramMinmaxStages(GLContext* context, PixelImage* image) {
    const uint32_t ops = opsOf(context);
    const ImagingState& im = context->imaging;
    if (ops & kImagingOpHistogram) {
        const bool sink = im.histogram.sink != 0;
        append(image, chooseHistogramStage(baseOf(im.histogram.formatIndex), sink));
        if (sink) return true;
    }
    if (ops & kImagingOpMinmax) {
        const bool sink = im.minmax.sink != 0;
        append(image, chooseMinmaxStage(baseOf(im.minmax.formatIndex), sink));
        return sink;
    }
    return false;
}

bool pixelChooseImagingStages(GLContext* context, PixelImage* image, bool* sink) {
    chooseColorTableStage(context, image);
    chooseConvolutionStages(context, image);
    chooseColorMatrixStages(context, image);
    *sink = chooseHistogramMinmaxStages(context, image);
    // A sink whose operation has no member for its format still stores
    // nothing.
    if (*sink) append(image, pixelStageNop);
    return image->stageCount <= kPixelFinalStage;
}
