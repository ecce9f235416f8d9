// Read-back of a script channel's decoded pictures: a CPU view of a render
// target (directly, or through a staging copy when the target is not
// CPU-visible), the signature checks the script asks for, and the check of
// the picture's luma sum against the sum the engine wrote.
#include <algorithm>
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_h264.h"
#include "Server/vpm/Video/vpm_decode_hevc.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vat_channel.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/kinterface.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kStagingKind = 4;
constexpr uint8_t kSkipMark = 1u << 5;
constexpr int64_t kLargestDifference = 5;

// Bit k of v to bit 2k (and bit k of w to 2k + 1) for k below `bits`.
uint64_t interleave(uint32_t x, uint32_t y, uint32_t xBits, uint32_t yBits) {
    uint64_t m = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        if (k < xBits) m |= uint64_t((x >> k) & 1) << (2 * k);
        if (k < yBits) m |= uint64_t((y >> k) & 1) << (2 * k + 1);
    }
    return m;
}

uint64_t tilesPerRow(uint32_t width) { return (uint64_t(width) + 255) / 256; }

// The Y-sum buffer a decode device keeps for a surface, or null.
MM_ALLOCATION_V7Q* ysumOf(CIL2DecodeDevice* d, uint32_t index, uint32_t* lumaBits, uint32_t* chromaBits) {
    switch (d->deviceType) {
    case 13:
    case 14:
    case 17: {
        auto* h264 = static_cast<CIL2DecodeDevice_H264*>(d);
        *lumaBits = h264->bitDepthY;
        *chromaBits = h264->bitDepthC;
        return index < H264_POC_RECORDS ? &h264->ysum[index] : nullptr;
    }
    case 40:
    case 41: {
        auto* hevc = static_cast<CIL2DecodeDevice_HEVC*>(d);
        *lumaBits = hevc->bitDepthY;
        *chromaBits = hevc->bitDepthC;
        return index < VPM_SIGNATURE_SURFACES ? &hevc->ysum[index] : nullptr;
    }
    default: return nullptr;
    }
}

// The CPU may map an allocation placed CPU-visible, or one of a surface
// that is neither compressed nor kept from the CPU.
bool cpuVisible(const RM_RESOURCE_V7Q* r, const MM_ALLOCATION_V7Q* a) {
    if (a->desc.flagBytes[0] & MM_DESC_CPU_VISIBLE) return true;
    return !(r->Usage & RM_USAGE_NO_CPU_VISIBLE) && r->HwCompressFormat == 0;
}

// The luma sum of the picture against the engine's: a line when they
// differ by more than 5 on average.
void checkLumaSum(VATChannel* ch, CIL2DecodeDevice* d, const VATReadBack* rq, const uint8_t* picture, uint64_t bytes) {
    uint32_t L = 8, C = 8;
    MM_ALLOCATION_V7Q* ysum = ysumOf(d, rq->surface & 0xff, &L, &C);
    if (!ysum || !ysum->hAllocation) return;
    void* cpu = nullptr;
    uint64_t engine = 0;
    if (ch->memMan->GetBuffer(ysum, &cpu, 1, 0, 0) != 0 || !cpu) return;
    memcpy(&engine, cpu, sizeof engine);
    ch->memMan->ReleaseBuffer(ysum);
    const uint64_t sum =
        VATLumaSum(picture, bytes, rq->width, rq->height, rq->structure != 3, rq->structure == 2, L, C);
    const uint32_t n = rq->width * rq->height;
    const int64_t d64 = n ? int64_t(sum / n) - int64_t(engine / n) : 0;
    if (d64 > kLargestDifference || d64 < -kLargestDifference) vpmi9_DebugPrintf("Y SUM difference too big");
}

}  // namespace

uint64_t VATTiledOffset8(uint32_t x, uint32_t y, uint32_t width) {
    return ((uint64_t(y >> 8) * tilesPerRow(width)) + (x >> 8)) * 65536 + interleave(x, y, 8, 8);
}

uint64_t VATTiledOffset16(uint32_t x, uint32_t y, uint32_t width) {
    return ((uint64_t(y >> 7) * tilesPerRow(width)) + (x >> 8)) * 65536 + 2 * interleave(x, y, 8, 7);
}

uint64_t VATLumaSum(const uint8_t* data, uint64_t bytes, uint32_t width, uint32_t height, bool field, bool bottom,
                    uint32_t L, uint32_t C) {
    const uint32_t bits = std::max(L, C);
    if (!data || bits < 8) return 0;
    uint64_t sum = 0;
    for (uint32_t y = bottom ? 1 : 0; y < height; y += field ? 2 : 1) {
        for (uint32_t x = 0; x < width; ++x) {
            if (bits == 8) {
                const uint64_t o = VATTiledOffset8(x, y, width);
                if (o < bytes) sum += data[o];
            } else {
                const uint64_t o = VATTiledOffset16(x, y, width);
                if (o + 1 < bytes) sum += (uint32_t(data[o]) + 256u * data[o + 1]) >> (16 - std::min(L, 16u));
            }
        }
    }
    return sum;
}

uint32_t VAT_ReadBack(VATChannel* ch, VATReadBack* rq) {
    if (!ch || !rq) return VPP_ERR_INVALID;
    rq->picture = rq->coded = rq->statusSmall = rq->statusLarge = 0;
    VATChannelRecord* r = ch->record;
    if (!r) return 0;
    const bool transcode = r->entry[VAT_CH_ENCODER] != nullptr;
    const bool decodeSet = !transcode || rq->useDecodeSet;
    auto* set = static_cast<RM_RESOURCE_V7Q*>(r->entry[decodeSet ? VAT_CH_TARGETS : VAT_CH_ENCODE_TARGETS]);
    auto* d = static_cast<CIL2DecodeDevice*>(r->entry[decodeSet ? VAT_CH_DECODER : VAT_CH_ENCODER]);
    // A surface the set does not have is none.
    if (!set || !d || rq->surface >= set->SubResourceCount) return 0;
    if (d->testPath.VectorCutMode == 2 && d->frameCount >= d->testPath.VectorCutFrame) return 0;

    CIL2Server_v7q* server = ch->server;
    if (server->video.CompareSignature || server->video.DumpSignature) {
        if (!ch->buffer16) {
            if (osAllocMem(16, coreTag("DVY9"), &ch->buffer16) != OS_OK || !ch->buffer16) return VPP_ERR_OUT_OF_MEMORY;
            memset(ch->buffer16, 0, 16);
        }
        uint8_t signature[VPM_SIGNATURE_BYTES];
        d->ReadSignature(rq->surface, signature);
        if (server->video.CompareSignature) return 0;
    }
    if (server->options.cmodel.DWORD_VIDEO_MID_SIG_MODE & 3) d->CheckSignature(rq->sigFrame);
    if (d->deviceType == 38) return 0;

    MM_ALLOCATION_V7Q* a = vppSubAllocation(set, rq->surface);
    if (!a) return 0;
    MM_ALLOCATION_V7Q* view = a;
    if (!cpuVisible(set, a)) {
        MM_ALLOCATION_V7Q& staging = ch->readBackStaging;
        if (staging.hAllocation && staging.desc.size < a->desc.size) ch->memMan->DestroyAllocation(&staging);
        if (!staging.hAllocation &&
            (a->desc.size > UINT32_MAX ||
             coreFailed(ch->memMan->CreateAllocation(&staging, uint32_t(a->desc.size), kStagingKind, 0, 0, 0))))
            return VPP_ERR_OUT_OF_MEMORY;
        VPPVideoCopy(server, ch->memMan, nullptr, a, &staging);
        view = &staging;
    }
    void* cpu = nullptr;
    if (ch->memMan->GetBuffer(view, &cpu, 1, 0, 0) != 0 || !cpu) return 0;
    ch->mapped = view;
    rq->picture = uint64_t(uintptr_t(cpu));
    if (set->pSubResourceInfo) set->pSubResourceInfo[rq->surface].VideoMarks &= uint8_t(~kSkipMark);
    if (server->video.YsumOutput &&
        (d->deviceType == 13 || d->deviceType == 17 || d->deviceType == 40 || d->deviceType == 41))
        checkLumaSum(ch, d, rq, static_cast<const uint8_t*>(cpu), view->desc.size);
    return 0;
}

void VAT_ReadBackDone(VATChannel* ch, const VATReadBack* /*request*/) {
    if (!ch || !ch->server || ch->server->video.CompareSignature) return;
    if (ch->mapped && ch->mapped->hAllocation) ch->memMan->ReleaseBuffer(ch->mapped);
    ch->mapped = nullptr;
}
