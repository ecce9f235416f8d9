// The source picture of an encoder device: used as the front end gave it
// when its layout suits the engine, else converted (once unsuitable, always)
// into a per-frame-slot copy of the layout the engine reads.
#include <cstring>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kTempKind = 2;

enum class Input { Nv12, Argb, Yuyv };

struct SourceShape {
    uint32_t width, height;
    Input input;
};

uint32_t roundUp(uint32_t value, uint32_t step) { return (value + step - 1) / step * step; }

bool bit(const uint8_t* p, uint32_t byte, uint32_t b) { return (p[byte] >> b) & 1; }

uint16_t word(const uint8_t* p, uint32_t index) {
    uint16_t w = 0;
    memcpy(&w, p + 2 * index, 2);
    return w;
}

// What the encoder's picture parameters ask for.
SourceShape shapeOf(uint32_t type, const uint8_t* p, const RM_RESOURCE_V7Q* r) {
    switch (type) {
    case 23:
        return {(p[2] + 1u) * 16, (p[3] + 1u) * 16,
                bit(p, 51, 7)   ? Input::Argb
                : bit(p, 54, 6) ? Input::Yuyv
                                : Input::Nv12};
    case 38: return {r->Width, r->Height, bit(p, 40, 0) ? Input::Argb : Input::Yuyv};
    default:
        return {word(p, 0) + 1u, word(p, 1) + 1u,
                bit(p, 51, 7)   ? Input::Argb
                : bit(p, 49, 0) ? Input::Yuyv
                                : Input::Nv12};
    }
}

bool usableDirectly(const RM_RESOURCE_V7Q* r, const SourceShape& s) {
    const bool plain = !rmIsTiled(r) && !r->pAuxResource0 && !r->pAuxResource1;
    bool layout = false;
    switch (s.input) {
    case Input::Argb: layout = r->Format == HSF_B8G8R8A8_UNORM && plain; break;
    case Input::Yuyv: layout = r->Format == HSF_YUYV && plain; break;
    case Input::Nv12: layout = r->Format == HSF_NV12 && rmIsTiled(r); break;
    }
    return layout && roundUp(r->Width, 16) == roundUp(s.width, 16) && roundUp(r->Height, 16) == roundUp(s.height, 16);
}

// A temporary surface of the engine's source layout; null when none can be had.
RM_RESOURCE_V7Q* createTemp(CIL2Server_v7q* server, Hw_Surf_Format format, bool tiled, uint32_t width,
                            uint32_t height) {
    RM_RESOURCE_V7Q* out = nullptr;
    VPP_TEMP_RESOURCE_ARG request{};
    request.format = format;
    request.flags = RM_FLAG_VIDEO | (tiled ? uint64_t(RM_FLAG_TILED) : VPP_TEMP_LINEAR);
    request.subResourceCount = 1;
    request.width = width;
    request.height = height;
    request.memoryKind = kTempKind;
    request.out = &out;
    if (int32_t(vpmi9_CreateTempResource_v7q(server, &request)) < 0) return nullptr;
    return out;
}

}  // namespace

uint32_t CIL2DecodeDevice::ConvertEncodeSource(DecodeBufferSlot* source, const uint8_t* p) {
    if (ScriptDriven || !p || !source->resource) return 0;
    const SourceShape shape = shapeOf(deviceType, p, source->resource);
    if (!usableDirectly(source->resource, shape))
        EncodeSourceConverted = 1;
    else if (!EncodeSourceConverted)
        return 0;
    RM_RESOURCE_V7Q*& converted = frameSlots[frameSlot % VPM_FRAME_SLOTS].encodeSource;
    if (!converted) {
        switch (shape.input) {
        case Input::Argb:
            converted = createTemp(server, HSF_B8G8R8A8_UNORM, false, roundUp(shape.width * 4, 256) / 4,
                                   roundUp(shape.height, 32));
            break;
        case Input::Yuyv:
            converted =
                createTemp(server, HSF_YUYV, false, roundUp(shape.width * 2, 256) / 2, roundUp(shape.height, 32));
            break;
        case Input::Nv12:
            converted = createTemp(server, HSF_NV12, true, roundUp(shape.width, 16), roundUp(shape.height, 16));
            break;
        }
        if (!converted) return 1;
    }
    VPP_BLT_REQUEST blt{};
    blt.srcResource = source->resource;
    blt.srcSubResource = source->offset;
    blt.dstResource = converted;
    blt.srcRect[2] = int32_t(source->resource->Width);
    blt.srcRect[3] = int32_t(source->resource->Height);
    blt.dstRect[2] = int32_t(shape.width);
    blt.dstRect[3] = int32_t(shape.height);
    return vpm9_Blt_v7q(server, &blt);
}

uint32_t CIL2DecodeDevice::GetEncodeSourceAllocation(MM_ALLOCATION_V7Q** out, uint32_t widthMb, uint32_t heightMb,
                                                     uint32_t argb, uint32_t yuyv) {
    *out = nullptr;
    DecodeBufferSlot& source = bufferSlots[VPM_BUFFER_IDCT - VPM_BUFFER_FIRST];
    encodeSourceIndex = source.offset;
    RM_RESOURCE_V7Q*& converted = frameSlots[frameSlot % VPM_FRAME_SLOTS].encodeSource;
    if (EncodeSourceConverted && converted && converted->AllocationCount) {
        *out = &converted->pAllocation[0];
        return 0;
    }
    if (source.resource && encodeSourceIndex < source.resource->AllocationCount &&
        source.resource->pAllocation[encodeSourceIndex].hAllocation) {
        *out = &source.resource->pAllocation[encodeSourceIndex];
        return 0;
    }
    if (!converted) {
        const uint32_t h = roundUp(heightMb * 16, 32);
        converted = argb   ? createTemp(server, HSF_B8G8R8A8_UNORM, false, roundUp(widthMb * 64, 256) / 4, h)
                    : yuyv ? createTemp(server, HSF_YUYV, false, roundUp(widthMb * 32, 256) / 2, h)
                           : createTemp(server, HSF_YCRCB_MB_8_420, false, widthMb * 16, h);
        if (!converted) return 1;
    }
    if (!converted->AllocationCount || !source.cpu) return 1;
    MM_ALLOCATION_V7Q* a = &converted->pAllocation[0];
    if (a->desc.size < source.size) return 1;
    const uint32_t status =
        vpmi9_UploadToAllocation(this, a, static_cast<const uint8_t*>(source.cpu) + encodeSourceIndex, source.size);
    if (status) return status;
    *out = a;
    return 0;
}
