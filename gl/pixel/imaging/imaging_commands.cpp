// The imaging commands' operations. Tables and filters are loaded from the
// client (or the pixel-unpack buffer) through the context's pixel
// descriptor with the table's scale and bias; copies from the framebuffer
// are the hardware layer's task, which leaves the new storage zeroed.
#include "gl/pixel/imaging/imaging_commands.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/objects/pixel_buffer_memory.h"
#include "gl/pixel/imaging_checks.h"
#include "gl/pixel/imaging_reads.h"
#include "gl/pixel/imaging_transfer.h"
#include "gl/context/imaging_state.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/context/state_dirty.h"
#include "gl/pixel/imaging_state.h"

namespace {

constexpr FormatIndex kAlpha32F = 53, kLuminance32F = 63, kLuminanceAlpha32F = 104, kIntensity32F = 75, kRgb32F = 19,
                      kRgba32F = 165;
constexpr FormatIndex kAlpha32UI = 52, kLuminance32UI = 62, kLuminanceAlpha32UI = 103, kRgb32UI = 17, kRgba32UI = 161;
constexpr int64_t kTableBytesLimit = 0x20000;

enum Group { kNoGroup, kAlphaGroup, kLuminanceGroup, kLuminanceAlphaGroup, kIntensityGroup, kRgbGroup, kRgbaGroup };

Group groupOf(uint32_t f) {
    if (f == GL_ALPHA || (f >= GL_ALPHA4 && f <= GL_ALPHA16)) return kAlphaGroup;
    if (f == GL_LUMINANCE || (f >= GL_LUMINANCE4 && f <= GL_LUMINANCE16)) return kLuminanceGroup;
    if (f == GL_LUMINANCE_ALPHA || (f >= GL_LUMINANCE4_ALPHA4 && f <= GL_LUMINANCE16_ALPHA16))
        return kLuminanceAlphaGroup;
    if (f == GL_INTENSITY || (f >= GL_INTENSITY4 && f <= GL_INTENSITY16)) return kIntensityGroup;
    if (f == GL_RGB || f == GL_R3_G3_B2 || (f >= GL_RGB4 && f <= GL_RGB16)) return kRgbGroup;
    if (f == GL_RGBA || (f >= GL_RGBA2 && f <= GL_RGBA16)) return kRgbaGroup;
    return kNoGroup;
}

uint32_t texelBytes(FormatIndex f) { return f < kFormatEmpty ? formatDesc(f).bitsPerPixel / 8 : 0; }

void notify(GLContext* context, DriverHook hook, uint16_t bits) {
    if (hook) hook(context);
    if (context->api == kApiCompat) stateMarkPixel(context, bits);
}

uint16_t tableBit(uint32_t target) {
    switch (target) {
    case GL_COLOR_TABLE: return PIXEL_COLOR_TABLE;
    case GL_POST_CONVOLUTION_COLOR_TABLE: return PIXEL_POST_CONVOLUTION_COLOR_TABLE;
    default: return PIXEL_POST_COLOR_MATRIX_COLOR_TABLE;
    }
}

// The hook of a table kind: slot 0 of four for GL_COLOR_TABLE, 1 and 2 for
// the post-convolution and post-colour-matrix tables.
DriverHook tableHook(GLContext* context, uint32_t target, DriverHook first, DriverHook second, DriverHook third) {
    (void)context;
    return target == GL_COLOR_TABLE ? first : target == GL_POST_CONVOLUTION_COLOR_TABLE ? second : third;
}

// Loads width x height texels of (format, type) from the client (or the
// pixel-unpack buffer) into storage of the table's format at texel x,
// with the table's scale and bias. False, with GL_INVALID_OPERATION while
// arguments are checked, when a bound unpack buffer does not hold the
// image.
bool loadTable(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type, const void* client,
               FormatIndex tableFormat, void* storage, int32_t x, bool clamp, const float* scale, const float* bias) {
    PixelImage* image = contextPixelImage(context);
    if (!image || !storage || width <= 0 || height <= 0) return true;
    PixelBufferMemory memory(context, client, kBufferPixelUnpack);
    if (memory.bufferNamed() && !memory.bufferBound()) return true;
    uint8_t sized = 0;
    const FormatIndex clientFormat = formatIndexFromFormatType(format, type, &sized);
    if (clientFormat >= kFormatEmpty) return true;
    pixelImageReset(image);
    // The span the image covers, from its first byte, before anything is
    // read.
    pixelImageSetSourceClient(context, image, width, height, 1, clientFormat, nullptr);
    const uint64_t span = uint64_t(image->srcRow - image->srcData) +
                          uint64_t(height - 1) * uint64_t(image->srcRowStride) +
                          uint64_t(width) * uint64_t(image->srcPixelSize > 0 ? image->srcPixelSize : 1);
    if (memory.bufferNamed() && !memory.holds(span)) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidOperation);
        return false;
    }
    const uint8_t* source = memory.start();
    if (!source) return true;
    pixelImageReset(image);
    pixelImageSetSourceClient(context, image, width, height, 1, clientFormat, source);
    if (x > 0)
        pixelImageSetDestOffset(context, image, x, 0, tableFormat, storage);
    else
        pixelImageSetDest(context, image, tableFormat, storage);
    image->applyTransfer = 0;
    image->clampToDest = clamp ? 1 : 0;
    if (pixelScaleBiasActive(scale, bias)) {
        image->tableScaleBiasActive = 1;
        for (int c = 0; c < 4; ++c) {
            image->tableScaleBias[c] = scale[c];
            image->tableScaleBias[8 + c] = bias[c];
        }
    }
    pixelImageConvertSimple(context, image, 0);
    // Colour-table entries lie in [0, 1]; the float storage keeps whatever
    // the conversion gave, so the loaded range is clamped here.
    if (clamp) {
        const uint32_t floats = texelBytes(tableFormat) / 4;
        float* v = static_cast<float*>(storage) + size_t(x) * floats;
        for (size_t i = 0; i < size_t(width) * floats; ++i) v[i] = v[i] > 1.0f ? 1.0f : v[i] >= 0.0f ? v[i] : 0.0f;
    }
    return true;
}

// New zeroed storage for a filter of width x height texels; a separable
// filter keeps its row and column filters one after the other, so it needs
// width + height texels where that is more.
bool defineFilter(GLContext* context, ConvolutionFilter* filter, uint32_t internalformat, int32_t width,
                  int32_t height) {
    filter->width = width;
    filter->height = height;
    filter->formatIndex = imagingFloatFormat(internalformat);
    free(filter->values);
    filter->values = nullptr;
    uint64_t texels = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0);
    if (filter->target == GL_SEPARABLE_2D && uint64_t(width) + uint64_t(height) > texels)
        texels = uint64_t(width) + uint64_t(height);
    filter->values = static_cast<float*>(calloc(texels ? texels : 1, 16));
    if (!filter->values) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return false;
    }
    return true;
}

ConvolutionFilter* filterAt(GLContext* context, uint32_t which) { return &context->imaging.convolutionFilters[which]; }

template <typename T>
void writeValue(void* params, uint32_t outputType, T value) {
    if (outputType == GL_FLOAT)
        *static_cast<float*>(params) = float(value);
    else
        *static_cast<int32_t*>(params) = int32_t(value);
}

// The parameter queries are refused between glBegin and glEnd.
bool insideBeginEnd(GLContext* context) {
    if (context->beginEnd != kBeginEndInside) return false;
    glRecordErrorIn(context, kGLInvalidOperation);
    return true;
}

uint32_t baseOf(FormatIndex f) {
    if (f == kFormatEmpty) return GL_COLOR_INDEX;
    return f < kFormatEmpty ? formatDesc(f).baseFormat : 0;
}

}  // namespace

FormatIndex imagingFloatFormat(uint32_t internalformat) {
    switch (groupOf(internalformat)) {
    case kAlphaGroup: return kAlpha32F;
    case kLuminanceGroup: return kLuminance32F;
    case kLuminanceAlphaGroup: return kLuminanceAlpha32F;
    case kIntensityGroup: return kIntensity32F;
    case kRgbGroup: return kRgb32F;
    case kRgbaGroup: return kRgba32F;
    default: return kFormatNone;
    }
}

FormatIndex histogramFormat(uint32_t internalformat, uint32_t* bytesPerBin) {
    switch (groupOf(internalformat)) {
    case kAlphaGroup: *bytesPerBin = 4; return kAlpha32UI;
    case kLuminanceGroup: *bytesPerBin = 4; return kLuminance32UI;
    case kLuminanceAlphaGroup: *bytesPerBin = 8; return kLuminanceAlpha32UI;
    case kRgbGroup: *bytesPerBin = 12; return kRgb32UI;
    case kRgbaGroup: *bytesPerBin = 16; return kRgba32UI;
    default: *bytesPerBin = 0; return kFormatNone;
    }
}

// ---- Convolution filters ------------------------------------------------

bool convolutionFilter1DImpl(GLContext* context, uint32_t, uint32_t internalformat, int32_t width, uint32_t format,
                             uint32_t type, const void* image) {
    ConvolutionFilter* f = filterAt(context, 0);
    if (!defineFilter(context, f, internalformat, width, 1)) return false;
    loadTable(context, width, 1, format, type, image, f->formatIndex, f->values, 0, false, f->filterScale,
              f->filterBias);
    if (context->hooks.ConvolutionFilter1DChanged) context->hooks.ConvolutionFilter1DChanged(context);
    return true;
}

bool convolutionFilter2DImpl(GLContext* context, uint32_t, uint32_t internalformat, int32_t width, int32_t height,
                             uint32_t format, uint32_t type, const void* image) {
    ConvolutionFilter* f = filterAt(context, 1);
    if (!defineFilter(context, f, internalformat, width, height)) return false;
    loadTable(context, width, height, format, type, image, f->formatIndex, f->values, 0, false, f->filterScale,
              f->filterBias);
    if (context->hooks.ConvolutionFilter2DChanged) context->hooks.ConvolutionFilter2DChanged(context);
    return true;
}

bool separableFilter2DImpl(GLContext* context, uint32_t, uint32_t internalformat, int32_t width, int32_t height,
                           uint32_t format, uint32_t type, const void* row, const void* column) {
    ConvolutionFilter* f = filterAt(context, 2);
    if (!defineFilter(context, f, internalformat, width, height)) return false;
    loadTable(context, width, 1, format, type, row, f->formatIndex, f->values, 0, false, f->filterScale, f->filterBias);
    auto* columnStart = reinterpret_cast<uint8_t*>(f->values) + size_t(width) * texelBytes(f->formatIndex);
    loadTable(context, height, 1, format, type, column, f->formatIndex, columnStart, 0, false, f->filterScale,
              f->filterBias);
    if (context->hooks.SeparableFilter2DChanged) context->hooks.SeparableFilter2DChanged(context);
    return true;
}

bool copyConvolutionFilter1DImpl(GLContext* context, uint32_t, uint32_t internalformat, int32_t, int32_t,
                                 int32_t width) {
    if (!defineFilter(context, filterAt(context, 0), internalformat, width, 1)) return false;
    if (context->hooks.CopyConvolutionFilter1D) context->hooks.CopyConvolutionFilter1D(context);
    return true;
}

bool copyConvolutionFilter2DImpl(GLContext* context, uint32_t, uint32_t internalformat, int32_t, int32_t, int32_t width,
                                 int32_t height) {
    if (!defineFilter(context, filterAt(context, 1), internalformat, width, height)) return false;
    if (context->hooks.CopyConvolutionFilter2D) context->hooks.CopyConvolutionFilter2D(context);
    return true;
}

void implConvolutionFilter1D(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width,
                             uint32_t format, uint32_t type, const void* image) {
    convolutionFilter1DImpl(context, target, internalformat, width, format, type, image);
    notify(context, nullptr, PIXEL_CONVOLUTION_1D);
}

void implConvolutionFilter2D(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width,
                             int32_t height, uint32_t format, uint32_t type, const void* image) {
    convolutionFilter2DImpl(context, target, internalformat, width, height, format, type, image);
    notify(context, nullptr, PIXEL_CONVOLUTION_2D);
}

void implSeparableFilter2D(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width, int32_t height,
                           uint32_t format, uint32_t type, const void* row, const void* column) {
    separableFilter2DImpl(context, target, internalformat, width, height, format, type, row, column);
    notify(context, nullptr, PIXEL_SEPARABLE_2D);
}

void implCopyConvolutionFilter1D(GLContext* context, uint32_t target, uint32_t internalformat, int32_t x, int32_t y,
                                 int32_t width) {
    copyConvolutionFilter1DImpl(context, target, internalformat, x, y, width);
    notify(context, nullptr, PIXEL_CONVOLUTION_1D);
}

void implCopyConvolutionFilter2D(GLContext* context, uint32_t target, uint32_t internalformat, int32_t x, int32_t y,
                                 int32_t width, int32_t height) {
    copyConvolutionFilter2DImpl(context, target, internalformat, x, y, width, height);
    notify(context, nullptr, PIXEL_CONVOLUTION_2D);
}

void implGetConvolutionFilter(GLContext* context, uint32_t target, uint32_t format, uint32_t type, void* image) {
    getConvolutionFilterImpl(context, target, format, type, image);
}

void implGetSeparableFilter(GLContext* context, uint32_t target, uint32_t format, uint32_t type, void* row,
                            void* column, void*) {
    getSeparableFilterImpl(context, target, format, type, row, column);
}

// ---- Colour tables -----------------------------------------------------

uint32_t validateColorSubTable(GLContext* context, uint32_t target, int32_t start, int32_t count, uint32_t format,
                               uint32_t type) {
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_COLOR_TABLE:
    case GL_POST_CONVOLUTION_COLOR_TABLE:
    case GL_POST_COLOR_MATRIX_COLOR_TABLE: break;
    default: return kGLInvalidEnum;
    }
    if (start < 0 || count < 0) return kGLInvalidValue;
    // The format and type rules of a whole table (width 0 passes its size
    // checks).
    return validateColorTable(context, GL_COLOR_TABLE, GL_RGBA, 0, format, type);
}

bool colorTableAllocate(GLContext* context, ColorTable* table, uint8_t proxy, uint32_t internalformat, int32_t width) {
    const FormatIndex format = imagingFloatFormat(internalformat);
    if (format == kFormatNone) return glRecordErrorIn(context, kGLInvalidEnum), false;
    // Three-component entries are kept as four for the hardware's sake: 16
    // bytes an entry.
    const uint32_t entryBytes = formatDesc(format).baseFormat == GL_RGB ? 16 : texelBytes(format);
    const int64_t bytes = int64_t(width) * entryBytes;
    if (bytes > kTableBytesLimit) {
        table->formatIndex = kFormatNone;
        if (!proxy) glRecordErrorIn(context, GL_TABLE_TOO_LARGE);
        return false;
    }
    if (!proxy) {
        free(table->values);
        table->values = bytes > 0 ? static_cast<float*>(calloc(size_t(bytes), 1)) : nullptr;
        if (!table->values && bytes > 0) return glRecordErrorIn(context, kGLOutOfMemory), false;
    }
    table->width = width;
    table->formatIndex = format;
    return true;
}

bool colorTableImpl(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width, uint32_t format,
                    uint32_t type, const void* data) {
    uint8_t proxy = 1;
    ColorTable* table = getColorTableState(context, target, &proxy);
    if (!table) return false;
    if (!colorTableAllocate(context, table, proxy, internalformat, width)) return false;
    if (proxy || width == 0) return true;
    loadTable(context, width, 1, format, type, data, table->formatIndex, table->values, 0, true, table->scale,
              table->bias);
    notify(context,
           tableHook(context, target, context->hooks.ColorTableChanged, context->hooks.ColorTableChanged1,
                     context->hooks.ColorTableChanged2),
           tableBit(target));
    return true;
}

bool colorSubTableImpl(GLContext* context, uint32_t target, int32_t start, int32_t count, uint32_t format,
                       uint32_t type, const void* data) {
    uint8_t proxy = 1;
    ColorTable* table = getColorTableState(context, target, &proxy);
    if (!table) return false;
    if (proxy) return glRecordErrorIn(context, kGLInvalidEnum), false;
    if (int64_t(start) + int64_t(count) > table->width) return glRecordErrorIn(context, kGLInvalidValue), false;
    loadTable(context, count, 1, format, type, data, table->formatIndex, table->values, start, true, table->scale,
              table->bias);
    notify(context,
           tableHook(context, target, context->hooks.ColorSubTableChanged, context->hooks.ColorSubTableChanged1,
                     context->hooks.ColorSubTableChanged2),
           tableBit(target));
    return true;
}

bool copyColorTableImpl(GLContext* context, uint32_t target, uint32_t internalformat, int32_t, int32_t, int32_t width) {
    uint8_t proxy = 1;
    ColorTable* table = getColorTableState(context, target, &proxy);
    if (proxy) {
        if (table) glRecordErrorIn(context, kGLInvalidEnum);
        return false;
    }
    if (!colorTableAllocate(context, table, 0, internalformat, width)) return false;
    if (width == 0) return true;
    notify(context,
           tableHook(context, target, context->hooks.CopyColorTable, context->hooks.CopyColorTable1,
                     context->hooks.CopyColorTable2),
           tableBit(target));
    return true;
}

bool copyColorSubTableImpl(GLContext* context, uint32_t target, int32_t, int32_t, int32_t, int32_t) {
    uint8_t proxy = 1;
    ColorTable* table = getColorTableState(context, target, &proxy);
    if (proxy) {
        if (table) glRecordErrorIn(context, kGLInvalidEnum);
        return false;
    }
    notify(context,
           tableHook(context, target, context->hooks.CopyColorSubTable, context->hooks.CopyColorSubTable1,
                     context->hooks.CopyColorSubTable2),
           tableBit(target));
    return true;
}

void implColorTable(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width, uint32_t format,
                    uint32_t type, const void* data) {
    colorTableImpl(context, target, internalformat, width, format, type, data);
}

void implColorSubTable(GLContext* context, uint32_t target, int32_t start, int32_t count, uint32_t format,
                       uint32_t type, const void* data) {
    colorSubTableImpl(context, target, start, count, format, type, data);
}

void implCopyColorTable(GLContext* context, uint32_t target, uint32_t internalformat, int32_t x, int32_t y,
                        int32_t width) {
    copyColorTableImpl(context, target, internalformat, x, y, width);
}

void implCopyColorSubTable(GLContext* context, uint32_t target, int32_t start, int32_t x, int32_t y, int32_t count) {
    copyColorSubTableImpl(context, target, start, x, y, count);
}

void implGetColorTable(GLContext* context, uint32_t target, uint32_t format, uint32_t type, void* data) {
    getColorTableImpl(context, target, format, type, data);
}

// ---- Histogram and minmax -------------------------------------------------

void implHistogram(GLContext* context, uint32_t, int32_t, uint32_t, uint8_t, HistogramState* histogram) {
    if (histogram->counts) memset(histogram->counts, 0, histogram->countsBytes);
    notify(context, context->hooks.HistogramChanged, PIXEL_HISTOGRAM);
}

void implResetHistogram(GLContext* context, uint32_t, HistogramState* histogram) {
    if (histogram && histogram->counts) memset(histogram->counts, 0, histogram->countsBytes);
    notify(context, context->hooks.ResetHistogram, PIXEL_HISTOGRAM);
}

void implGetHistogram(GLContext* context, uint32_t, uint8_t reset, uint32_t format, uint32_t type, void* values,
                      HistogramState* histogram) {
    if (!histogram || !histogram->counts) return;
    if (!imagingTableRead(context, contextPixelImage(context), histogram->counts, histogram->formatIndex,
                          histogram->width, 1, format, type, values, kUnboundedRead, true))
        return;
    if (reset) memset(histogram->counts, 0, histogram->countsBytes);
}

void implMinmax(GLContext* context, uint32_t, uint32_t internalformat, uint8_t sink, MinmaxState* minmax) {
    const FormatIndex format = imagingFloatFormat(internalformat);
    if (format != kFormatNone && groupOf(internalformat) != kIntensityGroup) {
        minmax->formatIndex = format;
        minmax->sink = sink;
    }
    resetMinmaxValues(context, minmax);
    notify(context, context->hooks.MinmaxChanged, PIXEL_MINMAX);
}

void implResetMinmax(GLContext* context, uint32_t, MinmaxState* minmax) {
    resetMinmaxValues(context, minmax);
    notify(context, context->hooks.ResetMinmax, PIXEL_MINMAX);
}

void implGetMinmax(GLContext* context, uint32_t target, uint8_t reset, uint32_t format, uint32_t type, void* values) {
    MinmaxState* minmax = getMinmaxState(context, target);
    if (!minmax) return;
    if (!imagingTableRead(context, contextPixelImage(context), minmax->values, minmax->formatIndex, 2, 1, format, type,
                          values, kUnboundedRead, false))
        return;
    if (reset) resetMinmaxValues(context, minmax);
}

void getHistogramParameterImpl(GLContext* context, uint32_t target, uint32_t pname, void* params, uint32_t outputType) {
    if (insideBeginEnd(context)) return;
    uint8_t proxy = 0;
    const HistogramState* h = getHistogramState(context, target, &proxy);
    if (!h) return;
    const bool known = h->formatIndex < kFormatEmpty;
    const FormatDesc* d = known ? &formatDesc(h->formatIndex) : nullptr;
    int32_t value = 0;
    switch (pname) {
    case GL_HISTOGRAM_WIDTH: value = h->width; break;
    case GL_HISTOGRAM_FORMAT: value = int32_t(h->formatIndex == kFormatNone ? 0 : baseOf(h->formatIndex)); break;
    case GL_HISTOGRAM_RED_SIZE: value = d ? d->red.bits : 0; break;
    case GL_HISTOGRAM_GREEN_SIZE: value = d ? d->green.bits : 0; break;
    case GL_HISTOGRAM_BLUE_SIZE: value = d ? d->blue.bits : 0; break;
    case GL_HISTOGRAM_ALPHA_SIZE: value = d ? d->alpha.bits : 0; break;
    case GL_HISTOGRAM_LUMINANCE_SIZE: value = d ? d->luminance.bits : 0; break;
    case GL_HISTOGRAM_SINK: value = h->sink; break;
    default:
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        break;
    }
    if (params) writeValue(params, outputType, value);
}

void getMinmaxParameterImpl(GLContext* context, uint32_t target, uint32_t pname, void* params, uint32_t outputType) {
    if (insideBeginEnd(context)) return;
    const MinmaxState* m = getMinmaxState(context, target);
    if (!m) return;
    int32_t value = 0;
    switch (pname) {
    case GL_MINMAX_FORMAT: value = int32_t(baseOf(m->formatIndex)); break;
    case GL_MINMAX_SINK: value = m->sink; break;
    default:
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    if (params) writeValue(params, outputType, value);
}
