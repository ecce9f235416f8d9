// The imaging tables of a context (colour tables, convolution filters,
// histogram and minmax) and their lookups by target. The records hold what
// the imaging commands defined; the pixel-transfer stages read them.
#pragma once

#include <cstdint>

#include "gl/context/format_numbering.h"

struct GLContext;

struct ColorTable {
    uint32_t target;  // its own target; never changes
    float* values;    // entries one after the other; null for a proxy
    int32_t width;
    FormatIndex formatIndex;  // kFormatNone until defined
    float scale[4];
    float bias[4];
};

struct ConvolutionFilter {
    uint32_t target;  // its own target; never changes
    int32_t width;
    int32_t height;
    FormatIndex formatIndex;
    float* values;  // texels as floats, rows without gaps (row then column for a separable filter)
    float filterScale[4];
    float filterBias[4];
    uint32_t borderMode;
    float borderColor[4];
};

struct HistogramState {
    uint32_t* counts;  // width bins of n counts each
    uint32_t countsBytes;
    int32_t width;
    FormatIndex formatIndex;  // kFormatNone until defined
    uint8_t sink;
};

struct MinmaxState {
    float values[8];  // n minima, then n maxima
    FormatIndex formatIndex;
    uint8_t sink;
};

enum : uint32_t {
    kImagingColorTables = 6,         // three tables and their three proxies
    kImagingConvolutionFilters = 3,  // 1D, 2D, separable
};

struct ImagingState {
    ColorTable colorTables[kImagingColorTables];
    ConvolutionFilter convolutionFilters[kImagingConvolutionFilters];
    HistogramState histogram;
    HistogramState proxyHistogram;
    MinmaxState minmax;
};

// Defaults of every record; frees nothing.
void imagingStateDefaults(ImagingState* imaging);
// Gives back the tables' storage (context destruction).
void freeImagingState(GLContext* context);

// The colour table of the target. The proxy flag is 1 for a proxy table and
// for a target without a table; such a target records GL_INVALID_ENUM while
// arguments are checked.
ColorTable* getColorTableState(GLContext* context, uint32_t target, uint8_t* proxy);
// The filter record of a convolution target; null, with nothing recorded,
// for another target.
ConvolutionFilter* getConvolutionParamBlock(GLContext* context, uint32_t target);
// GL_HISTOGRAM (proxy flag 0) or GL_PROXY_HISTOGRAM (1); another target
// records GL_INVALID_ENUM while arguments are checked and gives null.
HistogramState* getHistogramState(GLContext* context, uint32_t target, uint8_t* proxy);
// GL_MINMAX; another target as for the histogram.
MinmaxState* getMinmaxState(GLContext* context, uint32_t target);
// The start values: each minimum the largest float, each maximum its
// negation; a format outside the five base formats keeps its values.
void resetMinmaxValues(GLContext* context, MinmaxState* minmax);
// Components of one minmax or histogram entry by the table's base format;
// 0 outside the five base formats.
uint32_t imagingComponentCount(FormatIndex index);
