// The HEVC decode device: picture checks, engine resources, the per-picture
// engine blocks and the submission.
#include "Server/vpm/Video/vpm_decode_hevc.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/chip/hwm.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kYsumBytes = 256;
// The chip that takes no picture descriptor (the command still goes out).
constexpr uint32_t kChipWithoutDescriptor = 20;

// Buffer types of the main allocation.
enum : uint32_t {
    kMainSignature = 0,  // only with signatures
    kMainVectors = 9,    // motion vectors of the references
    kMainType10 = 10,
    kMainType11 = 11,
    kMainType12 = 12,
    kMainType13 = 13,
    kMainType30 = 30,
    kMainLayoutEnd = 32,
};

uint32_t roundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// The engine's HEVC program. It is the video engine's own image: the driver
// reserves and clears its room.
constexpr uint32_t kMicrocodeAllocationBytes = (HEVC_MICROCODE_BYTES + 255) / 256 * 256;
static_assert(kMicrocodeAllocationBytes == 8448, "microcode allocation");

}  // namespace

CIL2DecodeDevice* NewCIL2DecodeDevice_HEVC(uint32_t storedType) {
    return new (std::nothrow) CIL2DecodeDevice_HEVC(storedType);
}

CIL2DecodeDevice_HEVC::CIL2DecodeDevice_HEVC(uint32_t type) : CIL2DecodeDevice(type) {}

CIL2DecodeDevice_HEVC::~CIL2DecodeDevice_HEVC() { free(picParamsCopy_); }

const DXVA_PicParams_HEVC* CIL2DecodeDevice_HEVC::params() const {
    return reinterpret_cast<const DXVA_PicParams_HEVC*>(pictureParameters);
}

uint32_t CIL2DecodeDevice_HEVC::Create(CIL2Server_v7q* serverIn, VPM_CREATEDECODE_ARG* record) {
    for (MM_ALLOCATION_V7Q& a : surCmdMBEndAddr) a = {};
    return createOrUndo(serverIn, record);
}

void CIL2DecodeDevice_HEVC::releaseHevcAllocations() {
    for (uint32_t s = 0; s < VPM_FRAME_SLOTS; ++s) {
        releaseAllocation(&surCmd[s]);
        releaseAllocation(&surQMatrix[s]);
        releaseAllocation(&surCmdMBEndAddr[s]);
        releaseAllocation(&surInitRefList[s]);
        for (MM_ALLOCATION_V7Q& a : mbStatistics[s]) releaseAllocation(&a);
    }
    for (MM_ALLOCATION_V7Q& a : ysum) releaseAllocation(&a);
    releaseAllocation(&surfInternalWriteBuf);
}

uint32_t CIL2DecodeDevice_HEVC::Destroy() {
    flushDiagnostics();
    releaseHevcAllocations();
    resourcesReady = 0;
    return CIL2DecodeDevice::Destroy();
}

uint32_t CIL2DecodeDevice_HEVC::CheckBufferSet(uint32_t mask) { return sliceBufferSetComplete(mask); }

uint32_t CIL2DecodeDevice_HEVC::EstimateDecodeTime(uint32_t, uint32_t, uint32_t) { return HEVC_DECODE_TIME; }

const char* CIL2DecodeDevice_HEVC::GetModeName() {
    switch (deviceType) {
    case 40: return "DECODE_HEVCMS_VLD_Main \r\n";
    case 41: return "DECODE_HEVCMS_VLD_Main10 \r\n";
    default: return nullptr;
    }
}

uint32_t CIL2DecodeDevice_HEVC::CheckPictureParameters(const void* data) {
    if (pictureParametersShort(data, uint32_t(sizeof(DXVA_PicParams_HEVC)))) return 1;
    const auto& p = *static_cast<const DXVA_PicParams_HEVC*>(data);
    HevcCheckLimits limits{};
    limits.deviceWidth = width;
    limits.deviceHeight = height;
    if (renderTarget && renderTarget->pSubResourceInfo) {
        limits.targetWidth = renderTarget->pSubResourceInfo[0].Width;
        limits.targetHeight = renderTarget->pSubResourceInfo[0].Height;
    }
    limits.subResourceCount = renderTarget ? renderTarget->SubResourceCount : 0;
    for (uint32_t i = 0; i < 16; ++i)
        limits.referenceSubResourceCount[i] = referenceSurfaces[i] ? referenceSurfaces[i]->SubResourceCount : 0;
    limits.scriptDriven = ScriptDriven != 0;
    const HevcParameterReject reject = vpmi9_HevcCheckPictureParameters(p, limits);
    if (!reject.rejected) return 0;
    char text[VPM_DEBUG_PRINT_BYTES];
    vpmi9_HevcFormatReject(reject, text, sizeof text);
    vpmi9_DebugPrintf("%s", text);
    return 1;
}

const void* CIL2DecodeDevice_HEVC::TranslatePictureParameters(const void* data, uint32_t length) {
    if (data == nullptr) return data;
    uint8_t* copy = copyPictureParameters(&picParamsCopy_, data, length, uint32_t(sizeof(DXVA_PicParams_HEVC)));
    if (copy == nullptr) return data;
    auto* p = reinterpret_cast<DXVA_PicParams_HEVC*>(copy);
    p->CurrPic = mapSurfaceEntry(renderTarget, p->CurrPic);
    for (uint32_t i = 0; i < HEVC_REF_LIST_ENTRIES; ++i) {
        const uint8_t entry = p->RefPicList[i];
        if ((entry & 0x7F) == HEVC_UNUSED_INDEX) break;
        p->RefPicList[i] = mapSurfaceEntry(referenceSurfaces[i], entry);
    }
    return picParamsCopy_;
}

void CIL2DecodeDevice_HEVC::BuildHevcSurfaceMap(const DXVA_PicParams_HEVC& p) {
    for (uint32_t i = 0; i < HEVC_REF_LIST_ENTRIES; ++i) {
        const uint8_t entry = p.RefPicList[i];
        mappedRefPic[i] = (entry & 0x7F) == HEVC_UNUSED_INDEX ? 0xFF : mapSurfaceEntry(referenceSurfaces[i], entry);
    }
    mappedCurrPic = mapSurfaceEntry(renderTarget, p.CurrPic);
}

uint32_t CIL2DecodeDevice_HEVC::SetupHevcResources(const DXVA_PicParams_HEVC& p) {
    auto create = [this](MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t cached, const char* name) -> uint32_t {
        const CORE_STATUS status = memMan.CreateAllocation(a, bytes, kPoolLocal, 1, cached, 0);
        if (status != CORE_OK) return uint32_t(status);
        vpmi9_LogAllocation(server, a, name, __FILE__, __LINE__);
        return 0;
    };
    if (uint32_t s = create(&contextAllocation, kMicrocodeAllocationBytes, 0, "SurIns")) return s;
    if (uint32_t s = vpmi9_ClearAllocation(this, &contextAllocation, HEVC_MICROCODE_BYTES)) return s;
    for (uint32_t slot = 0; slot < VPM_FRAME_SLOTS; ++slot) {
        if (uint32_t s = create(&surCmd[slot], HEVC_COMMAND_BYTES, 1, "SurCmd")) return s;
        if (uint32_t s = create(&surQMatrix[slot], HEVC_QMATRIX_BYTES, 0, "SurQMatrix")) return s;
        if (uint32_t s = create(&surCmdMBEndAddr[slot], HEVC_TILE_TABLE_BYTES, 0, "SurCmdMBEndAddr")) return s;
        if (uint32_t s = create(&surInitRefList[slot], HEVC_REF_LIST_BYTES, 1, "SurInitRefList")) return s;
    }
    const uint32_t surfaces = GetMaxRefFrames();
    const bool highBitDepth = p.bit_depth_luma_minus8() != 0 || p.bit_depth_chroma_minus8() != 0;
    const HevcMainBufferSizes sizes = vpmi9_HevcMainBufferSizes(width, height, surfaces, highBitDepth);
    if (server->options.VideoSigMode & VIDEO_SIG_MODE_SIGNATURE_DUMP)
        memMan.SetBufferLayout(kMainSignature, 4096, 32, 1);
    memMan.SetBufferLayout(kMainVectors, sizes.type9, 256, 1);
    memMan.SetBufferLayout(kMainType10, sizes.type10, 256, 1);
    memMan.SetBufferLayout(kMainType11, sizes.type11, 512, 1);
    memMan.SetBufferLayout(kMainType12, sizes.type12, 256, 1);
    if (sizes.type13 != 0) memMan.SetBufferLayout(kMainType13, sizes.type13, 256, 1);
    memMan.SetBufferLayout(kMainType30, 16, 32, 1);
    memMan.SetBufferLayout(kMainLayoutEnd, 32, 32, 1);
    const uint32_t total = memMan.GetAllocationOffset(kMainLayoutEnd, 0);
    const CORE_STATUS status = memMan.CreateAllocation(&surfInternalWriteBuf, total, kPoolLocal, 0, 0, 0);
    if (status != CORE_OK) return uint32_t(status);
    vpmi9_LogAllocation(server, &surfInternalWriteBuf, "SurfInternalWriteBuf", __FILE__, __LINE__);
    const uint32_t wm = (width + 15) / 16, hm = (height + 15) / 16;
    if (server->video.MbPerfDump) {
        const uint32_t sizes3[3] = {roundUp(32 * wm * hm, 256), roundUp(32 * wm * hm, 256), roundUp(64 * wm * hm, 256)};
        for (auto& slot : mbStatistics) {
            // Buffers 2 and 1, then 3.
            for (uint32_t k : {1u, 0u, 2u})
                if (uint32_t s = create(&slot[k], sizes3[k], 1, "SurMbStatistics")) return s;
        }
    }
    if (server->video.YsumOutput)
        for (uint32_t i = 0; i < surfaces && i < VPM_SIGNATURE_SURFACES; ++i)
            if (uint32_t s = create(&ysum[i], kYsumBytes, 1, "SurYsum")) return s;
    resourcesReady = 1;
    return 0;
}

uint32_t CIL2DecodeDevice_HEVC::BuildHevcRefLists(const DXVA_PicParams_HEVC& p, const HevcPictureGeometry& g,
                                                  MM_ALLOCATION_V7Q* current) {
    const bool replay = scriptMode != 0;
    MM_ALLOCATION_V7Q* references[16] = {};
    for (uint32_t i = 0; i < HEVC_REF_LIST_ENTRIES; ++i) {
        const uint8_t entry = p.RefPicList[i];
        if ((entry & 0x7F) != HEVC_UNUSED_INDEX)
            references[i] = vpmSubResourceAllocation(referenceSurfaces[i], entry & 0x7F);
    }
    vpmi9_HevcBuildRefLists(p, mappedRefPic, references, current, replay, &refLists, refSlotAllocation);
    if (replay) return 0;
    const uint32_t slot = frameSlot;
    if (uint32_t s = vpmi9_UploadToAllocation(this, &surInitRefList[slot], &refLists, sizeof refLists)) return s;
    void* cpu = nullptr;
    memMan.GetBuffer(&surCmdMBEndAddr[slot], &cpu, 0, 0, 0);
    if (cpu == nullptr) return 0x80000008;
    HevcTileTable tiles;
    memcpy(&tiles, cpu, sizeof tiles);
    vpmi9_HevcBuildTileTable(p, g, server->video.ErrorDetect != 0, &tiles);
    memcpy(cpu, &tiles, sizeof tiles);
    memMan.ReleaseBuffer(&surCmdMBEndAddr[slot]);
    return 0;
}

void CIL2DecodeDevice_HEVC::RunVectorCut() {
    uint32_t write = 0;
    FILE* stream = nullptr;
    OpenVectorCut(&write, &stream, 0);
    if (stream == nullptr) return;
    // One running file position across the render target and the buffers
    // of types 9 and 10.
    uint32_t position = 0;
    DecodeH264VLD(this, stream, &position, write);
    for (uint32_t type : {kMainVectors, kMainType10})
        vpmi9_VectorCutTransferRange(this, &surfInternalWriteBuf, memMan.GetAllocationOffset(type, 0), stream,
                                     &position, write, memMan.GetBufferSize(type));
    fclose(stream);
}

uint32_t CIL2DecodeDevice_HEVC::DecodeVLD() {
    const DXVA_PicParams_HEVC& p = *params();
    VCPCommandRecord* r = commandRecord;
    memset(r, 0, sizeof *r);

    // Only the first slice's place is read: the engine parses the rest.
    // This picture's slice control and scaling lists only: the device takes
    // the picture once its parameters arrived, whatever else came with them.
    const DecodeBufferSlot& slct = pictureBuffer(VPM_BUFFER_SLCT);
    const DecodeBufferSlot& ivqm = pictureBuffer(VPM_BUFFER_IVQM);
    const DecodeBufferSlot& bits = bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    if (slct.cpu == nullptr || slct.size < sizeof(DXVA_Slice_HEVC_Short)) return 1;
    DXVA_Slice_HEVC_Short first;
    memcpy(&first, slct.cpu, sizeof first);
    // The engine reads from the first slice to the end of the bitstream.
    if (first.BSNALunitDataLocation >= bits.size) return 1;

    BuildHevcSurfaceMap(p);
    const HevcPictureGeometry g = vpmi9_HevcGeometry(p);
    if (renderTarget && renderTarget->Height != g.height) {
        renderTarget->Height = g.height;
        if (renderTarget->pSubResourceInfo)
            for (uint32_t i = 0; i < renderTarget->SubResourceCount; ++i)
                renderTarget->pSubResourceInfo[i].Height = g.height;
    }
    minCbSize = 1u << g.minCbLog2;
    ctbSize = g.ctbSize;
    bitDepthY = p.bit_depth_luma_minus8() + 8;
    bitDepthC = p.bit_depth_chroma_minus8() + 8;
    formatBit15 = (p.wFormatAndSequenceInfoFlags & HEVC_FMT_BIT15) ? 1 : 0;
    const uint32_t slot = frameSlot;
    scalingListBytes[slot] = ivqm.size;
    vpmi9_HevcSetSyntaxLimits(&syntaxLimits, p, g);

    // A failed set-up fails the picture; the next one tries again.
    if (!resourcesReady)
        if (uint32_t s = SetupHevcResources(p)) return s;
    const uint32_t ctbs = ((width + g.ctbSize - 1) / g.ctbSize) * ((height + g.ctbSize - 1) / g.ctbSize);
    vpmi9_DumpMbPerfVectorInfo(this, frameCount, ctbs, VCP_KIND_HEVC);
    ctbCountRing[frameCount % VPM_FRAME_SLOTS] = ctbs;
    mbPerfRings = &mbStatistics[0][0];
    mbPerfRingStride = 3;
    mbPerfRowCount[frameSlot % VPM_FRAME_SLOTS] = ctbs;
    RunVectorCut();

    MM_ALLOCATION_V7Q* bitstream = nullptr;
    if (uint32_t s = PictureBitstream(&bitstream, MissingBits::ReturnStatus, true)) return s;

    void* command = nullptr;
    memMan.GetBuffer(&surCmd[slot], &command, 0, 0, 0);
    if (command == nullptr) return 0x80000008;
    if (p.tool(HEVC_TOOL_SCALING_LIST) && scriptMode == 0 && ivqm.cpu != nullptr) {
        const uint32_t bytes = ivqm.size < HEVC_QMATRIX_BYTES ? ivqm.size : uint32_t(HEVC_QMATRIX_BYTES);
        if (uint32_t s = vpmi9_UploadToAllocation(this, &surQMatrix[slot], ivqm.cpu, bytes)) {
            memMan.ReleaseBuffer(&surCmd[slot]);
            return s;
        }
    }

    const uint32_t currentIndex = (p.CurrPic & 0x7F);
    MM_ALLOCATION_V7Q* current = vpmSubResourceAllocation(renderTarget, currentIndex);
    if (uint32_t s = BuildHevcRefLists(p, g, current)) {
        memMan.ReleaseBuffer(&surCmd[slot]);
        return s;
    }
    const uint32_t chip = server->pHWMInfo ? server->pHWMInfo->chipId : 0;
    if (chip != kChipWithoutDescriptor) {
        HevcDescriptorInputs in{};
        in.command = &surCmd[slot];
        in.refList = &surInitRefList[slot];
        in.tileTable = &surCmdMBEndAddr[slot];
        in.qmatrix = &surQMatrix[slot];
        in.main = &surfInternalWriteBuf;
        in.offsetType9 = memMan.GetAllocationOffset(kMainVectors, 0);
        in.offsetType10 = memMan.GetAllocationOffset(kMainType10, 0);
        in.offsetType11 = memMan.GetAllocationOffset(kMainType11, 0);
        in.offsetType12 = memMan.GetAllocationOffset(kMainType12, 0);
        in.offsetType13 = memMan.GetAllocationOffset(kMainType13, 0);
        in.current = current;
        in.mbPerfDump = server->video.MbPerfDump != 0;
        if (in.mbPerfDump) {
            in.mbStats1 = &mbStatistics[slot][0];
            in.mbStats3 = &mbStatistics[slot][2];
        }
        in.ysumOutput = server->video.YsumOutput != 0;
        // The surface records keep no sum buffer of their own: the device's
        // one for the surface index serves.
        if (in.ysumOutput && (mappedCurrPic & 0x7F) < VPM_SIGNATURE_SURFACES) in.ysum = &ysum[mappedCurrPic & 0x7F];
        for (uint32_t k = 0; k < HEVC_REFERENCE_SLOTS; ++k) in.slots[k] = refSlotAllocation[k];
        in.bitstream = bitstream;
        in.bitstreamBytes = bits.size;
        in.firstSliceLocation = first.BSNALunitDataLocation;
        in.currentSurfaceIndex = mappedCurrPic & 0x7F;
        in.pictureCounter = frameCount;
        in.semaphoreQueue = queueIds[1];
        in.fenceBase = fenceBase;
        in.enable4KBMemSwizzle = server->video.Enable4KBMemSwizzle != 0;
        in.video48KBSram = server->options.Video48KBSram != 0;
        in.uncompressedTarget = renderTarget && renderTarget->HwCompressFormat == 0;
        BuildHevcPictureDescriptor(&memMan, static_cast<uint32_t*>(command), p, g, in);
    }
    r->commandOffset[0] = 0;
    r->commandSize[0] = bits.size + 1;
    r->commandParameterOffset[0] = HEVC_COMMAND_PARAMETER;
    r->commandTimeout[0] = EstimateDecodeTime(GetPictureCodingType(pictureParameters), r->commandSize[0], 0);
    r->commandCount = 1;
    memMan.ReleaseBuffer(&surCmd[slot]);

    uint64_t workBuffer = 0;
    uint32_t workBytes = 0;
    GetSharedWorkBuffer(server, &workBuffer, &workBytes);
    r->sharedWorkBuffer = workBuffer;
    r->sharedWorkBufferBytes = workBytes;
    r->bitstreamAllocation = bitstream;
    r->parameterAllocation = &surCmd[slot];
    r->renderTargetAllocation = current;
    r->auxAllocation0 = mbStatistics[slot][1].hAllocation ? &mbStatistics[slot][1] : nullptr;
    r->pictureStructureKind = 1;
    r->memSwizzle = server->video.Enable4KBMemSwizzle;
    r->syncAllocation = current;
    r->syncAccess = 2;
    r->targetSurfaceBytes = vpmi9_SurfaceBytesNV12(g.width, g.height);
    r->decodeRegisterBlock = syntaxLimits.words;
    r->vcpKind = VCP_KIND_HEVC;
    r->frameInfo = frameSlots[slot].frameInfo;
    SetCompressionInfo(r, 0, current);
    if (server->video.VideoTimeStampFlag) r->timeStampIndex = frameCount * 2;
    FillCommandRecord(r, mappedCurrPic & 0x7F);
    uint32_t status;
    if (server->video.VideoCmdFlag)
        status = vpmi9_VCPKickoff(server, &memMan, r);
    else
        status = vpmi9_PreSubmitHook(server, &memMan, r);
    ++fenceBase;
    return status;
}
