// The H.264 decode device: pictures of 4:2:0 and monochrome streams, 8 to
// 10 bits, frame, field and MBAFF, CAVLC and CABAC, decoded by the video
// engine's microcode in VLD mode. For each picture the device writes, in
// the current frame slot's allocations, the picture header and one block per
// slice, the initial reference lists, and for pictures of several slices the
// macroblock-end table of a pre-pass job that finds the slice boundaries;
// then it fills the command record with one command per slice and submits.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_dxva_h264.h"
#include "Server/vpm/Video/vpm_h264_engine_blocks.h"
#include "Server/vpm/Video/vpm_h264_reflists.h"

constexpr uint32_t H264_COMMAND_BLOCKS = 200;  // SurCmd blocks a slot starts with
// Slices of one picture: the pre-pass table and its result buffer hold 200
// slice boundaries, so a picture has at most 201 slices.
constexpr uint32_t H264_MAX_SLICES = H264_MB_END_ENTRIES + 1;

class CIL2DecodeDevice_H264 final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_H264(uint32_t type);
    ~CIL2DecodeDevice_H264() override;

    uint32_t Create(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record) override;
    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;
    uint32_t GetPictureCodingType(const uint8_t* pictureParameters) override;
    uint32_t EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks) override;
    uint32_t CheckBufferSet(uint32_t receivedMask) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    const char* GetModeName() override;
    uint32_t EnsureH264Resources();

    // Read by video processing.
    uint32_t bitDepthY = 8, bitDepthC = 8;
    uint8_t mappedCurrPic = 0;
    uint8_t mappedRefPic[16] = {};
    uint32_t mbCountRing[VPM_FRAME_SLOTS] = {};
    uint32_t resourcesReady = 0;
    H264PocRecord pocTable[H264_POC_RECORDS] = {};
    // Per frame slot.
    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    uint32_t surCmdBlocks[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surCmdMBEndAddr[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surInitRefList[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q mbStatistics[VPM_FRAME_SLOTS][3] = {};
    MM_ALLOCATION_V7Q ysum[H264_POC_RECORDS] = {};
    MM_ALLOCATION_V7Q sur4KBuf = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};
    // The syntax limits this device sends: one table per device, so
    // displays that decode at the same time never rewrite each other's.
    H264SyntaxLimitTable syntaxLimits = kH264SyntaxLimitsInitial;
    // The reference-list work of the last picture.
    H264Dpb dpb = {};
    H264RefInfo refInfo[H264_REF_INFO_ENTRIES] = {};
    H264InitialLists initialLists = {};
    H264RefListTable refListTable = {};

private:
    const DXVA_PicParams_H264* params() const;
    MM_ALLOCATION_V7Q* pictureAllocation(RM_RESOURCE_V7Q* resource, uint32_t subResource) const;
    void BuildH264SurfaceMap(const DXVA_PicParams_H264& p);
    uint32_t SetupH264Resources();
    uint32_t RunPrePass(const DXVA_PicParams_H264& p, const DXVA_Slice_H264_Short* slices, uint32_t n,
                        MM_ALLOCATION_V7Q* bitstream, uint64_t workBuffer, uint32_t workBytes);
    void UpdatePocTable(const DXVA_PicParams_H264& p);
    uint32_t BuildReferenceLists(const DXVA_PicParams_H264& p);
    uint32_t EnsureCommandSpace(uint32_t n);
    void RunVectorCut();
    void releaseH264Allocations();

    uint8_t* picParamsCopy_ = nullptr;
    uint8_t* staging_ = nullptr;
    uint32_t stagingBlocks_ = 0;
};

CIL2DecodeDevice* NewCIL2DecodeDevice_H264(uint32_t storedType);
