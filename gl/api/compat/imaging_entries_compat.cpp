// The imaging entries: argument checks (refused between glBegin and glEnd
// first), the flush of pending vertices where a table changes, then the
// pixel path's operation. The parameter commands and queries and
// glHistogram's definition do their work here.
#include "gl/api/compat/imaging_entries_compat.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/context/gl_context.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/pixel/imaging/imaging_commands.h"
#include "gl/pixel/imaging_checks.h"
#include "gl/context/imaging_state.h"
#include "gl/pixel/imaging_state.h"

namespace {

constexpr int64_t kHistogramBytesLimit = 0x20000;

// A user framebuffer bound for reading must be complete and single-sampled.
bool readFramebufferUsable(GLContext* context) {
    auto* read = static_cast<FramebufferObject*>(context->readFramebuffer);
    if (!read || read->head.name == 0) return true;
    return checkFramebufferCompleteness(context, read) && read->sampleBuffers != 1;
}

bool refused(GLContext* context, uint32_t error) {
    if (!error) return false;
    refuse(context, error);
    return true;
}

uint32_t baseOf(FormatIndex f) {
    if (f == kFormatEmpty) return GL_COLOR_INDEX;
    return f < kFormatEmpty ? formatDesc(f).baseFormat : 0;
}

bool borderModeAccepted(int32_t mode) {
    return mode == GL_REDUCE || mode == GL_IGNORE_BORDER_HP || mode == GL_CONSTANT_BORDER ||
           mode == GL_REPLICATE_BORDER;
}

template <typename T>
void convolutionParameter(GLContext* context, GLenum target, GLenum pname, const T* params, bool integer) {
    if (insideBeginEnd(context)) return;
    const bool checks = entryChecks(context);
    ConvolutionFilter* filter = getConvolutionParamBlock(context, target);
    if (checks) {
        if (!params) return refuse(context, kGLInvalidValue);
        if (!filter) return refuse(context, kGLInvalidEnum);
    }
    compatFlushPendingVertices(context);
    if (!filter || !params) return;
    switch (pname) {
    case GL_CONVOLUTION_BORDER_MODE: {
        const double v = double(params[0]);
        const int32_t mode = integer ? int32_t(params[0]) : (std::fabs(v) < 2147483648.0 ? int32_t(v) : 0);
        if (borderModeAccepted(mode)) {
            filter->borderMode = uint32_t(mode);
            return;
        }
        break;
    }
    case GL_CONVOLUTION_FILTER_SCALE:
        for (int c = 0; c < 4; ++c) filter->filterScale[c] = float(params[c]);
        return;
    case GL_CONVOLUTION_FILTER_BIAS:
        for (int c = 0; c < 4; ++c) filter->filterBias[c] = float(params[c]);
        return;
    case GL_CONVOLUTION_BORDER_COLOR:
        for (int c = 0; c < 4; ++c) {
            if (!integer) {
                filter->borderColor[c] = float(params[c]);
                continue;
            }
            const double v = double(params[c]) * (1.0 / 2147483647.0);
            filter->borderColor[c] = float(v < -1.0 ? -1.0 : v);
        }
        return;
    default: break;
    }
    if (checks) refuse(context, kGLInvalidEnum);
}

template <typename T>
void getConvolutionParameter(GLContext* context, GLenum target, GLenum pname, T* params) {
    if (insideBeginEnd(context)) return;
    const bool checks = entryChecks(context);
    if (checks && !params) return refuse(context, kGLInvalidValue);
    const ConvolutionFilter* f = getConvolutionParamBlock(context, target);
    if (!f) {
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    if (!params) return;
    const GLLimits& limits = context->limits;
    auto four = [params](const float* v) {
        for (int c = 0; c < 4; ++c) params[c] = T(v[c]);
    };
    switch (pname) {
    case GL_CONVOLUTION_BORDER_MODE: params[0] = T(f->borderMode); return;
    case GL_CONVOLUTION_FILTER_SCALE: return four(f->filterScale);
    case GL_CONVOLUTION_FILTER_BIAS: return four(f->filterBias);
    case GL_CONVOLUTION_BORDER_COLOR: return four(f->borderColor);
    case GL_CONVOLUTION_FORMAT: params[0] = T(baseOf(f->formatIndex)); return;
    case GL_CONVOLUTION_WIDTH: params[0] = T(f->width); return;
    case GL_CONVOLUTION_HEIGHT: params[0] = T(f->height); return;
    case GL_MAX_CONVOLUTION_WIDTH:
        params[0] = T(target == GL_CONVOLUTION_1D   ? limits.maxConvolution1DWidth
                      : target == GL_CONVOLUTION_2D ? limits.maxConvolution2DWidth
                                                    : limits.maxSeparable2DWidth);
        return;
    case GL_MAX_CONVOLUTION_HEIGHT:
        params[0] = T(target == GL_CONVOLUTION_1D   ? 0u
                      : target == GL_CONVOLUTION_2D ? limits.maxConvolution2DHeight
                                                    : limits.maxSeparable2DHeight);
        return;
    default:
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
}

template <typename T>
void colorTableParameter(GLContext* context, GLenum target, GLenum pname, const T* params) {
    if (insideBeginEnd(context)) return;
    const bool checks = entryChecks(context);
    if (checks && !params) return refuse(context, kGLInvalidValue);
    uint8_t proxy = 1;
    ColorTable* table = getColorTableState(context, target, &proxy);
    if (!table) return;  // the lookup recorded its error
    if (proxy) {
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    compatFlushPendingVertices(context);
    if (!params) return;
    float* into = pname == GL_COLOR_TABLE_SCALE ? table->scale : pname == GL_COLOR_TABLE_BIAS ? table->bias : nullptr;
    if (!into) {
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    for (int c = 0; c < 4; ++c) into[c] = float(params[c]);
}

template <typename T>
void getColorTableParameter(GLContext* context, GLenum target, GLenum pname, T* params) {
    if (insideBeginEnd(context)) return;
    const bool checks = entryChecks(context);
    if (checks && !params) return refuse(context, kGLInvalidValue);
    uint8_t proxy = 1;
    const ColorTable* table = getColorTableState(context, target, &proxy);
    if (!table || !params) return;
    const FormatDesc* d = table->formatIndex < kFormatEmpty ? &formatDesc(table->formatIndex) : nullptr;
    switch (pname) {
    case GL_COLOR_TABLE_SCALE:
    case GL_COLOR_TABLE_BIAS: {
        if (proxy) {
            if (checks) refuse(context, kGLInvalidEnum);
            return;
        }
        const float* v = pname == GL_COLOR_TABLE_SCALE ? table->scale : table->bias;
        for (int c = 0; c < 4; ++c) params[c] = T(v[c]);
        return;
    }
    case GL_COLOR_TABLE_FORMAT: params[0] = T(baseOf(table->formatIndex)); return;
    case GL_COLOR_TABLE_WIDTH: params[0] = T(table->width); return;
    case GL_COLOR_TABLE_RED_SIZE: params[0] = T(d ? d->red.bits : 0); return;
    case GL_COLOR_TABLE_GREEN_SIZE: params[0] = T(d ? d->green.bits : 0); return;
    case GL_COLOR_TABLE_BLUE_SIZE: params[0] = T(d ? d->blue.bits : 0); return;
    case GL_COLOR_TABLE_ALPHA_SIZE: params[0] = T(d ? d->alpha.bits : 0); return;
    case GL_COLOR_TABLE_LUMINANCE_SIZE: params[0] = T(d ? d->luminance.bits : 0); return;
    case GL_COLOR_TABLE_INTENSITY_SIZE: params[0] = T(d ? d->intensity.bits : 0); return;
    default:
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
}

bool filterReadRefused(GLContext* context, GLenum target, bool separable, GLenum format, GLenum type) {
    if (!entryChecks(context)) return false;
    const bool known =
        separable ? target == GL_SEPARABLE_2D : target == GL_CONVOLUTION_1D || target == GL_CONVOLUTION_2D;
    if (!known) return refused(context, kGLInvalidEnum);
    return refused(context, validateConvolutionFilterSize(context, target, 0, 0, GL_RGBA, format, type));
}

}  // namespace

// ---- Convolution ----------------------------------------------------------

void glConvolutionFilter1D_compat_body(GLContext* context, GLenum target, GLenum internalformat, GLsizei width,
                                       GLenum format, GLenum type, const void* image) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (target != GL_CONVOLUTION_1D) return refuse(context, kGLInvalidEnum);
        if (refused(context, validateConvolutionFilterSize(context, target, width, 1, internalformat, format, type)))
            return;
    }
    compatFlushPendingVertices(context);
    implConvolutionFilter1D(context, target, internalformat, width, format, type, image);
}

void glConvolutionFilter2D_compat_body(GLContext* context, GLenum target, GLenum internalformat, GLsizei width,
                                       GLsizei height, GLenum format, GLenum type, const void* image) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (target != GL_CONVOLUTION_2D) return refuse(context, kGLInvalidEnum);
        if (refused(context,
                    validateConvolutionFilterSize(context, target, width, height, internalformat, format, type)))
            return;
    }
    compatFlushPendingVertices(context);
    implConvolutionFilter2D(context, target, internalformat, width, height, format, type, image);
}

void glSeparableFilter2D_compat_body(GLContext* context, GLenum target, GLenum internalformat, GLsizei width,
                                     GLsizei height, GLenum format, GLenum type, const void* row, const void* column) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (target != GL_SEPARABLE_2D) return refuse(context, kGLInvalidEnum);
        if (refused(context,
                    validateConvolutionFilterSize(context, target, width, height, internalformat, format, type)))
            return;
    }
    compatFlushPendingVertices(context);
    implSeparableFilter2D(context, target, internalformat, width, height, format, type, row, column);
}

void glCopyConvolutionFilter1D_compat_body(GLContext* context, GLenum target, GLenum internalformat, GLint x, GLint y,
                                           GLsizei width) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (!readFramebufferUsable(context)) return refuse(context, kGLInvalidFramebufferOperation);
        if (target != GL_CONVOLUTION_1D) return refuse(context, kGLInvalidEnum);
        if (refused(context,
                    validateConvolutionFilterSize(context, target, width, 1, internalformat, GL_RGBA, GL_FLOAT)))
            return;
    }
    compatFlushPendingVertices(context);
    implCopyConvolutionFilter1D(context, target, internalformat, x, y, width);
}

void glCopyConvolutionFilter2D_compat_body(GLContext* context, GLenum target, GLenum internalformat, GLint x, GLint y,
                                           GLsizei width, GLsizei height) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (!readFramebufferUsable(context)) return refuse(context, kGLInvalidFramebufferOperation);
        if (target != GL_CONVOLUTION_2D) return refuse(context, kGLInvalidEnum);
        if (refused(context,
                    validateConvolutionFilterSize(context, target, width, height, internalformat, GL_RGBA, GL_FLOAT)))
            return;
    }
    compatFlushPendingVertices(context);
    implCopyConvolutionFilter2D(context, target, internalformat, x, y, width, height);
}

void glGetConvolutionFilter_compat_body(GLContext* context, GLenum target, GLenum format, GLenum type, void* image) {
    if (insideBeginEnd(context) || filterReadRefused(context, target, false, format, type)) return;
    implGetConvolutionFilter(context, target, format, type, image);
}

void glGetSeparableFilter_compat_body(GLContext* context, GLenum target, GLenum format, GLenum type, void* row,
                                      void* column, void* span) {
    if (insideBeginEnd(context) || filterReadRefused(context, target, true, format, type)) return;
    implGetSeparableFilter(context, target, format, type, row, column, span);
}

void glConvolutionParameterfv_compat_body(GLContext* context, GLenum target, GLenum pname, const GLfloat* params) {
    convolutionParameter(context, target, pname, params, false);
}

void glConvolutionParameteriv_compat_body(GLContext* context, GLenum target, GLenum pname, const GLint* params) {
    convolutionParameter(context, target, pname, params, true);
}

// The scalar forms set the border mode alone: the other parameters take four
// values, and their one value must not be read as four, refused or not.
void glConvolutionParameterf_compat_body(GLContext* context, GLenum target, GLenum pname, GLfloat param) {
    if (insideBeginEnd(context)) return;
    if (pname != GL_CONVOLUTION_BORDER_MODE) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    convolutionParameter(context, target, pname, &param, false);
}

void glConvolutionParameteri_compat_body(GLContext* context, GLenum target, GLenum pname, GLint param) {
    if (insideBeginEnd(context)) return;
    if (pname != GL_CONVOLUTION_BORDER_MODE) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    convolutionParameter(context, target, pname, &param, true);
}

void glGetConvolutionParameterfv_compat_body(GLContext* context, GLenum target, GLenum pname, GLfloat* params) {
    getConvolutionParameter(context, target, pname, params);
}

void glGetConvolutionParameteriv_compat_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    getConvolutionParameter(context, target, pname, params);
}

// ---- Histogram and minmax ---------------------------------------------------

void glHistogram_compat_body(GLContext* context, GLenum target, GLsizei width, GLenum internalformat, GLboolean sink) {
    if (insideBeginEnd(context)) return;
    const bool checks = entryChecks(context);
    uint32_t bytesPerBin = 0;
    const FormatIndex format = histogramFormat(internalformat, &bytesPerBin);
    if (checks) {
        if (target != GL_HISTOGRAM && target != GL_PROXY_HISTOGRAM) return refuse(context, kGLInvalidEnum);
        if (format == kFormatNone) return refuse(context, kGLInvalidEnum);
        if (width < 0 || (width & (width - 1))) return refuse(context, kGLInvalidValue);
    }
    compatFlushPendingVertices(context);
    uint8_t proxy = 0;
    HistogramState* h = getHistogramState(context, target, &proxy);
    if (!h || format == kFormatNone) return;
    // A negative width (unchecked) is as large as it gets.
    const int64_t bytes = width < 0 ? kHistogramBytesLimit + 1 : int64_t(width) * bytesPerBin;
    if (bytes > kHistogramBytesLimit) {
        h->width = 0;
        h->formatIndex = kFormatNone;
        if (!proxy && checks) refuse(context, GL_TABLE_TOO_LARGE);
        return;
    }
    if (!proxy) {
        free(h->counts);
        const size_t rounded = size_t(bytes) / 4 * 4;
        h->counts = static_cast<uint32_t*>(calloc(rounded ? rounded : 1, 1));
        if (!h->counts) {
            // No counts: nothing counts into a histogram that has none.
            h->countsBytes = 0;
            h->width = 0;
            h->formatIndex = kFormatNone;
            if (checks && bytes) refuse(context, kGLOutOfMemory);
            return;
        }
    }
    h->countsBytes = uint32_t(bytes);
    h->width = width;
    h->formatIndex = format;
    h->sink = sink ? 1 : 0;
    if (!proxy && width != 0) implHistogram(context, target, width, internalformat, h->sink, h);
}

void glMinmax_compat_body(GLContext* context, GLenum target, GLenum internalformat, GLboolean sink) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        uint32_t bytes = 0;
        if (target != GL_MINMAX || histogramFormat(internalformat, &bytes) == kFormatNone)
            return refuse(context, kGLInvalidEnum);
    }
    compatFlushPendingVertices(context);
    if (MinmaxState* m = getMinmaxState(context, target)) implMinmax(context, target, internalformat, sink ? 1 : 0, m);
}

void glResetHistogram_compat_body(GLContext* context, GLenum target) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && target != GL_HISTOGRAM) return refuse(context, kGLInvalidEnum);
    compatFlushPendingVertices(context);
    uint8_t proxy = 0;
    if (HistogramState* h = getHistogramState(context, target, &proxy)) implResetHistogram(context, target, h);
}

void glResetMinmax_compat_body(GLContext* context, GLenum target) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && target != GL_MINMAX) return refuse(context, kGLInvalidEnum);
    compatFlushPendingVertices(context);
    if (MinmaxState* m = getMinmaxState(context, target)) implResetMinmax(context, target, m);
}

void glGetHistogram_compat_body(GLContext* context, GLenum target, GLboolean reset, GLenum format, GLenum type,
                                void* values) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (target != GL_HISTOGRAM) return refuse(context, kGLInvalidEnum);
        if (refused(context, validateImagingFormatType(format, type))) return;
    }
    uint8_t proxy = 0;
    HistogramState* h = getHistogramState(context, target, &proxy);
    if (!h || proxy) return;
    implGetHistogram(context, target, reset, format, type, values, h);
}

void glGetMinmax_compat_body(GLContext* context, GLenum target, GLboolean reset, GLenum format, GLenum type,
                             void* values) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (target != GL_MINMAX) return refuse(context, kGLInvalidEnum);
        if (refused(context, validateImagingFormatType(format, type))) return;
    }
    compatFlushPendingVertices(context);
    implGetMinmax(context, target, reset, format, type, values);
}

void glGetHistogramParameterfv_compat_body(GLContext* context, GLenum target, GLenum pname, GLfloat* params) {
    if (insideBeginEnd(context)) return;
    compatFlushPendingVertices(context);
    getHistogramParameterImpl(context, target, pname, params, GL_FLOAT);
}

void glGetHistogramParameteriv_compat_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    if (insideBeginEnd(context)) return;
    compatFlushPendingVertices(context);
    getHistogramParameterImpl(context, target, pname, params, GL_INT);
}

void glGetMinmaxParameterfv_compat_body(GLContext* context, GLenum target, GLenum pname, GLfloat* params) {
    getMinmaxParameterImpl(context, target, pname, params, GL_FLOAT);
}

void glGetMinmaxParameteriv_compat_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    getMinmaxParameterImpl(context, target, pname, params, GL_INT);
}

// ---- Colour tables ----------------------------------------------------------

void glColorTable_compat_body(GLContext* context, GLenum target, GLenum internalformat, GLsizei width, GLenum format,
                              GLenum type, const void* table) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) &&
        refused(context, validateColorTable(context, target, internalformat, width, format, type)))
        return;
    compatFlushPendingVertices(context);
    implColorTable(context, target, internalformat, width, format, type, table);
}

void glCopyColorTable_compat_body(GLContext* context, GLenum target, GLenum internalformat, GLint x, GLint y,
                                  GLsizei width) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (!readFramebufferUsable(context)) return refuse(context, kGLInvalidFramebufferOperation);
        if (refused(context, validateColorTable(context, target, internalformat, width, GL_RGBA, GL_FLOAT))) return;
    }
    compatFlushPendingVertices(context);
    implCopyColorTable(context, target, internalformat, x, y, width);
}

void glColorSubTable_compat_body(GLContext* context, GLenum target, GLsizei start, GLsizei count, GLenum format,
                                 GLenum type, const void* data) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && refused(context, validateColorSubTable(context, target, start, count, format, type)))
        return;
    compatFlushPendingVertices(context);
    implColorSubTable(context, target, start, count, format, type, data);
}

void glCopyColorSubTable_compat_body(GLContext* context, GLenum target, GLsizei start, GLint x, GLint y,
                                     GLsizei width) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context)) {
        if (!readFramebufferUsable(context)) return refuse(context, kGLInvalidFramebufferOperation);
        if (refused(context, validateColorSubTable(context, target, start, width, GL_RGBA, GL_FLOAT))) return;
    }
    compatFlushPendingVertices(context);
    implCopyColorSubTable(context, target, start, x, y, width);
}

void glGetColorTable_compat_body(GLContext* context, GLenum target, GLenum format, GLenum type, void* table) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && refused(context, validateColorTable(context, target, GL_RGB, 0, format, type))) return;
    implGetColorTable(context, target, format, type, table);
}

void glColorTableParameterfv_compat_body(GLContext* context, GLenum target, GLenum pname, const GLfloat* params) {
    colorTableParameter(context, target, pname, params);
}

void glColorTableParameteriv_compat_body(GLContext* context, GLenum target, GLenum pname, const GLint* params) {
    colorTableParameter(context, target, pname, params);
}

void glGetColorTableParameterfv_compat_body(GLContext* context, GLenum target, GLenum pname, GLfloat* params) {
    getColorTableParameter(context, target, pname, params);
}

void glGetColorTableParameteriv_compat_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    getColorTableParameter(context, target, pname, params);
}
