// The VC-1 decode device: picture checks, the header block, the first-pass
// and slice blocks, and the submission.
#include "Server/vpm/Video/vpm_decode_vc1.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/hwm_flush.h"
#include "core/server/server_v7q.h"
#include "core/services/apm_patch.h"
#include "core/services/cm.h"

const uint8_t kVc1VldTable[512] = {
    0x04, 0x08, 0x0c, 0x12, 0x16, 0x1a, 0x1e, 0x22, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26,  //
    0x04, 0x0a, 0x0e, 0x12, 0x16, 0x1a, 0x1e, 0x22, 0x26, 0x2a, 0x2e, 0x32, 0x37, 0x37, 0x37, 0x37,  //
    0x04, 0x09, 0x0e, 0x13, 0x18, 0x1d, 0x22, 0x27, 0x2b, 0x2b, 0x2b, 0x2b, 0x2b, 0x2b, 0x2b, 0x2b,  //
    0x04, 0x09, 0x0e, 0x13, 0x18, 0x1d, 0x22, 0x27, 0x2b, 0x2b, 0x2b, 0x2b, 0x2b, 0x2b, 0x2b, 0x2b,  //
    0x04, 0x0a, 0x12, 0x18, 0x1f, 0x28, 0x32, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38,  //
    0x04, 0x07, 0x0f, 0x16, 0x4b, 0x53, 0x53, 0x53, 0x53, 0x53, 0x53, 0x53, 0x53, 0x53, 0x53, 0x53,  //
    0x04, 0x07, 0x0a, 0x0d, 0x10, 0x15, 0x18, 0x1b, 0x1e, 0x21, 0x25, 0x28, 0x2b, 0x2e, 0x31, 0x35,  //
    0x04, 0x0b, 0x12, 0x35, 0x35, 0x12, 0x21, 0x35, 0x28, 0x1d, 0x19, 0x35, 0x2e, 0x1d, 0x19, 0x35,  //
    0x04, 0x0d, 0x16, 0x20, 0x2a, 0x2e, 0x2a, 0x38, 0x3c, 0x40, 0x3c, 0x4a, 0x4e, 0x57, 0x60, 0x6a,  //
    0x04, 0x12, 0x20, 0x2e, 0x6b, 0x3d, 0x4b, 0x5b, 0x6b, 0x6b, 0x6b, 0x6b, 0x6b, 0x6b, 0x6b, 0x6b,  //
    0x04, 0x07, 0x32, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,  //
    0x04, 0x07, 0x0b, 0x0e, 0x13, 0x17, 0x23, 0x27, 0x27, 0x27, 0x27, 0x27, 0x27, 0x27, 0x27, 0x27,  //
    0x04, 0x2e, 0x33, 0x43, 0x43, 0x43, 0x43, 0x43, 0x43, 0x43, 0x43, 0x43, 0x43, 0x43, 0x43, 0x43,  //
    0x04, 0x08, 0x0b, 0x0f, 0x17, 0x1e, 0x21, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25,  //
    0x04, 0x30, 0x38, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46, 0x46,  //
    0x04, 0x19, 0x1d, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26,  //
    0x04, 0x0a, 0x0e, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f,  //
    0x04, 0x0a, 0x13, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f,  //
    0x04, 0x0d, 0x13, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f, 0x1f,  //
    0x04, 0x07, 0x0b, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47,  //
    0x04, 0x33, 0x43, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47, 0x47,  //
    0x04, 0x31, 0x38, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c, 0x3c,  //
    // Rows 22 to 31.
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
};

namespace {

constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolNonLocal = 4;
constexpr uint32_t kControlBase = 0x01D90002;
constexpr uint32_t kPatchFullMacroblockHeight = 71;
constexpr uint32_t kWaitDwords = 4096;

// Buffer types of SurfInternalWriteBuf.
enum : uint32_t {
    kWriteHead = 0,
    kWriteBitplanes = 3,
    kWriteType4 = 4,
    kWriteVectors = 9,
    kWriteVectorsBackward = 10,
    kWriteType11 = 11,
    kWriteType12 = 12,
    kWriteType13 = 13,
    kWriteType15 = 15,
    kWriteType30 = 30,
    kWriteLayoutEnd = 32,
};

uint32_t bit(bool on, uint32_t position) { return on ? 1u << position : 0u; }
uint32_t bitOf(uint32_t value, uint32_t from, uint32_t to) { return ((value >> from) & 1u) << to; }

}  // namespace

Vc1PictureInfo vpmi9_Vc1PictureInfo(const DXVA_PictureParameters& p) {
    Vc1PictureInfo info{};
    info.pixelSize = (p.bBidirectionalAveragingMode & 8) != 0;
    info.widthPx = p.wPicWidthInMBminus1 + 1u;
    info.heightPx = p.wPicHeightInMBminus1 + 1u;
    info.widthMb = (info.widthPx + 15) >> 4;
    info.heightMb = (info.heightPx + 15) >> 4;
    info.rows = p.bPicStructure == 3 ? info.heightMb : (uint32_t(p.wPicHeightInMBminus1) >> 5) + 1;
    info.kind = p.bPicIntra ? 0 : p.bPicBackwardPrediction ? 2 : 1;
    return info;
}

uint32_t vpmi9_Vc1FlagWord(const DXVA_PictureParameters& p, const Vc1PictureInfo& info) {
    const uint32_t deblocked = p.bPicDeblocked, overflow = p.bPicOverflowBlocks, resid = p.bPicSpatialResid8,
                   confined = p.bPicDeblockConfined;
    return bitOf(deblocked, 6, 0) | ((overflow >> 6) & 3u) << 1 | ((resid >> 1) & 3u) << 3 | bitOf(confined, 5, 5) |
           bitOf(confined, 7, 6) | bitOf(confined, 6, 7) | bitOf(resid, 7, 8) | bitOf(resid, 6, 9) |
           bitOf(confined, 4, 10) | bitOf(confined, 3, 11) | bitOf(confined, 0, 12) | bitOf(resid, 3, 13) |
           bitOf(confined, 1, 14) | bitOf(resid, 0, 15) | (overflow & 7u) << 16 | bitOf(overflow, 5, 19) |
           (info.kind & 7u) << 20 | bitOf(overflow, 4, 23) | (info.pixelSize ? 3u : 0u) << 24 | bitOf(resid, 4, 30) |
           bitOf(resid, 5, 31);
}

uint32_t vpmi9_Vc1CommandUnits(uint32_t currentUnits, uint32_t slices) {
    const uint32_t needed = 2 * (slices + 1);
    if (currentUnits >= needed) return currentUnits;
    return 2 * currentUnits > needed ? 2 * currentUnits : needed;
}

uint32_t vpmi9_Vc1EstimateDecodeTime(uint32_t bytes, uint32_t macroblocks) {
    if (macroblocks == 0) return VPM_DEFAULT_DECODE_TIME;
    const float perBlock = float(bytes) / float(macroblocks);
    const float t = std::fma(perBlock, 20.978f, 280.93f) * float(macroblocks);
    return uint32_t(std::fma(t, 3.0f, 10000000.0f));
}

VpmParameterReject vpmi9_Vc1CheckPictureParameters(const DXVA_PictureParameters& p, const VpmPictureLimits& l) {
    auto range = vpmRangeReject;
    auto below = vpmBelowReject;
    const bool pixelSize = (p.bBidirectionalAveragingMode & 8) != 0;
    const uint32_t widthMb = pixelSize ? (p.wPicWidthInMBminus1 + 16u) >> 4 : p.wPicWidthInMBminus1 + 1u;
    const uint32_t heightMb = pixelSize ? (p.wPicHeightInMBminus1 + 16u) >> 4 : p.wPicHeightInMBminus1 + 1u;
    uint32_t low = 0, high = 0;
    if (!l.scriptDriven) {
        if (vpmPictureSizeOutside(widthMb, l.deviceWidth, &low, &high))
            return range("PicWidthInMB", widthMb, int32_t(low), int32_t(high));
        if (vpmPictureSizeOutside(heightMb, l.deviceHeight, &low, &high))
            return range("PicHeightInMB", heightMb, int32_t(low), int32_t(high));
        if (vpmPictureSizeOutside(widthMb, l.targetWidth, &low, &high))
            return range("PicWidthInMB", widthMb, int32_t(low), int32_t(high));
        if (vpmPictureSizeOutside(heightMb, l.targetHeight, &low, &high))
            return range("PicHeightInMB", heightMb, int32_t(low), int32_t(high));
    }
    const int32_t lastTarget = int32_t(l.targetSubResources) - 1;
    if (int32_t(p.wDecodedPictureIndex) > lastTarget)
        return below("pPicParam->wDecodedPictureIndex", p.wDecodedPictureIndex, lastTarget);
    if (int32_t(p.wDeblockedPictureIndex) > lastTarget)
        return below("pPicParam->wDeblockedPictureIndex", p.wDeblockedPictureIndex, lastTarget);
    if (p.wForwardRefPictureIndex != 0xFFFF && int32_t(p.wForwardRefPictureIndex) > int32_t(l.forwardSubResources) - 1)
        return below("pPicParam->wForwardRefPictureIndex", p.wForwardRefPictureIndex,
                     int32_t(l.forwardSubResources) - 1);
    if (p.wBackwardRefPictureIndex != 0xFFFF &&
        int32_t(p.wBackwardRefPictureIndex) > int32_t(l.backwardSubResources) - 1)
        return below("pPicParam->wBackwardRefPictureIndex", p.wBackwardRefPictureIndex,
                     int32_t(l.backwardSubResources) - 1);
    const int32_t maxWidth = pixelSize ? 3839 : 239, maxHeight = pixelSize ? 2159 : 134;
    if (int32_t(p.wPicWidthInMBminus1) > maxWidth)
        return below("pPicParam->wPicWidthInMBminus1", p.wPicWidthInMBminus1, maxWidth);
    if (int32_t(p.wPicHeightInMBminus1) > maxHeight)
        return below("pPicParam->wPicHeightInMBminus1", p.wPicHeightInMBminus1, maxHeight);
    if (p.bMacroblockWidthMinus1 != 15)
        return range("pPicParam->bMacroblockWidthMinus1", p.bMacroblockWidthMinus1, 15, 15);
    if (p.bMacroblockHeightMinus1 != 15)
        return range("pPicParam->bMacroblockHeightMinus1", p.bMacroblockHeightMinus1, 15, 15);
    if (p.bBlockWidthMinus1 != 7) return range("pPicParam->bBlockWidthMinus1", p.bBlockWidthMinus1, 7, 7);
    if (p.bBlockHeightMinus1 != 7) return range("pPicParam->bBlockHeightMinus1", p.bBlockHeightMinus1, 7, 7);
    if (p.bBPPminus1 != 7) return range("pPicParam->bBPPminus1", p.bBPPminus1, 7, 7);
    if (p.bPicStructure < 1 || p.bPicStructure > 3) return range("pPicParam->bPicStructure", p.bPicStructure, 1, 3);
    if (p.bPicBackwardPrediction > 1) return below("pPicParam->bPicBackwardPrediction", p.bPicBackwardPrediction, 1);
    if (p.bBidirectionalAveragingMode & 3)
        return range("(pPicParam->bBidirectionalAveragingMode & 3)", p.bBidirectionalAveragingMode & 3u, 0, 0);
    if (p.bChromaFormat != 1) return range("pPicParam->bChromaFormat", p.bChromaFormat, 1, 1);
    if (p.bPicReadbackRequests > 1) return below("pPicParam->bPicReadbackRequests", p.bPicReadbackRequests, 1);
    if (p.bRcontrol > 1) return below("pPicParam->bRcontrol", p.bRcontrol, 1);
    const uint32_t deblock = p.bPicDeblocked & 0xFu;
    if (deblock != 0 && deblock != 2 && deblock != 4 && deblock != 6 && deblock != 12 && deblock != 14)
        return range("(((pPicParam->bPicDeblocked) >> 0) & 0xf)", deblock, 0, 0);
    if (p.bPic4MVallowed > 1) return below("pPicParam->bPic4MVallowed", p.bPic4MVallowed, 1);
    if (p.bPicBinPB > 3) return below("pPicParam->bPicBinPB", p.bPicBinPB, 3);
    if (p.bMV_RPS != 0) return below("pPicParam->bMV_RPS", p.bMV_RPS, 0);
    return {};
}

CIL2DecodeDevice* NewCIL2DecodeDevice_VC1(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_VC1(storedType);
}

CIL2DecodeDevice_VC1::CIL2DecodeDevice_VC1(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_VC1::~CIL2DecodeDevice_VC1() { free(picParamsCopy_); }

uint32_t CIL2DecodeDevice_VC1::Create(CIL2Server_v7q* serverIn, VPM_CREATEDECODE_ARG* record) {
    SurVc1VldTable = {};
    previousTargetIndex = currentTargetIndex = 0;
    workBufferWaitPending = 1;
    return createOrUndo(serverIn, record);
}

void CIL2DecodeDevice_VC1::releaseVc1Allocations() {
    for (MM_ALLOCATION_V7Q& a : surCmd) releaseAllocation(&a);
    for (MM_ALLOCATION_V7Q& a : mctlCopy) releaseAllocation(&a);
    for (MM_ALLOCATION_V7Q& a : ltblCopy) releaseAllocation(&a);
    for (MM_ALLOCATION_V7Q& a : idctWork) releaseAllocation(&a);
    releaseAllocation(&SurVc1VldTable);
    releaseAllocation(&SurVc1VlcTables);
    releaseAllocation(&SurVc1Scratch);
    releaseAllocation(&surfInternalWriteBuf);
}

uint32_t CIL2DecodeDevice_VC1::Destroy() {
    releaseVc1Allocations();
    buffersCreated = 0;
    idctMcBuffersCreated = 0;
    workBufferWaitPending = 1;
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_VC1::EstimateDecodeTime(uint32_t, uint32_t bytes, uint32_t macroblocks) {
    return vpmi9_Vc1EstimateDecodeTime(bytes, macroblocks);
}

uint32_t CIL2DecodeDevice_VC1::CheckBufferSet(uint32_t mask) {
    const uint32_t needed =
        vpmBufferBit(VPM_BUFFER_PFMT) | vpmBufferBit(VPM_BUFFER_SLCT) | vpmBufferBit(VPM_BUFFER_BITS);
    return deviceType == 8 ? (mask & needed) == needed : CIL2DecodeDevice::CheckBufferSet(mask);
}

const char* CIL2DecodeDevice_VC1::GetModeName() {
    switch (deviceType) {
    case 6: return "DXVADDI_ModeVC1_MoComp \r\n";
    case 7: return "DXVADDI_ModeVC1_IDCT \r\n";
    case 8: return "DXVADDI_ModeVC1_VLD \r\n";
    default: return nullptr;
    }
}

uint32_t CIL2DecodeDevice_VC1::CheckPictureParameters(const void* data) {
    if (pictureParametersShort(data, uint32_t(sizeof(DXVA_PictureParameters)))) return 1;
    DXVA_PictureParameters p;
    memcpy(&p, data, sizeof p);
    return reportReject(vpmi9_Vc1CheckPictureParameters(p, pictureLimits()));
}

const void* CIL2DecodeDevice_VC1::TranslatePictureParameters(const void* data, uint32_t length) {
    return translateDxvaIndexes(&picParamsCopy_, data, length, uint32_t(sizeof(DXVA_PictureParameters)), true);
}

uint32_t CIL2DecodeDevice_VC1::CreateVc1VldBuffers() {
    auto create = [this](MM_ALLOCATION_V7Q* a, uint32_t bytes, const char* name) -> uint32_t {
        const CORE_STATUS status = memMan.CreateAllocation(a, bytes, kPoolNonLocal, 1, 1, 0);
        if (status != CORE_OK) return uint32_t(status);
        vpmi9_LogAllocation(server, a, name, __FILE__, __LINE__);
        return 0;
    };
    // The engine program and the code tables are the engine's own images:
    // their room is kept cleared.
    if (uint32_t s = create(&contextAllocation, VC1_PROGRAM_BYTES, "SurIns")) return s;
    if (uint32_t s = vpmi9_ClearAllocation(this, &contextAllocation, VC1_PROGRAM_BYTES)) return s;
    for (uint32_t k = 0; k < VPM_FRAME_SLOTS; ++k) {
        surCmdUnits[k] = VC1_COMMAND_UNITS;
        if (uint32_t s = create(&surCmd[k], VC1_COMMAND_UNITS * VC1_BLOCK_BYTES, "SurCmd")) return s;
    }
    if (!SurVc1VlcTables.hAllocation) {
        if (uint32_t s = create(&SurVc1VlcTables, VC1_VLC_TABLES_BYTES, "SurVc1VlcTables")) return s;
        if (uint32_t s = vpmi9_ClearAllocation(this, &SurVc1VlcTables, VC1_VLC_TABLES_BYTES)) return s;
    }
    if (uint32_t s = create(&SurVc1VldTable, sizeof kVc1VldTable, "SurVc1VldTable")) return s;
    if (uint32_t s = vpmi9_UploadToAllocation(this, &SurVc1VldTable, kVc1VldTable, sizeof kVc1VldTable)) return s;
    if (uint32_t s = create(&SurVc1Scratch, VC1_SCRATCH_BYTES, "SurVc1Scratch")) return s;
    if (!surfInternalWriteBuf.hAllocation) {
        const uint32_t wd = (width + 15) >> 4, hd = (height + 15) >> 4, g = wd * (hd + 1);
        memMan.SetBufferLayout(kWriteHead, 4096, 32, 1);
        memMan.SetBufferLayout(kWriteVectors, (g * 128 + 255) & ~255u, 32, 1);
        memMan.SetBufferLayout(kWriteVectorsBackward, (g * 128 + 255) & ~255u, 32, 1);
        memMan.SetBufferLayout(kWriteType15, 5120, 32, 1);
        memMan.SetBufferLayout(kWriteType4, 256, 32, 1);
        memMan.SetBufferLayout(kWriteBitplanes, (g * 8 + 255) & ~255u, 32, 1);
        memMan.SetBufferLayout(kWriteType11, 32768, 256, 1);
        memMan.SetBufferLayout(kWriteType12, 262144, 256, 1);
        memMan.SetBufferLayout(kWriteType13, wd * (hd > 0 ? hd - 1 : 0) * 1024, 256, 1);
        memMan.SetBufferLayout(kWriteType30, 16, 32, 1);
        memMan.SetBufferLayout(kWriteLayoutEnd, 32, 32, 1);
        const uint32_t total = (memMan.GetAllocationOffset(kWriteLayoutEnd, 0) + 1023) & ~1023u;
        const CORE_STATUS status = memMan.CreateAllocation(&surfInternalWriteBuf, total, kPoolLocal, 1, 0, 1);
        if (status != CORE_OK) return uint32_t(status);
        vpmi9_LogAllocation(server, &surfInternalWriteBuf, "SurfInternalWriteBuf", __FILE__, __LINE__);
        VPPVideoClear(server, &memMan, &surfInternalWriteBuf, 0);
    }
    buffersCreated = 1;
    return 0;
}

uint32_t CIL2DecodeDevice_VC1::WaitWorkBufferIdle() {
    __ServiceRec* svc = server->pService;
    const uint32_t core = videoCoreIndex == 1 ? 1 : 0;
    const uint32_t selection = cmGetGPUSelection(svc);
    cmSetGPUSelection(svc, vcpSelectionOfCore(core));
    uint32_t* start = nullptr;
    CMARG_GETSPACE space{};
    space.dwords = kWaitDwords;
    space.writePos = &start;
    if (coreFailed(cmGetSpace(svc, &space)) || start == nullptr) {
        cmSetGPUSelection(svc, selection);
        return 0x80000008;
    }
    vpmWaitAllocationAccessFinished(server, &surfInternalWriteBuf, 2);
    const CMARG_RELEASESPACE release{vcpEngineOfCore(core), 0};
    cmReleaseSpace(svc, &release);
    hwmWaitChipIdle_v7q(server, 0);
    cmSetGPUSelection(svc, selection);
    return 0;
}

void CIL2DecodeDevice_VC1::runVectorCut(const DXVA_PictureParameters& p) {
    MarkVectorCutPicture(p.wDecodedPictureIndex, p.bPicStructure == 3 ? 1 : 0);
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 0);
    if (stream == nullptr) return;
    uint32_t position = 0;
    DecodeH264VLD(this, stream, &position, write);
    if (renderTarget)
        for (uint32_t i = 0; i < renderTarget->SubResourceCount; ++i)
            if (VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(renderTarget, i))
                vpmi9_VectorCutTransfer(this, &info->vectorCutWord, sizeof info->vectorCutWord, stream, &position,
                                        write);
    for (uint32_t type : {kWriteVectors, kWriteType4})
        vpmi9_VectorCutTransferRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(type, 0), stream,
                                     &position, write, memMan.GetBufferSize(type));
    fclose(stream);
}

// The slices of a picture: the SLCT entries, copied out of the front
// end's possibly unaligned array.
struct Vc1Slices {
    const DXVA_SliceInfo* entries;
    uint32_t count;
    uint32_t bitsSize;
    DXVA_SliceInfo at(uint32_t k) const {
        DXVA_SliceInfo s;
        memcpy(&s, &entries[k], sizeof s);
        return s;
    }
    // Every slice starts inside the bitstream, after the one before it.
    bool inOrder() const {
        for (uint32_t k = 0; k < count; ++k) {
            const DXVA_SliceInfo s = at(k);
            if (s.dwSliceDataLocation + (s.bStartCodeBitOffset >> 3) >= bitsSize) return false;
            if (k > 0 && s.dwSliceDataLocation < at(k - 1).dwSliceDataLocation) return false;
        }
        return true;
    }
};

uint32_t CIL2DecodeDevice_VC1::ensureCommandSlot(uint32_t slot, uint32_t slices) {
    const uint32_t units = vpmi9_Vc1CommandUnits(surCmdUnits[slot], slices);
    // A slot whose growth failed lost its allocation but kept the larger
    // size word: it is made again before use.
    if (units == surCmdUnits[slot] && surCmd[slot].hAllocation) return 0;
    releaseAllocation(&surCmd[slot]);
    surCmdUnits[slot] = units;
    const CORE_STATUS status = memMan.CreateAllocation(&surCmd[slot], units * VC1_BLOCK_BYTES, kPoolNonLocal, 1, 1, 0);
    if (status != CORE_OK) return uint32_t(status);
    vpmi9_LogAllocation(server, &surCmd[slot], "SurCmd", __FILE__, __LINE__);
    return 0;
}

MM_ALLOCATION_V7Q* CIL2DecodeDevice_VC1::writeVc1Addresses(uint32_t* d, uint32_t slot, const DXVA_PictureParameters& p,
                                                           MM_ALLOCATION_V7Q* bitstream) {
    MM_ALLOCATION_V7Q* self = &surCmd[slot];
    MM_ALLOCATION_V7Q* main = &surfInternalWriteBuf;
    auto address = [&](uint32_t dword, MM_ALLOCATION_V7Q* a, uint32_t written, uint32_t offset,
                       uint32_t usage = VC1_ADDRESS_USAGE) {
        if (a) memMan.WriteAddressPair(d, 0, self, dword, a, usage, written, offset, 0, nullptr, 0, 0, 0);
    };
    auto off = [this](uint32_t type) { return memMan.GetAllocationOffset(type, 0); };
    const uint32_t wd = (width + 15) >> 4, hd = (height + 15) >> 4, g = wd * (hd + 1), U = g * 32;
    const uint32_t V = !p.bPicIntra && p.bPicBackwardPrediction ? off(kWriteVectorsBackward) : off(kWriteVectors);
    MM_ALLOCATION_V7Q* target = vpmSubResourceAllocation(renderTarget, p.wDecodedPictureIndex);
    MM_ALLOCATION_V7Q* forward = p.wForwardRefPictureIndex != 0xFFFF
                                     ? vpmSubResourceAllocation(referenceSurfaces[0], p.wForwardRefPictureIndex)
                                     : nullptr;
    MM_ALLOCATION_V7Q* backward = p.wBackwardRefPictureIndex != 0xFFFF
                                      ? vpmSubResourceAllocation(referenceSurfaces[1], p.wBackwardRefPictureIndex)
                                      : nullptr;
    address(0, bitstream, 0, 0);
    address(2, main, 1, off(kWriteType4));
    address(4, main, 1, off(kWriteVectors) + U);
    address(6, main, 1, off(kWriteVectors));
    address(8, main, 1, V + U);
    address(10, main, 1, V);
    address(12, &SurVc1VlcTables, 0, 0);
    address(14, &SurVc1VldTable, 0, 0);
    address(16, main, 1, off(kWriteBitplanes));
    address(18, forward ? forward : backward, 0, 0, VC1_PICTURE_USAGE);
    address(20, backward ? backward : forward, 0, 0, VC1_PICTURE_USAGE);
    address(22, target, 1, 0, VC1_PICTURE_USAGE);
    address(24, main, 1, off(kWriteType11));
    address(26, main, 1, off(kWriteType12));
    address(28, main, 1, off(kWriteType4));
    address(30, main, 1, off(kWriteType13));
    address(32, main, 1, off(kWriteType15));
    d[34] = 0;
    d[35] = V;
    d[36] = off(kWriteType4);
    d[37] = off(kWriteVectors);
    d[38] = off(kWriteType4);
    address(40, &SurVc1Scratch, 1, 0);
    address(42, self, 0, 0);
    return target;
}

// The first pass of each slice reads the start of the next one (the last
// slice's block closes the pass); its blocks follow the address block.
void CIL2DecodeDevice_VC1::writeFirstPassBlocks(uint32_t* d, const DXVA_PictureParameters& p,
                                                const Vc1PictureInfo& info, const Vc1Slices& slices) {
    VCPCommandRecord* r = commandRecord;
    const uint32_t n = slices.count;
    const bool uncompressed = renderTarget && renderTarget->HwCompressFormat == 0;
    const uint32_t engineWord = kControlBase | bit(server->video.Enable4KBMemSwizzle != 0, 26) |
                                (server->options.Video48KBSram & 1u) << 25 | bit(!uncompressed, 31);
    const uint32_t codingType = GetPictureCodingType(pictureParameters);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t* b = d + VC1_BLOCK_BYTES / 4 * (i + 1);
        const bool last = i + 1 == n;
        uint32_t fetch = VC1_FIRST_PASS_BYTES;
        b[0] = 0;
        b[1] = i;
        if (!last) {
            const DXVA_SliceInfo next = slices.at(i + 1);
            const uint32_t end = i + 2 < n ? slices.at(i + 2).dwSliceDataLocation : slices.bitsSize;
            const uint32_t K = end - next.dwSliceDataLocation;
            fetch = K < VC1_FIRST_PASS_BYTES ? K : VC1_FIRST_PASS_BYTES;
            b[2] = next.dwSliceDataLocation + (next.bStartCodeBitOffset >> 3);
            b[3] = fetch << 8 | (next.bStartCodeBitOffset & 7u);
            b[4] = 0;
            b[5] = info.heightPx & 0xFFF;
            b[6] = (p.bSecondField & 1u) << 25;
            b[7] = 0;
            b[8] = n * VC1_BLOCK_BYTES;
        } else {
            b[2] = 0;
        }
        b[9] = frameCount;
        b[11] = p.bBidirectionalAveragingMode & p.bPicDeblocked;
        b[12] = previousTargetIndex;
        b[13] = p.wDeblockedPictureIndex;
        b[14] = p.wForwardRefPictureIndex;
        b[15] = p.wBackwardRefPictureIndex;
        b[16] = engineWord;
        b[18] = b[19] = b[20] = 0;
        b[21] = info.rows - 1;
        b[30] = last ? 0xFFFFFFFFu : 0;
        b[31] = 20 * i;
        b[33] = 0;
        b[66] = 4 * info.widthMb * info.heightMb;
        const uint32_t c = r->commandCount++;
        r->commandOffset[c] = slices.at(last ? n - 1 : i + 1).dwSliceDataLocation;
        r->commandSize[c] = fetch;
        r->commandParameterOffset[c] = VC1_BLOCK_BYTES * (i + 1);
        r->commandTimeout[c] = EstimateDecodeTime(codingType, fetch, 0);
    }
}

// The second pass decodes each slice whole; the last block signals the
// device's second sync slot.
void CIL2DecodeDevice_VC1::writeSecondPassBlocks(uint32_t* d, const DXVA_PictureParameters& p,
                                                 const Vc1PictureInfo& info, const Vc1Slices& slices) {
    VCPCommandRecord* r = commandRecord;
    const uint32_t n = slices.count;
    const uint32_t codingType = GetPictureCodingType(pictureParameters);
    for (uint32_t j = 0; j < n; ++j) {
        uint32_t* b = d + VC1_BLOCK_BYTES / 4 * (n + 1 + j);
        const DXVA_SliceInfo s = slices.at(j);
        const bool last = j + 1 == n;
        const uint32_t B = last ? slices.bitsSize + 1 - s.dwSliceDataLocation
                                : slices.at(j + 1).dwSliceDataLocation - s.dwSliceDataLocation + 1;
        b[1] = j;
        b[2] = s.dwSliceDataLocation + (s.bStartCodeBitOffset >> 3);
        b[3] = B << 8 | (s.bStartCodeBitOffset & 7u);
        b[4] = vpmi9_Vc1FlagWord(p, info);
        b[5] = (info.widthPx & 0xFFF) << 12 | (info.heightPx & 0xFFF) | bitOf(p.bPicOverflowBlocks, 3, 24) |
               bitOf(p.bBidirectionalAveragingMode, 3, 25);
        b[6] = (p.bSecondField & 1u) << 25 | bit(p.bPicStructure == 2, 26);
        b[7] = 0;
        b[8] =
            (info.widthMb / 3 & 0xFF) | (info.rows / 3 & 0xFF) << 8 | (info.widthMb % 3) << 16 | (info.rows % 3) << 24;
        if (p.wForwardRefPictureIndex == 0xFFFF) b[13] = 0;
        if (p.wBackwardRefPictureIndex == 0xFFFF) b[14] = 0;
        b[18] = b[19] = b[20] = 0;
        b[21] = info.rows - 1;
        b[22] = frameCount;
        b[23] = p.wForwardRefPictureIndex & 0xFFu;
        b[24] = p.wBackwardRefPictureIndex & 0xFFu;
        b[26] = 0;
        b[30] = 1;
        b[31] = 20 * j;
        b[32] = info.widthMb * info.heightMb;
        b[33] = n;
        if (last) {
            uint32_t* cursor = b + 64;
            vpmi9_EmitSemaphoreSignal(nullptr, &cursor, queueIds[1], fenceBase + 1, 12);
        }
        const uint32_t c = r->commandCount++;
        r->commandOffset[c] = s.dwSliceDataLocation;
        r->commandSize[c] = B;
        r->commandParameterOffset[c] = VC1_BLOCK_BYTES * (n + 1 + j);
        r->commandTimeout[c] = EstimateDecodeTime(codingType, B, s.wNumberMBsInSlice);
    }
}

uint32_t CIL2DecodeDevice_VC1::submitVc1(const DXVA_PictureParameters& p, const Vc1PictureInfo& info, uint32_t slot,
                                         MM_ALLOCATION_V7Q* bitstream, MM_ALLOCATION_V7Q* target) {
    VCPCommandRecord* r = commandRecord;
    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);
    r->parameterAllocation = &surCmd[slot];
    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->bitstreamAllocation = bitstream;
    r->renderTargetAllocation = target;
    r->pictureStructureKind = info.pixelSize ? 1 : 0;
    r->memSwizzle = server->video.Enable4KBMemSwizzle;
    r->targetSurfaceBytes = vpmi9_SurfaceBytesNV12(info.widthPx, info.heightPx);
    r->vcpKind = VCP_KIND_VC1;
    const bool field = p.bPicStructure != 3;
    r->codecWord2 =
        (lastTarget == uint8_t(p.wDecodedPictureIndex) && lastWasField && field) || testPath.VectorCutMode == 2 ? 1 : 0;
    r->frameInfo = frameSlots[frameSlot].frameInfo;
    SetCompressionInfo(r, 0, target);
    FillCommandRecord(r, p.wDecodedPictureIndex);
    if (workBufferWaitPending) {
        WaitWorkBufferIdle();
        workBufferWaitPending = 0;
    }
    r->syncAllocation = target;
    r->syncAccess = 2;
    if (!server->video.VideoCmdFlag) return vpmi9_PreSubmitHook(server, &memMan, r);
    // A failed submission is not a decoded picture.
    const uint32_t status = vpmi9_VCPKickoff(server, &memMan, r);
    ++fenceBase;
    lastTarget = uint8_t(p.wDecodedPictureIndex);
    lastWasField = field ? 1 : 0;
    return status;
}

uint32_t CIL2DecodeDevice_VC1::DecodeVLD() {
    // Both size fields hold pixels minus 1 from here on: a picture given in
    // macroblocks is rewritten in the front end's record.
    auto* record = reinterpret_cast<DXVA_PictureParameters*>(const_cast<uint8_t*>(pictureParameters));
    DXVA_PictureParameters p;
    memcpy(&p, record, sizeof p);
    if (!(p.bBidirectionalAveragingMode & 8)) {
        p.wPicHeightInMBminus1 = uint16_t(p.wPicHeightInMBminus1 * 16 + 15);
        p.wPicWidthInMBminus1 = uint16_t(p.wPicWidthInMBminus1 * 16 + 15);
        memcpy(record, &p, sizeof p);
    }
    const Vc1PictureInfo info = vpmi9_Vc1PictureInfo(p);
    memset(commandRecord, 0, sizeof *commandRecord);
    previousTargetIndex = currentTargetIndex;
    currentTargetIndex = p.wDecodedPictureIndex;

    const DecodeBufferSlot& slct = bufferSlots[VPM_BUFFER_SLCT - VPM_BUFFER_FIRST];
    const DecodeBufferSlot& bits = bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    const Vc1Slices slices{static_cast<const DXVA_SliceInfo*>(slct.cpu),
                           slct.cpu ? slct.size / uint32_t(sizeof(DXVA_SliceInfo)) : 0, bits.size};
    // Two commands a slice: the record holds as many as the submission takes.
    if (2 * slices.count > VCP_MAX_COMMANDS || !slices.inOrder()) return 1;

    // A failed creation fails the picture; the next one tries again.
    if (!buffersCreated)
        if (uint32_t s = CreateVc1VldBuffers()) return s;
    runVectorCut(p);
    if (server->pAppPatch && server->pAppPatch->recordNumber == kPatchFullMacroblockHeight && renderTarget &&
        renderTarget->Height != info.heightPx)
        renderTarget->Height = info.heightPx;

    MM_ALLOCATION_V7Q* bitstream = nullptr;
    if (uint32_t s = PictureBitstream(&bitstream, MissingBits::ReturnFailure, true)) return s;
    const uint32_t slot = frameSlot;
    if (uint32_t s = ensureCommandSlot(slot, slices.count)) return s;
    void* cpu = nullptr;
    memMan.GetBuffer(&surCmd[slot], &cpu, 0, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    auto* d = static_cast<uint32_t*>(cpu);
    MM_ALLOCATION_V7Q* target = writeVc1Addresses(d, slot, p, bitstream);
    if (VPM_SURFACE_INFO* surface = vpmSurfaceInfoOf(renderTarget, p.wDecodedPictureIndex))
        surface->vc1RangeMap = info.pixelSize ? p.bPicOBMC : 0;
    writeFirstPassBlocks(d, p, info, slices);
    writeSecondPassBlocks(d, p, info, slices);
    memMan.ReleaseBuffer(&surCmd[slot]);
    return submitVc1(p, info, slot, bitstream, target);
}
