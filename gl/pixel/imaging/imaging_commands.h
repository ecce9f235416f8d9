// The imaging commands: convolution filters, colour tables, histogram and
// minmax defined, changed, reset and read. The entry functions check the
// arguments (gl/pixel/imaging_checks.h) and call these; each change calls
// its hardware-layer hook and, in a compatibility context, marks the pixel
// state.
#pragma once

#include <cstdint>

#include "gl/objects/format_desc.h"

struct GLContext;
struct ColorTable;
struct HistogramState;
struct MinmaxState;

// The float format of an imaging internal format's group (alpha,
// luminance, luminance-alpha, intensity, RGB, RGBA); kFormatNone outside
// the groups.
FormatIndex imagingFloatFormat(uint32_t internalformat);
// The histogram's 32-bit unsigned-integer format of the group (no
// intensity group) and its bytes per bin; kFormatNone and 0 outside.
FormatIndex histogramFormat(uint32_t internalformat, uint32_t* bytesPerBin);

// Convolution filters.
bool convolutionFilter1DImpl(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width,
                             uint32_t format, uint32_t type, const void* image);
bool convolutionFilter2DImpl(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width,
                             int32_t height, uint32_t format, uint32_t type, const void* image);
bool separableFilter2DImpl(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width, int32_t height,
                           uint32_t format, uint32_t type, const void* row, const void* column);
bool copyConvolutionFilter1DImpl(GLContext* context, uint32_t target, uint32_t internalformat, int32_t x, int32_t y,
                                 int32_t width);
bool copyConvolutionFilter2DImpl(GLContext* context, uint32_t target, uint32_t internalformat, int32_t x, int32_t y,
                                 int32_t width, int32_t height);
void implConvolutionFilter1D(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width,
                             uint32_t format, uint32_t type, const void* image);
void implConvolutionFilter2D(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width,
                             int32_t height, uint32_t format, uint32_t type, const void* image);
void implSeparableFilter2D(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width, int32_t height,
                           uint32_t format, uint32_t type, const void* row, const void* column);
void implCopyConvolutionFilter1D(GLContext* context, uint32_t target, uint32_t internalformat, int32_t x, int32_t y,
                                 int32_t width);
void implCopyConvolutionFilter2D(GLContext* context, uint32_t target, uint32_t internalformat, int32_t x, int32_t y,
                                 int32_t width, int32_t height);
void implGetConvolutionFilter(GLContext* context, uint32_t target, uint32_t format, uint32_t type, void* image);
void implGetSeparableFilter(GLContext* context, uint32_t target, uint32_t format, uint32_t type, void* row,
                            void* column, void* span);

// Colour tables.
uint32_t validateColorSubTable(GLContext* context, uint32_t target, int32_t start, int32_t count, uint32_t format,
                               uint32_t type);
bool colorTableAllocate(GLContext* context, ColorTable* table, uint8_t proxy, uint32_t internalformat, int32_t width);
bool colorTableImpl(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width, uint32_t format,
                    uint32_t type, const void* data);
bool colorSubTableImpl(GLContext* context, uint32_t target, int32_t start, int32_t count, uint32_t format,
                       uint32_t type, const void* data);
bool copyColorTableImpl(GLContext* context, uint32_t target, uint32_t internalformat, int32_t x, int32_t y,
                        int32_t width);
bool copyColorSubTableImpl(GLContext* context, uint32_t target, int32_t start, int32_t x, int32_t y, int32_t count);
void implColorTable(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width, uint32_t format,
                    uint32_t type, const void* data);
void implColorSubTable(GLContext* context, uint32_t target, int32_t start, int32_t count, uint32_t format,
                       uint32_t type, const void* data);
void implCopyColorTable(GLContext* context, uint32_t target, uint32_t internalformat, int32_t x, int32_t y,
                        int32_t width);
void implCopyColorSubTable(GLContext* context, uint32_t target, int32_t start, int32_t x, int32_t y, int32_t count);
void implGetColorTable(GLContext* context, uint32_t target, uint32_t format, uint32_t type, void* data);

// Histogram and minmax.
void implHistogram(GLContext* context, uint32_t target, int32_t width, uint32_t internalformat, uint8_t sink,
                   HistogramState* histogram);
void implResetHistogram(GLContext* context, uint32_t target, HistogramState* histogram);
void implGetHistogram(GLContext* context, uint32_t target, uint8_t reset, uint32_t format, uint32_t type, void* values,
                      HistogramState* histogram);
void implMinmax(GLContext* context, uint32_t target, uint32_t internalformat, uint8_t sink, MinmaxState* minmax);
void implResetMinmax(GLContext* context, uint32_t target, MinmaxState* minmax);
void implGetMinmax(GLContext* context, uint32_t target, uint8_t reset, uint32_t format, uint32_t type, void* values);
// The parameter queries; output type GL_INT or GL_FLOAT.
void getHistogramParameterImpl(GLContext* context, uint32_t target, uint32_t pname, void* params, uint32_t outputType);
void getMinmaxParameterImpl(GLContext* context, uint32_t target, uint32_t pname, void* params, uint32_t outputType);
