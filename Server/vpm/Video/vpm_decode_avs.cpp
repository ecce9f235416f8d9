// The AVS decode device: checks, engine resources, the picture header and
// the slice blocks with their reference-distance register lists, the
// submission and the distance state carried to the next picture.
#include "Server/vpm/Video/vpm_decode_avs.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kUsagePicture = 72;
constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolNonLocal = 4;
constexpr uint32_t kDwords = AVS_BLOCK_BYTES / 4;

// Buffer types of the work allocation.
enum : uint32_t {
    kWorkHead = 0,
    kWorkMotion = 9,
    kWorkType10 = 10,
    kWorkRows = 11,
    kWorkSmall = 30,
    kWorkLayoutEnd = 32,
};

AvsPicParams params(const uint8_t* data) {
    AvsPicParams p{};
    if (data) memcpy(&p, data, sizeof p);
    return p;
}

bool isField(const AvsPicParams& p) { return p.bPicStructure != 3; }
bool isIOrP(const AvsPicParams& p) { return p.bPicIntra || !p.bPicBackwardPrediction; }
uint32_t v(uint32_t a, uint32_t b) { return a * 0x10100 + b; }
uint32_t w(uint32_t a, uint32_t b) { return a * 0x40200 + b; }
int32_t signed5(int8_t value) { return int32_t(uint32_t(value) << 27) >> 27; }
uint16_t u16At(const uint8_t* p, uint32_t at) { return uint16_t(p[at] | p[at + 1] << 8); }
uint32_t u32At(const uint8_t* p, uint32_t at) {
    uint32_t value;
    memcpy(&value, p + at, sizeof value);
    return value;
}
uint32_t sliceBytes(const uint8_t* entry) { return uint32_t((uint64_t(u32At(entry, 4)) + 7) / 8); }

}  // namespace

int32_t vpmi9_AvsQpDelta(uint8_t byte) {
    const int32_t raw = (byte >> 1) & 0x3F;
    return raw >= 32 ? raw - 64 : raw;
}

CIL2DecodeDevice* NewCIL2DecodeDevice_AVS(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_AVS(storedType);
}

CIL2DecodeDevice_AVS::CIL2DecodeDevice_AVS(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_AVS::~CIL2DecodeDevice_AVS() { free(picParamsCopy_); }

uint32_t CIL2DecodeDevice_AVS::Create(CIL2Server_v7q* serverIn, VPM_CREATEDECODE_ARG* record) {
    return createOrUndo(serverIn, record);
}

void CIL2DecodeDevice_AVS::releaseAvsAllocations() {
    for (MM_ALLOCATION_V7Q& a : surCmd) releaseAllocation(&a);
    releaseAllocation(&sur4KBuf);
    releaseAllocation(&surfInternalWriteBuf);
}

uint32_t CIL2DecodeDevice_AVS::Destroy() {
    if (server) releaseAvsAllocations();
    resourcesReady = 0;
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_AVS::GetPictureCodingType(const uint8_t* data) {
    const AvsPicParams p = params(data);
    return p.bPicIntra ? 2 : p.bPicBackwardPrediction ? 1 : 0;
}

uint32_t CIL2DecodeDevice_AVS::EstimateDecodeTime(uint32_t, uint32_t, uint32_t) { return VPM_DEFAULT_DECODE_TIME; }

const char* CIL2DecodeDevice_AVS::GetModeName() {
    switch (deviceType) {
    case 18: return "DECODE_AVSQV_MC \r\n";
    case 19: return "DECODE_AVSQV_IDCT \r\n";
    case 20: return "DECODE_AVSQV_VLD \r\n";
    default: return nullptr;
    }
}

uint32_t CIL2DecodeDevice_AVS::CheckPictureParameters(const void* data) {
    if (pictureParametersShort(data, uint32_t(sizeof(AvsPicParams)))) return 1;
    const AvsPicParams p = params(static_cast<const uint8_t*>(data));
    const VpmPictureLimits l = pictureLimits();
    const uint32_t wmb = p.widthMbMinus1 + 1u, hp = p.heightMbMinus1 + 1u, hf = isField(p) ? 2 * hp : hp;
    if (!l.scriptDriven) {
        const uint32_t dw = (l.deviceWidth + 15) >> 4, dh = (l.deviceHeight + 15) >> 4;
        const uint32_t tw = (l.targetWidth + 15) >> 4, th = (l.targetHeight + 15) >> 4;
        if (wmb != dw) return reportReject(vpmRangeReject("PicWidthInMB", wmb, int32_t(dw), int32_t(dw)));
        if (hf != dh) return reportReject(vpmRangeReject("PicHeightInMB", hf, int32_t(dh), int32_t(dh)));
        if (wmb != tw) return reportReject(vpmRangeReject("PicWidthInMB", wmb, int32_t(tw), int32_t(tw)));
        if (hf != th) return reportReject(vpmRangeReject("PicHeightInMB", hf, int32_t(th), int32_t(th)));
    }
    auto last = [](RM_RESOURCE_V7Q* r) { return int32_t(r ? r->SubResourceCount : 0) - 1; };
    if (int32_t(p.wDecodedPictureIndex) > int32_t(l.targetSubResources) - 1)
        return reportReject(vpmBelowReject("pPicParam->wDecodedPictureIndex", p.wDecodedPictureIndex,
                                           int32_t(l.targetSubResources) - 1));
    if (p.wForwardRefPictureIndex > last(referenceSurfaces[0]))
        return reportReject(vpmBelowReject("pPicParam->wForwardRefPictureIndex", uint32_t(p.wForwardRefPictureIndex),
                                           last(referenceSurfaces[0])));
    if (p.wBackwardRefPictureIndex > last(referenceSurfaces[1]))
        return reportReject(vpmBelowReject("pPicParam->wBackwardRefPictureIndex", uint32_t(p.wBackwardRefPictureIndex),
                                           last(referenceSurfaces[1])));
    if (p.bPicStructure == 3 && !p.bPicIntra && p.wForwardRefPictureIndex < 0) {
        vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range > %d\n",
                          "availabe_ref_index", int32_t(p.wForwardRefPictureIndex), 0);
        return 1;
    }
    if (p.bPicStructure < 1 || p.bPicStructure > 3)
        return reportReject(vpmRangeReject("pPicParam->bPicStructure", p.bPicStructure, 1, 3));
    struct Bound {
        const char* name;
        uint32_t value, largest;
    };
    const Bound flags[] = {
        {"pPicParam->bSecondField", p.bSecondField, 1},
        {"pPicParam->bPicIntra", p.bPicIntra, 1},
        {"pPicParam->bPicBackwardPrediction", p.bPicBackwardPrediction, 1},
    };
    for (const Bound& b : flags)
        if (b.value > b.largest) return reportReject(vpmBelowReject(b.name, b.value, int32_t(b.largest)));
    if (p.bChromaFormat != 1) return reportReject(vpmRangeReject("pPicParam->bChromaFormat", p.bChromaFormat, 1, 1));
    if (p.bPicScanMethod > 1) return reportReject(vpmBelowReject("pPicParam->bPicScanMethod", p.bPicScanMethod, 1));
    const int32_t u = vpmi9_AvsQpDelta(p.qpFlags), qv = vpmi9_AvsQpDelta(p.qpFlagsV);
    if (u < -16 || u > 16) return reportReject(vpmRangeReject("qp_delta_u", uint32_t(u), -16, 16));
    const Bound more[] = {
        {"pPicParam->picture_qp", p.picture_qp, 63},
        {"pPicParam->skip_mode_flag", p.skip_mode_flag, 1},
        {"pPicParam->loop_filter_disable", p.loop_filter_disable, 1},
    };
    for (const Bound& b : more)
        if (b.value > b.largest) return reportReject(vpmBelowReject(b.name, b.value, int32_t(b.largest)));
    if (p.loop_filter_disable == 0) {
        if (p.alpha_c_offset < -8 || p.alpha_c_offset > 8)
            return reportReject(vpmRangeReject("alpha_c_offset", uint32_t(int32_t(p.alpha_c_offset)), -8, 8));
        if (p.beta_offset < -8 || p.beta_offset > 8)
            return reportReject(vpmRangeReject("beta_offset", uint32_t(int32_t(p.beta_offset)), -8, 8));
    }
    if (qv < -16 || qv > 16) return reportReject(vpmRangeReject("qp_delta_v", uint32_t(qv), -16, 16));
    return 0;
}

const void* CIL2DecodeDevice_AVS::TranslatePictureParameters(const void* data, uint32_t length) {
    if (data == nullptr) return data;
    uint8_t* copy = copyPictureParameters(&picParamsCopy_, data, length, uint32_t(sizeof(AvsPicParams)));
    if (copy == nullptr) return data;
    auto map = [copy](uint32_t at, RM_RESOURCE_V7Q* resource) {
        uint16_t index;
        memcpy(&index, copy + at, sizeof index);
        const VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(resource, index);
        if (info == nullptr || info->surfaceIndex < 0) return;
        index = uint16_t(info->surfaceIndex);
        memcpy(copy + at, &index, sizeof index);
    };
    map(0, renderTarget);
    map(2, referenceSurfaces[0]);
    map(4, referenceSurfaces[1]);
    return copy;
}

uint32_t CIL2DecodeDevice_AVS::SetupAvsResources() {
    auto create = [this](MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t pool) -> uint32_t {
        if (a->hAllocation) return 0;
        if (const CORE_STATUS s = memMan.CreateAllocation(a, bytes, pool, 0, 1, 0)) return uint32_t(s);
        return 0;
    };
    uint32_t s = 0;
    // The microcode images and the engine tables are the engine's own data:
    // their room is kept cleared.
    if ((s = create(&contextAllocation, AVS_PROGRAM_ROOM, kPoolNonLocal))) return s;
    if ((s = vpmi9_ClearAllocation(this, &contextAllocation, AVS_PROGRAM_ROOM))) return s;
    for (uint32_t k = 0; k < VPM_FRAME_SLOTS; ++k) {
        surCmdBlocks[k] = AVS_COMMAND_BLOCKS;
        if ((s = create(&surCmd[k], AVS_COMMAND_BLOCKS * AVS_BLOCK_BYTES, kPoolNonLocal))) return s;
    }
    if (!surfInternalWriteBuf.hAllocation) {
        const uint32_t m = ((width + 15) / 16) * ((height + 15) / 16), r = GetMaxRefFrames();
        memMan.SetBufferLayout(kWorkHead, 4096, 32, 1);
        memMan.SetBufferLayout(kWorkMotion, 96 * m * r + 0x8000, 32, 1);
        memMan.SetBufferLayout(kWorkType10, 0, 32, 1);
        memMan.SetBufferLayout(kWorkRows, 32 * (m > 8160 ? m : 8160), 512, 1);
        memMan.SetBufferLayout(kWorkSmall, 16, 32, 1);
        memMan.SetBufferLayout(kWorkLayoutEnd, 32, 32, 1);
        if ((s = create(&surfInternalWriteBuf, memMan.GetAllocationOffset(kWorkLayoutEnd, 0), kPoolLocal))) return s;
    }
    if ((s = create(&sur4KBuf, AVS_4K_BYTES, kPoolNonLocal))) return s;
    if ((s = vpmi9_ClearAllocation(this, &sur4KBuf, AVS_4K_BYTES))) return s;
    resourcesReady = 1;
    return 0;
}

uint32_t CIL2DecodeDevice_AVS::EnsureAvsResources() { return resourcesReady ? 0 : SetupAvsResources(); }

void CIL2DecodeDevice_AVS::BuildAvsPictureHeader(uint32_t* all, const AvsPicParams& p, MM_ALLOCATION_V7Q* bitstream,
                                                 uint32_t slot, const uint32_t* scaling) {
    MM_ALLOCATION_V7Q* cmd = &surCmd[slot];
    auto pair = [&](uint32_t k, MM_ALLOCATION_V7Q* a, uint32_t usageA, uint32_t writeA, uint32_t offsetA,
                    MM_ALLOCATION_V7Q* b, uint32_t usageB, uint32_t writeB, uint32_t offsetB) {
        memMan.WriteAddressPair(all, 0, cmd, k, a, usageA, writeA, offsetA, 0, b, usageB, writeB, offsetB);
    };
    auto alloc = [](RM_RESOURCE_V7Q* resource, int32_t index) {
        return index == -1 ? nullptr : vpmSubResourceAllocation(resource, uint32_t(index));
    };
    const int32_t F = p.wForwardRefPictureIndex, B = p.wBackwardRefPictureIndex;
    RM_RESOURCE_V7Q* res0 = referenceSurfaces[0];
    RM_RESOURCE_V7Q* res1 = referenceSurfaces[1];
    const bool p2 = p.bSecondField && !p.bPicIntra && !p.bPicBackwardPrediction;
    const bool N = F != -1;
    // A: the picture itself for the second field of a P picture, else the
    // forward reference.
    const int32_t h = p2 ? int32_t(p.wDecodedPictureIndex) : F;
    RM_RESOURCE_V7Q* hRes = p2 ? renderTarget : res0;
    MM_ALLOCATION_V7Q* A = h == -1 && N ? alloc(res0, F) : alloc(hRes, h);
    const int32_t e = isField(p) ? F : B;
    RM_RESOURCE_V7Q* eRes = isField(p) ? res0 : res1;
    const int32_t c = e == -1 ? 0 : e;
    RM_RESOURCE_V7Q* secondRes = e == -1 && N ? res0 : eRes;
    const int32_t f = p2 ? c : B;
    RM_RESOURCE_V7Q* fRes = p2 ? secondRes : res1;
    MM_ALLOCATION_V7Q* C = f == -1 && N ? alloc(res0, F) : alloc(fRes, f);
    MM_ALLOCATION_V7Q* D = B == -1 && N ? alloc(res0, F) : alloc(res1, B);
    const uint32_t wmb = p.widthMbMinus1 + 1u;

    pair(0, bitstream, kUsage, 0, 0, &sur4KBuf, kUsage, 0, 0);
    pair(4, &surfInternalWriteBuf, kUsage, 1, memMan.GetAllocationOffset(kWorkMotion, 0), nullptr, 0, 0, 0);
    all[23] = p.skip_mode_flag | wmb << 16;
    pair(26, A, kUsagePicture, 0, 0, C, kUsagePicture, 0, 0);
    pair(30, D, kUsagePicture, 0, 0, nullptr, 0, 0, 0);
    pair(40, &surfInternalWriteBuf, kUsage, 1, memMan.GetAllocationOffset(kWorkRows, 0), nullptr, 0, 0, 0);
    // The picture's own surface, moved by 4 bytes when its surface record
    // says so (bit 4 of its byte 18).
    const VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(renderTarget, p.wDecodedPictureIndex);
    const uint32_t shift = info && (reinterpret_cast<const uint8_t*>(info)[18] & 0x10) ? 4 : 0;
    pair(42, vpmSubResourceAllocation(renderTarget, p.wDecodedPictureIndex), kUsage, 1, shift, nullptr, 0, 0, 0);
    memcpy(all + 64, scaling, 16 * sizeof(uint32_t));
}

void CIL2DecodeDevice_AVS::BuildAvsSliceBlock(uint32_t* all, const AvsPicParams& p, const uint8_t* entries, uint32_t i,
                                              uint32_t n, const uint32_t* scaling) {
    uint32_t* d = all + kDwords * (i + 1);
    const uint8_t* s = entries + size_t(i) * AVS_SLICE_ENTRY_BYTES;
    const bool last = i + 1 == n, field = isField(p), iOrP = isIOrP(p);
    const uint32_t wmb = p.widthMbMinus1 + 1u, hp = p.heightMbMinus1 + 1u, hf = field ? 2 * hp : hp;
    const uint32_t m = wmb * hp, T = field ? 2 * m : m;
    const uint32_t startRow = i == 0 ? 0 : u16At(s, 2) & 0x7F;
    const uint32_t fixedQp = p.qpFlags & 1u;
    d[0] = u32At(s, 8);
    d[4] = 0;
    d[5] = uint32_t(vpmi9_AvsQpDelta(p.qpFlags) & 0x3F) | uint32_t(vpmi9_AvsQpDelta(p.qpFlagsV) & 0x3F) << 6 |
           uint32_t(p.qpFlags >> 7) << 12;
    d[6] = sliceBytes(s) << 8 | s[12];
    d[8] = (wmb & 0xFF) | (hp & 0xFF) << 8 | (field ? (p.bPicStructure & 2u) << 16 : 3u << 16) | 0x140000u |
           uint32_t(p.bPicIntra & 1) << 21 | uint32_t(p.bPicBackwardPrediction & 1) << 22 | uint32_t(field) << 23 |
           uint32_t(p.bSecondField & 1) << 24 | uint32_t(p.skip_mode_flag & 1) << 25 |
           uint32_t(p.loop_filter_disable & 1) << 26 | uint32_t(p.qpFlagsV & 1) << 27 |
           uint32_t(p.programFlags & 1) << 28 | (avsLastIntraField & 1) << 29 | (avsLastRefWasFrame & 1) << 30 |
           ((wmb >> 8) & 1u) << 31;
    const uint32_t qp = fixedQp ? p.picture_qp : s[14];
    d[9] = startRow | ((fixedQp | s[13]) & 1u) << 8 | (s[15] & 1u) << 9 | (s[32] & 1u) << 10 | (qp & 0x3F) << 11 |
           (i & 0x7F) << 17 | (p.bPicIntra ? 1u << 25 : uint32_t(p.bPicBackwardPrediction & 1) << 24);
    d[10] = last ? m - 1 : wmb * u16At(s, 35) - 1;
    d[11] = (field ? uint32_t(p.bSecondField) : 0) + 2 * uint32_t(p.pictureDistance);

    const uint32_t d0 = avsRefDistance[0], d1 = avsRefDistance[1], pd = p.pictureDistance;
    auto S = [s](uint32_t k) { return uint32_t(s[k]); };
    if (!field) {
        const uint32_t x = iOrP ? d0 : d1, y = iOrP ? d1 : d0;
        d[12] = d[13] = 2 * x;
        d[14] = d[15] = 2 * y;
        d[42] = 0;
        d[43] = iOrP ? 1 : 0;
        d[44] = d[45] = iOrP ? 0 : 2;
        d[47] = 1;
        d[48] = 3244;
        d[49] = v(S(28), S(20));
        d[50] = 3248;
        d[51] = w(S(24), S(16));
        d[52] = iOrP ? 3244 : 3252;
        d[53] = (S(21) + (iOrP ? 0x40000000u : 0x80000000u)) | v(S(29), 0);
        d[54] = d[52] + 4;
        d[55] = w(S(25), S(17));
    } else if (iOrP) {
        if (p.bPicStructure == 1) {
            d[12] = 2 * d0 + 1;
            d[13] = 2 * d0;
            d[14] = 2 * d1 + 1;
            d[15] = 2 * d1;
            d[42] = 128;
            d[43] = 1;
            d[44] = 130;
            d[45] = 3;
        } else {
            d[12] = 2 * pd;
            d[13] = 2 * d0 + 1;
            d[14] = 2 * d0;
            d[15] = 2 * d1 + 1;
            d[42] = 0;
            d[43] = 129;
            d[44] = 2;
            d[45] = 131;
        }
        d[47] = 3;
        d[48] = 3244;
        d[49] = v(S(28), S(20));
        d[50] = 3248;
        d[51] = w(S(24), S(16));
        d[52] = 3244;
        d[53] = (S(21) + 0x40000000u) | v(S(29), 0);
        d[54] = 3248;
        d[55] = w(S(25), S(17));
        d[56] = 3244;
        d[57] = (S(22) - 0x80000000u) | v(S(30), 0);
        d[58] = 3248;
        d[59] = w(S(26), S(18));
        d[60] = 3244;
        d[61] = (S(23) - 0x40000000u) | v(S(31), 0);
        d[62] = 3248;
        d[63] = w(S(27), S(19));
    } else {
        d[12] = 2 * d1 + 1;
        d[13] = 2 * d1;
        d[14] = 2 * d0;
        d[15] = 2 * d0 + 1;
        d[42] = 128;
        d[43] = 1;
        d[44] = 2;
        d[45] = 131;
        d[47] = 3;
        d[48] = 3244;
        d[49] = v(S(28), S(20));
        d[50] = 3248;
        d[51] = w(S(24), S(16));
        d[52] = 3244;
        d[53] = (S(22) + 0x40000000u) | v(S(30), 0);
        d[54] = 3248;
        d[55] = w(S(26), S(18));
        d[56] = 3252;
        d[57] = (S(21) - 0x80000000u) | v(S(29), 0);
        d[58] = 3256;
        d[59] = w(S(25), S(17));
        d[60] = 3252;
        d[61] = (S(23) - 0x40000000u) | v(S(31), 0);
        d[62] = 3256;
        d[63] = w(S(27), S(19));
    }
    if (last) {
        uint32_t* cursor = d + 17;
        vpmi9_EmitSemaphoreSignal(nullptr, &cursor, queueIds[1], fenceBase + 1, 12);
    }
    d[18] = T;
    d[19] = p.wDecodedPictureIndex;
    d[20] = uint32_t(int32_t(p.wBackwardRefPictureIndex));
    d[21] = uint8_t(p.alpha_c_offset);
    d[22] = uint8_t(p.beta_offset);
    d[23] = (p.programFlags & 2) ? p.skip_mode_flag | wmb << 16 : 0;
    d[24] = uint32_t(p.bPicStructure) << 28 | 0x7000000u | uint32_t(field) << 14 |
            (p.bPicIntra                ? 16u
             : p.bPicBackwardPrediction ? 48u
                                        : 32u);
    d[25] = 2;
    d[30] = 0;
    const bool compressed = renderTarget && (renderTarget->HwCompressFormat & 0x10);
    d[31] = 0x01D90002u + ((server->options.Video48KBSram & 1u) << 25) +
            (uint32_t(server->video.Enable4KBMemSwizzle != 0) << 26) + (compressed ? 0 : 0x80000000u);
    d[39] = (16 * hf - 1) << 12 | (16 * wmb - 1);
    memcpy(d + 64, scaling, 16 * sizeof(uint32_t));
    if (wmb * (d[9] & 0x7F) >= T || signed5(p.alpha_c_offset) < -8 || signed5(p.alpha_c_offset) > 8 ||
        signed5(p.beta_offset) < -8 || signed5(p.beta_offset) > 8)
        sliceError = 1;
}

void CIL2DecodeDevice_AVS::UpdateDistances(const AvsPicParams& p) {
    if (isIOrP(p) && p.bPicStructure != 1) {
        avsRefDistance[1] = avsRefDistance[0];
        avsRefDistance[0] = p.pictureDistance;
        avsLastRefWasFrame = p.bPicStructure == 3 ? 1 : 0;
    }
    avsLastIntraField = p.bPicIntra && isField(p) ? 1 : 0;
}

uint32_t CIL2DecodeDevice_AVS::DecodeVLD() {
    VCPCommandRecord* r = commandRecord;
    if (r == nullptr || pictureParameters == nullptr) return CORE_ERR_FAILED;
    const AvsPicParams p = params(pictureParameters);
    // The matrix as far as it arrived; a missing one counts as zero.
    uint8_t matrix[AVS_MATRIX_BYTES] = {};
    const DecodeBufferSlot& ivqm = bufferSlots[VPM_BUFFER_IVQM - VPM_BUFFER_FIRST];
    if (ivqm.cpu && (receivedBufferMask & vpmBufferBit(VPM_BUFFER_IVQM)))
        memcpy(matrix, static_cast<const uint8_t*>(ivqm.cpu) + ivqm.offset,
               ivqm.size < AVS_MATRIX_BYTES ? ivqm.size : AVS_MATRIX_BYTES);
    bool anyMatrix = false;
    for (uint8_t b : matrix) anyMatrix = anyMatrix || b != 0;
    uint32_t scaling[16];
    for (uint32_t k = 0; k < 16; ++k)
        scaling[k] = anyMatrix ? uint32_t(matrix[4 * k]) << 24 | uint32_t(matrix[4 * k + 1]) << 16 |
                                     uint32_t(matrix[4 * k + 2]) << 8 | matrix[4 * k + 3]
                               : 0x80808080u;
    memset(r, 0, sizeof *r);
    // A failed set-up fails the picture (nothing missing is used); the next
    // picture runs it again.
    if (!resourcesReady)
        if (uint32_t s = SetupAvsResources()) return s;
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 0);
    if (stream) {
        uint32_t position = 0;
        DecodeH264VLD(this, stream, &position, write);
        vpmi9_VectorCutTransferRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(kWorkMotion, 0), stream,
                                     &position, write, memMan.GetBufferSize(kWorkMotion));
        vpmi9_VectorCutTransfer(this, avsRefDistance, sizeof avsRefDistance, stream, &position, write);
        vpmi9_VectorCutTransfer(this, &avsLastIntraField, sizeof avsLastIntraField, stream, &position, write);
        vpmi9_VectorCutTransfer(this, &avsLastRefWasFrame, sizeof avsLastRefWasFrame, stream, &position, write);
        fclose(stream);
    }
    MM_ALLOCATION_V7Q* bitstream = nullptr;
    const uint32_t bitsStatus = GetBitAlloc(&bitstream);
    if (int32_t(bitsStatus) < 0) return bitsStatus;
    if (bitstream == nullptr) return 0x80000008;

    const DecodeBufferSlot& bits = bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    uint32_t n = 0;
    const uint8_t* entries = pictureSliceEntries(AVS_SLICE_ENTRY_BYTES, &n);
    // One command a slice, each fetched from the bitstream: more slices than
    // a submission holds, or slices past the bitstream, are refused.
    if (n > VCP_MAX_COMMANDS) {
        vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range %d,%d\n",
                          "SliceNum", int32_t(n), 0, int32_t(VCP_MAX_COMMANDS));
        return 1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* s = entries + size_t(i) * AVS_SLICE_ENTRY_BYTES;
        if (uint64_t(u32At(s, 8)) + sliceBytes(s) > bits.size) {
            vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range < %d\n",
                              "SliceDataOffset", int32_t(u32At(s, 8)), int32_t(bits.size));
            return 1;
        }
    }
    const uint32_t slot = frameSlot % VPM_FRAME_SLOTS;
    if (const uint32_t s = growCommandAllocation(&surCmd[slot], &surCmdBlocks[slot], n + 2, AVS_BLOCK_BYTES, 0))
        return s;
    void* cpu = nullptr;
    memMan.GetBuffer(&surCmd[slot], &cpu, 0, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    auto* all = static_cast<uint32_t*>(cpu);
    memset(all, 0, size_t(surCmdBlocks[slot]) * AVS_BLOCK_BYTES);
    sliceError = 0;
    BuildAvsPictureHeader(all, p, bitstream, slot, scaling);
    const uint32_t wmb = p.widthMbMinus1 + 1u, hp = p.heightMbMinus1 + 1u;
    const uint32_t codingType = GetPictureCodingType(pictureParameters);
    for (uint32_t i = 0; i < n; ++i) {
        BuildAvsSliceBlock(all, p, entries, i, n, scaling);
        const uint8_t* s = entries + size_t(i) * AVS_SLICE_ENTRY_BYTES;
        const uint32_t start = u16At(s, 2) * wmb + u16At(s, 0);
        const uint32_t macroblocks =
            i + 1 == n ? (hp - u16At(s, 2)) * wmb - u16At(s, 0)
                       : u16At(s + AVS_SLICE_ENTRY_BYTES, 2) * wmb + u16At(s + AVS_SLICE_ENTRY_BYTES, 0) - start;
        const uint32_t c = r->commandCount++;
        r->commandOffset[c] = u32At(s, 8);
        r->commandSize[c] = sliceBytes(s);
        r->commandParameterOffset[c] = AVS_BLOCK_BYTES * (i + 1);
        r->commandTimeout[c] = EstimateDecodeTime(codingType, sliceBytes(s), macroblocks);
    }
    memMan.ReleaseBuffer(&surCmd[slot]);
    if (!sliceError) {
        uint32_t fence = 0;
        if (vpmi9_EscapeVideoQuery(server, queueIds[3], &fence) == 0) fenceBase = fence;
    }
    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);
    MM_ALLOCATION_V7Q* target = vpmSubResourceAllocation(renderTarget, p.wDecodedPictureIndex);
    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->bitstreamAllocation = bitstream;
    r->parameterAllocation = &surCmd[slot];
    r->contextOffset = (p.programFlags & 2) ? AVS_PROGRAM_A : AVS_PROGRAM_B;
    r->pictureStructureKind = 2;
    r->renderTargetAllocation = target;
    r->syncAllocation = target;
    r->syncAccess = 2;
    r->targetSurfaceBytes = vpmi9_SurfaceBytesNV12(16 * wmb, 16 * (isField(p) ? 2 * hp : hp));
    r->vcpKind = VCP_KIND_AVS;
    r->frameInfo = frameSlots[slot].frameInfo;
    FillCommandRecord(r, p.wDecodedPictureIndex);
    uint32_t status = 0;
    if (!server->video.VideoCmdFlag) {
        if (!sliceError) {
            SetCompressionInfo(r, 4, target);
            status = vpmi9_PreSubmitHook(server, &memMan, r);
        }
        UpdateDistances(p);
    } else if (!sliceError) {
        SetCompressionInfo(r, 4, target);
        status = vpmi9_VCPKickoff(server, &memMan, r);
        ++fenceBase;
        UpdateDistances(p);
    }
    // A failed submission is not a decoded picture.
    return status ? status : bitsStatus;
}
