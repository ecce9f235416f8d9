// The AVS2 decode device (device type 48): one picture per command in VLD
// mode, with a descriptor in the frame slot's command allocation (addresses,
// picture words, reference words and one 16-dword entry per slice), the
// picture's ALF coefficients and weighting matrices in per-slot side
// buffers, and a record per surface index of the pictures decoded, whose
// distance words later pictures read. No mode of the chip device selects
// it.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"

constexpr uint32_t AVS2_PICTURE_BYTES = 278;  // through the last distance word
constexpr uint32_t AVS2_SLICE_BYTES = 16;
constexpr uint32_t AVS2_COMMAND_BYTES = 13184;
constexpr uint32_t AVS2_COMMAND_BLOCKS = 200;
constexpr uint32_t AVS2_SLICE_DWORDS = 16;
constexpr uint32_t AVS2_DESCRIPTOR_SLICES = 96;  // dword of the first slice entry
constexpr uint32_t AVS2_PROGRAM_BYTES = 3216;
constexpr uint32_t AVS2_SIDE_BYTES = 256;  // ALF area of one picture index; the weighting matrices
constexpr uint32_t AVS2_RECORDS = 18;
constexpr uint32_t AVS2_REFERENCES = 18;
constexpr uint32_t AVS2_ALF_FILTERS = 16;

// What the device keeps of a decoded picture, by surface index.
struct Avs2PictureRecord {
    uint8_t frame;  // 1 frame, 0 field coding
    uint8_t intra;
    uint8_t reference;     // the picture may be referenced (not a B picture)
    uint8_t typeBits;      // bits 3-6 of byte 8
    uint32_t order;        // the picture order value
    uint8_t toolFlags[2];  // bytes 6 and 7
    uint32_t counter;      // the picture counter at decode time
    uint8_t current;       // byte 197
    uint8_t referenceCount;
    uint8_t list[AVS2_REFERENCES];
    uint32_t distance[AVS2_REFERENCES];
};

// The LCU geometry of a picture: size S, columns and rows (of the picture,
// halved up for field coding).
struct Avs2Geometry {
    uint32_t log2Size, size, columns, rows;
};
Avs2Geometry vpmi9_Avs2Geometry(const uint8_t* picture);
// The ALF coefficients of a picture as the engine reads them: 16 luma
// filters and 2 chroma filters of 9 taps (the ninth makes the taps sum to
// 64), then the 16 region indexes packed in nibbles.
void vpmi9_PackAvs2AlfCoefficients(const uint8_t* picture, uint8_t out[AVS2_SIDE_BYTES]);

class CIL2DecodeDevice_AVS2 final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_AVS2(uint32_t type);
    ~CIL2DecodeDevice_AVS2() override;

    uint32_t Create(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record) override;
    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    uint32_t EnsureAvs2Resources();
    // 1 when the current surface index is past the records.
    uint32_t UpdateAvs2PictureRecord(const uint8_t* picture);

    uint32_t resourcesReady = 0;
    Avs2PictureRecord avs2PictureRecords[AVS2_RECORDS] = {};
    uint8_t avs2LastFlag = 0;
    uint32_t avs2LastOrder = 0;
    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    uint32_t surCmdBlocks[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q SurAlfCoeff[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q SurWqMatrix[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q statistics[VPM_FRAME_SLOTS][3] = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};
    uint32_t lastIndex = 0;
    uint32_t lastWasFrame = 0;

private:
    uint32_t SetupAvs2Resources(const uint8_t* picture);
    uint32_t PackAlf(const uint8_t* picture, uint32_t slot);
    uint32_t WriteAvs2WqMatrix(uint32_t slot);
    void BuildAvs2Descriptor(uint32_t* all, const uint8_t* picture, const uint8_t* slices, uint32_t n,
                             MM_ALLOCATION_V7Q* bitstream, uint32_t slot);
    void releaseAvs2Allocations();
    uint8_t* picParamsCopy_ = nullptr;
};

CIL2DecodeDevice* NewCIL2DecodeDevice_AVS2(uint32_t storedType);
