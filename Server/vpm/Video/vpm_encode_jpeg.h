// The JPEG encode device (device type 38): one baseline picture per execute
// on the video engine. The front end's picture record (JpegEncPicParams,
// PFMT, 44 bytes), the source picture (IDCT), the quantisation tables
// (IVQM) and optionally four Huffman tables (SLCT) drive it: the Huffman
// tables become the engine's code-word table, the device writes one
// descriptor into the frame slot's command allocation and submits one
// command. The engine writes the coded picture into the output target's
// first allocation.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"

constexpr uint32_t JPEGE_PICTURE_BYTES = 44;
constexpr uint32_t JPEGE_COMMAND_BYTES = 6144;
constexpr uint32_t JPEGE_CODE_WORDS = 352;  // two blocks of 176
constexpr uint32_t JPEGE_CODE_BLOCK_WORDS = 176;
constexpr uint32_t JPEGE_CODE_TABLE_BYTES = JPEGE_CODE_WORDS * 4;
constexpr uint32_t JPEGE_CODE_ALLOCATION_BYTES = 1536;
constexpr uint32_t JPEGE_SCRATCH_BYTES = 5120;
constexpr uint32_t JPEGE_LARGE_PROGRAM_BYTES = 11080;
constexpr uint32_t JPEGE_SMALL_PROGRAM_BYTES = 2984;
constexpr uint32_t JPEGE_HUFFMAN_TABLES = 4;  // DC 0, DC 1, AC 0, AC 1
constexpr uint32_t JPEGE_HUFFMAN_RECORD_BYTES = JPEGE_HUFFMAN_TABLES * 274;
constexpr uint32_t JPEGE_QUANT_OFFSET = 256;  // bytes into the descriptor
constexpr uint32_t JPEGE_MAX_QUANT_TABLES = 4;

// Bytes of the picture record.
enum : uint32_t {
    JPEGE_WIDTH = 0,  // u32, minus 1
    JPEGE_HEIGHT = 4,
    JPEGE_MCU_COLUMNS = 8,  // u32, minus 1
    JPEGE_MCU_ROWS = 12,
    JPEGE_PROGRESSIVE = 16,
    JPEGE_SCANS = 18,
    JPEGE_COMPONENTS = 19,
    JPEGE_BLOCKS_PER_MCU = 20,
    JPEGE_SCAN_INDEX = 21,
    JPEGE_MCU_FORMAT = 22,
    JPEGE_QUANT_TABLES = 23,
    JPEGE_BLOCK_COMPONENT = 26,  // 6 bytes
    JPEGE_COMPONENT_PARAM = 32,  // 3 bytes
    JPEGE_ORIENTATION = 35,
    JPEGE_FLAGS39 = 39,
    JPEGE_SOURCE_BGRA = 40,
    JPEGE_FLAGS41 = 41,
    JPEGE_LARGE_PROGRAM = 42,
    JPEGE_NO_CONVERSION = 43,
};

// The orientation change of a record: width and height exchanged for
// orientations 1 and 3, and the MCU grid turned with them.
void vpmJpegEncOrient(uint8_t record[JPEGE_PICTURE_BYTES]);
// Converts the four tables of a Huffman record (1,096 bytes) into the
// code words of table (352 words): each word code length << 16 | code.
// Words no table writes keep their content. Symbols outside the engine's
// table (DC categories above 11, AC symbols other than EOB, ZRL and run
// << 4 | size with size 1..10) are left out.
void vpmJpegEncBuildHuffmanCodes(const uint8_t* record, uint32_t table[JPEGE_CODE_WORDS]);
// The built-in code table: the codes of ITU-T T.81 Annex K.
void vpmJpegEncBuiltInCodes(uint32_t table[JPEGE_CODE_WORDS]);

class CIL2DecodeDevice_JPEG_Encode final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_JPEG_Encode(uint32_t type);
    ~CIL2DecodeDevice_JPEG_Encode() override;

    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;  // EncodeFrame
    uint32_t EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks) override;
    uint32_t CheckBufferSet(uint32_t receivedMask) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    const char* GetModeName() override;

    uint32_t resourcesReady = 0;
    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q huffmanCodeAllocation = {};
    MM_ALLOCATION_V7Q scratchAllocation = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};

private:
    uint32_t EncodeFrame();
    uint32_t SetupJpegEncodeResources(bool largeProgram);
    void releaseEncodeAllocations();

    uint8_t* picParamsCopy_ = nullptr;
};

CIL2DecodeDevice* NewCIL2DecodeDevice_JPEG_Encode(uint32_t storedType);
