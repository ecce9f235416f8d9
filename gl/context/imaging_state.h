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
