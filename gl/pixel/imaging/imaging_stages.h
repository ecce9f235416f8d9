// The imaging operations as stages of a pixel conversion: colour tables,
// convolution, the two scale-and-bias steps, the colour matrix, histogram
// and minmax. They work on rows of RGBA floats between the unpack (and
// colour transfer) and the pack or span writer. The choosers append them
// in the order GL applies them; a histogram or minmax sink ends a pipeline
// without anything stored.
#pragma once

#include <cstdint>

#include "gl/pixel/stages/pixel_stages.h"

struct GLContext;
struct PixelImage;
struct ColorTable;
struct ConvolutionFilter;

// Floats of one ring row: 32,768 RGBA pixels.
constexpr int64_t kConvolveRingRowFloats = 32768 * 4;
// Rows of the ring; a filter taller than this is not run.
constexpr int32_t kConvolveRingRows = 16;

void pixelStageNop(GLContext*, PixelImage*, const void*, void*);

// The lookup of `count` RGBA pixels through a table by its base format;
// pixels pass unchanged through a table without entries or of another
// base format.
void colorTableLookupRow(const ColorTable* table, int32_t count, const float* input, float* output);
void stageColorTable(GLContext* context, PixelImage* image, const void* input, void* output);
void stagePostConvolutionColorTable(GLContext* context, PixelImage* image, const void* input, void* output);
void stagePostColorMatrixColorTable(GLContext* context, PixelImage* image, const void* input, void* output);
void stagePostConvolutionScaleBias(GLContext* context, PixelImage* image, const void* input, void* output);
void stagePostColorMatrixScaleBias(GLContext* context, PixelImage* image, const void* input, void* output);
// The scale and bias of an imaging table's load on RGBA rows.
void stageTableScaleBiasRgba(GLContext* context, PixelImage* image, const void* input, void* output);
void stageColorMatrix(GLContext* context, PixelImage* image, const void* input, void* output);
void stageColorMatrixScaleBias(GLContext* context, PixelImage* image, const void* input, void* output);

// Histogram and minmax members by base format (GL_ALPHA, GL_LUMINANCE,
// GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA and, for the histogram, their integer
// bases); the sink members leave the output row alone. Null for another
// base format.
PixelStage chooseHistogramStage(uint32_t baseFormat, bool sink);
PixelStage chooseMinmaxStage(uint32_t baseFormat, bool sink);

// Convolution stages (one row per call, driven by the convolution row
// runners) and the kernel of a filter (null when the filter cannot run).
void stageConvolve1D(GLContext* context, PixelImage* image, const void* input, void* output);
void stageConvolve2DReduce(GLContext* context, PixelImage* image, const void* input, void* output);
void stageConvolve2DBorder(GLContext* context, PixelImage* image, const void* input, void* output);
PixelConvolveKernel chooseConvolveKernel(const ConvolutionFilter* filter);

// The choosers, called in this order by the pipeline builder after the
// unpack and colour transfer. Each appends to the image's stage list; a
// list that overflows gets a stage count past the final slot, which the
// builder refuses. The last returns true when a sink ends the pipeline.
void chooseColorTableStage(GLContext* context, PixelImage* image);
void chooseConvolutionStages(GLContext* context, PixelImage* image);
void chooseColorMatrixStages(GLContext* context, PixelImage* image);
bool chooseHistogramMinmaxStages(GLContext* context, PixelImage* image);
