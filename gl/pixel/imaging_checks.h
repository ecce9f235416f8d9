// Argument checks of the imaging commands. Each answers 0 or the GL error
// for the caller to record; none records anything itself.
#pragma once

#include <cstdint>

struct GLContext;

// Target and size against the context's convolution limits, then the
// internal format, the format and the type (packed types must match the
// format's components).
uint32_t validateConvolutionFilterSize(GLContext* context, uint32_t target, int32_t width, int32_t height,
                                       uint32_t internalformat, uint32_t format, uint32_t type);
// Target, internal format, a width of 0 or a power of two that fits the
// table limit for (internalformat, type), then format and type; packed
// types are not matched against the format here.
uint32_t validateColorTable(GLContext* context, uint32_t target, uint32_t internalformat, int32_t width,
                            uint32_t format, uint32_t type);
// The format and type of a histogram or minmax read.
uint32_t validateImagingFormatType(uint32_t format, uint32_t type);
