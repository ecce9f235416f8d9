// The MPEG-4 part 2 decode device: picture checks, the picture block, one
// block and one command per video packet, and the submission.
#include "Server/vpm/Video/vpm_decode_mpeg4.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolNonLocal = 4;

// Buffer types of SurfInternalWriteBuf.
enum : uint32_t {
    kWriteHead = 0,
    kWriteMotion = 11,       // 32,768 bytes
    kWriteMacroblocks = 15,  // 64 bytes a macroblock
    kWriteType30 = 30,
    kWriteLayoutEnd = 32,
};

// The engine's value of each intra_dc_vlc_thr.
constexpr uint32_t kIntraDcThreshold[8] = {31, 12, 14, 16, 18, 20, 22, 0};

uint32_t bit(bool on, uint32_t position) { return on ? 1u << position : 0u; }

const DXVA_PicParams_MPEG4Part2& params(const uint8_t* record) {
    return *reinterpret_cast<const DXVA_PicParams_MPEG4Part2*>(record);
}

}  // namespace

Mpeg4VlcLayout vpmi9_Mpeg4VlcLayout(bool reversible) {
    if (reversible) return {{{0, 356}, {356, 356}, {768, 24}, {792, 76}, {868, 19}, {0, 0}}, 5};
    return {{{0, 276}, {276, 276}, {552, 158}, {768, 24}, {792, 76}, {868, 19}}, 6};
}

Mpeg4PictureInfo vpmi9_Mpeg4PictureInfo(const DXVA_PicParams_MPEG4Part2& p) {
    return {(p.wPicWidth + 15u) >> 4, (p.wPicHeight + 15u) >> 4};
}

uint32_t vpmi9_Mpeg4PictureKind(uint16_t vopWord) {
    const uint32_t type = (vopWord >> MPEG4_VOP_CODING_TYPE_SHIFT) & 3;
    return type == 3 ? 2 : type + 1;
}

uint32_t vpmi9_Mpeg4Ratio(int64_t num, int64_t den) {
    if (den == 0) return 0;
    const float quotient = float(num) / float(den);
    const double scaled = double(quotient) * 16777216.0;
    // Outside the word (or not a number) the engine gets nothing sensible either way.
    if (!(scaled > 0.0)) return 0;
    return scaled >= 4294967296.0 ? 0xFFFFFFFFu : uint32_t(scaled);
}

uint32_t vpmi9_Mpeg4CommandUnits(uint32_t currentUnits, uint32_t packets) {
    if (packets + 2 <= currentUnits) return currentUnits;
    return 2 * currentUnits > packets + 2 ? 2 * currentUnits : packets + 2;
}

uint32_t vpmi9_Mpeg4EstimateDecodeTime(uint32_t bytes, uint32_t macroblocks) {
    if (macroblocks == 0) return VPM_DEFAULT_DECODE_TIME;
    const float c = float(macroblocks);
    const float perMacroblock = std::fma(float(bytes) / c, 50.482f, 665.99f);
    return uint32_t(std::fma(perMacroblock * c, 3.0f, 10000000.0f));
}

VpmParameterReject vpmi9_Mpeg4CheckPictureParameters(const DXVA_PicParams_MPEG4Part2& p, const VpmPictureLimits& l) {
    auto same = [](const char* name, uint32_t value, uint32_t expected) {
        return vpmRangeReject(name, value, int32_t(expected), int32_t(expected));
    };
    const uint32_t widthMb = (p.wPicWidth + 15u) >> 4, heightMb = (p.wPicHeight + 15u) >> 4;
    if (!l.scriptDriven) {
        if (widthMb != (l.deviceWidth + 15) >> 4) return same("PicWidthInMB", widthMb, (l.deviceWidth + 15) >> 4);
        if (heightMb != (l.deviceHeight + 15) >> 4) return same("PicHeightInMB", heightMb, (l.deviceHeight + 15) >> 4);
        if (widthMb != (l.targetWidth + 15) >> 4) return same("PicWidthInMB", widthMb, (l.targetWidth + 15) >> 4);
        if (heightMb != (l.targetHeight + 15) >> 4) return same("PicHeightInMB", heightMb, (l.targetHeight + 15) >> 4);
    }
    const int32_t lastTarget = int32_t(l.targetSubResources) - 1;
    if (int32_t(p.wDecodedPictureIndex) > lastTarget)
        return vpmBelowReject("pPicParam->wDecodedPictureIndex", p.wDecodedPictureIndex, lastTarget);
    if (int32_t(p.wDeblockedPictureIndex) > lastTarget)
        return vpmBelowReject("pPicParam->wDeblockedPictureIndex", p.wDeblockedPictureIndex, lastTarget);
    if (p.wForwardRefPictureIndex != 0xFFFF && int32_t(p.wForwardRefPictureIndex) > int32_t(l.forwardSubResources) - 1)
        return vpmBelowReject("pPicParam->wForwardRefPictureIndex", p.wForwardRefPictureIndex,
                              int32_t(l.forwardSubResources) - 1);
    if (p.wBackwardRefPictureIndex != 0xFFFF &&
        int32_t(p.wBackwardRefPictureIndex) > int32_t(l.backwardSubResources) - 1)
        return vpmBelowReject("pPicParam->wBackwardRefPictureIndex", p.wBackwardRefPictureIndex,
                              int32_t(l.backwardSubResources) - 1);
    if (p.wPicWidth > MPEG4_MAX_WIDTH)
        return vpmBelowReject("pPicParam->wPicWidthInMBminus1", p.wPicWidth, MPEG4_MAX_WIDTH);
    if (p.wPicHeight > MPEG4_MAX_HEIGHT)
        return vpmBelowReject("pPicParam->wPicHeightInMBminus1", p.wPicHeight, MPEG4_MAX_HEIGHT);
    if (p.bMacroblockWidthMinus1 != 15) return same("pPicParam->bMacroblockWidthMinus1", p.bMacroblockWidthMinus1, 15);
    if (p.bMacroblockHeightMinus1 != 15)
        return same("pPicParam->bMacroblockHeightMinus1", p.bMacroblockHeightMinus1, 15);
    if (p.bBlockWidthMinus1 != 7) return same("pPicParam->bBlockWidthMinus1", p.bBlockWidthMinus1, 7);
    if (p.bBlockHeightMinus1 != 7) return same("pPicParam->bBlockHeightMinus1", p.bBlockHeightMinus1, 7);
    if (p.bBPPminus1 != 7) return same("pPicParam->bBPPminus1", p.bBPPminus1, 7);
    if (p.bRcontrol > 1) return vpmBelowReject("pPicParam->bRcontrol", p.bRcontrol, 1);
    return {};
}

CIL2DecodeDevice* NewCIL2DecodeDevice_MPEG4(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_MPEG4(storedType);
}

CIL2DecodeDevice_MPEG4::CIL2DecodeDevice_MPEG4(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_MPEG4::~CIL2DecodeDevice_MPEG4() { free(picParamsCopy_); }

uint32_t CIL2DecodeDevice_MPEG4::Create(CIL2Server_v7q* serverIn, VPM_CREATEDECODE_ARG* record) {
    return createOrUndo(serverIn, record);
}

void CIL2DecodeDevice_MPEG4::releaseMpeg4Allocations() {
    for (MM_ALLOCATION_V7Q& a : surCmd) releaseAllocation(&a);
    for (MM_ALLOCATION_V7Q& a : slotAllocations) releaseAllocation(&a);
    releaseAllocation(&surfInternalWriteBuf);
    releaseAllocation(&vlcTables);
}

uint32_t CIL2DecodeDevice_MPEG4::Destroy() {
    releaseMpeg4Allocations();
    buffersCreated = 0;
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_MPEG4::EstimateDecodeTime(uint32_t, uint32_t bytes, uint32_t macroblocks) {
    return vpmi9_Mpeg4EstimateDecodeTime(bytes, macroblocks);
}

const char* CIL2DecodeDevice_MPEG4::GetModeName() { return deviceType == 22 ? "DECODE_MPEG4_VLD \r\n" : nullptr; }

uint32_t CIL2DecodeDevice_MPEG4::CheckPictureParameters(const void* data) {
    if (pictureParametersShort(data, uint32_t(sizeof(DXVA_PicParams_MPEG4Part2)))) return 1;
    DXVA_PicParams_MPEG4Part2 p;
    memcpy(&p, data, sizeof p);
    return reportReject(vpmi9_Mpeg4CheckPictureParameters(p, pictureLimits()));
}

const void* CIL2DecodeDevice_MPEG4::TranslatePictureParameters(const void* data, uint32_t length) {
    return translateDxvaIndexes(&picParamsCopy_, data, length, uint32_t(sizeof(DXVA_PicParams_MPEG4Part2)), false);
}

uint32_t CIL2DecodeDevice_MPEG4::createAllocation(MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t pool,
                                                  const char* name) {
    const CORE_STATUS status = memMan.CreateAllocation(a, bytes, pool, 1, 0, 0);
    if (status != CORE_OK) return uint32_t(status);
    vpmi9_LogAllocation(server, a, name, __FILE__, __LINE__);
    return 0;
}

uint32_t CIL2DecodeDevice_MPEG4::CreateMpeg4Buffers(const DXVA_PicParams_MPEG4Part2& p) {
    if (!contextAllocation.hAllocation) {
        if (uint32_t s = createAllocation(&contextAllocation, MPEG4_PROGRAM_ALLOCATION_BYTES, kPoolNonLocal, "SurIns"))
            return s;
        // The engine program is the engine's own image: its room is kept cleared.
        if (uint32_t s = vpmi9_ClearAllocation(this, &contextAllocation, MPEG4_PROGRAM_ALLOCATION_BYTES)) return s;
    }
    for (uint32_t slot = 0; slot < VPM_FRAME_SLOTS; ++slot) {
        if (!surCmd[slot].hAllocation) {
            surCmdUnits[slot] = MPEG4_COMMAND_UNITS;
            if (uint32_t s =
                    createAllocation(&surCmd[slot], MPEG4_COMMAND_UNITS * MPEG4_BLOCK_BYTES, kPoolLocal, "SurCmd"))
                return s;
        }
        if (!slotAllocations[slot].hAllocation)
            if (uint32_t s = createAllocation(&slotAllocations[slot], MPEG4_SLOT_BYTES, kPoolNonLocal, "SurSlot"))
                return s;
    }
    if (!surfInternalWriteBuf.hAllocation) {
        memMan.SetBufferLayout(kWriteHead, 4096, 32, 1);
        memMan.SetBufferLayout(kWriteMacroblocks, ((width + 15) >> 4) * ((height + 15) >> 4) * 64, 32, 1);
        memMan.SetBufferLayout(kWriteMotion, 32768, 256, 1);
        memMan.SetBufferLayout(kWriteType30, 16, 32, 1);
        memMan.SetBufferLayout(kWriteLayoutEnd, 32, 32, 1);
        const uint32_t total = memMan.GetAllocationOffset(kWriteLayoutEnd, 0);
        if (uint32_t s = createAllocation(&surfInternalWriteBuf, total, kPoolLocal, "SurfInternalWriteBuf")) return s;
    }
    if (!vlcTables.hAllocation) {
        if (uint32_t s = createAllocation(&vlcTables, MPEG4_VLC_TABLES_BYTES, kPoolNonLocal, "SurMpeg4VlcTables"))
            return s;
        // The code tables are the engine's own data: each keeps its place
        // in the block, cleared.
        void* host = nullptr;
        if (osAllocMem(MPEG4_VLC_TABLES_BYTES, coreTag("DVY9"), &host) != OS_OK || host == nullptr) {
            releaseAllocation(&vlcTables);
            return 0x80000002;
        }
        memset(host, 0, MPEG4_VLC_TABLES_BYTES);
        const uint32_t uploaded = vpmi9_UploadToAllocation(this, &vlcTables, host, MPEG4_VLC_TABLES_BYTES);
        osFreeMem(host);
        if (uploaded) {
            releaseAllocation(&vlcTables);
            return uploaded;
        }
        vlcTablesReversible = (p.bFlags & MPEG4_PIC_REVERSIBLE_VLC) != 0;
    }
    buffersCreated = 1;
    return 0;
}

void CIL2DecodeDevice_MPEG4::runVectorCut(const DXVA_PicParams_MPEG4Part2& p) {
    MarkVectorCutPicture(p.wDecodedPictureIndex, p.bPicStructure == 3 ? 1 : 0);
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 0);
    if (stream == nullptr) return;
    uint32_t position = 0;
    DecodeH264VLD(this, stream, &position, write);
    for (uint32_t type : {kWriteMacroblocks, kWriteMotion})
        vpmi9_VectorCutTransferRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(type, 0), stream,
                                     &position, write, memMan.GetBufferSize(type));
    vpmi9_VectorCutTransferRange(this, &vlcTables, 0, stream, &position, write, MPEG4_VLC_TABLES_BYTES);
    fclose(stream);
}

void CIL2DecodeDevice_MPEG4::BuildMpeg4PictureBlock(uint32_t* d, const DXVA_PicParams_MPEG4Part2& p,
                                                    MM_ALLOCATION_V7Q* bitstream) {
    MM_ALLOCATION_V7Q* block = &surCmd[frameSlot];
    auto address = [&](uint32_t dword, MM_ALLOCATION_V7Q* a, uint32_t usage, uint32_t written, uint32_t offset) {
        memMan.WriteAddressPair(d, 0, block, dword, a, usage, written, offset, 0, nullptr, 0, 0, 0);
    };
    address(0, bitstream, MPEG4_ADDRESS_USAGE, 0, 0);
    address(2, &vlcTables, MPEG4_ADDRESS_USAGE, 0, 0);
    address(4, &surfInternalWriteBuf, MPEG4_ADDRESS_USAGE, 1, memMan.GetAllocationOffset(kWriteMacroblocks, 0));
    address(16, block, MPEG4_ADDRESS_USAGE, 0, 0);
    if (p.wDecodedPictureIndex != 0xFFFF)
        if (MM_ALLOCATION_V7Q* target = vpmSubResourceAllocation(renderTarget, p.wDecodedPictureIndex))
            address(64, target, MPEG4_PICTURE_USAGE, 1, 0);
    // The surface records keep no field placement, so the references are
    // addressed at their first line.
    MM_ALLOCATION_V7Q* forward = p.wForwardRefPictureIndex != 0xFFFF
                                     ? vpmSubResourceAllocation(referenceSurfaces[0], p.wForwardRefPictureIndex)
                                     : nullptr;
    MM_ALLOCATION_V7Q* backward = p.wBackwardRefPictureIndex != 0xFFFF
                                      ? vpmSubResourceAllocation(referenceSurfaces[1], p.wBackwardRefPictureIndex)
                                      : nullptr;
    if (MM_ALLOCATION_V7Q* first = forward ? forward : backward) address(66, first, MPEG4_PICTURE_USAGE, 0, 0);
    if (backward) address(68, backward, MPEG4_PICTURE_USAGE, 0, 0);
    address(70, &surfInternalWriteBuf, MPEG4_ADDRESS_USAGE, 1, memMan.GetAllocationOffset(kWriteMotion, 0));
}

void CIL2DecodeDevice_MPEG4::BuildMpeg4SliceBlock(uint32_t* d, const DXVA_PicParams_MPEG4Part2& p,
                                                  const DXVA_VideoPacket_MPEG4Part2& s, uint32_t i, bool last,
                                                  const uint8_t* ivqm) {
    const Mpeg4PictureInfo info = vpmi9_Mpeg4PictureInfo(p);
    const uint32_t a = uint32_t(s.wMacroblockY) * info.widthMb + s.wMacroblockX;
    const uint32_t bytes = (s.dwPacketBitsInBuffer + 7) >> 3;
    const uint32_t vop = s.wVopWord;
    const uint32_t threshold = (vop >> MPEG4_VOP_INTRA_DC_VLC_THR_SHIFT) & 7;
    const uint32_t forwardCode = (vop >> MPEG4_VOP_FCODE_FORWARD_SHIFT) & 7;
    const uint32_t backwardCode = (vop >> MPEG4_VOP_FCODE_BACKWARD_SHIFT) & 7;
    const uint32_t codingType = (vop >> MPEG4_VOP_CODING_TYPE_SHIFT) & 3;
    const uint32_t structure = p.bPicStructure & 3u, second = p.bSecondField;
    const bool uncompressed = renderTarget && renderTarget->HwCompressFormat == 0;
    d[0] = s.dwPacketDataLocation;
    d[4] = a << 6;
    d[6] = bytes << 8 | s.bMBBitOffset;
    d[7] = 0x400;
    d[8] = ((info.widthMb - 1) & 0xFF) | (info.heightMb & 0xFF) << 8 | structure << 16 | 1u << 18 |
           (p.bFieldOrder & 1u) << 19 | uint32_t(p.bFlags) << 20 | (second & 1u) << 28 | (p.bRcontrol & 1u) << 29 |
           ((structure ^ second) & 1u) << 30;
    d[9] = (s.wMacroblockX & 0x7Fu) | (s.wMacroblockY & 0x7Fu) << 7 | (s.wQuantizerScale & 0x1Fu) << 14 |
           (kIntraDcThreshold[threshold] & 0x1F) << 19 | forwardCode << 24 | backwardCode << 27 | codingType << 30;
    d[10] = a + s.wNumberMBsInPacket - 1;
    d[11] = i;
    d[12] = vpmi9_Mpeg4Ratio(p.TRB, p.TRD);
    // The neighbours of the second field's distances, taken wide: the
    // picture parameters are the application's and may sit at the ends of
    // their range.
    const int64_t b2 = p.TRB2, d2 = p.TRD2;
    d[13] = vpmi9_Mpeg4Ratio(b2 - 1, d2 - 1);
    d[14] = vpmi9_Mpeg4Ratio(b2, d2);
    d[15] = vpmi9_Mpeg4Ratio(b2 + 1, d2 + 1);
    d[16] = MPEG4_BLOCK_BYTES * (i + 1);
    d[18] = MPEG4_CONTROL_BASE | bit(server->video.Enable4KBMemSwizzle != 0, 26) |
            (server->options.Video48KBSram & 1u) << 25 | bit(!uncompressed, 31);
    d[19] = structure << 28 | vpmi9_Mpeg4PictureKind(uint16_t(vop)) << 4 | (p.bRcontrol & 1u) << 7 | 0x01000040;
    d[20] = 0x2002 | bit(p.bFlags & MPEG4_PIC_QUANT_TYPE, 2) | bit(p.bFlags & MPEG4_PIC_ALTERNATE_VERTICAL_SCAN, 3);
    d[21] = (p.wPicWidth - 1u) | (p.wPicHeight - 1u) << 12;
    if (last) {
        uint32_t* cursor = d + 22;
        vpmi9_EmitSemaphoreSignal(nullptr, &cursor, queueIds[1], fenceBase + 1, 12);
    } else {
        d[22] = 0;
    }
    memset(d + 24, 0xCC, 32);
    memcpy(d + 32, ivqm, sizeof(DXVA_QmatrixData_MPEG4Part2));
    d[74] = i << 20;
    d[76] = a << 11;
}

uint32_t CIL2DecodeDevice_MPEG4::DecodeVLD() {
    VCPCommandRecord* r = commandRecord;
    memset(r, 0, sizeof *r);
    const DXVA_PicParams_MPEG4Part2 p = params(pictureParameters);
    // Only this picture's packets and matrices are read.
    const DecodeBufferSlot& slct = pictureBuffer(VPM_BUFFER_SLCT);
    const DecodeBufferSlot& ivqmSlot = pictureBuffer(VPM_BUFFER_IVQM);
    const DecodeBufferSlot& bits = bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    // A missing or short matrix record leaves the rest of the matrices zero.
    uint8_t ivqm[sizeof(DXVA_QmatrixData_MPEG4Part2)] = {};
    if (ivqmSlot.cpu != nullptr) memcpy(ivqm, ivqmSlot.cpu, ivqmSlot.size < sizeof ivqm ? ivqmSlot.size : sizeof ivqm);

    // Every packet is one command and must lie inside the bitstream: a
    // picture without packets, with more than a command record holds, or
    // with one past the data has nothing the engine can decode.
    const uint32_t n = slct.size / uint32_t(sizeof(DXVA_VideoPacket_MPEG4Part2));
    if (slct.cpu == nullptr || n == 0 || n > VCP_MAX_COMMANDS) return 1;
    auto* packets = static_cast<const DXVA_VideoPacket_MPEG4Part2*>(slct.cpu);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t end =
            uint64_t(packets[i].dwPacketDataLocation) + ((packets[i].dwPacketBitsInBuffer + 7ull) >> 3);
        if (end > bits.size) return 1;
    }

    // A failed creation fails the picture; the next one tries again.
    if (!buffersCreated)
        if (uint32_t s = CreateMpeg4Buffers(p)) return s;
    runVectorCut(p);

    MM_ALLOCATION_V7Q* bitstream = nullptr;
    if (uint32_t s = PictureBitstream(&bitstream, MissingBits::ReturnFailure, true)) return s;

    const uint32_t slot = frameSlot;
    const uint32_t units = vpmi9_Mpeg4CommandUnits(surCmdUnits[slot], n);
    // A slot whose growth failed lost its allocation but kept the larger
    // size word: it is made again before use.
    if (units != surCmdUnits[slot] || !surCmd[slot].hAllocation) {
        releaseAllocation(&surCmd[slot]);
        surCmdUnits[slot] = units;
        if (uint32_t s = createAllocation(&surCmd[slot], units * MPEG4_BLOCK_BYTES, kPoolNonLocal, "SurCmd")) return s;
    }
    void* cpu = nullptr;
    memMan.GetBuffer(&surCmd[slot], &cpu, 0, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    auto* command = static_cast<uint32_t*>(cpu);
    BuildMpeg4PictureBlock(command, p, bitstream);
    const uint32_t kind = GetPictureCodingType(pictureParameters);
    for (uint32_t i = 0; i < n; ++i) {
        const DXVA_VideoPacket_MPEG4Part2& s = packets[i];
        const uint32_t bytes = (s.dwPacketBitsInBuffer + 7) >> 3;
        BuildMpeg4SliceBlock(command + (MPEG4_BLOCK_BYTES / 4) * (i + 1), p, s, i, i + 1 == n, ivqm);
        r->commandOffset[i] = s.dwPacketDataLocation;
        r->commandSize[i] = bytes;
        r->commandParameterOffset[i] = MPEG4_BLOCK_BYTES * (i + 1);
        r->commandTimeout[i] = EstimateDecodeTime(kind, bytes, s.wNumberMBsInPacket);
    }
    r->commandCount = n;
    memMan.ReleaseBuffer(&surCmd[slot]);

    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);
    MM_ALLOCATION_V7Q* target = vpmSubResourceAllocation(renderTarget, p.wDecodedPictureIndex);
    r->parameterAllocation = &surCmd[slot];
    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->bitstreamAllocation = bitstream;
    r->pictureStructureKind = 0;
    r->renderTargetAllocation = target;
    r->syncAllocation = target;
    r->syncAccess = 2;
    r->memSwizzle = server->video.Enable4KBMemSwizzle;
    r->targetSurfaceBytes = vpmi9_SurfaceBytesNV12((p.wPicWidth + 15u) & 0x1FFF0, (p.wPicHeight + 15u) & 0x1FFF0);
    r->vcpKind = VCP_KIND_MPEG4;
    const bool field = p.bPicStructure != 3;
    r->codecWord2 =
        (lastTarget == uint8_t(p.wDecodedPictureIndex) && lastWasField && field) || testPath.VectorCutMode == 2 ? 1 : 0;
    r->frameInfo = frameSlots[frameSlot].frameInfo;
    SetCompressionInfo(r, 0, target);
    FillCommandRecord(r, p.wDecodedPictureIndex);

    uint32_t status = 0;
    if (server->video.VideoCmdFlag) {
        status = vpmi9_VCPKickoff(server, &memMan, r);
        ++fenceBase;
        lastTarget = uint8_t(p.wDecodedPictureIndex);
        lastWasField = field ? 1 : 0;
    } else {
        status = vpmi9_PreSubmitHook(server, &memMan, r);
        ++fenceBase;
    }
    // A failed submission is not a decoded picture.
    return status;
}
