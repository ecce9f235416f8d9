// The H.263 decode device: checks, engine resources, one complete block and
// one command per slice, the submission.
#include "Server/vpm/Video/vpm_decode_h263.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_dxva_mpeg2.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"

const uint8_t kH263CodingTable[H263_CODING_TABLE_BYTES] = {
    0x04, 0x08, 0x0e, 0x12, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15,  //
    0x04, 0x08, 0x10, 0x14, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17,  //
    0x04, 0x08, 0x12, 0x1c, 0x29, 0x36, 0x49, 0x4e, 0x53, 0x58, 0x58, 0x58, 0x58, 0x58, 0x58, 0x58,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
    0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc,  //
};

namespace {

constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kUsagePicture = 72;
constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolNonLocal = 4;
constexpr uint32_t kSliceBytes = 22;
constexpr uint16_t kNone = 0xFFFF;

// Buffer types of the work allocation.
enum : uint32_t {
    kWorkHead = 0,
    kWorkType2 = 2,
    kWorkMotion = 9,
    kWorkType11 = 11,
    kWorkSmall = 30,
    kWorkLayoutEnd = 32,
};

H263PicParams params(const uint8_t* data) {
    H263PicParams p{};
    if (data) memcpy(&p, data, sizeof p);
    return p;
}

DXVA_SliceInfo sliceAt(const uint8_t* entries, uint32_t i) {
    DXVA_SliceInfo s;
    memcpy(&s, entries + size_t(i) * kSliceBytes, sizeof s);
    return s;
}

// The bytes the engine fetches of a slice.
uint64_t sliceBytes(const DXVA_SliceInfo& s) {
    return (uint64_t(s.dwSliceBitsInBuffer) + s.bStartCodeBitOffset + 8) >> 3;
}

}  // namespace

uint32_t vpmi9_H263PictureKind(const H263PicParams& p) {
    if (p.bPicIntra) return 0;
    if (p.bPicBinPB & 1) return 3;
    if (p.bPicBinPB & 2) return 4;
    return p.bPicBackwardPrediction ? 1 : 2;
}

uint32_t vpmi9_H263ControlWord(const H263PicParams& p, uint32_t slice, uint32_t slices) {
    const uint32_t k = vpmi9_H263PictureKind(p);
    const bool predicted = k >= 2, notB = k != 1;
    const uint32_t h = p.wPicHeightInMBminus1;
    const uint32_t sizeClass = h <= 24 ? 0 : h <= 49 ? 1 : 2;
    // A sum: the value of byte 46 reaches into the fields above it.
    return k + (uint32_t(p.controlAddend) << 3) + (uint32_t(p.bUnrestrictedMV) << 4) +
           (uint32_t(p.bModifiedQuant) << 5) + (uint32_t(p.bQuant) << 6) + ((uint32_t(p.bQuantB) + 5) << 11) +
           (predicted ? (p.bPicOBMC & 1u) << 16 : 0) + (uint32_t(p.bPic4MVallowed) << 17) +
           (notB ? uint32_t(p.bPicDeblocked) << 18 : 0) + (uint32_t(p.bRcontrol) << 19) +
           (uint32_t(p.bRefPicSelectMode) << 20) + (uint32_t(p.bAdvancedIntra) << 21) +
           (uint32_t(p.bSliceStructure) << 22) + (k >= 1 ? uint32_t(p.bAlternateVLC) << 23 : 0) +
           (uint32_t(p.controlBit25) << 25) + (sizeClass << 26) + (slice == 0 ? 1u << 28 : 0) +
           (slice + 1 == slices ? 1u << 29 : 0);
}

uint32_t vpmi9_H263ModeWord(const H263PicParams& p) {
    const uint32_t k = vpmi9_H263PictureKind(p);
    static const uint32_t kKindBits[5] = {16, 48, 32, 0, 0};
    return 0x3B000000u + ((p.bAdvancedIntra & 1u) << 11) + ((p.bRcontrol & 1u) << 7) +
           (k != 1 ? (p.bPicDeblocked & 1u) << 12 : 0) + (k >= 2 ? (p.bPicOBMC & 1u) << 3 : 0) + kKindBits[k];
}

CIL2DecodeDevice* NewCIL2DecodeDevice_H263(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_H263(storedType);
}

CIL2DecodeDevice_H263::CIL2DecodeDevice_H263(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_H263::~CIL2DecodeDevice_H263() { free(picParamsCopy_); }

uint32_t CIL2DecodeDevice_H263::Create(CIL2Server_v7q* serverIn, VPM_CREATEDECODE_ARG* record) {
    H263TableAllocation = {};
    return createOrUndo(serverIn, record);
}

void CIL2DecodeDevice_H263::releaseH263Allocations() {
    for (MM_ALLOCATION_V7Q& a : surCmd) releaseAllocation(&a);
    releaseAllocation(&H263TableAllocation);
    releaseAllocation(&sur4KBuf);
    releaseAllocation(&surfInternalWriteBuf);
}

uint32_t CIL2DecodeDevice_H263::Destroy() {
    if (server) releaseH263Allocations();
    resourcesReady = 0;
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_H263::CheckBufferSet(uint32_t mask) {
    const uint32_t needed =
        vpmBufferBit(VPM_BUFFER_PFMT) | vpmBufferBit(VPM_BUFFER_SLCT) | vpmBufferBit(VPM_BUFFER_BITS);
    return (mask & needed) == needed ? 1 : 0;
}

uint32_t CIL2DecodeDevice_H263::ReferenceDecode() { return 0; }

uint32_t CIL2DecodeDevice_H263::CheckPictureParameters(const void* data) {
    if (pictureParametersShort(data, uint32_t(sizeof(H263PicParams)))) return 1;
    const H263PicParams p = params(static_cast<const uint8_t*>(data));
    const VpmPictureLimits l = pictureLimits();
    const uint32_t w = p.wPicWidthInMBminus1 + 1u, h = p.wPicHeightInMBminus1 + 1u;
    if (!l.scriptDriven) {
        const uint32_t dw = (l.deviceWidth + 15) >> 4, dh = (l.deviceHeight + 15) >> 4;
        const uint32_t tw = (l.targetWidth + 15) >> 4, th = (l.targetHeight + 15) >> 4;
        if (w != dw) return reportReject(vpmRangeReject("PicWidthInMB", w, int32_t(dw), int32_t(dw)));
        if (h != dh) return reportReject(vpmRangeReject("PicHeightInMB", h, int32_t(dh), int32_t(dh)));
        if (w != tw) return reportReject(vpmRangeReject("PicWidthInMB", w, int32_t(tw), int32_t(tw)));
        if (h != th) return reportReject(vpmRangeReject("PicHeightInMB", h, int32_t(th), int32_t(th)));
    }
    const int32_t lastTarget = int32_t(l.targetSubResources) - 1;
    if (int32_t(p.wDecodedPictureIndex) > lastTarget)
        return reportReject(vpmBelowReject("pPicParam->wDecodedPictureIndex", p.wDecodedPictureIndex, lastTarget));
    struct IndexCheck {
        const char* name;
        uint16_t index;
        RM_RESOURCE_V7Q* resource;
    };
    const IndexCheck indexes[] = {
        {"pPicParam->wDecodedBPictureIndex", p.wDecodedBPictureIndex, referenceSurfaces[4]},
        {"pPicParam->wForwardRefPictureIndex", p.wForwardRefPictureIndex, referenceSurfaces[0]},
        {"pPicParam->wBackwardRefPictureIndex", p.wBackwardRefPictureIndex, referenceSurfaces[1]},
    };
    for (const IndexCheck& c : indexes) {
        if (c.index == kNone) continue;
        const int32_t last = int32_t(c.resource ? c.resource->SubResourceCount : 0) - 1;
        if (int32_t(c.index) > last) return reportReject(vpmBelowReject(c.name, c.index, last));
    }
    struct Exact {
        const char* name;
        uint32_t value, wanted;
    };
    const Exact exact[] = {
        {"pPicParam->bMacroblockWidthMinus1", p.bMacroblockWidthMinus1, 15},
        {"pPicParam->bMacroblockHeightMinus1", p.bMacroblockHeightMinus1, 15},
        {"pPicParam->bBlockWidthMinus1", p.bBlockWidthMinus1, 7},
        {"pPicParam->bBlockHeightMinus1", p.bBlockHeightMinus1, 7},
        {"pPicParam->bBPPminus1", p.bBPPminus1, 7},
    };
    for (const Exact& e : exact)
        if (e.value != e.wanted)
            return reportReject(vpmRangeReject(e.name, e.value, int32_t(e.wanted), int32_t(e.wanted)));
    struct Bound {
        const char* name;
        uint32_t value, largest;
    };
    const Bound bounds[] = {
        {"pPicParam->bPicIntra", p.bPicIntra, 1},
        {"pPicParam->bDecTR", p.bDecTR, 1023},
        {"pPicParam->bDecTRB", p.bDecTRB, 30},
        {"pPicParam->bFwdRefTR", p.bFwdRefTR, 1023},
        {"pPicParam->bQuant", p.bQuant, 31},
        {"pPicParam->bQuantB", p.bQuantB, 3},
        {"pPicParam->bPicBackwardPrediction", p.bPicBackwardPrediction, 1},
        {"pPicParam->bRcontrol", p.bRcontrol, 1},
        {"pPicParam->bPicDeblocked", p.bPicDeblocked, 1},
        {"pPicParam->bPic4MVallowed", p.bPic4MVallowed, 1},
        {"pPicParam->bPicOBMC", p.bPicOBMC, 1},
        {"pPicParam->bPicBinPB", p.bPicBinPB, 2},
        {"pPicParam->bRefPicSelectMode", p.bRefPicSelectMode, 1},
        {"pPicParam->bSliceStructure", p.bSliceStructure, 1},
        {"pPicParam->bUnrestrictedMV", p.bUnrestrictedMV, 1},
        {"pPicParam->bAdvancedIntra", p.bAdvancedIntra, 1},
        {"pPicParam->bModifiedQuant", p.bModifiedQuant, 1},
        {"pPicParam->bAdvancedPred", p.bAdvancedPred, 1},
        {"pPicParam->bAlternateVLC", p.bAlternateVLC, 1},
    };
    for (const Bound& b : bounds)
        if (b.value > b.largest) return reportReject(vpmBelowReject(b.name, b.value, int32_t(b.largest)));
    return 0;
}

const void* CIL2DecodeDevice_H263::TranslatePictureParameters(const void* data, uint32_t length) {
    if (data == nullptr) return data;
    uint8_t* copy = copyPictureParameters(&picParamsCopy_, data, length, uint32_t(sizeof(H263PicParams)));
    if (copy == nullptr) return data;
    auto map = [copy](uint32_t at, RM_RESOURCE_V7Q* resource, bool always) {
        uint16_t index;
        memcpy(&index, copy + at, sizeof index);
        if (!always && index == kNone) return;
        const VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(resource, index);
        if (info == nullptr || info->surfaceIndex < 0) return;
        index = uint16_t(info->surfaceIndex);
        memcpy(copy + at, &index, sizeof index);
    };
    map(0, renderTarget, true);
    map(2, referenceSurfaces[4], false);
    map(6, referenceSurfaces[1], false);
    map(4, referenceSurfaces[0], false);
    return copy;
}

uint32_t CIL2DecodeDevice_H263::SetupH263Resources() {
    auto create = [this](MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t pool, uint32_t cleared) -> uint32_t {
        if (const CORE_STATUS s = memMan.CreateAllocation(a, bytes, pool, 0, 1, 0)) return uint32_t(s);
        // The engine program and its tables are the engine's own images:
        // their room is kept cleared.
        return cleared ? vpmi9_ClearAllocation(this, a, cleared) : 0;
    };
    uint32_t status = 0;
    if ((status = create(&contextAllocation, H263_PROGRAM_ROOM, kPoolNonLocal, H263_PROGRAM_BYTES))) return status;
    for (uint32_t k = 0; k < VPM_FRAME_SLOTS; ++k) {
        surCmdBlocks[k] = H263_COMMAND_BLOCKS;
        if ((status = create(&surCmd[k], H263_COMMAND_BLOCKS * H263_BLOCK_BYTES, kPoolNonLocal, 0))) return status;
    }
    if ((status = create(&H263TableAllocation, H263_TABLE_BYTES, kPoolNonLocal, H263_TABLE_BYTES))) return status;
    if (!surfInternalWriteBuf.hAllocation) {
        memMan.SetBufferLayout(kWorkHead, 4096, 32, 1);
        memMan.SetBufferLayout(kWorkMotion, 259200, 32, 1);
        memMan.SetBufferLayout(kWorkType11, 32768, 256, 1);
        memMan.SetBufferLayout(kWorkType2, 64, 32, 1);
        memMan.SetBufferLayout(kWorkSmall, 16, 32, 1);
        memMan.SetBufferLayout(kWorkLayoutEnd, 32, 32, 1);
        if ((status = create(&surfInternalWriteBuf, memMan.GetAllocationOffset(kWorkLayoutEnd, 0), kPoolLocal, 0)))
            return status;
    }
    if ((status = create(&sur4KBuf, H263_4K_BYTES, kPoolNonLocal, H263_4K_BYTES))) return status;
    resourcesReady = 1;
    return status;
}

uint32_t CIL2DecodeDevice_H263::EnsureH263Resources() { return resourcesReady ? 0 : SetupH263Resources(); }

void CIL2DecodeDevice_H263::BuildH263SliceBlock(uint32_t* all, const H263PicParams& p, const uint8_t* entry, uint32_t i,
                                                uint32_t n, const uint8_t* nextEntry, MM_ALLOCATION_V7Q* bitstream,
                                                uint32_t slot) {
    const uint32_t base = H263_BLOCK_BYTES / 4 * i;
    uint32_t* d = all + base;
    DXVA_SliceInfo s;
    memcpy(&s, entry, sizeof s);
    MM_ALLOCATION_V7Q* cmd = &surCmd[slot];
    MM_ALLOCATION_V7Q* siwb = &surfInternalWriteBuf;
    auto pair = [&](uint32_t k, MM_ALLOCATION_V7Q* a, uint32_t usageA, uint32_t writeA, uint32_t offsetA,
                    MM_ALLOCATION_V7Q* b, uint32_t usageB, uint32_t writeB, uint32_t offsetB) {
        memMan.WriteAddressPair(all, base, cmd, k, a, usageA, writeA, offsetA, 0, b, usageB, writeB, offsetB);
    };
    auto off = [this](uint32_t type) { return memMan.GetAllocationOffset(type, 0); };
    auto sub = [](RM_RESOURCE_V7Q* resource, uint16_t index) {
        return index == kNone ? nullptr : vpmSubResourceAllocation(resource, index);
    };
    const uint32_t kind = vpmi9_H263PictureKind(p);
    const uint32_t W = p.wPicWidthInMBminus1 + 1u, H = p.wPicHeightInMBminus1 + 1u;
    const uint32_t x = s.wHorizontalPosition, y = s.wVerticalPosition;
    uint32_t macroblocks = W * (H - y) - x;
    if (nextEntry) {
        DXVA_SliceInfo t;
        memcpy(&t, nextEntry, sizeof t);
        macroblocks = W * (uint32_t(t.wVerticalPosition) - y) + t.wHorizontalPosition - x;
    }
    MM_ALLOCATION_V7Q* forward = sub(referenceSurfaces[0], p.wForwardRefPictureIndex);
    MM_ALLOCATION_V7Q* backward = sub(referenceSurfaces[1], p.wBackwardRefPictureIndex);
    MM_ALLOCATION_V7Q* F = p.wForwardRefPictureIndex != kNone ? forward : backward;
    MM_ALLOCATION_V7Q* G = p.wBackwardRefPictureIndex != kNone ? backward : forward;

    pair(0, nullptr, 0, 0, 0, bitstream, kUsage, 0, s.dwSliceDataLocation);
    d[4] = H263_4K_BYTES << 16;
    d[2] = s.bStartCodeBitOffset | uint32_t(sliceBytes(s)) << 8;
    pair(2, nullptr, 0, 0, 0, &sur4KBuf, kUsage, 0, 0);
    d[5] = vpmi9_H263ControlWord(p, i, n);
    d[7] = W * H;
    pair(6, &H263TableAllocation, kUsage, 1, 0, nullptr, 0, 0, 0);
    d[8] = W | H << 16;
    d[9] = macroblocks;
    d[11] = x | y << 16;
    pair(10, siwb, kUsage, 1, off(kWorkMotion), nullptr, 0, 0, 0);
    d[14] = p.bDecTR;
    d[15] = p.bFwdRefTR;
    d[16] = p.bDecTRB;
    if (kind == 1) {
        d[14] = p.wBackwardRefPictureIndex;
        d[16] = uint32_t(p.bDecTR) - p.bFwdRefTR;
    }
    d[21] = vpmi9_H263ModeWord(p);
    pair(22, siwb, kUsage, 1, off(kWorkType11), F, kUsagePicture, 0, 0);
    d[25] = ((16 * W - 1) & 0xFFF) | ((16 * H - 1) & 0xFFF) << 12;
    pair(24, G, kUsagePicture, 0, 0, nullptr, 0, 0, 0);
    MM_ALLOCATION_V7Q* bPicture = sub(referenceSurfaces[4], p.wDecodedBPictureIndex);
    pair(26, vpmSubResourceAllocation(renderTarget, p.wDecodedPictureIndex), kUsage, 1, 0, bPicture, kUsage, 1, 0);
    if (p.wDecodedBPictureIndex == kNone) d[27] = 0;
    const bool compressed = renderTarget && (renderTarget->HwCompressFormat & 0x10);
    d[28] = 0x01D90002u | uint32_t(server->video.Enable4KBMemSwizzle != 0) << 26 |
            (server->options.Video48KBSram & 1u) << 25 | (compressed ? 0 : 0x80000000u);
    d[29] = 0;
    if (i + 1 == n) {
        uint32_t* cursor = d + 31;
        vpmi9_EmitSemaphoreSignal(nullptr, &cursor, queueIds[1], fenceBase + 1, 12);
        pair(30, &tableAllocation, kUsage, 1, 32 * queueIds[3], nullptr, 0, 0, 0);
    }
    for (uint32_t j = 0; j < 4; ++j)
        pair(32 + 2 * j, vpmSubResourceAllocation(renderTarget, 2 * j), kUsagePicture, 1, 0,
             vpmSubResourceAllocation(renderTarget, 2 * j + 1), kUsagePicture, 1, 0);
    d[49] = p.wDecodedPictureIndex;
    pair(48, siwb, kUsage, 1, off(kWorkType2), nullptr, 0, 0, 0);
    d[50] = p.bDecTR;
}

uint32_t CIL2DecodeDevice_H263::DecodeVLD() {
    VCPCommandRecord* r = commandRecord;
    if (r == nullptr || pictureParameters == nullptr) return CORE_ERR_FAILED;
    const H263PicParams p = params(pictureParameters);
    memset(r, 0, sizeof *r);
    // A failed set-up fails the picture (nothing missing is used); the next
    // picture runs it again.
    if (!resourcesReady)
        if (uint32_t s = SetupH263Resources()) return s;
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 0);
    if (stream) {
        uint32_t position = 0;
        DecodeH264VLD(this, stream, &position, write);
        for (uint32_t type : {kWorkMotion, kWorkType2})
            vpmi9_VectorCutTransferRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(type, 0), stream,
                                         &position, write, memMan.GetBufferSize(type));
        fclose(stream);
    }

    const DecodeBufferSlot& bits = bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    uint32_t n = 0;
    const uint8_t* entries = pictureSliceEntries(kSliceBytes, &n);
    // One command a slice: the record holds as many as a submission takes,
    // and the engine fetches each slice from the bitstream.
    if (n > VCP_MAX_COMMANDS) {
        vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range %d,%d\n",
                          "SliceNum", int32_t(n), 0, int32_t(VCP_MAX_COMMANDS));
        return 1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const DXVA_SliceInfo s = sliceAt(entries, i);
        if (uint64_t(s.dwSliceDataLocation) + sliceBytes(s) > bits.size) {
            vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range < %d\n",
                              "dwSliceDataLocation", int32_t(s.dwSliceDataLocation), int32_t(bits.size));
            return 1;
        }
    }
    const uint32_t slot = frameSlot % VPM_FRAME_SLOTS;
    if (const uint32_t s = growCommandAllocation(&surCmd[slot], &surCmdBlocks[slot], n + 1, H263_BLOCK_BYTES, 0))
        return s;
    MM_ALLOCATION_V7Q* bitstream = nullptr;
    const uint32_t bitsStatus = GetBitAlloc(&bitstream);
    if (int32_t(bitsStatus) < 0) return bitsStatus;
    if (bitstream == nullptr) return 0x80000008;

    void* cpu = nullptr;
    memMan.GetBuffer(&surCmd[slot], &cpu, 0, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    memset(cpu, 0, surCmdBlocks[slot] * H263_BLOCK_BYTES);
    uint32_t fence = 0;
    if (vpmi9_EscapeVideoQuery(server, queueIds[3], &fence) == 0) fenceBase = fence;
    const uint32_t codingType = GetPictureCodingType(pictureParameters);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* entry = entries + size_t(i) * kSliceBytes;
        BuildH263SliceBlock(static_cast<uint32_t*>(cpu), p, entry, i, n, i + 1 < n ? entry + kSliceBytes : nullptr,
                            bitstream, slot);
        memcpy(static_cast<uint8_t*>(cpu) + size_t(H263_BLOCK_BYTES) * i + 256, kH263CodingTable,
               sizeof kH263CodingTable);
        const DXVA_SliceInfo s = sliceAt(entries, i);
        const uint32_t bytes = uint32_t(sliceBytes(s));
        const uint32_t c = r->commandCount++;
        r->commandOffset[c] = s.dwSliceDataLocation;
        r->commandSize[c] = bytes;
        r->commandTimeout[c] = EstimateDecodeTime(codingType, bytes, 0);
        r->commandParameterOffset[c] = H263_BLOCK_BYTES * i;
    }
    memMan.ReleaseBuffer(&surCmd[slot]);
    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);
    MM_ALLOCATION_V7Q* target = vpmSubResourceAllocation(renderTarget, p.wDecodedPictureIndex);
    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->bitstreamAllocation = bitstream;
    r->parameterAllocation = &surCmd[slot];
    r->renderTargetAllocation = target;
    r->syncAllocation = target;
    r->pictureStructureKind = 1;
    r->memSwizzle = server->video.Enable4KBMemSwizzle;
    r->syncAccess = 2;
    r->targetSurfaceBytes =
        vpmi9_SurfaceBytesNV12(16 * (p.wPicWidthInMBminus1 + 1u), 16 * (p.wPicHeightInMBminus1 + 1u));
    r->vcpKind = VCP_KIND_H263;
    r->frameInfo = frameSlots[slot].frameInfo;
    FillCommandRecord(r, p.wDecodedPictureIndex);
    if (p.bPicBinPB) {
        if (MM_ALLOCATION_V7Q* b = p.wDecodedBPictureIndex == kNone
                                       ? nullptr
                                       : vpmSubResourceAllocation(renderTarget, p.wDecodedBPictureIndex))
            SetCompressionInfo(r, 1, b);
    } else {
        SetCompressionInfo(r, 0, target);
    }
    uint32_t status = 0;
    if (server->video.VideoCmdFlag)
        status = vpmi9_VCPKickoff(server, &memMan, r);
    else
        status = vpmi9_PreSubmitHook(server, &memMan, r);
    ++fenceBase;
    // A failed submission is not a decoded picture.
    return status ? status : bitsStatus;
}
