// The JPEG decode device: baseline sequential pictures (one scan, one or
// three components, 8 bits, Huffman coded). Per picture it turns the
// Huffman tables into the engine's lookup trees, copies the quantisation
// tables, writes the picture descriptor into the slot's SurCmd allocation
// and submits one command for the whole bitstream.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_jpeg_picture.h"

constexpr uint32_t JPEG_COMMAND_BYTES = 6144;        // SurCmd of each slot
constexpr uint32_t JPEG_HUFFMAN_AREA_OFFSET = 1024;  // the Huffman area in SurCmd
constexpr uint32_t JPEG_HUFFMAN_AREA_BYTES = 2048;   // table starts are 9-bit dword positions
constexpr uint32_t JPEG_QUANT_OFFSET = 256;          // the quantisation tables in SurCmd
constexpr uint32_t JPEG_PROGRAM_BYTES = 81920;       // SurIns: the four engine programs
constexpr uint32_t JPEG_BITS_TAIL = 5;               // zero bytes after the bitstream
constexpr uint32_t JPEG_COMMAND_EXTRA = 69;          // command size = bitstream + this
constexpr uint32_t JPEG_GROUP_FLAGS = 13;

// MCU width and height in samples of an MCU format.
void vpmi9_JpegMcuSize(uint32_t format, uint32_t* width, uint32_t* height);
// The Huffman area of a picture: the trees of its DC tables, then its AC
// tables (at most two each), packed at dword boundaries and zero-padded to
// 32 bytes. starts (DC 0, DC 1, AC 0, AC 1) get each tree's start in dwords
// (0 when absent). False for a table the engine cannot take.
bool vpmi9_JpegBuildHuffmanArea(const JpegPicParams& p, const uint8_t* tables, uint32_t tableBytes, uint8_t* area,
                                uint32_t* areaBytes, uint32_t starts[4]);

// The first failing check of CheckPictureParameters: the checks before the quantisation-table repair, those after it, and both.
VpmParameterReject vpmi9_JpegCheckFormat(const JpegPicParams& p);
VpmParameterReject vpmi9_JpegCheckTables(const JpegPicParams& p);
VpmParameterReject vpmi9_JpegCheckPictureParameters(const JpegPicParams& p);
// The quantisation tables among the first n of the matrix record that hold
// a non-zero byte.
uint32_t vpmi9_JpegCountQuantTables(const uint8_t* tables, uint32_t n);
// The decode time of a picture (slot 15).
uint32_t vpmi9_JpegEstimateDecodeTime(uint32_t bytes, uint32_t macroblocks);

class CIL2DecodeDevice_JPEG final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_JPEG(uint32_t type);
    ~CIL2DecodeDevice_JPEG() override;

    uint32_t Create(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record) override;
    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;
    uint32_t EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    const char* GetModeName() override;

    uint32_t SetupJpegResources();

    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};
    uint32_t resourcesReady = 0;
    uint32_t huffmanStarts[4] = {};  // the last picture's trees, in dwords of the area

private:
    void releaseJpegAllocations();
    uint8_t* picParamsCopy_ = nullptr;
};

CIL2DecodeDevice* NewCIL2DecodeDevice_JPEG(uint32_t storedType);
// Whether the next quantisation-table repair still prints its message.
void vpmi9_JpegResetRepairMessage();
