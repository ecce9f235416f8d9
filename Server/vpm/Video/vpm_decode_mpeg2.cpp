// The MPEG-2 decode device: picture checks, the VLD parameter block and its
// slice blocks, the IDCT/MC block, and the submission.
#include "Server/vpm/Video/vpm_decode_mpeg2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/apm_patch.h"
#include "core/services/os.h"

const uint8_t kMpeg2VldTable[128] = {
    0x1b, 0x04, 0x11, 0x17, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b,  //
    0x0e, 0x04, 0x07, 0x0a, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e,  //
    0x0e, 0x04, 0x08, 0x0b, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e,  //
    0x04, 0x08, 0x1a, 0x1d, 0x28, 0x3a, 0x45, 0x45, 0x45, 0x45, 0x45, 0x45, 0x45, 0x45, 0x45, 0x45,  //
    0x04, 0x0b, 0x13, 0x1b, 0x24, 0x2d, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b,  //
    0x04, 0x07, 0x0a, 0x0d, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,  //
    0x15, 0x04, 0x07, 0x0a, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
};

const uint8_t kMpeg2Zigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

namespace {

constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolNonLocal = 4;
// The per-application record whose streams need the render target's height
// in whole macroblocks.
constexpr uint32_t kPatchFullMacroblockHeight = 71;

// Buffer types of SurfInternalWriteBuf.
enum : uint32_t {
    kWriteHead = 0,
    kWriteType30 = 30,
    kWriteLayoutEnd = 32,
};

uint32_t bit(bool on, uint32_t position) { return on ? 1u << position : 0u; }

bool fcodeUnusable(uint32_t f) { return f == 0 || (f >= 10 && f <= 14); }
bool fcodeOutside(uint32_t f) { return !((f >= 1 && f <= 9) || f == 15); }

}  // namespace

Mpeg2PictureInfo vpmi9_Mpeg2PictureInfo(const DXVA_PictureParameters& p, uint32_t deviceHeight) {
    Mpeg2PictureInfo info{};
    info.widthMb = p.wPicWidthInMBminus1 + 1u;
    info.field = p.bPicStructure == 1 || p.bPicStructure == 2;
    const uint32_t rows = p.wPicHeightInMBminus1 + 1u;
    if (p.bPicStructure == 3 || p.bPicStructure == 0) {
        info.fieldRows = p.bPicStructure == 0 ? 1 : rows;
    } else if (p.wPicHeightInMBminus1 == ((deviceHeight + 15) >> 5) - 1) {
        info.fieldRows = rows;  // the front end gave the field's height
    } else {
        // The front end gave the frame's height; minus one is kept in 16 bits.
        info.fieldRows = rows >> 1;
        if (info.fieldRows == 0) info.fieldRows = 65536;
    }
    info.kind = p.bPicIntra ? 1 : p.bPicBackwardPrediction ? 3 : 2;
    info.pSecondField = !p.bPicIntra && !p.bPicBackwardPrediction && info.field && p.bSecondField;
    return info;
}

uint32_t vpmi9_Mpeg2PictureWord(const DXVA_PictureParameters& p, const Mpeg2PictureInfo& info) {
    const uint32_t pce = p.wBitstreamPCEelements, f = p.wBitstreamFcodes;
    return info.kind | (p.bPicStructure & 3u) << 2 | bit(info.fieldRows - 1 >= 175, 4) | ((pce >> 8) & 1) << 5 |
           ((pce >> 10) & 1) << 6 | ((pce >> 14) & 3) << 7 | ((pce >> 9) & 1) << 9 | ((pce >> 7) & 1) << 10 |
           bit(info.pSecondField, 11) | bit(p.bPicStructure == 2, 12) | bit(p.bSecondField != 0, 13) |
           ((pce >> 11) & 1) << 15 | ((f >> 12) & 15) << 16 | ((f >> 8) & 15) << 20 | ((f >> 4) & 15) << 24 |
           (f & 15) << 28;
}

uint32_t vpmi9_Mpeg2CommandKB(uint32_t currentKB, uint32_t slices) {
    if (slices + 2 <= currentKB) return currentKB;
    return slices + 2 >= 2 * currentKB ? slices + 3 : 2 * currentKB;
}

void vpmi9_Mpeg2FillSliceCounts(DXVA_SliceInfo* s, uint32_t n, uint32_t widthMb) {
    for (uint32_t i = 0; i < n; ++i) {
        if (i + 1 < n && s[i + 1].wVerticalPosition == s[i].wVerticalPosition)
            s[i].wNumberMBsInSlice = uint16_t(s[i + 1].wHorizontalPosition - s[i].wHorizontalPosition);
        else
            s[i].wNumberMBsInSlice = uint16_t(widthMb - s[i].wHorizontalPosition);
    }
}

VpmParameterReject vpmi9_Mpeg2CheckPictureParameters(const DXVA_PictureParameters& p, const VpmPictureLimits& l) {
    const bool field = p.bPicStructure == 1 || p.bPicStructure == 2;
    const uint32_t widthMb = p.wPicWidthInMBminus1 + 1u;
    const uint32_t heightMb = (p.wPicHeightInMBminus1 + 1u) * (field ? 2 : 1);
    auto range = [](const char* name, uint32_t v, uint32_t low, uint32_t high) {
        return vpmRangeReject(name, v, int32_t(low), int32_t(high));
    };
    auto below = vpmBelowReject;
    uint32_t low = 0, high = 0;
    if (!l.scriptDriven) {
        if (vpmPictureSizeOutside(widthMb, l.deviceWidth, &low, &high))
            return range("PicWidthInMB", widthMb, low, high);
        if (vpmPictureSizeOutside(heightMb, l.deviceHeight, &low, &high))
            return range("PicHeightInMB", heightMb, low, high);
        if (vpmPictureSizeOutside(widthMb, l.targetWidth, &low, &high))
            return range("PicWidthInMB", widthMb, low, high);
        if (vpmPictureSizeOutside(heightMb, l.targetHeight, &low, &high))
            return range("PicHeightInMB", heightMb, low, high);
    }
    if (int32_t(p.wDecodedPictureIndex) > int32_t(l.targetSubResources) - 1)
        return below("pPicParam->wDecodedPictureIndex", p.wDecodedPictureIndex, int32_t(l.targetSubResources) - 1);
    if (p.wForwardRefPictureIndex != 0xFFFF && int32_t(p.wForwardRefPictureIndex) > int32_t(l.forwardSubResources) - 1)
        return below("pPicParam->wForwardRefPictureIndex", p.wForwardRefPictureIndex,
                     int32_t(l.forwardSubResources) - 1);
    if (p.wBackwardRefPictureIndex != 0xFFFF &&
        int32_t(p.wBackwardRefPictureIndex) > int32_t(l.backwardSubResources) - 1)
        return below("pPicParam->wBackwardRefPictureIndex", p.wBackwardRefPictureIndex,
                     int32_t(l.backwardSubResources) - 1);
    if (p.bPicStructure < 1 || p.bPicStructure > 3) return range("pPicParam->bPicStructure", p.bPicStructure, 1, 3);
    if (p.bSecondField > 1) return below("pPicParam->bSecondField", p.bSecondField, 1);
    if (p.bPicIntra > 1) return below("pPicParam->bPicIntra", p.bPicIntra, 1);
    if (p.bPicBackwardPrediction > 1) return below("pPicParam->bPicBackwardPrediction", p.bPicBackwardPrediction, 1);
    if (p.bPicScanMethod > 1) return below("pPicParam->bPicScanMethod", p.bPicScanMethod, 1);
    static constexpr const char* kFcodeNames[4] = {
        "(pPicParam->wBitstreamFcodes & 0x000f)",
        "((pPicParam->wBitstreamFcodes & 0x00f0) >> 4)",
        "((pPicParam->wBitstreamFcodes & 0x0f00) >> 8)",
        "((pPicParam->wBitstreamFcodes & 0xf000) >> 12)",
    };
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t f = (p.wBitstreamFcodes >> (4 * k)) & 15;
        if (fcodeOutside(f)) return range(kFcodeNames[k], f, 1, 9);
    }
    return {};
}

CIL2DecodeDevice* NewCIL2DecodeDevice_MPEG2(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_MPEG2(storedType);
}

CIL2DecodeDevice_MPEG2::CIL2DecodeDevice_MPEG2(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_MPEG2::~CIL2DecodeDevice_MPEG2() { free(picParamsCopy_); }

const DXVA_PictureParameters* CIL2DecodeDevice_MPEG2::params() const {
    return reinterpret_cast<const DXVA_PictureParameters*>(pictureParameters);
}

uint32_t CIL2DecodeDevice_MPEG2::Create(CIL2Server_v7q* serverIn, VPM_CREATEDECODE_ARG* record) {
    return createOrUndo(serverIn, record);
}

void CIL2DecodeDevice_MPEG2::releaseMpeg2Allocations() {
    for (MM_ALLOCATION_V7Q& a : surCmd) releaseAllocation(&a);
    releaseAllocation(&surfInternalWriteBuf);
    releaseAllocation(&idctCopy);
    releaseAllocation(&mctlCopy);
}

uint32_t CIL2DecodeDevice_MPEG2::Destroy() {
    releaseMpeg2Allocations();
    buffersCreated = 0;
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_MPEG2::EstimateDecodeTime(uint32_t, uint32_t, uint32_t) { return MPEG2_DECODE_TIME; }

const char* CIL2DecodeDevice_MPEG2::GetModeName() {
    switch (deviceType) {
    case 1: return "DXVADDI_ModeMPEG2_MOCOMP \r\n";
    case 2: return "DXVADDI_ModeMPEG2_IDCT \r\n";
    case 3: return "DXVADDI_ModeMPEG2_VLD \r\n";
    default: return nullptr;
    }
}

uint32_t CIL2DecodeDevice_MPEG2::CheckPictureParameters(const void* data) {
    if (pictureParametersShort(data, uint32_t(sizeof(DXVA_PictureParameters)))) return 1;
    DXVA_PictureParameters p;
    memcpy(&p, data, sizeof p);
    return reportReject(vpmi9_Mpeg2CheckPictureParameters(p, pictureLimits()));
}

const void* CIL2DecodeDevice_MPEG2::TranslatePictureParameters(const void* data, uint32_t length) {
    return translateDxvaIndexes(&picParamsCopy_, data, length, uint32_t(sizeof(DXVA_PictureParameters)), false);
}

uint32_t CIL2DecodeDevice_MPEG2::createAllocation(MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t cpuVisible,
                                                  const char* name) {
    const CORE_STATUS status = memMan.CreateAllocation(a, bytes, kPoolNonLocal, cpuVisible, cpuVisible, 0);
    if (status != CORE_OK) return uint32_t(status);
    vpmi9_LogAllocation(server, a, name, __FILE__, __LINE__);
    return 0;
}

uint32_t CIL2DecodeDevice_MPEG2::createInternalWriteBuffer(bool withHead) {
    if (surfInternalWriteBuf.hAllocation) return 0;
    if (withHead) memMan.SetBufferLayout(kWriteHead, 4096, 32, 1);
    memMan.SetBufferLayout(kWriteType30, 16, 32, 1);
    memMan.SetBufferLayout(kWriteLayoutEnd, 32, 32, 1);
    const uint32_t total = memMan.GetAllocationOffset(kWriteLayoutEnd, 0);
    const CORE_STATUS status = memMan.CreateAllocation(&surfInternalWriteBuf, total, kPoolLocal, 1, 0, 0);
    if (status != CORE_OK) return uint32_t(status);
    vpmi9_LogAllocation(server, &surfInternalWriteBuf, "SurfInternalWriteBuf", __FILE__, __LINE__);
    return 0;
}

uint32_t CIL2DecodeDevice_MPEG2::CreateVldBuffers() {
    if (uint32_t s = createAllocation(&contextAllocation, MPEG2_VLD_PROGRAM_BYTES, 1, "SurIns")) return s;
    for (uint32_t slot = 0; slot < VPM_FRAME_SLOTS; ++slot) {
        surCmdKB[slot] = MPEG2_COMMAND_KB;
        if (uint32_t s = createAllocation(&surCmd[slot], MPEG2_COMMAND_KB * 1024, 1, "SurCmd")) return s;
    }
    if (uint32_t s = createInternalWriteBuffer(true)) return s;
    // The engine's VLD program is its own image: its room is kept cleared.
    if (uint32_t s = vpmi9_ClearAllocation(this, &contextAllocation, MPEG2_VLD_PROGRAM_BYTES)) return s;
    buffersCreated = 1;
    return 0;
}

uint32_t CIL2DecodeDevice_MPEG2::CreateIdctMcBuffers() {
    const DecodeBufferSlot& idct = bufferSlots[VPM_BUFFER_IDCT - VPM_BUFFER_FIRST];
    if (uint32_t s = createAllocation(&statusAllocation, 16, 1, "SurStatus")) return s;
    if (uint32_t s = createAllocation(&contextAllocation, MPEG2_IDCT_PROGRAM_BYTES, 1, "SurIns")) return s;
    if (uint32_t s = vpmi9_ClearAllocation(this, &contextAllocation, MPEG2_IDCT_PROGRAM_BYTES)) return s;
    const uint32_t residual =
        idct.resource && idct.resource->AllocationCount ? idct.resource->pAllocation[0].desc.size : 0;
    idctCopyBytes = residual ? residual : 16;
    if (uint32_t s = createAllocation(&idctCopy, idctCopyBytes, 1, "SurIdctCopy")) return s;
    mctlCopyBytes = ((width + 7) / 8) * ((height + 7) / 8) * 32;
    if (uint32_t s = createAllocation(&mctlCopy, mctlCopyBytes ? mctlCopyBytes : 32, 1, "SurMctlCopy")) return s;
    for (uint32_t slot = 0; slot < VPM_FRAME_SLOTS; ++slot) {
        surCmdKB[slot] = MPEG2_COMMAND_KB;
        if (uint32_t s = createAllocation(&surCmd[slot], MPEG2_IDCT_BLOCK_BYTES, 1, "SurCmd")) return s;
    }
    if (server->video.VideoCmdFlag)
        if (uint32_t s = createInternalWriteBuffer(false)) return s;
    buffersCreated = 1;
    return 0;
}

void CIL2DecodeDevice_MPEG2::runVectorCut(const DXVA_PictureParameters& p) {
    MarkVectorCutPicture(p.wDecodedPictureIndex, p.bPicStructure == 3 ? 1 : 0);
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 0);
    if (stream == nullptr) return;
    uint32_t position = 0;
    DecodeH264VLD(this, stream, &position, write);
    fclose(stream);
}

void CIL2DecodeDevice_MPEG2::BuildSliceBlock(uint8_t* block, const DXVA_PictureParameters& p,
                                             const Mpeg2PictureInfo& info, const DXVA_SliceInfo& s, uint32_t i,
                                             uint32_t n, const DXVA_QmatrixData& ivqm) {
    const bool useCache = ScriptDriven && (ivqm.bNewQmatrix[0] == 0 || ivqm.bNewQmatrix[1] == 0);
    const DXVA_QmatrixData& m = useCache ? cachedQmatrix : ivqm;
    const uint32_t a = s.wVerticalPosition * info.widthMb + s.wHorizontalPosition;
    const uint32_t rows = info.fieldRows * 16 * (info.field ? 2 : 1);
    const bool uncompressed = renderTarget && renderTarget->HwCompressFormat == 0;
    uint32_t d[16] = {};
    d[1] = (a & 0xFFFF) | uint32_t(s.wNumberMBsInSlice) << 16;
    d[3] = vpmi9_Mpeg2PictureWord(p, info);
    d[4] = a << 4;
    d[5] = a * 1536;
    d[6] = info.widthMb * (p.wPicHeightInMBminus1 + 1u);
    d[7] = n - i;
    d[9] = (p.bPicStructure & 3u) << 28 | (p.bPicScanMethod & 1u) << 11 | info.kind << 4;
    d[12] = (info.widthMb * 16 - 1) | (rows - 1) << 12;
    d[14] = m.bNewQmatrix[0] | uint32_t(m.bNewQmatrix[1]) << 1 | bit(i == 0, 2) | uint32_t(p.wPicWidthInMBminus1) << 8 |
            uint32_t(s.wVerticalPosition) << 16 | uint32_t(s.wHorizontalPosition) << 24;
    d[15] = MPEG2_CONTROL_BASE | bit(server->video.Enable4KBMemSwizzle != 0, 26) | bit(!uncompressed, 31);
    memcpy(block, d, sizeof d);

    auto writeMatrices = [&](const DXVA_QmatrixData& q) {
        for (uint32_t k = 0; k < 64; ++k) {
            if (q.bNewQmatrix[0]) block[64 + kMpeg2Zigzag[k]] = uint8_t(q.Qmatrix[0][k]);
            if (q.bNewQmatrix[1]) block[128 + kMpeg2Zigzag[k]] = uint8_t(q.Qmatrix[1][k]);
        }
    };
    if (ScriptDriven) {
        writeMatrices(m);
        return;
    }
    if (memcmp(&m, &cachedQmatrix, sizeof m) == 0) {
        memcpy(block + 64, cachedMatrixBlock, sizeof cachedMatrixBlock);
        return;
    }
    writeMatrices(m);
    cachedQmatrix = m;
    memcpy(cachedMatrixBlock, block + 64, sizeof cachedMatrixBlock);
}

void CIL2DecodeDevice_MPEG2::fillRecordTail(VCPCommandRecord* r, const DXVA_PictureParameters& p,
                                            MM_ALLOCATION_V7Q* target) {
    r->pictureStructureKind = 0;
    r->syncAllocation = target;
    r->syncAccess = 2;
    r->targetSurfaceBytes =
        vpmi9_SurfaceBytesNV12((p.wPicWidthInMBminus1 + 1u) * 16, (p.wPicHeightInMBminus1 + 1u) * 16);
    r->vcpKind = VCP_KIND_MPEG2;
    const bool field = p.bPicStructure != 3;
    r->codecWord2 =
        (lastTarget == uint8_t(p.wDecodedPictureIndex) && lastWasField && field) || testPath.VectorCutMode == 2 ? 1 : 0;
    r->frameInfo = frameSlots[frameSlot].frameInfo;
    FillCommandRecord(r, p.wDecodedPictureIndex);
}

void CIL2DecodeDevice_MPEG2::submit(VCPCommandRecord* r, const DXVA_PictureParameters& p, uint32_t* status) {
    if (server->video.VideoCmdFlag) {
        *status = vpmi9_VCPKickoff(server, &memMan, r);
        ++fenceBase;
        lastTarget = uint8_t(p.wDecodedPictureIndex);
        lastWasField = p.bPicStructure != 3 ? 1 : 0;
    } else {
        *status = vpmi9_PreSubmitHook(server, &memMan, r);
        ++fenceBase;
    }
}

uint32_t CIL2DecodeDevice_MPEG2::DecodeVLD() {
    VCPCommandRecord* r = commandRecord;
    memset(r, 0, sizeof *r);
    DXVA_PictureParameters p;
    memcpy(&p, params(), sizeof p);
    // Only this picture's slice control and matrix are read.
    const DecodeBufferSlot& slct = pictureBuffer(VPM_BUFFER_SLCT);
    const DecodeBufferSlot& ivqmSlot = pictureBuffer(VPM_BUFFER_IVQM);
    const DecodeBufferSlot& bits = bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    // A missing or short matrix record loads no matrix.
    DXVA_QmatrixData ivqm = {};
    if (ivqmSlot.cpu != nullptr) memcpy(&ivqm, ivqmSlot.cpu, ivqmSlot.size < sizeof ivqm ? ivqmSlot.size : sizeof ivqm);
    if (ScriptDriven && (ivqm.bNewQmatrix[0] || ivqm.bNewQmatrix[1])) cachedQmatrix = ivqm;

    const Mpeg2PictureInfo info = vpmi9_Mpeg2PictureInfo(p, height);
    bool skip = p.bPicStructure == 0;
    if (!p.bPicIntra) {
        const uint32_t f = p.wBitstreamFcodes;
        if (fcodeUnusable((f >> 12) & 15) || fcodeUnusable((f >> 8) & 15)) skip = true;
        if (p.bPicBackwardPrediction && (fcodeUnusable((f >> 4) & 15) || fcodeUnusable(f & 15))) skip = true;
    }

    // The engine starts at the first slice: a picture without one, or whose
    // first slice lies past the bitstream, has nothing to decode.
    const uint32_t n = slct.size / uint32_t(sizeof(DXVA_SliceInfo));
    if (slct.cpu == nullptr || n == 0) return 1;
    auto* slices = static_cast<DXVA_SliceInfo*>(slct.cpu);
    if (slices[0].dwSliceDataLocation + (slices[0].bStartCodeBitOffset >> 3) >= bits.size) return 1;
    if (slices[0].wNumberMBsInSlice == 0) vpmi9_Mpeg2FillSliceCounts(slices, n, info.widthMb);

    if (server->pAppPatch && server->pAppPatch->recordNumber == kPatchFullMacroblockHeight && renderTarget &&
        renderTarget->Height != (p.wPicHeightInMBminus1 + 1u) * 16)
        renderTarget->Height = (p.wPicHeightInMBminus1 + 1u) * 16;

    // A failed creation fails the picture; the next one tries again.
    if (uint32_t s = EnsureVldBuffers()) return s;
    runVectorCut(p);

    MM_ALLOCATION_V7Q* bitstream = nullptr;
    if (uint32_t s = PictureBitstream(&bitstream, MissingBits::ReturnFailure, false)) return s;

    const uint32_t slot = frameSlot;
    const uint32_t kb = vpmi9_Mpeg2CommandKB(surCmdKB[slot], n);
    // A slot whose growth failed lost its allocation but kept the larger
    // size word: it is made again before use.
    if (kb != surCmdKB[slot] || !surCmd[slot].hAllocation) {
        releaseAllocation(&surCmd[slot]);
        surCmdKB[slot] = kb;
        if (uint32_t s = createAllocation(&surCmd[slot], kb * 1024, 1, "SurCmd")) return s;
    }
    void* cpu = nullptr;
    memMan.GetBuffer(&surCmd[slot], &cpu, 0, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    auto* command = static_cast<uint8_t*>(cpu);
    memcpy(command + MPEG2_TABLE_BLOCK_OFFSET, kMpeg2VldTable, sizeof kMpeg2VldTable);
    const uint32_t pictureMbs = info.widthMb * info.fieldRows;
    for (uint32_t i = 0; i < n; ++i) {
        if (i + 1 < n && slices[i + 1].wHorizontalPosition > p.wPicWidthInMBminus1)
            slices[i + 1].wHorizontalPosition = 0;
        if (uint32_t(slices[i].wVerticalPosition) * info.widthMb + slices[i].wHorizontalPosition > pictureMbs)
            skip = true;
        BuildSliceBlock(command + MPEG2_SLICE_BLOCK_OFFSET + size_t(i) * MPEG2_SLICE_BLOCK_BYTES, p, info, slices[i], i,
                        n, ivqm);
    }
    if (skip) {
        memMan.ReleaseBuffer(&surCmd[slot]);
        return 0;
    }

    uint32_t fence = 0;
    if (vpmi9_EscapeVideoQuery(server, queueIds[3], &fence) == 0) fenceBase = fence;
    auto* d = reinterpret_cast<uint32_t*>(command);
    const DXVA_SliceInfo& first = slices[0];
    MM_ALLOCATION_V7Q* target = vpmSubResourceAllocation(renderTarget, p.wDecodedPictureIndex);
    MM_ALLOCATION_V7Q* forward = p.wForwardRefPictureIndex != 0xFFFF
                                     ? vpmSubResourceAllocation(referenceSurfaces[0], p.wForwardRefPictureIndex)
                                     : nullptr;
    MM_ALLOCATION_V7Q* backward = p.wBackwardRefPictureIndex != 0xFFFF
                                      ? vpmSubResourceAllocation(referenceSurfaces[1], p.wBackwardRefPictureIndex)
                                      : nullptr;
    MM_ALLOCATION_V7Q* ref0 = forward ? forward : backward;
    MM_ALLOCATION_V7Q* ref1 = info.pSecondField ? target : backward ? backward : forward;
    auto address = [&](uint32_t dword, MM_ALLOCATION_V7Q* a, uint32_t written, uint32_t offset) {
        memMan.WriteAddressPair(d, 0, &surCmd[slot], dword, a, MPEG2_ADDRESS_USAGE, written, offset, 0, nullptr, 0, 0,
                                0);
    };
    const bool uncompressed = renderTarget && renderTarget->HwCompressFormat == 0;
    d[0] = n;
    d[1] = (bits.size + 1) << 8 | (first.bStartCodeBitOffset & 7u);
    address(2, &surCmd[slot], 0, MPEG2_TABLE_BLOCK_OFFSET);
    address(4, bitstream, 0, first.dwSliceDataLocation + (first.bStartCodeBitOffset >> 3));
    uint32_t* cursor = d + 6;
    vpmi9_EmitSemaphoreSignal(nullptr, &cursor, queueIds[1], fenceBase + 1, 12);
    d[8] = d[9] = d[10] = d[11] = 0;
    if (target) address(14, target, 1, 0);
    d[16] = MPEG2_CONTROL_BASE | bit(server->video.Enable4KBMemSwizzle != 0, 26) |
            (server->options.Video48KBSram & 1u) << 25 | bit(!uncompressed, 31);
    if (ref0)
        address(20, ref0, 1, 0);
    else
        d[20] = 0;
    if (ref1)
        address(22, ref1, 1, 0);
    else
        d[22] = 0;
    memMan.ReleaseBuffer(&surCmd[slot]);

    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);
    r->parameterAllocation = &surCmd[slot];
    r->bitstreamAllocation = bitstream;
    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->renderTargetAllocation = target;
    r->commandOffset[0] = 0;
    r->commandSize[0] = bits.size + 1;
    r->commandParameterOffset[0] = 0;
    r->commandTimeout[0] = MPEG2_DECODE_TIME;
    r->commandCount = 1;
    r->memSwizzle = server->video.Enable4KBMemSwizzle;
    fillRecordTail(r, p, target);
    ++fenceBase;
    SetCompressionInfo(r, 0, target);
    uint32_t status = 0;
    submit(r, p, &status);
    // A failed submission is not a decoded picture.
    return status;
}

uint32_t CIL2DecodeDevice_MPEG2::DecodeIDCTMC() {
    VCPCommandRecord* r = commandRecord;
    memset(r, 0, sizeof *r);
    DXVA_PictureParameters p;
    memcpy(&p, params(), sizeof p);
    // Only this picture's macroblock control is read: none counts as empty.
    const DecodeBufferSlot& mctl = pictureBuffer(VPM_BUFFER_MCTL);
    const DecodeBufferSlot& idct = bufferSlots[VPM_BUFFER_IDCT - VPM_BUFFER_FIRST];
    if (uint32_t s = EnsureIdctMcBuffers()) return s;

    // The copies were sized for the picture (and the first residual
    // buffer): larger inputs are refused before anything is copied.
    MM_ALLOCATION_V7Q* residual =
        idct.resource && idct.resource->AllocationCount ? &idct.resource->pAllocation[0] : nullptr;
    if (mctl.size > mctlCopyBytes || (mctl.size != 0 && mctl.cpu == nullptr) || residual == nullptr ||
        residual->desc.size > idctCopyBytes)
        return 0x80000003;
    if (mctl.size != 0)
        if (uint32_t s = vpmi9_UploadToAllocation(this, &mctlCopy, static_cast<const uint8_t*>(mctl.cpu) + mctl.offset,
                                                  mctl.size))
            return s;
    if (uint32_t s = Videomemcpy(this, &idctCopy, residual, residual->desc.size)) return s;
    runVectorCut(p);

    void* hostBlock = nullptr;
    if (osAllocMem(MPEG2_IDCT_BLOCK_BYTES, coreTag("DVY9"), &hostBlock) != OS_OK || hostBlock == nullptr)
        return 0x80000002;
    auto* W = static_cast<uint32_t*>(hostBlock);
    memset(W, 0, MPEG2_IDCT_BLOCK_BYTES);

    const Mpeg2PictureInfo info = vpmi9_Mpeg2PictureInfo(p, height);
    const bool field = p.bPicStructure == 1 || p.bPicStructure == 2;
    const uint32_t heightMb = p.wPicHeightInMBminus1 + 1u;
    const uint32_t recordBytes = p.bPicIntra ? 16 : 32;
    uint32_t count = mctl.size / recordBytes;
    const uint32_t pictureMbs = info.widthMb * heightMb * (field ? 2 : 1);
    if (count > pictureMbs) count = pictureMbs;
    uint32_t fence = 0;
    if (vpmi9_EscapeVideoQuery(server, queueIds[3], &fence) == 0) fenceBase = fence;

    MM_ALLOCATION_V7Q* block = &surCmd[0];
    auto pair = [&](uint32_t k, MM_ALLOCATION_V7Q* x, uint32_t written, uint32_t offset = 0) {
        memMan.WriteAddressPair(W, k, block, 0, nullptr, 0, 0, 0, 0, x, MPEG2_IDCT_ADDRESS_USAGE, written, offset);
    };
    MM_ALLOCATION_V7Q* target = vpmSubResourceAllocation(renderTarget, p.wDecodedPictureIndex);
    W[0] = 0xFFFFFFFF;
    memMan.WriteAddressPair(W, 0, block, 0, nullptr, 0, 0, 0, 0, &statusAllocation, MPEG2_ADDRESS_USAGE, 1, 0);
    uint32_t scan = p.bPicScanMethod & 1u;
    if (p.bPicScanMethod == 0 && mctl.cpu != nullptr && mctl.size >= 4) {
        uint16_t type = 0;
        memcpy(&type, static_cast<const uint8_t*>(mctl.cpu) + mctl.offset + 2, sizeof type);
        scan = (type >> 6) & 1u;
    }
    W[2] = 0x0C0C;
    W[3] = 0x2002;
    W[4] = 0x0C00;
    W[5] = (p.bPicStructure & 3u) << 28 | scan << 11 | info.kind << 4;
    W[6] = 0x0CA0;
    W[7] = ((info.widthMb * 16 - 1) & 0xFFF) | ((heightMb * 16 * (field ? 2 : 1) - 1) & 0xFFF) << 12;
    W[8] = 0x0C44;
    if (p.wForwardRefPictureIndex != 0xFFFF)
        pair(8, vpmSubResourceAllocation(renderTarget, p.wForwardRefPictureIndex), 0);
    else
        W[9] = 0;
    W[10] = 0x0C48;
    uint32_t ownField = 0;
    if (info.pSecondField) {
        pair(10, target, 1);
        ownField = 1;
    } else if (p.wBackwardRefPictureIndex != 0xFFFF) {
        pair(10, vpmSubResourceAllocation(renderTarget, p.wBackwardRefPictureIndex), 0);
    } else {
        W[11] = 0;
    }
    if (p.wDecodedPictureIndex != 0xFFFF) {
        W[12] = 0x0CD4;
        pair(12, target, 1);
    }
    W[14] = 0x0D1C;
    W[15] = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        W[16 + 2 * k] = 0x0D20;
        W[17 + 2 * k] = 0x01010101;
    }
    W[48] = 0x0D1C;
    W[49] = 1;
    W[50] = 0x0D18;
    W[51] = 0x00010001;
    W[52] = 0xFFFFFFFF;
    W[53] = 0x01010101;
    pair(54, &idctCopy, 0);
    W[56] = info.widthMb;
    W[57] = count / info.widthMb;
    W[58] = p.bPicIntra;
    W[59] = p.bPicStructure == 2 ? 1 : 0;
    W[60] = p.bPicStructure;
    W[61] = ownField;
    uint32_t* cursor = W + 62;
    vpmi9_EmitSemaphoreSignal(nullptr, &cursor, queueIds[1], fenceBase + 1, 12);
    pair(62, &tableAllocation, 1, 32 * queueIds[3]);
    const uint32_t uploaded = vpmi9_UploadToAllocation(this, block, W, 64 * sizeof(uint32_t));
    osFreeMem(hostBlock);
    if (uploaded) return uploaded;

    // The submission starts every command from the core's indirect
    // command words, so this command names them as the slice path does.
    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);
    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->bitstreamAllocation = nullptr;
    r->parameterAllocation = block;
    r->renderTargetAllocation = target;
    r->commandCount = 1;
    fillRecordTail(r, p, target);
    uint32_t status = 0;
    submit(r, p, &status);
    return status;
}
