// What a core test says about a resource it wants: one description that the
// resource fixtures all take (rmtest::Record lays it out as creation does,
// blttest::HostResource backs it with host memory, blt3dtest::Surface builds
// a one-subresource record by hand, cleartest::ClearResourceTest creates it
// on the simulated GPU).
//
// Fields are plain, so a test sets only what matters to it; the makers below
// write the common shapes in one line.
#pragma once

#include <cstdint>

#include "core/chip/rm_resource.h"

namespace coretest {

struct ResourceDesc {
    uint32_t dimension = RESOURCE_DIMENSION_2D;  // a _RESOURCE_DIMENSION
    Hw_Surf_Format format = HSF_R8G8B8A8_UNORM;
    uint32_t width = 1, height = 1, depth = 1;
    uint32_t mips = 1, array = 1;
    uint32_t samples = 0;  // sample count; more than 1 makes the resource multisampled
    uint64_t flags = 0;    // RM_FLAG_*; tiled() and linear() set the layout choice
    uint64_t usage = RM_USAGE_SHADER_RESOURCE;
    uint32_t pool = 2;
    uint32_t stride = 0;  // structure stride of structured buffers

    // Only for records built by hand, which no layout step fills in.
    HW_MSAA_MODE msaa = HW_MSAA_1X;
    uint32_t compressFormat = 0;
    uint32_t pitch = 0, alignedHeight = 0;  // 0: width, height
    uint32_t sliceOffset = 0;

    static ResourceDesc texture2D(Hw_Surf_Format f, uint32_t w, uint32_t h) {
        ResourceDesc d;
        d.format = f;
        d.width = w;
        d.height = h;
        return d;
    }
    static ResourceDesc buffer(uint32_t bytes) {
        ResourceDesc d;
        d.dimension = RESOURCE_DIMENSION_BUFFER;
        d.format = HSF_R8_UINT;
        d.width = bytes;
        return d;
    }

    // Asks for tiled memory, or for linear rows the layout keeps.
    ResourceDesc& tiled(bool on = true) {
        flags &= ~uint64_t(RM_FLAG_TILED | RM_FLAG_KEEP_LINEAR);
        flags |= on ? uint64_t(RM_FLAG_TILED) : uint64_t(RM_FLAG_KEEP_LINEAR);
        return *this;
    }
    ResourceDesc& linear() { return tiled(false); }

    // The record's flags: the layout choice and the multisample bit.
    uint64_t recordFlags() const { return flags | (samples > 1 ? uint64_t(RM_FLAG_MULTISAMPLE) : 0); }
    _RESOURCE_DIMENSION recordDimension() const { return _RESOURCE_DIMENSION(dimension); }
    // A volume has one subresource per level; arrays one per level and slice.
    uint32_t subresourceCount() const { return dimension == RESOURCE_DIMENSION_3D ? mips : mips * array; }
};

}  // namespace coretest
