// Fixtures for the 3D blit.
//
// Surface: a small resource record made by the test from a
// coretest::ResourceDesc (one subresource, one slice) whose allocation, when
// given, is a real one on the simulated GPU.
// Template: the command template built from the simulated kernel's shader
// addresses, for the steps that patch a template in place.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/chip/blt3d.h"
#include "core/chip/blt3d_template.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/chip/mm_chip.h"
#include "platform/kinterface/sim_blit_escape.h"
#include "tests/core/resource_desc.h"

namespace blt3dtest {

using Words = std::vector<uint32_t>;

inline float asFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
inline uint32_t asWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The tests' usual surface: 64x32 RGBA8, linear, one level.
inline const coretest::ResourceDesc kSurface = coretest::ResourceDesc::texture2D(HSF_R8G8B8A8_UNORM, 64, 32);

struct Surface {
    explicit Surface(const coretest::ResourceDesc& s, MM_ALLOCATION_V7Q* allocation = nullptr) {
        r.Dimension = s.recordDimension();
        r.Format = s.format;
        r.Width = s.width;
        r.Height = s.height;
        r.Depth = s.depth;
        r.MipLevels = s.mips;
        r.ArraySize = s.array;
        r.SubResourceCount = 1;
        r.BitCount = BitCountTable[s.format];
        r.MsaaMode = s.msaa;
        r.HwCompressFormat = s.compressFormat;
        r.Pitch0InPixels = s.pitch ? s.pitch : s.width;
        r.AlignedHeight0 = s.alignedHeight ? s.alignedHeight : s.height;
        // Hand-built: the layout choice is made already.
        r.Flags = s.flags & ~uint64_t(RM_FLAG_KEEP_LINEAR);
        r.pSubResourceInfo = &sub;
        r.pSyncInfo = &sync;
        r.pAllocation = allocation ? allocation : &ownAllocation;
        r.AllocationCount = 1;
        sub.Width = s.width;
        sub.Height = s.height;
        sub.Depth = s.depth;
        sub.PitchInPixels = r.Pitch0InPixels;
        sub.AlignedHeight = r.AlignedHeight0;
        sub.SliceCount = 1;
        sub.pSliceInfo = &slice;
        slice.SliceOffset = s.sliceOffset;
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    RM_RESOURCE_V7Q r{};
    RM_SUBRESOURCEINFO_V7Q sub{};
    RM_SLICEINFO_V7Q slice{};
    HWM_SYNC_RESOURCE_V7Q sync{};
    MM_ALLOCATION_V7Q ownAllocation{};
};

// A request as the 3D prepare step leaves it: both formats the resources'.
inline RMARG_BLT_V7Q request(Surface& src, Surface& dst, CIL2_BOX srcBox, CIL2_BOX dstBox) {
    RMARG_BLT_V7Q a{};
    a.pSrc = &src.r;
    a.pDst = &dst.r;
    a.subresourceCount = 1;
    a.srcBox = srcBox;
    a.dstBox = dstBox;
    a.filter = 2;
    a.srcFormat = int32_t(src.r.Format);
    a.dstFormat = dst.r.Format;
    return a;
}

// The template as rmInit3DBlt_v7q builds it from the simulated kernel's
// answers, with texture slot a.
inline Words builtTemplate(uint32_t a = 0) {
    uint64_t addresses[RM_3DBLT_SHADER_ENTRIES];
    uint32_t counts[RM_3DBLT_SHADER_ENTRIES];
    for (uint32_t i = 0; i < RM_3DBLT_SHADER_ENTRIES; ++i) {
        addresses[i] = simgpu::blitShaderAddress(i);
        counts[i] = simgpu::blitRegisterCount(i);
    }
    Words t(RM_3DBLT_TEMPLATE_WORDS + 8, 0xCDCDCDCD);
    Init3DBltCmd_v7q(t.data(), addresses, counts, a);
    return t;
}

}  // namespace blt3dtest
