// The width a shader-resource view's descriptor carries, brought back to its
// resource's width after the resource was resized or respecified.
#pragma once

#include <cstdint>

struct RM_VIEW_V7Q;

// Compares the 15-bit width of the view's descriptor with its resource's
// width (the unpadded pixel width of a block-compressed resource) and takes
// the new one; 1 when it changed. With flag 1 the descriptor then holds four
// times the width (13 bits of it), as images read and written in 32-bit
// units are addressed, and the answer is 1 whatever the comparison gave.
uint32_t hwViewWidthChanged(RM_VIEW_V7Q* view, uint32_t flag);
