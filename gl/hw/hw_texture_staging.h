// Staging resources over CPU memory: one level of a texture's data as a
// resource whose subresource is the memory itself, so that one blit moves
// the data between the CPU and a GPU resource.
#pragma once

#include <cstdint>

#include "core/chip/hw_format_table.h"

struct HwContext;
struct HwResourceBlock;
struct RM_RESOURCE_V7Q;

// Row and slice pitch of CPU data of the FormatIndex: blocks for
// compressed formats, NV12's chroma rows counted in.
void hwLevelPitches(uint32_t formatIndex, Hw_Surf_Format surface, uint32_t width, uint32_t height, uint32_t* row,
                    uint32_t* slice);
// A one-level staging resource shaped like `like` (its dimension and
// sample words) over memory of width x height (x depth) texels of the
// FormatIndex in the surface format; null when it cannot be made.
HwResourceBlock* hwMakeLevelStaging(HwContext* hw, const RM_RESOURCE_V7Q* like, Hw_Surf_Format surface, uint32_t width,
                                    uint32_t height, uint32_t depth, const void* memory, uint32_t formatIndex);
