// The H.264 decode device: picture checks, the per-picture engine blocks,
// the pre-pass of multi-slice pictures, and the submission.
#include "Server/vpm/Video/vpm_decode_h264.h"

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

namespace {

constexpr uint32_t kMbEndBytes = H264_MB_END_ENTRIES * sizeof(H264MbEndEntry);
constexpr uint32_t kInsBytes = H264_MICROCODE_BYTES;
constexpr uint32_t kYsumBytes = 256;
constexpr uint32_t kPoolLocal = 2;
// The per-application record whose streams need the render target's height
// in whole macroblocks.
constexpr uint32_t kPatchFullMacroblockHeight = 71;

// Buffer types of the main allocation.
enum : uint32_t {
    kMainHead = 0,
    kMainVectors = 9,  // motion vectors of the references
    kMainType10 = 10,
    kMainDeblock = 11,
    kMainSliceResults = 21,  // slice boundaries found by the pre-pass
    kMainType26 = 26,
    kMainType30 = 30,
    kMainLayoutEnd = 32,
};

uint32_t roundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

}  // namespace

CIL2DecodeDevice* NewCIL2DecodeDevice_H264(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_H264(storedType);
}

CIL2DecodeDevice_H264::CIL2DecodeDevice_H264(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_H264::~CIL2DecodeDevice_H264() {
    free(picParamsCopy_);
    free(staging_);
}

const DXVA_PicParams_H264* CIL2DecodeDevice_H264::params() const {
    return reinterpret_cast<const DXVA_PicParams_H264*>(pictureParameters);
}

MM_ALLOCATION_V7Q* CIL2DecodeDevice_H264::pictureAllocation(RM_RESOURCE_V7Q* resource, uint32_t subResource) const {
    return vpmSubResourceAllocation(resource, subResource);
}

uint32_t CIL2DecodeDevice_H264::Create(CIL2Server_v7q* serverIn, VPM_CREATEDECODE_ARG* record) {
    for (MM_ALLOCATION_V7Q& a : surCmdMBEndAddr) a = {};
    return createOrUndo(serverIn, record);
}

void CIL2DecodeDevice_H264::releaseH264Allocations() {
    for (uint32_t s = 0; s < VPM_FRAME_SLOTS; ++s) {
        releaseAllocation(&surCmd[s]);
        releaseAllocation(&surCmdMBEndAddr[s]);
        releaseAllocation(&surInitRefList[s]);
        for (MM_ALLOCATION_V7Q& a : mbStatistics[s]) releaseAllocation(&a);
    }
    for (MM_ALLOCATION_V7Q& a : ysum) releaseAllocation(&a);
    releaseAllocation(&sur4KBuf);
    releaseAllocation(&surfInternalWriteBuf);
}

uint32_t CIL2DecodeDevice_H264::Destroy() {
    flushDiagnostics();
    releaseH264Allocations();
    resourcesReady = 0;
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_H264::CheckBufferSet(uint32_t mask) { return sliceBufferSetComplete(mask); }

uint32_t CIL2DecodeDevice_H264::GetPictureCodingType(const uint8_t*) { return 0; }

uint32_t CIL2DecodeDevice_H264::EstimateDecodeTime(uint32_t, uint32_t bytes, uint32_t macroblocks) {
    return vpmi9_H264EstimateDecodeTime(bytes, macroblocks);
}

const char* CIL2DecodeDevice_H264::GetModeName() {
    switch (deviceType) {
    case 9: return "DXVADDI_ModeH264_MoComp_NoFGT \r\n";
    case 10: return "DXVADDI_ModeH264_MoComp_FGT \r\n";
    case 11: return "DXVADDI_ModeH264_IDCT_NoFGT \r\n";
    case 12: return "DXVADDI_ModeH264_IDCT_FGT \r\n";
    case 13: return "DXVADDI_ModeH264_VLD_NoFGT";
    case 14: return "DXVADDI_ModeH264_VLD_FGT";
    case 15: return "DECODE_H264ORB_MC \r\n";
    case 16: return "DECODE_H264ORB_IDCT \r\n";
    case 17: return "DECODE_H264ORB_VLD \r\n";
    default: return nullptr;
    }
}

uint32_t CIL2DecodeDevice_H264::CheckPictureParameters(const void* data) {
    if (pictureParametersShort(data, uint32_t(sizeof(DXVA_PicParams_H264)))) return 1;
    const auto& p = *static_cast<const DXVA_PicParams_H264*>(data);
    H264CheckLimits limits{};
    limits.deviceWidth = width;
    limits.deviceHeight = height;
    if (renderTarget && renderTarget->pSubResourceInfo) {
        limits.targetWidth = renderTarget->pSubResourceInfo[0].Width;
        limits.targetHeight = renderTarget->pSubResourceInfo[0].Height;
    }
    limits.subResourceCount = renderTarget ? renderTarget->SubResourceCount : 0;
    limits.maxRefFrames = GetMaxRefFrames();
    limits.scriptDriven = ScriptDriven != 0;
    const H264ParameterReject reject = vpmi9_H264CheckPictureParameters(p, limits);
    if (!reject.rejected) return 0;
    char text[VPM_DEBUG_PRINT_BYTES];
    vpmi9_H264FormatReject(reject, text, sizeof text);
    vpmi9_DebugPrintf("%s", text);
    return 1;
}

const void* CIL2DecodeDevice_H264::TranslatePictureParameters(const void* data, uint32_t length) {
    if (data == nullptr) return data;
    uint8_t* copy = copyPictureParameters(&picParamsCopy_, data, length, uint32_t(sizeof(DXVA_PicParams_H264)));
    if (copy == nullptr) return data;
    auto* p = reinterpret_cast<DXVA_PicParams_H264*>(copy);
    p->CurrPic = mapSurfaceEntry(renderTarget, p->CurrPic);
    for (uint32_t i = 0; i < 16; ++i) {
        const uint8_t entry = p->RefFrameList[i];
        if ((entry & 0x7F) == DXVA_H264_UNUSED_INDEX) continue;
        p->RefFrameList[i] = mapSurfaceEntry(referenceSurfaces[i], entry);
    }
    return picParamsCopy_;
}

void CIL2DecodeDevice_H264::BuildH264SurfaceMap(const DXVA_PicParams_H264& p) {
    for (uint32_t i = 0; i < 16; ++i) {
        const uint8_t entry = p.RefFrameList[i];
        mappedRefPic[i] =
            (entry & 0x7F) == DXVA_H264_UNUSED_INDEX ? 0xFF : mapSurfaceEntry(referenceSurfaces[i], entry);
    }
    mappedCurrPic = mapSurfaceEntry(renderTarget, p.CurrPic);
}

uint32_t CIL2DecodeDevice_H264::EnsureH264Resources() { return resourcesReady ? 0 : SetupH264Resources(); }

uint32_t CIL2DecodeDevice_H264::SetupH264Resources() {
    lcuSize = 16;
    const uint32_t R = GetMaxRefFrames();
    const uint32_t wd = (width + 15) / 16, hd = (height + 15) / 16, m = wd * hd;
    auto create = [this](MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t cached, const char* name) -> uint32_t {
        const CORE_STATUS status = memMan.CreateAllocation(a, bytes, kPoolLocal, 1, cached, 0);
        if (status != CORE_OK) return uint32_t(status);
        vpmi9_LogAllocation(server, a, name, __FILE__, __LINE__);
        return 0;
    };
    if (server->video.MbPerfDump) {
        const uint32_t sizes[3] = {roundUp(32 * m, 256), roundUp(32 * m, 256), roundUp(64 * m, 256)};
        for (auto& slot : mbStatistics)
            for (uint32_t k = 0; k < 3; ++k)
                if (uint32_t s = create(&slot[k], sizes[k], 1, "SurMbStatistics")) return s;
    }
    if (server->video.YsumOutput)
        for (uint32_t i = 0; i < R && i < H264_POC_RECORDS; ++i)
            if (uint32_t s = create(&ysum[i], kYsumBytes, 1, "SurYsum")) return s;
    for (uint32_t slot = 0; slot < VPM_FRAME_SLOTS; ++slot) {
        if (uint32_t s = create(&surCmd[slot], H264_COMMAND_BLOCKS * H264_BLOCK_BYTES, 1, "SurCmd")) return s;
        surCmdBlocks[slot] = H264_COMMAND_BLOCKS;
        if (uint32_t s = create(&surCmdMBEndAddr[slot], kMbEndBytes, 1, "SurCmdMBEndAddr")) return s;
        if (uint32_t s = create(&surInitRefList[slot], sizeof(H264RefListTable), 1, "SurInitRefList")) return s;
    }
    // The engine programs live in the device's context allocation, which
    // every command's engine start names with the program's offset. They are
    // the video engine's own images: the driver reserves their room.
    if (uint32_t s = create(&contextAllocation, kInsBytes, 1, "SurIns")) return s;
    if (uint32_t s = vpmi9_ClearAllocation(this, &contextAllocation, kInsBytes)) return s;
    if (uint32_t s = create(&sur4KBuf, H264_4KBUF_BYTES, 1, "Sur4KBuf")) return s;
    if (uint32_t s = vpmi9_UploadToAllocation(this, &sur4KBuf, kH264Sur4KBufTable, H264_4KBUF_BYTES)) return s;
    memMan.SetBufferLayout(kMainHead, 4096, 32, 1);
    memMan.SetBufferLayout(kMainVectors, 96 * m * R + 192 * wd + 0x8000, 32, 1);
    memMan.SetBufferLayout(kMainType10, 0, 32, 1);
    memMan.SetBufferLayout(kMainDeblock, (hd > 0 ? hd - 1 : 0) * 128 * ((width + 63) / 64), 512, 1);
    memMan.SetBufferLayout(kMainSliceResults, 800, 32, 1);
    memMan.SetBufferLayout(kMainType26, 32, 32, 1);
    memMan.SetBufferLayout(kMainType30, 16, 32, 1);
    memMan.SetBufferLayout(kMainLayoutEnd, 32, 32, 1);
    const uint32_t total = memMan.GetAllocationOffset(kMainLayoutEnd, 0);
    const CORE_STATUS status = memMan.CreateAllocation(&surfInternalWriteBuf, total, kPoolLocal, 1, 0, 0);
    if (status != CORE_OK) return uint32_t(status);
    vpmi9_LogAllocation(server, &surfInternalWriteBuf, "SurfInternalWriteBuf", __FILE__, __LINE__);
    resourcesReady = 1;
    return 0;
}

void CIL2DecodeDevice_H264::UpdatePocTable(const DXVA_PicParams_H264& p) {
    const uint32_t s = mappedCurrPic & 0x7F;
    if (s >= H264_POC_RECORDS) return;  // no record for such an index
    H264PocRecord& r = pocTable[s];
    if (p.field_pic()) {
        r.structure &= uint8_t(~3u);
        if (p.CurrPic & 0x80)
            r.bottom = p.CurrFieldOrderCnt[1];
        else
            r.top = p.CurrFieldOrderCnt[0];
        return;
    }
    r.top = p.CurrFieldOrderCnt[0];
    r.bottom = p.CurrFieldOrderCnt[1];
    r.structure = uint8_t((r.structure & ~3u) | (p.mbaff_frame() ? 2 : 1));
}

uint32_t CIL2DecodeDevice_H264::BuildReferenceLists(const DXVA_PicParams_H264& p) {
    memset(refInfo, 0, sizeof refInfo);
    memset(&dpb, 0, sizeof dpb);
    uint8_t buffers[16];
    for (uint32_t i = 0; i < 16; ++i) buffers[i] = mappedRefPic[i] == 0xFF ? H264_NO_BUFFER : mappedRefPic[i] & 0x7F;
    vpmi9_H264BuildDpb(&dpb, &p, buffers, mappedCurrPic & 0x7F, refInfo);
    memset(initialLists.entries, 0xFF, sizeof initialLists.entries);
    memset(initialLists.counts, 0, sizeof initialLists.counts);
    vpmi9_H264InitRefLists(&dpb, &p, &initialLists);
    BuildH264RefListTable(&refListTable, initialLists, p, mappedRefPic, refInfo, GetMaxRefFrames(), pocTable);
    return vpmi9_UploadToAllocation(this, &surInitRefList[frameSlot], &refListTable, sizeof refListTable);
}

uint32_t CIL2DecodeDevice_H264::EnsureCommandSpace(uint32_t n) {
    const uint32_t slot = frameSlot;
    if (surCmdBlocks[slot] < n + 2) {
        surCmdBlocks[slot] = surCmdBlocks[slot] * 2 > n + 2 ? surCmdBlocks[slot] * 2 : n + 2;
        releaseAllocation(&surCmd[slot]);
        const CORE_STATUS status =
            memMan.CreateAllocation(&surCmd[slot], surCmdBlocks[slot] * H264_BLOCK_BYTES, kPoolLocal, 1, 1, 0);
        if (status != CORE_OK) return uint32_t(status);
        vpmi9_LogAllocation(server, &surCmd[slot], "SurCmd", __FILE__, __LINE__);
    }
    if (stagingBlocks_ < n + 1) {
        auto* grown = static_cast<uint8_t*>(realloc(staging_, size_t(n + 1) * H264_BLOCK_BYTES));
        if (grown == nullptr) return 0x80000002;
        staging_ = grown;
        stagingBlocks_ = n + 1;
    }
    return 0;
}

uint32_t CIL2DecodeDevice_H264::RunPrePass(const DXVA_PicParams_H264& p, const DXVA_Slice_H264_Short* slices,
                                           uint32_t n, MM_ALLOCATION_V7Q* bitstream, uint64_t workBuffer,
                                           uint32_t workBytes) {
    VCPCommandRecord* r = commandRecord;
    memset(r, 0, sizeof *r);
    const uint32_t slot = frameSlot;
    const uint32_t results = memMan.GetAllocationOffset(kMainSliceResults, 0);
    H264MbEndEntry table[H264_MB_END_ENTRIES] = {};
    for (uint32_t j = 0; j + 1 < n; ++j) {
        WriteH264MbEndEntry(&memMan, table, j, slices[j + 1].BSNALunitDataLocation, &surCmdMBEndAddr[slot], bitstream,
                            &surfInternalWriteBuf, results);
        r->commandOffset[j] = slices[j + 1].BSNALunitDataLocation;
        r->commandParameterOffset[j] = j * uint32_t(sizeof(H264MbEndEntry));
        r->commandSize[j] = H264_PREPASS_COMMAND_BYTES;
        r->commandTimeout[j] = H264_PREPASS_TIMEOUT;
    }
    if (uint32_t s = vpmi9_UploadToAllocation(this, &surCmdMBEndAddr[slot], table, kMbEndBytes)) return s;
    r->parameterAllocation = &surCmdMBEndAddr[slot];
    r->commandCount = n - 1;
    r->bitstreamAllocation = bitstream;
    r->auxAllocation0 = mbStatistics[slot][1].hAllocation ? &mbStatistics[slot][1] : nullptr;
    VPM_FRAME_SLOT& fs = frameSlots[slot];
    auto held = [](MM_ALLOCATION_V7Q* a) { return a->hAllocation ? a : nullptr; };
    r->perfFrontEndAllocation = held(&fs.perfFrontEnd);
    r->perfBackEndAllocation = held(&fs.perfBackEnd);
    r->bandwidthFrontEndAllocation = held(&fs.bandwidthFrontEnd);
    r->bandwidthBackEndAllocation = held(&fs.bandwidthBackEnd);
    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->contextOffset = H264_PROGRAM_PREPASS;
    r->pictureStructureKind = 1;
    r->decodeRegisterBlock = syntaxLimits.words;
    r->vcpKind = VCP_KIND_H264_SECOND_PATH;
    r->lastGroupFlag = 1;
    r->targetSurfaceBytes = 0;
    FillCommandRecord(r, p.CurrPic & 0x7F);
    ++frameCount;
    return vpmi9_VCPKickoff(server, &memMan, r);
}

void CIL2DecodeDevice_H264::RunVectorCut() {
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 0);
    if (stream == nullptr) return;
    // One running file position across the render target, the motion
    // vectors of the references and the order counts.
    uint32_t position = 0;
    DecodeH264VLD(this, stream, &position, write);
    vpmi9_VectorCutTransferRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(kMainVectors, 0), stream,
                                 &position, write, memMan.GetBufferSize(kMainVectors));
    vpmi9_VectorCutTransfer(this, pocTable, sizeof pocTable, stream, &position, write);
    fclose(stream);
}

uint32_t CIL2DecodeDevice_H264::DecodeVLD() {
    const DXVA_PicParams_H264& p = *params();
    const H264PictureSize size = vpmi9_H264PictureSize(p);
    const bool cabac = p.entropy_coding_mode_flag != 0;
    VCPCommandRecord* r = commandRecord;

    BuildH264SurfaceMap(p);
    bitDepthY = p.bit_depth_luma_minus8 + 8u;
    bitDepthC = p.bit_depth_chroma_minus8 + 8u;
    memset(r, 0, sizeof *r);

    const DecodeBufferSlot& slct = bufferSlots[VPM_BUFFER_SLCT - VPM_BUFFER_FIRST];
    const DecodeBufferSlot& ivqm = bufferSlots[VPM_BUFFER_IVQM - VPM_BUFFER_FIRST];
    if (slct.size % sizeof(DXVA_Slice_H264_Short) != 0) {
        vpmi9_DebugPrintf("Slice data has something error.\r\n");
        return 1;
    }
    const uint32_t n = slct.size / uint32_t(sizeof(DXVA_Slice_H264_Short));
    if (n == 0 || n > 256) {
        vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range %d,%d\n",
                          "SliceNum", int32_t(n), 1, 256);
        return 1;
    }
    if (n > H264_MAX_SLICES) {
        vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range %d,%d\n",
                          "SliceNum", int32_t(n), 1, int32_t(H264_MAX_SLICES));
        return 1;
    }
    if (slct.cpu == nullptr || ivqm.cpu == nullptr || ivqm.size < sizeof(DXVA_Qmatrix_H264)) return 1;
    const auto* slices = static_cast<const DXVA_Slice_H264_Short*>(slct.cpu);
    const auto* scaling = static_cast<const DXVA_Qmatrix_H264*>(ivqm.cpu);

    vpmi9_H264SetSyntaxLimits(&syntaxLimits, size.picMbs, size.wmb, size.hmb);
    // A failed set-up fails the picture; the next one tries again.
    if (!resourcesReady)
        if (uint32_t s = SetupH264Resources()) return s;
    mbCountRing[frameCount % VPM_FRAME_SLOTS] = size.picMbs;
    mbPerfRings = &mbStatistics[0][0];
    mbPerfRingStride = 3;
    mbPerfRowCount[frameSlot % VPM_FRAME_SLOTS] = size.picMbs;
    MarkVectorCutPicture(p.CurrPic & 0x7F, p.field_pic() ? 0 : 1);
    RunVectorCut();
    if (server->pAppPatch && server->pAppPatch->recordNumber == kPatchFullMacroblockHeight && renderTarget &&
        renderTarget->Height != 16 * size.hmb)
        renderTarget->Height = 16 * size.hmb;

    MM_ALLOCATION_V7Q* bitstream = nullptr;
    if (uint32_t s = PictureBitstream(&bitstream, MissingBits::ReturnStatus, false)) return s;
    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);

    // A slice must lie inside the bitstream allocation, start and end.
    const uint64_t bitsBytes = bitstream->desc.size;
    for (uint32_t i = 0; i < n; ++i)
        if (uint64_t(slices[i].BSNALunitDataLocation) + slices[i].SliceBytesInBuffer > bitsBytes) return 1;

    uint32_t status = 0;
    if (n > 1 && scriptMode == 0) {
        status = RunPrePass(p, slices, n, bitstream, workBuffer, workBytes);
        if (status != 0) return status;
    }
    memset(r, 0, sizeof *r);
    UpdatePocTable(p);
    if (uint32_t s = BuildReferenceLists(p)) return s;
    if (uint32_t s = EnsureCommandSpace(n)) return s;

    const uint32_t slot = frameSlot;
    MM_ALLOCATION_V7Q* current = pictureAllocation(renderTarget, p.CurrPic & 0x7F);
    memset(staging_, 0, size_t(n + 1) * H264_BLOCK_BYTES);
    H264HeaderInputs h{};
    h.command = &surCmd[slot];
    h.bitstream = bitstream;
    h.main = &surfInternalWriteBuf;
    h.offsetType9 = memMan.GetAllocationOffset(kMainVectors, 0);
    h.offsetType11 = memMan.GetAllocationOffset(kMainDeblock, 0);
    h.offsetType21 = memMan.GetAllocationOffset(kMainSliceResults, 0);
    h.offsetType26 = memMan.GetAllocationOffset(kMainType26, 0);
    h.initRefList = &surInitRefList[slot];
    h.buf4k = &sur4KBuf;
    if (server->video.MbPerfDump) {
        h.mbStats1 = &mbStatistics[slot][0];
        h.mbStats3 = &mbStatistics[slot][2];
    }
    if (server->video.YsumOutput && (mappedCurrPic & 0x7F) < H264_POC_RECORDS) h.ysum = &ysum[mappedCurrPic & 0x7F];
    h.current = current;
    for (uint32_t k = 0; k < 16; ++k) {
        const uint8_t entry = p.RefFrameList[k];
        if ((entry & 0x7F) != DXVA_H264_UNUSED_INDEX)
            h.references[k] = pictureAllocation(referenceSurfaces[k], entry & 0x7F);
    }
    h.pictureCounter = frameCount;
    h.sliceCount = n;
    h.cabac = cabac;
    h.forceInitForHwMatch = server->options.OCL_FORCE_INIT_FOR_HW_MATCH != 0;
    BuildH264PictureHeader(&memMan, reinterpret_cast<uint32_t*>(staging_), h);

    const bool uncompressed = renderTarget && (renderTarget->HwCompressFormat == 0);
    for (uint32_t i = 0; i < n; ++i) {
        H264SliceInputs in{};
        in.index = i;
        in.location = slices[i].BSNALunitDataLocation;
        in.bytes = slices[i].SliceBytesInBuffer;
        in.last = i + 1 == n;
        in.nextLocation = in.last ? H264_LAST_SLICE_NEXT : slices[i + 1].BSNALunitDataLocation;
        in.semaphoreQueue = queueIds[1];
        in.fenceCounter = fenceBase;
        in.mappedCurrPic = mappedCurrPic;
        in.enable4KBMemSwizzle = server->video.Enable4KBMemSwizzle != 0;
        in.video48KBSram = server->options.Video48KBSram != 0;
        in.ysumOutput = server->video.YsumOutput != 0;
        in.mbPerfDump = server->video.MbPerfDump != 0;
        in.uncompressedTarget = uncompressed;
        BuildH264SliceBlock(p, *scaling, in, staging_ + size_t(i + 1) * H264_BLOCK_BYTES);
        r->commandOffset[i] = slices[i].BSNALunitDataLocation;
        r->commandParameterOffset[i] = (i + 1) * H264_BLOCK_BYTES;
        r->commandSize[i] = slices[i].SliceBytesInBuffer + 1;
        r->commandTimeout[i] =
            EstimateDecodeTime(GetPictureCodingType(pictureParameters), r->commandSize[i], size.picMbs);
        ++r->commandCount;
    }
    if (uint32_t s = vpmi9_UploadToAllocation(this, &surCmd[slot], staging_, (n + 1) * H264_BLOCK_BYTES)) return s;

    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->parameterAllocation = &surCmd[slot];
    r->bitstreamAllocation = bitstream;
    r->renderTargetAllocation = current;
    r->auxAllocation0 = mbStatistics[slot][1].hAllocation ? &mbStatistics[slot][1] : nullptr;
    r->contextOffset = cabac ? H264_PROGRAM_CABAC : H264_PROGRAM_CAVLC;
    r->pictureStructureKind = 1;
    r->rangeCheckMode2 = (server->options.VideoMEMRANGECHECK >> 1) & 1;
    r->memSwizzle = server->video.Enable4KBMemSwizzle;
    r->syncAllocation = current;
    r->syncAccess = 2;
    r->targetSurfaceBytes = vpmi9_SurfaceBytesNV12(16 * size.wmb, 16 * size.hmb);
    r->vcpKind = cabac ? VCP_KIND_H264_MARKED : VCP_KIND_H264;
    r->decodeRegisterBlock = syntaxLimits.words;
    SetCompressionInfo(r, 0, current);
    FillCommandRecord(r, mappedCurrPic & 0x7F);
    if (server->video.VideoTimeStampFlag) r->timeStampIndex = frameCount * 2;
    if (server->video.VideoCmdFlag)
        status = vpmi9_VCPKickoff(server, &memMan, r);
    else
        status = vpmi9_PreSubmitHook(server, &memMan, r);
    ++fenceBase;
    return status;
}
