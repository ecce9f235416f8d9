// The imaging records of a context: defaults, release and the lookups the
// imaging commands make by target.
#include "gl/context/imaging_state.h"
#include "gl/objects/format_desc.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/pixel/imaging_state.h"

namespace {

// The tables in their record order: the three tables, then their proxies.
constexpr uint32_t kTableTargets[kImagingColorTables] = {
    GL_COLOR_TABLE,       GL_POST_CONVOLUTION_COLOR_TABLE,       GL_POST_COLOR_MATRIX_COLOR_TABLE,
    GL_PROXY_COLOR_TABLE, GL_PROXY_POST_CONVOLUTION_COLOR_TABLE, GL_PROXY_POST_COLOR_MATRIX_COLOR_TABLE,
};
constexpr uint32_t kConvolutionTargets[kImagingConvolutionFilters] = {GL_CONVOLUTION_1D, GL_CONVOLUTION_2D,
                                                                      GL_SEPARABLE_2D};
constexpr FormatIndex kFilterStartFormat = 146;
constexpr FormatIndex kMinmaxStartFormat = 165;
// The bit pattern 0x7F7FFFFF: the start of every minimum.
constexpr float kLargestFloat = 3.4028235e38f;

void unknownTarget(GLContext* context) {
    if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
}

}  // namespace

void imagingStateDefaults(ImagingState* imaging) {
    memset(imaging, 0, sizeof *imaging);
    for (uint32_t i = 0; i < kImagingColorTables; ++i) {
        ColorTable& t = imaging->colorTables[i];
        t.target = kTableTargets[i];
        t.formatIndex = kFormatNone;
        for (float& s : t.scale) s = 1.0f;
    }
    for (uint32_t i = 0; i < kImagingConvolutionFilters; ++i) {
        ConvolutionFilter& f = imaging->convolutionFilters[i];
        f.target = kConvolutionTargets[i];
        f.formatIndex = kFilterStartFormat;
        for (float& s : f.filterScale) s = 1.0f;
        f.borderMode = GL_REDUCE;
    }
    imaging->histogram.formatIndex = kFormatNone;
    imaging->proxyHistogram.formatIndex = kFormatNone;
    imaging->minmax.formatIndex = kMinmaxStartFormat;
}

void freeImagingState(GLContext* context) {
    ImagingState& imaging = context->imaging;
    for (ColorTable& t : imaging.colorTables) {
        free(t.values);
        t.values = nullptr;
    }
    for (ConvolutionFilter& f : imaging.convolutionFilters) {
        free(f.values);
        f.values = nullptr;
    }
    for (HistogramState* h : {&imaging.histogram, &imaging.proxyHistogram}) {
        free(h->counts);
        h->counts = nullptr;
        h->countsBytes = 0;
    }
}

ColorTable* getColorTableState(GLContext* context, uint32_t target, uint8_t* proxy) {
    *proxy = 1;
    for (uint32_t i = 0; i < kImagingColorTables; ++i) {
        if (kTableTargets[i] != target) continue;
        *proxy = i >= kImagingColorTables / 2;
        return &context->imaging.colorTables[i];
    }
    unknownTarget(context);
    return nullptr;
}

ConvolutionFilter* getConvolutionParamBlock(GLContext* context, uint32_t target) {
    for (uint32_t i = 0; i < kImagingConvolutionFilters; ++i)
        if (kConvolutionTargets[i] == target) return &context->imaging.convolutionFilters[i];
    return nullptr;
}

HistogramState* getHistogramState(GLContext* context, uint32_t target, uint8_t* proxy) {
    if (target == GL_HISTOGRAM || target == GL_PROXY_HISTOGRAM) {
        *proxy = target == GL_PROXY_HISTOGRAM;
        return *proxy ? &context->imaging.proxyHistogram : &context->imaging.histogram;
    }
    unknownTarget(context);
    return nullptr;
}

MinmaxState* getMinmaxState(GLContext* context, uint32_t target) {
    if (target == GL_MINMAX) return &context->imaging.minmax;
    unknownTarget(context);
    return nullptr;
}

uint32_t imagingComponentCount(FormatIndex index) {
    if (index >= kFormatEmpty) return 0;
    switch (formatDesc(index).baseFormat) {
    case GL_ALPHA:
    case GL_ALPHA_INTEGER:
    case GL_LUMINANCE:
    case GL_LUMINANCE_INTEGER_EXT: return 1;
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE_ALPHA_INTEGER_EXT: return 2;
    case GL_RGB:
    case GL_RGB_INTEGER: return 3;
    case GL_RGBA:
    case GL_RGBA_INTEGER: return 4;
    default: return 0;
    }
}

void resetMinmaxValues(GLContext*, MinmaxState* minmax) {
    const uint32_t n = imagingComponentCount(minmax->formatIndex);
    for (uint32_t i = 0; i < n; ++i) {
        minmax->values[i] = kLargestFloat;
        minmax->values[n + i] = -kLargestFloat;
    }
}
