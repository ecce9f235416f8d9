// Staging resources over CPU memory: one level of a texture's data as a
// resource whose subresource is the memory itself, so that one blit moves
// the data between the CPU and a GPU resource.
#pragma once

#include <cstdint>

#include "core/chip/hw_format_table.h"

struct HwContext;
struct HwResourceBlock;
struct RM_RESOURCE_V7Q;
struct TextureImage;

// One subresource of a staging resource: its size, the memory it lies in
// and the FormatIndex of that memory; pitches of 0 come from the format
// and the sizes.
struct HwStagingLevel {
    uint32_t width, height, depth;
    const void* memory;
    uint32_t format;
    uint32_t rowPitch, slicePitch;
};

// The staging subresource of a level's CPU data: the client memory of a
// pending upload (its pending size), else the level's CPU copy. Only a
// volume keeps its depth; any other level is one slice.
HwStagingLevel hwStagingEntry(const TextureImage& image, bool volume);

// Row and slice pitch of CPU data of the FormatIndex: blocks for
// compressed formats, NV12's chroma rows counted in.
void hwLevelPitches(uint32_t formatIndex, Hw_Surf_Format surface, uint32_t width, uint32_t height, uint32_t* row,
                    uint32_t* slice);
// A one-level staging resource shaped like `like` (its dimension and
// sample words) over memory of width x height (x depth) texels of the
// FormatIndex in the surface format; null when it cannot be made.
// A staging resource of faces x levels subresources (face-major) shaped
// like `like`; null when it cannot be made.
HwResourceBlock* hwMakeStaging(HwContext* hw, const RM_RESOURCE_V7Q* like, Hw_Surf_Format surface, uint32_t faces,
                               uint32_t levels, const HwStagingLevel* entries, bool volume);
HwResourceBlock* hwMakeLevelStaging(HwContext* hw, const RM_RESOURCE_V7Q* like, Hw_Surf_Format surface, uint32_t width,
                                    uint32_t height, uint32_t depth, const void* memory, uint32_t formatIndex);
