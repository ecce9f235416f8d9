// The VP8 decode device (device type 29): one frame per execute in VLD mode
// (the engine parses the frame's partitions itself). The device keeps the
// default probability block of the format in its work allocation and
// rewrites it at every key frame, addresses the last, golden and alternate
// reference frames through reference resources 0, 2 and 3, builds one
// picture block in the frame slot's command allocation and submits one
// command for the frame.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"

constexpr uint32_t VP8_PICTURE_BYTES = 16;
constexpr uint32_t VP8_COMMAND_BYTES = 4096;
constexpr uint32_t VP8_PROGRAM_ROOM = 20480;
constexpr uint32_t VP8_PROGRAM_BYTES = 10336;
constexpr uint32_t VP8_PROBABILITY_BYTES = 4847;
constexpr uint32_t VP8_PROBABILITY_REGION = 10240;
constexpr uint32_t VP8_SECOND_COPY = 5120;  // region offset of the block's second copy
constexpr uint32_t VP8_VLD_TABLE_BYTES = 128;

// The picture record (PFMT).
#pragma pack(push, 1)
struct VP8PicParams {
    uint16_t wPicWidthInMBminus1;
    uint16_t wPicHeightInMBminus1;
    uint32_t frameSize;  // bytes of the compressed frame in the bitstream
    uint32_t frameWord;  // bit 0 inter frame; 1-3 version; 5-23 first partition size with the header
    uint8_t curPicIdx;
    uint8_t lastFrameIdx;    // 255: none
    uint8_t goldenFrameIdx;  // 255: none
    uint8_t altRefFrameIdx;  // 255: none
};
#pragma pack(pop)
static_assert(sizeof(VP8PicParams) == VP8_PICTURE_BYTES, "VP8 picture record");

// The default probability block (4,847 bytes).
void vpmVp8DefaultProbabilities(uint8_t out[VP8_PROBABILITY_BYTES]);
// The engine's VLD table block.
extern const uint8_t kVpmVp8VldTable[VP8_VLD_TABLE_BYTES];

class CIL2DecodeDevice_VP8 final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_VP8(uint32_t type);
    ~CIL2DecodeDevice_VP8() override;

    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;
    uint32_t EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks) override;
    uint32_t CheckBufferSet(uint32_t receivedMask) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    const char* GetModeName() override;

    uint32_t buffersCreated = 0;
    uint32_t scriptFrame = 0;  // set by the register-script path: the block is its own
    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};

private:
    uint32_t CreateVp8Buffers(bool keyFrame);
    uint32_t writeProbabilities();
    void releaseVp8Allocations();

    uint8_t* picParamsCopy_ = nullptr;
};

CIL2DecodeDevice* NewCIL2DecodeDevice_VP8(uint32_t storedType);
