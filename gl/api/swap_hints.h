// Swap hints: rectangles an application names as the only parts of the
// back buffer its next swap needs to show.
#pragma once

#include <cstdint>

struct GLContext;

// Hands the rectangle to the draw drawable's swap-hint callbacks when the
// visual is double-buffered. The loaders this driver runs under (DRI2,
// DRI3, the image loader) give drawables no such callbacks, so the hint
// changes nothing: every swap shows the whole buffer.
void implAddSwapHintRectWIN(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height);
