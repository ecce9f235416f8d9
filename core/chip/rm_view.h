// View record: a part of a resource (levels, slices or elements) seen through
// one format and dimension. The client allocates it with the size of the
// matching rmCalcPrivate...ViewSize operation and fills the description; the
// view code completes the hardware descriptor words that follow this head
// (20 for render targets, 22 for depth-stencil, 12 for shader-resource and
// unordered-access views).
#pragma once

#include <cstdint>

#include "core/chip/hw_format_table.h"

struct RM_RESOURCE_V7Q;

struct RM_VIEW_V7Q {
    uint64_t ClientWord;            // the client's; the chip layer does not read it
    RM_RESOURCE_V7Q* pResource;     // the viewed resource
    uint32_t ViewDimension;         // 1 buffer, 2 1D, 3 2D, 4 3D, 5 cube, 6 cube array, 7 2D array, 8 1D array
    uint32_t FirstSubresource;      // array slice x MipLevels + most detailed level
    uint32_t FirstDepthSlice;       // 3D render-target and unordered-access views
    uint32_t MipCount;              // shader-resource views
    uint32_t ArrayCount;            // array (or depth) slices
    uint32_t FirstElement;          // buffer views
    uint32_t ElementCount;          // buffer views
    uint32_t ViewFlags;             // bit 2 raw buffer view, bit 3 UAV with a counter
    float TexCoordScale;            // NV12 plane views
    Hw_Surf_Format Format;          // view format
    uint32_t FirstElementOffset;    // byte offset of the first element
};
