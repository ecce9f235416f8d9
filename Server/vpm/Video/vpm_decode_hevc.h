// The HEVC decode device: Main and Main 10 pictures decoded by the video
// engine's HEVC microcode in VLD mode (the engine parses the slices). For
// each picture the device writes, in the current frame slot's allocations,
// the picture descriptor, the initial reference lists, the tile table and a
// copy of the scaling lists; then it fills the command record with one
// command covering the picture's slices and submits it.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_dxva_hevc.h"
#include "Server/vpm/Video/vpm_hevc_engine_blocks.h"

class CIL2DecodeDevice_HEVC final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_HEVC(uint32_t type);
    ~CIL2DecodeDevice_HEVC() override;

    uint32_t Create(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record) override;
    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;
    uint32_t EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks) override;
    uint32_t CheckBufferSet(uint32_t receivedMask) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    const char* GetModeName() override;

    uint8_t mappedCurrPic = 0;
    uint8_t mappedRefPic[16] = {};
    MM_ALLOCATION_V7Q* refSlotAllocation[HEVC_REFERENCE_SLOTS] = {};
    HevcRefListTable refLists = {};
    uint32_t minCbSize = 0, ctbSize = 0;
    uint32_t bitDepthY = 8, bitDepthC = 8;
    uint32_t formatBit15 = 0;
    uint32_t scalingListBytes[VPM_FRAME_SLOTS] = {};
    uint32_t ctbCountRing[VPM_FRAME_SLOTS] = {};
    uint32_t resourcesReady = 0;
    // The syntax limits this device sends: one table per device, so
    // displays that decode at the same time never rewrite each other's.
    HevcSyntaxLimitTable syntaxLimits = kHevcSyntaxLimitsInitial;
    // Per frame slot.
    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surQMatrix[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surCmdMBEndAddr[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surInitRefList[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q mbStatistics[VPM_FRAME_SLOTS][3] = {};
    MM_ALLOCATION_V7Q ysum[VPM_SIGNATURE_SURFACES] = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};

private:
    const DXVA_PicParams_HEVC* params() const;
    void BuildHevcSurfaceMap(const DXVA_PicParams_HEVC& p);
    uint32_t SetupHevcResources(const DXVA_PicParams_HEVC& p);
    uint32_t BuildHevcRefLists(const DXVA_PicParams_HEVC& p, const HevcPictureGeometry& g, MM_ALLOCATION_V7Q* current);
    void RunVectorCut();
    void releaseHevcAllocations();

    uint8_t* picParamsCopy_ = nullptr;
};

CIL2DecodeDevice* NewCIL2DecodeDevice_HEVC(uint32_t storedType);
