// The imaging tables read back in a client's format and type. A bounded
// read whose result does not fit the caller's buffer writes nothing; a
// table without storage (a proxy, a failed allocation) reads as empty.
#include "gl/pixel/imaging_reads.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/format_index.h"
#include "gl/context/imaging_state.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/imaging_state.h"

namespace {

uint64_t bufferBytes(int32_t size) { return size > 0 ? uint64_t(size) : 0; }

uint32_t texelBytes(FormatIndex index) { return formatDesc(index).bitsPerPixel / 8; }

}  // namespace

bool getColorTableImpl(GLContext* context, uint32_t target, uint32_t format, uint32_t type, void* data,
                       uint64_t bufSize) {
    uint8_t proxy = 1;
    ColorTable* table = getColorTableState(context, target, &proxy);
    if (proxy) {
        // An unknown target has recorded its error already.
        if (table && glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return false;
    }
    return imagingTableRead(context, contextPixelImage(context), table->values, table->formatIndex, table->width, 1,
                            format, type, data, bufSize, false);
}

bool getConvolutionFilterImpl(GLContext* context, uint32_t target, uint32_t format, uint32_t type, void* image,
                              uint64_t bufSize) {
    if (target != GL_CONVOLUTION_1D && target != GL_CONVOLUTION_2D) return false;
    const ConvolutionFilter* filter = getConvolutionParamBlock(context, target);
    imagingTableRead(context, contextPixelImage(context), filter->values, filter->formatIndex, filter->width,
                     filter->height, format, type, image, bufSize, false);
    return true;
}

bool getSeparableFilterImpl(GLContext* context, uint32_t target, uint32_t format, uint32_t type, void* row,
                            void* column, uint64_t rowBufSize, uint64_t columnBufSize) {
    if (target != GL_SEPARABLE_2D) return false;
    const ConvolutionFilter* filter = getConvolutionParamBlock(context, target);
    PixelImage* image = contextPixelImage(context);
    if (!filter->values) return true;
    // Both parts are checked against their buffers before either is written.
    const FormatIndex f = filter->formatIndex;
    if (!imagingTableReadFits(context, image, f, filter->width, 1, format, type, row, rowBufSize, false) ||
        !imagingTableReadFits(context, image, f, filter->height, 1, format, type, column, columnBufSize, false))
        return true;
    const auto* columnStart = reinterpret_cast<const uint8_t*>(filter->values) + size_t(filter->width) * texelBytes(f);
    imagingTableRead(context, image, filter->values, f, filter->width, 1, format, type, row, rowBufSize, false);
    imagingTableRead(context, image, columnStart, f, filter->height, 1, format, type, column, columnBufSize, false);
    return true;
}

void implGetnConvolutionFilter(GLContext* context, uint32_t target, uint32_t format, uint32_t type, int32_t bufSize,
                               void* image) {
    getConvolutionFilterImpl(context, target, format, type, image, bufferBytes(bufSize));
}

void implGetnSeparableFilter(GLContext* context, uint32_t target, uint32_t format, uint32_t type, int32_t rowBufSize,
                             void* row, int32_t columnBufSize, void* column, void*) {
    getSeparableFilterImpl(context, target, format, type, row, column, bufferBytes(rowBufSize),
                           bufferBytes(columnBufSize));
}

void implGetnHistogram(GLContext* context, uint32_t, uint8_t reset, uint32_t format, uint32_t type, int32_t bufSize,
                       void* values, HistogramState* histogram, PixelImage* image) {
    if (!histogram || !histogram->counts) return;
    if (!imagingTableRead(context, image, histogram->counts, histogram->formatIndex, histogram->width, 1, format, type,
                          values, bufferBytes(bufSize), true))
        return;
    if (reset) memset(histogram->counts, 0, histogram->countsBytes);
}

void implGetnMinmax(GLContext* context, uint32_t, uint8_t reset, uint32_t format, uint32_t type, int32_t bufSize,
                    void* values, PixelImage* image, MinmaxState* minmax) {
    if (!minmax) return;
    if (!imagingTableRead(context, image, minmax->values, minmax->formatIndex, 2, 1, format, type, values,
                          bufferBytes(bufSize), false))
        return;
    if (reset) resetMinmaxValues(context, minmax);
}

uint32_t minmaxRequiredBytes(const MinmaxState* minmax) {
    const FormatIndex index = minmax->formatIndex;
    if (index > kFormatNone) return 0;
    const FormatDesc& desc = formatDesc(index);
    const uint32_t components = formatComponentCount(index);
    if (components == 0) return 0;
    uint32_t n = 8;
    if (index != kFormatEmpty) {
        switch (desc.baseFormat) {
        case GL_ALPHA:
        case GL_LUMINANCE: n = 2; break;
        case GL_RGB: n = 6; break;
        case GL_RGBA: n = 8; break;
        case GL_LUMINANCE_ALPHA: n = 4; break;
        default: break;
        }
    }
    return n * (desc.bitsPerPixel / (components * 8));
}
