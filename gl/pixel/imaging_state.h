// The pixel path's operations on the records of gl/context/imaging_state.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/imaging_state.h"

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
