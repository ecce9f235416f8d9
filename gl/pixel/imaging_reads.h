// Reading the imaging tables back: colour tables, convolution and separable
// filters, histogram and minmax. The bounded forms never write past the
// sizes their callers give.
#pragma once

#include <cstdint>

#include "gl/pixel/imaging_transfer.h"

struct GLContext;
struct PixelImage;
struct HistogramState;
struct MinmaxState;

// Reads the colour table of the target in (format, type). While arguments
// are checked a proxy table or a target without a table records
// GL_INVALID_ENUM; unchecked they read nothing.
bool getColorTableImpl(GLContext* context, uint32_t target, uint32_t format, uint32_t type, void* data,
                       uint64_t bufSize = kUnboundedRead);
// GL_CONVOLUTION_1D and GL_CONVOLUTION_2D; another target reads nothing and
// answers false.
bool getConvolutionFilterImpl(GLContext* context, uint32_t target, uint32_t format, uint32_t type, void* image,
                              uint64_t bufSize = kUnboundedRead);
// The row filter into row, the column filter into column.
bool getSeparableFilterImpl(GLContext* context, uint32_t target, uint32_t format, uint32_t type, void* row,
                            void* column, uint64_t rowBufSize = kUnboundedRead,
                            uint64_t columnBufSize = kUnboundedRead);
void implGetnConvolutionFilter(GLContext* context, uint32_t target, uint32_t format, uint32_t type, int32_t bufSize,
                               void* image);
void implGetnSeparableFilter(GLContext* context, uint32_t target, uint32_t format, uint32_t type, int32_t rowBufSize,
                             void* row, int32_t columnBufSize, void* column, void* span);
// The counts of a histogram that has them, then cleared when reset is set.
void implGetnHistogram(GLContext* context, uint32_t target, uint8_t reset, uint32_t format, uint32_t type,
                       int32_t bufSize, void* values, HistogramState* histogram, PixelImage* image);
// The minima and maxima as a row of two pixels, then back to the start
// values when reset is set.
void implGetnMinmax(GLContext* context, uint32_t target, uint8_t reset, uint32_t format, uint32_t type, int32_t bufSize,
                    void* values, PixelImage* image, MinmaxState* minmax);
// Bytes the bounded minmax read needs: a minimum and a maximum per
// component at the bytes of one component of the table's format; 0 for a
// format past the numbering.
uint32_t minmaxRequiredBytes(const MinmaxState* minmax);
