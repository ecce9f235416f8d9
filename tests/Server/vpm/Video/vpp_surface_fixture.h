// Hand-built surfaces and blit descriptions for the VPP stages: a resource
// record with its subresource records, one allocation per subresource and
// the video records decoders leave their range mapping in, laid out the way
// resource creation leaves them; and the description a pass builds.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/mm_chip.h"

namespace vpptest {

struct Surface {
    static constexpr uint32_t kSubs = 2;
    RM_RESOURCE_V7Q r{};
    RM_SUBRESOURCEINFO_V7Q sub[kSubs]{};
    MM_ALLOCATION_V7Q alloc[kSubs]{};
    uint8_t video[kSubs * RM_VIDEO_INFO_SIZE]{};

    // pitch 0: the width in bytes rounded up to 256.
    Surface(uint32_t format, uint32_t width, uint32_t height, bool tiled = false, bool compressed = false,
            uint32_t pitch = 0) {
        r.Format = Hw_Surf_Format(format);
        r.Width = width;
        r.Height = height;
        r.SubResourceCount = kSubs;
        r.Flags = tiled ? uint64_t(RM_FLAG_TILED) : 0;
        // Creation marks a surface that ended uncompressed.
        r.HwCompressFormat = compressed ? 9 : 0;
        r.Usage = compressed ? 0 : uint64_t(RM_USAGE_UNCOMPRESSED);
        r.pSubResourceInfo = sub;
        r.pAllocation = alloc;
        r.AllocationCount = kSubs;
        r.pVideoInfo = video;
        const uint32_t bytes = VPPBytesPerPixel(format) * width;
        for (uint32_t i = 0; i < kSubs; ++i) {
            sub[i].Width = width;
            sub[i].Height = height;
            sub[i].RowPitch = pitch ? pitch : (bytes + 255) / 256 * 256;
            sub[i].SubFlags = uint8_t(i << RM_SUB_ALLOCATION_SHIFT);
            alloc[i].desc.gpuAddress = 0x1'0000'0000ull * (i + 1) + 0x100000;  // above 4 GB
            alloc[i].BLSlotIndex = compressed ? 0x100 + i : 0xFFFFFFFFu;
            alloc[i].hAllocation = reinterpret_cast<__SvcAllocation*>(uintptr_t(0x1000 + i));
        }
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Only subresource i (and with it the allocation it names) exists.
    void setAddress(uint32_t i, uint64_t address) { alloc[i].desc.gpuAddress = address; }
    void setRangeMap(uint32_t i, uint32_t word) {
        reinterpret_cast<VPM_SURFACE_INFO*>(video + i * RM_VIDEO_INFO_SIZE)->vc1RangeMap = word;
    }
    // All subresources in the first allocation.
    void shareOneAllocation() {
        for (auto& s : sub) s.SubFlags = 0;
    }
};

// A description as a pass fills it from a request: both rectangles the
// whole surfaces.
struct Blit {
    VPP_BLT_INFO info{};
    VPP_INTERNAL in{};
    Blit(Surface& src, Surface& dst) {
        info.srcResource = &src.r;
        info.sclDstResource = &dst.r;
        info.internal = &in;
        setSrcRect(0, 0, int32_t(src.r.Width), int32_t(src.r.Height));
        setDstRect(0, 0, int32_t(dst.r.Width), int32_t(dst.r.Height));
    }
    void setSrcRect(int32_t l, int32_t t, int32_t r, int32_t b) {
        const int32_t rect[4] = {l, t, r, b};
        std::memcpy(info.srcRect, rect, sizeof rect);
    }
    void setDstRect(int32_t l, int32_t t, int32_t r, int32_t b) {
        const int32_t rect[4] = {l, t, r, b};
        std::memcpy(info.dstRect, rect, sizeof rect);
    }
};

// What the video debug print wrote while body ran, at the information
// level, without the log's line prefix.
template <typename F>
std::string debugPrinted(F body) {
    testing::internal::CaptureStderr();
    body();
    fflush(stderr);
    std::string out = testing::internal::GetCapturedStderr();
    const std::string prefix = "[tovi video info] ";
    for (size_t at; (at = out.find(prefix)) != std::string::npos;) out.erase(at, prefix.size());
    return out;
}

}  // namespace vpptest
