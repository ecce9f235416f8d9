// The VP9 decode device (device type 45): one frame per execute in VLD mode
// (the engine parses the whole frame itself). The register-script path of
// video processing creates it and hands it a picture record (PFMT), a
// segmentation record (IVQM) and a tile record (SLCT) with the frame's
// bitstream. The device copies the bitstream into the frame slot's bitstream
// allocation, builds one parameter block in the slot's command allocation,
// keeps the four frame probability contexts and the default one in its work
// allocation and submits one command. The previous frame's state (motion
// vectors, size, segmentation) and the sizes of the frames decoded into each
// render-target allocation carry from frame to frame.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"

constexpr uint32_t VP9_PICTURE_BYTES = 26;       // the fields read of the picture record
constexpr uint32_t VP9_SEGMENTATION_BYTES = 36;  // of the segmentation record
constexpr uint32_t VP9_TILE_BYTES = 24;          // of the tile record
constexpr uint32_t VP9_PROGRAM_ROOM = 4352;
constexpr uint32_t VP9_PROGRAM_BYTES = 4144;
constexpr uint32_t VP9_LISTING_ROOM = 134400;
constexpr uint32_t VP9_LISTING_BYTES = 134152;
constexpr uint32_t VP9_BITS_BYTES = 10485760;
constexpr uint32_t VP9_COMMAND_BYTES = 8448;
constexpr uint32_t VP9_QUANT_BYTES = 1024;
constexpr uint32_t VP9_FENCE_TABLE_BYTES = 1024;
constexpr uint32_t VP9_CONTEXT_BYTES = 2048;
constexpr uint32_t VP9_CONTEXTS = 5;  // the four frame contexts and the defaults
constexpr uint32_t VP9_DEFAULT_CONTEXT = 4;
constexpr uint32_t VP9_REMAP_BYTES = 254;
constexpr uint32_t VP9_PROBABILITY_TABLES_BYTES = 2039;  // the default tables of a context
constexpr uint32_t VP9_SIZE_ENTRIES = 16;                // the reference size table
constexpr uint32_t VP9_BLOCK_DWORDS = 45;                // the parameter block's words

// The inverse remapping table of probability updates, each entry minus 1.
void vpmVp9RemapTable(uint8_t out[VP9_REMAP_BYTES]);
// The format's default probability tables of a frame context, in the
// context's order (coefficients by transform size, transform sizes 32 x 32,
// 16 x 16, 8 x 8, skip, luma and chroma modes, partition, interpolation
// filter, inter modes, intra/inter, compound/single, single and compound
// reference, motion vectors: the three joints, then per component sign,
// classes, class 0, bits, class-0 fractions, fractions, class-0 and other
// high precision).
void vpmVp9DefaultContext(uint8_t out[VP9_PROBABILITY_TABLES_BYTES]);
// The 8-bit DC quantiser lookup (256 little-endian u16) followed by the AC
// one: the contents of each SurVp9QuantTable.
void vpmVp9QuantTables(uint8_t out[VP9_QUANT_BYTES]);

// The motion-vector buffer sizes of a frame (Wm1, Hm1: frame size minus 1).
struct Vp9MotionSizes {
    uint32_t columns, rows;  // 64 x 64 superblocks
    uint32_t m1, m2;
};
Vp9MotionSizes vpmVp9MotionSizes(uint32_t widthMinus1, uint32_t heightMinus1);

class CIL2DecodeDevice_VP9 final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_VP9(uint32_t type);

    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;
    uint32_t CheckBufferSet(uint32_t receivedMask) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const char* GetModeName() override;

    // Creates what is missing; at the work allocation's creation it writes
    // the probability area. Kind 3 selects this device's program images.
    uint32_t CreateVp9Buffers(const uint8_t* segmentation, uint32_t kind);
    // Writes the parameter block of the frame into block (VP9_COMMAND_BYTES).
    void BuildVp9ParameterBlock(uint32_t* block, const uint8_t* picture, const uint8_t* tiles,
                                const uint8_t* segmentation, uint32_t bitsBytes, uint32_t kind, uint32_t contextBytes);

    // Per frame slot.
    MM_ALLOCATION_V7Q surBit[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surVp9QuantTable[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};

    // The frame state that carries to the next frame.
    uint16_t refWidth[VP9_SIZE_ENTRIES] = {}, refHeight[VP9_SIZE_ENTRIES] = {};
    uint32_t prevIdx = 0;
    uint32_t prevNotPlainInter = 0;
    uint32_t prevSegmentation = 0;
    uint32_t prevWidthMinus1 = 0, prevHeightMinus1 = 0;
    uint32_t prevUsePrevious = 0;  // bit 15 of the u16 at byte 20
    uint32_t prevInter = 0;        // bit 0 of byte 0
    int8_t refDeltas[4] = {};
    int8_t modeDeltas[2] = {};
    Vp9MotionSizes motion = {};
    // The motion-vector sizes the work allocation was laid out for.
    uint32_t laidOutM1 = 0, laidOutM2 = 0;

private:
    uint32_t createWorkBuffer(const uint8_t* segmentation);
    // The refusal of a frame the device cannot address: 1 after the message.
    bool refuseFrame(const uint8_t* picture, uint32_t bitsBytes, uint32_t sliceBytes, uint32_t segmentationBytes);
    void releaseVp9Allocations();
};

CIL2DecodeDevice* NewCIL2DecodeDevice_VP9(uint32_t storedType);
