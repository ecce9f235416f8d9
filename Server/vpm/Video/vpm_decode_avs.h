// The AVS decode device (device type 20): AVS (Chinese national standard,
// video part) pictures in VLD mode, built like the H.264 device: microcode
// in SurIns, a picture header block and one block per slice in the frame
// slot's command allocation, one command per slice. The device carries the
// picture distances of the last two reference pictures to the next picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"

constexpr uint32_t AVS_BLOCK_BYTES = 320;
constexpr uint32_t AVS_COMMAND_BLOCKS = 200;
constexpr uint32_t AVS_PROGRAM_ROOM = 102400;
constexpr uint32_t AVS_PROGRAM_A = 0x5000;  // 5,352 bytes
constexpr uint32_t AVS_PROGRAM_A_BYTES = 5352;
constexpr uint32_t AVS_PROGRAM_B = 0xA000;  // 4,892 bytes
constexpr uint32_t AVS_PROGRAM_B_BYTES = 4892;
constexpr uint32_t AVS_4K_BYTES = 4096;
constexpr uint32_t AVS_SLICE_ENTRY_BYTES = 33;
constexpr uint32_t AVS_MATRIX_BYTES = 64;

// The picture record (PFMT).
#pragma pack(push, 1)
struct AvsPicParams {
    uint16_t wDecodedPictureIndex;
    int16_t wForwardRefPictureIndex;   // -1: none
    int16_t wBackwardRefPictureIndex;  // -1: none
    uint16_t widthMbMinus1;
    uint16_t heightMbMinus1;  // of the picture (a field for field pictures)
    uint8_t bPicStructure;    // 1 and 2 fields, 3 frame
    uint8_t bSecondField;
    uint8_t bPicIntra;
    uint8_t bPicBackwardPrediction;
    uint8_t bChromaFormat;
    uint8_t bPicScanMethod;
    uint8_t pictureDistance;
    uint8_t qpFlags;  // bit 0 fixed picture QP, bits 1-6 qp_delta_u, bit 7 a flag
    uint8_t picture_qp;
    uint8_t skip_mode_flag;
    uint8_t loop_filter_disable;
    int8_t alpha_c_offset;
    int8_t beta_offset;
    uint8_t qpFlagsV;      // bit 0 a flag, bits 1-6 qp_delta_v
    uint8_t programFlags;  // bit 0 a flag, bit 1 program select
};
#pragma pack(pop)
static_assert(sizeof(AvsPicParams) == 25, "AVS picture record");
static_assert(offsetof(AvsPicParams, bPicStructure) == 10 && offsetof(AvsPicParams, pictureDistance) == 16 &&
                  offsetof(AvsPicParams, alpha_c_offset) == 21 && offsetof(AvsPicParams, programFlags) == 24,
              "AVS picture record fields");

// A signed 6-bit value of bits 1-6 of a byte.
int32_t vpmi9_AvsQpDelta(uint8_t byte);

class CIL2DecodeDevice_AVS final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_AVS(uint32_t type);
    ~CIL2DecodeDevice_AVS() override;

    uint32_t Create(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record) override;
    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;
    uint32_t GetPictureCodingType(const uint8_t* pictureParameters) override;
    uint32_t EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    const char* GetModeName() override;
    uint32_t EnsureAvsResources();

    uint32_t resourcesReady = 0;
    uint32_t avsRefDistance[2] = {};
    uint32_t avsLastIntraField = 0;
    uint32_t avsLastRefWasFrame = 0;
    uint32_t sliceError = 0;
    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    uint32_t surCmdBlocks[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q sur4KBuf = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};

private:
    uint32_t SetupAvsResources();
    void BuildAvsPictureHeader(uint32_t* all, const AvsPicParams& p, MM_ALLOCATION_V7Q* bitstream, uint32_t slot,
                               const uint32_t* scaling);
    void BuildAvsSliceBlock(uint32_t* all, const AvsPicParams& p, const uint8_t* entries, uint32_t i, uint32_t n,
                            const uint32_t* scaling);
    void UpdateDistances(const AvsPicParams& p);
    void releaseAvsAllocations();
    uint8_t* picParamsCopy_ = nullptr;
};

CIL2DecodeDevice* NewCIL2DecodeDevice_AVS(uint32_t storedType);
