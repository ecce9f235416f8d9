// Core-profile entries of the bounded imaging reads (colour table,
// convolution and separable filters, histogram, minmax). The caller's sizes
// bound every write, whether or not the context checks arguments: a result
// that does not fit writes nothing.
#include "gl/api/core/entry_frame.h"
#include "gl/api/state_query_entries.h"
#include "gl/pixel/imaging_checks.h"
#include "gl/pixel/imaging_reads.h"
#include "gl/context/imaging_state.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/imaging_state.h"

namespace {

uint64_t bufferBytes(GLsizei size) { return size > 0 ? uint64_t(size) : 0; }

// The filter reads check target, format and type; the sizes do not matter.
bool filterReadAccepted(GLContext* context, GLenum target, bool separable, GLenum format, GLenum type) {
    if (!entryChecks(context)) return true;
    const bool known =
        separable ? target == GL_SEPARABLE_2D : target == GL_CONVOLUTION_1D || target == GL_CONVOLUTION_2D;
    if (!known) {
        refuse(context, kGLInvalidEnum);
        return false;
    }
    if (const uint32_t error = validateConvolutionFilterSize(context, target, 0, 0, GL_RGBA, format, type)) {
        refuse(context, error);
        return false;
    }
    return true;
}

}  // namespace

void glGetnColorTable_core_body(GLContext* context, GLenum target, GLenum format, GLenum type, GLsizei bufSize,
                                void* table) {
    if (entryChecks(context)) {
        if (const uint32_t error = validateColorTable(context, target, GL_RGB, 0, format, type))
            return refuse(context, error);
    }
    getColorTableImpl(context, target, format, type, table, bufferBytes(bufSize));
}

void glGetnConvolutionFilter_core_body(GLContext* context, GLenum target, GLenum format, GLenum type, GLsizei bufSize,
                                       void* image) {
    if (!filterReadAccepted(context, target, false, format, type)) return;
    implGetnConvolutionFilter(context, target, format, type, bufSize, image);
}

void glGetnSeparableFilter_core_body(GLContext* context, GLenum target, GLenum format, GLenum type, GLsizei rowBufSize,
                                     void* row, GLsizei columnBufSize, void* column, void* span) {
    if (!filterReadAccepted(context, target, true, format, type)) return;
    implGetnSeparableFilter(context, target, format, type, rowBufSize, row, columnBufSize, column, span);
}

void glGetnHistogram_core_body(GLContext* context, GLenum target, GLboolean reset, GLenum format, GLenum type,
                               GLsizei bufSize, void* values) {
    if (entryChecks(context) && target != GL_HISTOGRAM) return refuse(context, kGLInvalidEnum);
    uint8_t proxy = 0;
    HistogramState* histogram = getHistogramState(context, target, &proxy);
    if (!histogram || !histogram->counts) return;
    if (entryChecks(context) && uint64_t(histogram->countsBytes) > bufferBytes(bufSize))
        return refuse(context, kGLInvalidOperation);
    implGetnHistogram(context, target, reset, format, type, bufSize, values, histogram, contextPixelImage(context));
}

void glGetnMinmax_core_body(GLContext* context, GLenum target, GLboolean reset, GLenum format, GLenum type,
                            GLsizei bufSize, void* values) {
    if (entryChecks(context)) {
        if (target != GL_MINMAX) return refuse(context, kGLInvalidEnum);
        if (const uint32_t error = validateImagingFormatType(format, type)) return refuse(context, error);
    }
    MinmaxState* minmax = getMinmaxState(context, target);
    if (!minmax) return;
    if (entryChecks(context) && uint64_t(minmaxRequiredBytes(minmax)) > bufferBytes(bufSize))
        return refuse(context, kGLInvalidOperation);
    implGetnMinmax(context, target, reset, format, type, bufSize, values, contextPixelImage(context), minmax);
}
