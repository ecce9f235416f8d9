// The video-process device: what it owns, the composition of a stream's
// samples onto the render target (background clears, the current picture,
// the sub-streams blended over it) and the chip device's blit.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_kickoff.h"
#include "Server/vpm/vpp/vpp_record.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/hwm.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kVppChipId = 27;
constexpr uint32_t kMemManFlags = 6;
constexpr uint32_t kMemManKind = 10;
constexpr uint32_t kKindCpu = 4;
constexpr uint32_t kKindVideo = 2;
constexpr uint32_t kAlloc128 = VPP_DEVICE_STATISTICS, kAlloc1K = VPP_DEVICE_FENCE, kAlloc4K = VPP_DEVICE_TIMESTAMPS,
                   kAlloc4KVideo = VPP_DEVICE_VIDEO_4K, kAllocCount = VPP_DEVICE_ALLOCATIONS;

// The device GUIDs in the order they are compared, with the type each gives.
struct DeviceGuid {
    VPM_GUID guid;
    uint32_t type;
};
constexpr DeviceGuid kDeviceGuids[] = {
    {{0x5A54A0C9, 0xC7EC, 0x4BD9, {0x8E, 0xDE, 0xF3, 0xC7, 0x5D, 0xC4, 0x39, 0x3B}}, 1},  // progressive
    {{0x335AA36E, 0x7884, 0x43A4, {0x9C, 0x91, 0x7F, 0x87, 0xFA, 0xF3, 0xE3, 0x7E}}, 2},  // bob
    {{0x1FF8BED1, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}}, 3},
    {{0x1FF5BED1, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}}, 4},  // register script
    {{0x0B069B8B, 0x0072, 0x4ECA, {0x99, 0xA0, 0xB5, 0x57, 0x11, 0x65, 0x82, 0xD7}}, 5},  // encoder
};

uint32_t typeOfGuid(const VPM_GUID* guid) {
    if (!guid) return 0;
    for (const DeviceGuid& row : kDeviceGuids)
        if (memcmp(&row.guid, guid, sizeof row.guid) == 0) return row.type;
    return 0;
}

// The mark byte of a subresource, or null when the resource has none.
uint8_t* marksOf(RM_RESOURCE_V7Q* r, uint32_t sub) {
    return r && r->pSubResourceInfo && sub < r->SubResourceCount ? &r->pSubResourceInfo[sub].VideoMarks : nullptr;
}

uint32_t roundUp16(uint32_t v) { return (v + 15) & ~15u; }

// The plain copy of a compressed, NV12 or P010 picture that a peer keeps up
// to date beside it: the VPP reads that one instead. Null when there is
// none.
RM_RESOURCE_V7Q* plainShadow(RM_RESOURCE_V7Q* r, uint32_t sub) {
    if (!vppCompressFormat(r) && r->Format != HSF_NV12 && r->Format != HSF_P010) return nullptr;
    const VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(r, sub);
    return info && info->shadowValid ? info->shadow : nullptr;
}

// ProcAmp words: integer << 16 | fraction.
int32_t rawOf(const VideoFixed& f) { return int32_t(uint32_t(uint16_t(f.integer)) << 16 | f.fraction); }
float valueOf(const VideoFixed& f) { return float(f.integer) + float(f.fraction) / 65535.0f; }

struct ProcAmpRange {
    int32_t lo, hi;
};
constexpr ProcAmpRange kProcAmpRanges[4] = {
    {-0x640000, 0x640000},  // brightness -100..100
    {0, 0xA0000},           // contrast 0..10
    {-0xB40000, 0xB40000},  // hue -180..180
    {0, 0xA0000},           // saturation 0..10
};
constexpr int32_t kProcAmpDefaults[4] = {0, 0x10000, 0, 0x10000};

bool isRgb(uint32_t f) {
    switch (f) {
    case HSF_B8G8R8X8_UNORM:
    case HSF_R8G8B8X8_UNORM:
    case HSF_B8G8R8A8_UNORM:
    case HSF_R8G8B8A8_UNORM:
    case HSF_R10G10B10A2_UNORM:
    case HSF_B10G10R10A2_UNORM:
    case HSF_B5G6R5_UNORM: return true;
    default: return false;
    }
}

uint32_t nominalRange(uint32_t word) { return (word >> 12) & 7; }
uint32_t transferMatrix(uint32_t word) { return (word >> 15) & 7; }
constexpr uint32_t kStudioRange = 2;
constexpr uint32_t kBt709 = 1, kBt601 = 2;

// Colour-space codes: 1 RGB full range, 2 BT.709, 3 BT.601, 4 RGB studio.
int32_t sourceSpace(const RM_RESOURCE_V7Q* src, uint32_t sampleFormat) {
    if (isRgb(src->Format)) return nominalRange(sampleFormat) == kStudioRange ? 4 : 1;
    const uint32_t m = transferMatrix(sampleFormat);
    const bool smallVideo = vppIs420(src->Format) && src->Width <= 1279 && src->Height <= 719;
    return m == kBt709 || (m != kBt601 && !smallVideo) ? 2 : 3;
}

int32_t destinationSpace(const RM_RESOURCE_V7Q* dst, uint32_t destFormat, const RM_RESOURCE_V7Q* src,
                         int32_t srcSpace) {
    if (isRgb(dst->Format)) return nominalRange(destFormat) == kStudioRange ? 4 : 1;
    const uint32_t m = transferMatrix(destFormat);
    if (m == kBt709) return 2;
    if (m == kBt601) return 3;
    return isRgb(src->Format) ? 2 : srcSpace;
}

void setRect(int32_t (&to)[4], const int32_t* from) { memcpy(to, from, sizeof to); }

void clipToTarget(const int32_t* rect, const int32_t* target, int32_t (&out)[4]) {
    out[0] = std::max(rect[0], target[0]);
    out[1] = std::max(rect[1], target[1]);
    out[2] = std::min(rect[2], target[2]);
    out[3] = std::min(rect[3], target[3]);
}

// ProcAmp: each value in its range once any differs from the defaults;
// false for one outside. The adjustment is on unless all four are 0.
bool procAmpOf(const VideoProcessBltArgs* args, VPP_YUV_ADJUST* adjust) {
    int32_t raw[4];
    for (int i = 0; i < 4; ++i) raw[i] = rawOf(args->procAmp[i]);
    if (memcmp(raw, kProcAmpDefaults, sizeof raw) == 0) return true;
    for (int i = 0; i < 4; ++i)
        if (raw[i] < kProcAmpRanges[i].lo || raw[i] > kProcAmpRanges[i].hi) return false;
    if (!(raw[0] || raw[1] || raw[2] || raw[3])) return true;
    adjust->enable = 1;
    adjust->brightness = valueOf(args->procAmp[0]);
    adjust->contrast = valueOf(args->procAmp[1]);
    adjust->hue = valueOf(args->procAmp[2]);
    adjust->saturation = valueOf(args->procAmp[3]);
    return true;
}

// The deinterlacer's field flags of a sample by its field type; the
// target's frame time tells the first field of a pair from the second.
uint16_t fieldFlagsOf(const VideoSample& s, int64_t targetFrame) {
    const bool firstField = s.startTime == targetFrame;
    switch (s.format & 0xFF) {
    case 3: return firstField ? 0x5 : 0x8;
    case 4: return firstField ? 0x8 : 0x4;
    case 5: return 0x11;
    case 6: return 0x20;
    default: return 0;
    }
}

// The background outside the picture, in the render target's colours.
uint32_t backgroundOf(const VideoProcessBltArgs* args, const RM_RESOURCE_V7Q* rt) {
    const uint8_t cr = uint8_t(args->background[0] >> 8), cb = uint8_t(args->background[1] >> 8),
                  y = uint8_t(args->background[2] >> 8);
    if (rt->Format == HSF_B8G8R8X8_UNORM)
        return YUVToRGBPixel(uint32_t(y) << 16 | uint32_t(cb) << 8 | cr, transferMatrix(args->destFormat));
    return uint32_t(cr) << 24 | uint32_t(y) << 16 | uint32_t(cb) << 8 | y;
}

// Subsampled targets take whole chroma pairs: the picture keeps to even
// columns (and even rows on 4:2:0).
void alignEven(uint32_t format, int32_t (&rect)[4]) {
    if (format != HSF_YUYV && !vppIs420(format)) return;
    rect[0] = (rect[0] + 1) & ~1;
    rect[2] &= ~1;
    if (vppIs420(format)) {
        rect[1] = (rect[1] + 1) & ~1;
        rect[3] &= ~1;
    }
}

// A sub-stream drawn over the picture: clipped to the target, blended by
// its planar alpha, or by its own alpha when it has one and the planar
// alpha is opaque.
VPP_BLT_REQUEST subStreamRequest(const VideoSample& sub, RM_RESOURCE_V7Q* rt, uint32_t rtSub,
                                 const VideoProcessBltArgs* args, const VPP_YUV_ADJUST& adjust) {
    RM_RESOURCE_V7Q* src = &sub.resource->rm;
    VPP_BLT_REQUEST b{};
    b.srcResource = src;
    b.srcSubResource = sub.subResource;
    b.dstResource = rt;
    b.dstSubResource = rtSub;
    setRect(b.srcRect, sub.srcRect);
    clipToTarget(sub.dstRect, args->targetRect, b.dstRect);
    b.yuvAdjust = adjust;
    b.srcColorSpace = isRgb(src->Format) ? (nominalRange(sub.format) == kStudioRange ? 4 : 1)
                                         : (transferMatrix(sub.format) == kBt601 ? 3 : 2);
    b.dstColorSpace = destinationSpace(rt, args->destFormat, src, b.srcColorSpace);
    const int32_t alphaWord = rawOf(sub.planarAlpha);
    const float alpha = alphaWord ? valueOf(sub.planarAlpha) : 0.0f;
    if (alphaWord && alpha < 0.997f) {
        b.blend.enable = 1;
        b.blend.perPixelAlpha = 0;
        b.blend.type = 1;
        b.blend.planarAlpha = int32_t(uint32_t(alpha * 255.0f) & 0xFF);
    } else if ((src->Format == HSF_AYUV_VIDEO || src->Format == HSF_B8G8R8A8_UNORM) && (!alphaWord || alpha > 0.997f)) {
        b.blend.enable = 1;
        b.blend.perPixelAlpha = 1;
        b.blend.type = 1;
    }
    return b;
}

// Clears the part of outer outside inner: up to four bands, or the whole
// outer rectangle once when the bands would cover more than half of it.
uint32_t ClearTargets(CIL2Server_v7q* server, RM_RESOURCE_V7Q* rt, uint32_t sub, const int32_t* inner,
                      const int32_t* outer, uint32_t color) {
    const uint32_t bpp = std::max<uint32_t>(VPPBytesPerPixel(rt->Format), 1);
    const int32_t a = int32_t(std::max<uint32_t>(32 / bpp, 1));
    enum { L, T, R, B };
    struct Band {
        bool on = false;
        int32_t r[4] = {};
        int64_t area() const { return on ? int64_t(r[R] - r[L]) * (r[B] - r[T]) : 0; }
    } left, top, right, bottom;
    if (inner[L] > outer[L]) {
        int32_t e = inner[L] - outer[L] < 9 ? outer[L] + 8 : inner[L];
        e = std::min((e + a - 1) / a * a, outer[R]);
        left = {true, {outer[L], outer[T], e, outer[B]}};
    }
    if (inner[R] < outer[R]) {
        int32_t e = outer[R] - inner[R] < 9 ? outer[R] - 8 : inner[R];
        e = std::max(e / a * a, outer[L]);
        right = {true, {e, outer[T], outer[R], outer[B]}};
    }
    const int32_t colL = left.on ? left.r[R] : outer[L];
    const int32_t colR = right.on ? right.r[L] : outer[R];
    if (inner[T] > outer[T]) {
        const int32_t e = std::min(inner[T] - outer[T] < 9 ? outer[T] + 8 : inner[T], outer[B]);
        top = {true, {colL, outer[T], colR, e}};
    }
    if (inner[B] < outer[B]) {
        const int32_t e = std::max(outer[B] - inner[B] < 9 ? outer[B] - 8 : inner[B], outer[T]);
        bottom = {true, {colL, e, colR, outer[B]}};
    }
    VPP_CLEAR_ARG clear{};
    clear.resource = rt;
    clear.subResource = sub;
    clear.color = color;
    const int64_t outerArea = int64_t(outer[R] - outer[L]) * (outer[B] - outer[T]);
    if (left.area() + top.area() + right.area() + bottom.area() > outerArea / 2) {
        setRect(clear.rect, outer);
        return vpm9_Clear_v7q(server, &clear);
    }
    uint32_t status = 0;
    for (const Band* band : {&left, &top, &right, &bottom}) {
        if (!band->on) continue;
        setRect(clear.rect, band->r);
        status = vpm9_Clear_v7q(server, &clear);
    }
    return status;
}

}  // namespace

uint32_t CIL2VideoProcess9_v7q::InitResources(const VideoProcessCreateArgs* args) {
    width_ = roundUp16(args->width);
    height_ = roundUp16(args->height);
    void* block = nullptr;
    if (!memMan_) {
        if (osAllocMem(sizeof(VPM9_MemMan_v7q), VPP_RECORD_TAG, &block) != OS_OK || !block)
            return VPP_ERR_OUT_OF_MEMORY;
        memMan_ = new (block) VPM9_MemMan_v7q();
        if (const uint32_t status = memMan_->Init(server_, kMemManFlags, width_, height_, kMemManKind)) return status;
    }
    if (!regs_) {
        block = nullptr;
        if (osAllocMem(sizeof(Vpp_Global_regs), VPP_RECORD_TAG, &block) != OS_OK || !block)
            return VPP_ERR_OUT_OF_MEMORY;
        regs_ = static_cast<Vpp_Global_regs*>(block);
    }
    if (!kickoff_) {
        block = nullptr;
        if (osAllocMem(sizeof(VPP_Kickoff_Param), VPP_RECORD_TAG, &block) != OS_OK || !block)
            return VPP_ERR_OUT_OF_MEMORY;
        kickoff_ = static_cast<VPP_Kickoff_Param*>(block);
    }
    if (!allocations_) {
        block = nullptr;
        if (osAllocMem(kAllocCount * sizeof(MM_ALLOCATION_V7Q), VPP_RECORD_TAG, &block) != OS_OK || !block)
            return VPP_ERR_OUT_OF_MEMORY;
        allocations_ = static_cast<MM_ALLOCATION_V7Q*>(block);
    }
    struct Wanted {
        uint32_t index, size, kind;
        bool zeroed;
    };
    constexpr Wanted kWanted[] = {
        {kAlloc1K, 1024, kKindCpu, true},
        {kAlloc4K, 4096, kKindCpu, true},
        {kAlloc128, VPP_STATISTICS_BYTES, kKindCpu, false},
        {kAlloc4KVideo, 4096, kKindVideo, false},
    };
    for (const Wanted& w : kWanted) {
        MM_ALLOCATION_V7Q* a = &allocations_[w.index];
        const CORE_STATUS status = memMan_->CreateAllocation(a, w.size, w.kind, 0, 0, 0);
        if (coreFailed(status)) return status;
        if (!w.zeroed) continue;
        void* cpu = nullptr;
        memMan_->GetBuffer(a, &cpu, 0, 0, 0);
        if (cpu) memset(cpu, 0, w.size);
        memMan_->ReleaseBuffer(a);
    }
    return 0;
}

void CIL2VideoProcess9_v7q::VideoLog(const char* text) {
    if (!server_ || !server_->options.VIDEO_DXVATrace) return;
    const int fd = open(vpmi9_DumpPath("c:\\qvdxva.log"), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0664);
    if (fd < 0) return;
    const ssize_t written = write(fd, text, strlen(text));
    (void)written;
    close(fd);
}

uint32_t CIL2VideoProcess9_v7q::Create(CIL2Server_v7q* server, const void* record) {
    const auto* args = static_cast<const VideoProcessCreateArgs*>(record);
    if (!server || !args) {
        // Without a record there is no mode: as for an unknown one.
        delete this;
        return VPP_ERR_INVALID;
    }
    server_ = server;
    const uint32_t status = InitResources(args);
    if (coreFailed(status)) return status;
    VideoLog("****** VideoProcessDevice::Creating... ****** \r\n");
    type_ = typeOfGuid(args->guid);
    if (type_ == 0) {
        // The device gives itself back: the caller must not touch it again.
        Destroy();
        delete this;
        return VPP_ERR_INVALID;
    }
    if (args->out) *args->out = this;
    return status;
}

uint32_t CIL2VideoProcess9_v7q::Destroy() {
    VideoLog("****** VideoProcessDevice::Destroy ****** \r\n");
    // An encoder the caller left alive goes with the device, and so does
    // what the register-script path still holds (while the memory manager
    // that made it is there).
    destroyEncoder();
    const uint32_t status = FreeResources();
    for (VATChannel& channel : channels_) VAT_VideoRelease(&channel, nullptr);
    if (memMan_ && allocations_) {
        for (uint32_t i = 0; i < kAllocCount; ++i) memMan_->DestroyAllocation(&allocations_[i]);
    }
    ReleaseDeinterlaceState();
    osFreeMem(allocations_);
    allocations_ = nullptr;
    osFreeMem(regs_);
    regs_ = nullptr;
    osFreeMem(kickoff_);
    kickoff_ = nullptr;
    if (memMan_) {
        memMan_->Destroy();
        vppFreeRecord(memMan_);
    }
    return status;
}

uint32_t CIL2VideoProcess9_v7q::SetRT(const void* record) {
    const auto* args = static_cast<const VideoProcessSetRTArgs*>(record);
    if (!args) return VPP_ERR_INVALID;
    if (server_ && server_->options.VIDEO_DXVATrace && args->resource &&
        (args->resource != loggedTarget_ || args->subResource != loggedTargetSub_)) {
        char line[160];
        snprintf(line, sizeof line,
                 "                        VideoProc SetRT: 0x%08lx[%d], D3DDDIFormat=0x%08x, Width=%d, Height=%d\r\n",
                 (unsigned long)uintptr_t(args->resource), int(args->subResource), args->resource->format,
                 int(args->resource->rm.Width), int(args->resource->rm.Height));
        VideoLog(line);
    }
    renderTarget_ = args->resource;
    renderTargetSub_ = args->subResource;
    loggedTarget_ = args->resource;
    loggedTargetSub_ = args->subResource;
    if (uint8_t* marks = marksOf(renderTarget_ ? &renderTarget_->rm : nullptr, renderTargetSub_))
        *marks &= uint8_t(~(VPP_MARK_BLIT_NOT_PERFORMED | VPP_MARK_6 | VPP_MARK_7));
    return 0;
}

uint32_t CIL2VideoProcess9_v7q::Slot4() { return 0; }
uint32_t CIL2VideoProcess9_v7q::Slot5() { return Slot4(); }

void CIL2VideoProcess9_v7q::MarkRenderTarget(uint8_t marks) {
    if (uint8_t* m = marksOf(renderTarget_ ? &renderTarget_->rm : nullptr, renderTargetSub_)) *m |= marks;
}

uint32_t CIL2VideoProcess9_v7q::VideoProcessBlt(const void* record) {
    if (!record) return VPP_ERR_INVALID;
    switch (type_) {
    case 1:
    case 2:
    case 3: return Compose(static_cast<const VideoProcessBltArgs*>(record));
    case 4: return VATCommandDispatch(record);
    case 5: {
        const auto* args = static_cast<const VideoProcessBltArgs*>(record);
        return DecodeProcessBlt(static_cast<const VppEncoderCommand*>(args->samples));
    }
    default: return VPP_ERR_INVALID;
    }
}

void CIL2VideoProcess9_v7q::TraceComposition(const VideoProcessBltArgs* args, const VideoSample* samples) {
    if (!server_->options.VIDEO_DXVATrace) return;
    char line[90];
    if (type_ == 3 && args->sampleCount > 1) {
        snprintf(line, sizeof line, "                        VideoProc VideoProcessBlt: Resource=0x%08lx [ %d ], ",
                 (unsigned long)uintptr_t(samples[1].resource), int(samples[1].subResource));
        VideoLog(line);
        snprintf(line, sizeof line, " Past [ %d ]\r\n", int(samples[0].subResource));
    } else {
        snprintf(line, sizeof line, "                        VideoProc VideoProcessBlt: Resource=0x%08lx [ %d ]\r\n",
                 (unsigned long)uintptr_t(samples[0].resource), int(samples[0].subResource));
    }
    VideoLog(line);
}

uint32_t CIL2VideoProcess9_v7q::Compose(const VideoProcessBltArgs* args) {
    // A composition without samples has nothing to draw from.
    if (!args->samples || args->sampleCount == 0 || !renderTarget_) return VPP_ERR_INVALID;
    const auto* samples = static_cast<const VideoSample*>(args->samples);
    TraceComposition(args, samples);
    VPP_YUV_ADJUST adjust{};
    if (!procAmpOf(args, &adjust)) return VPP_ERR_INVALID;

    uint32_t current = 0;
    if (type_ == 3 && args->sampleCount != 1) {
        if (args->sampleCount < 2) return VPP_ERR_INVALID;
        current = 1;
    }
    const VideoSample& s = samples[current];
    if (!s.resource) return VPP_ERR_INVALID;
    RM_RESOURCE_V7Q* rt = &renderTarget_->rm;
    const int32_t* target = args->targetRect;
    int32_t clipped[4];
    clipToTarget(s.dstRect, target, clipped);
    const uint16_t fieldFlags = fieldFlagsOf(s, args->targetFrame);
    RM_RESOURCE_V7Q* src = &s.resource->rm;
    uint32_t srcSub = s.subResource;
    if (RM_RESOURCE_V7Q* shadow = plainShadow(src, srcSub)) {
        src = shadow;
        srcSub = 0;
    }
    if (clipped[0] > target[0] || clipped[1] > target[1] || clipped[2] < target[2] || clipped[3] < target[3])
        ClearTargets(server_, rt, renderTargetSub_, clipped, target, backgroundOf(args, rt));
    alignEven(rt->Format, clipped);

    const uint8_t* srcMarks = marksOf(src, srcSub);
    if (vppCompressFormat(src) && srcMarks && (*srcMarks & VPP_MARK_SKIP)) {
        MarkRenderTarget(VPP_MARK_BLIT_NOT_PERFORMED);
        ++frameCount_;
        return 0;
    }

    VPP_BLT_REQUEST blt{};
    blt.srcResource = src;
    blt.srcSubResource = srcSub;
    blt.dstResource = rt;
    blt.dstSubResource = renderTargetSub_;
    setRect(blt.srcRect, s.srcRect);
    setRect(blt.dstRect, clipped);
    blt.srcColorSpace = sourceSpace(src, s.format);
    blt.dstColorSpace = destinationSpace(rt, args->destFormat, src, blt.srcColorSpace);
    blt.yuvAdjust = adjust;
    uint32_t result = 0;
    if (fieldFlags) {
        VPP_DI_BLT_REQUEST di{};
        di.blt = blt;
        di.fieldFlags = fieldFlags;
        di.twoFrameMode = 1;
        if (DecodeRTProcessBltWithTemp(&di) != 0) {
            MarkRenderTarget(VPP_MARK_BLIT_NOT_PERFORMED);
            ++frameCount_;
            return 0;
        }
    } else {
        result = vpm9_Blt_v7q(server_, &blt);
    }

    for (uint32_t i = current + 1; i < args->sampleCount; ++i) {
        if (!samples[i].resource) continue;
        const VPP_BLT_REQUEST b = subStreamRequest(samples[i], rt, renderTargetSub_, args, adjust);
        const uint32_t status = vpm9_Blt_v7q(server_, &b);
        // The first failure is the answer, once every sub-stream had its turn.
        if (status && !result) result = status;
    }
    ++frameCount_;
    return result;
}

uint32_t CIL2VideoProcess9_v7q::VideoProcessBltQV(VPP_DI_BLT_REQUEST* request) {
    if (!request) return VPP_ERR_INVALID;
    VPP_BLT_REQUEST& b = request->blt;
    if (b.fill.mode) {
        VPP_CLEAR_ARG clear{};
        clear.resource = b.dstResource;
        clear.subResource = b.dstSubResource;
        setRect(clear.rect, b.fill.rect);
        clear.color = b.fill.color;
        uint32_t status = vpm9_Clear_v7q(server_, &clear);
        if (status) {
            vpmi9_DebugPrintf(":VPP:e:CIL2VideoProcess9_v7q::VideoProcessBltQV: clear dst surface fail.\n");
            return status;
        }
        if (request->dst2Resource && request->fieldFlags) {
            clear.resource = request->dst2Resource;
            clear.subResource = request->dst2SubResource;
            status = vpm9_Clear_v7q(server_, &clear);
            if (status) {
                vpmi9_DebugPrintf(":VPP:e:CIL2VideoProcess9_v7q::VideoProcessBltQV: clear dst2 surface fail.\n");
                return status;
            }
        }
        b.fill.mode = 0;
        if (b.srcResource == b.dstResource) return 0;
    }
    const uint32_t chipId = server_->pHWMInfo ? server_->pHWMInfo->chipId : 0;
    if (chipId != kVppChipId) {
        vpmi9_DebugPrintf(":VPP:e:VideoProcessBltQV: ChipID: %d cannot support.\r\n", int(chipId));
        return VPP_ERR_FAILED;
    }
    if (!kickoff_) {
        void* block = nullptr;
        if (osAllocMem(sizeof(VPP_Kickoff_Param), VPP_RECORD_TAG, &block) != OS_OK || !block) {
            vpmi9_DebugPrintf(":VPP:e:CIL2VideoProcess9_v7q::VideoProcessBltQV: VPP_Kickoff_Param alloc fail.\n");
            return VPP_ERR_OUT_OF_MEMORY;
        }
        kickoff_ = static_cast<VPP_Kickoff_Param*>(block);
    }
    memset(kickoff_, 0, sizeof *kickoff_);
    uint32_t status = 0;
    if (request->fieldFlags) {
        DecodeRTProcessBltWithTemp(request);
        lastDeinterlacedQv_ = qvRunning_;
    } else {
        status = vpm9_Blt_v7q(server_, &b);
    }
    if ((b.srcResource && vppCompressFormat(b.srcResource)) || request->fieldFlags) ++qvRunning_;
    return status;
}
