// The H.264 encode device (device type 23): one picture per execute on the
// video engine. The front end's picture record (H264EncPicParams, PFMT)
// drives it; the device writes a picture address block and one parameter
// block per slice into the frame slot's command allocation, fills the
// command record with one command per slice and submits it, with the two
// rate-control submissions around it when rate control is on. The engine
// writes the coded slices into the output bitstream allocation (the coded
// buffer the front end bound) after its 64-byte header, and the coded size
// into the first word of the frame slot's status buffer.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_encode_rate_control.h"

constexpr uint32_t H264E_PICTURE_BYTES = 92;
constexpr uint32_t H264E_MAX_SLICES = 200;
constexpr uint32_t H264E_BLOCK_BYTES = 1024;
constexpr uint32_t H264E_SLICE_ENTRY_BYTES = 28;
constexpr uint32_t H264E_SHORT_ENTRY_BYTES = 12;
constexpr uint32_t H264E_QP_TABLE_BYTES = 104;  // two rows of 52: I pictures, then the others
constexpr uint32_t H264E_POC_SURFACES = 51;
constexpr uint32_t H264E_CONFIG_BYTES = 127;
constexpr uint32_t H264E_COMMAND_BYTES = 206848;
constexpr uint32_t H264E_STATUS_BYTES = 12800;
constexpr uint32_t H264E_PROGRAM_BYTES = 40960;
constexpr uint32_t H264E_SECOND_PROGRAM = 0x5000;

// A working slice entry: the SLCT entry's fields in a 28-byte record.
struct H264EncSliceEntry {
    uint32_t first;  // macroblock (the running count once rebuilt)
    uint32_t last;
    uint32_t word8;  // bits 0-3 slice type, 4 a flag, 5-11 slice_qp_delta, 14-21 an engine value
    uint32_t word12;
    uint32_t word16;
    uint8_t byte20;  // a signed 7-bit value
    uint8_t reserved[7];
};
static_assert(sizeof(H264EncSliceEntry) == H264E_SLICE_ENTRY_BYTES, "slice entry");

// What one slice block is built from.
struct H264EncSliceInputs {
    const uint8_t* picture;  // the 92-byte record
    const H264EncSliceEntry* entry;
    uint32_t index;
    const uint8_t* qpRow;  // 52 bytes
    uint8_t reconIndex;
    const uint8_t* l0Index;  // 16 each
    const uint8_t* l1Index;
    const uint32_t* pocBySurface;  // H264E_POC_SURFACES entries
    uint32_t distinctReferences;
    const uint8_t* positions;  // 32 bytes
    uint32_t fenceCounter;
    uint32_t semaphoreQueue;
    uint16_t iSliceRows;
    uint32_t outputBytes;  // size of the output bitstream allocation
    bool memSwizzle, video48KBSram, mbPerfDump, compressedTarget, sourceFlagged, rangeCheckBit2;
};
// The 1,024-byte parameter block of one slice (dwords not named stay as
// they are in out).
void BuildH264EncSliceBlock(const H264EncSliceInputs& in, uint32_t out[H264E_BLOCK_BYTES / 4]);
// The working entries of count slices: each the next SLCT entry (12 or 28
// bytes as the u16 at its byte 10 says) of the bytes given, or without
// bytes one slice over all C macroblocks of the picture type. 0, or 1 for
// an entry that runs past the bytes or ends before it starts.
uint32_t vpmH264EncReadSlices(const uint8_t* slct, uint32_t bytes, uint32_t count, uint32_t C, uint8_t pictureType,
                              H264EncSliceEntry* out);
// The slice QP and the chroma QP of a slice.
uint32_t vpmH264EncSliceQp(uint8_t pictureQp, uint32_t word8);
uint32_t vpmH264EncChromaQp(uint8_t pictureQp, uint32_t word8, uint8_t chromaByte);

class CIL2DecodeDevice_H264_Encode final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_H264_Encode(uint32_t type);
    ~CIL2DecodeDevice_H264_Encode() override;

    uint32_t Create(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record) override;
    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;  // EncodeFrame
    uint32_t EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks) override;
    uint32_t CheckBufferSet(uint32_t receivedMask) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    const char* GetModeName() override;
    uint32_t EnsureH264EncodeResources();

    uint8_t reconIndex = 0;
    uint8_t l0Index[16] = {};
    uint8_t l1Index[16] = {};
    MM_ALLOCATION_V7Q* refSlotAllocation[16] = {};
    uint32_t distinctReferences = 0;
    uint8_t positions[32] = {};
    uint32_t pocBySurface[H264E_POC_SURFACES] = {};
    uint16_t iSliceRows = 0;
    H264EncSliceEntry slices[H264E_MAX_SLICES] = {};
    H264EncSliceEntry slicesCopy[H264E_MAX_SLICES] = {};
    uint32_t mbCountRing[VPM_FRAME_SLOTS] = {};
    uint32_t resourcesReady = 0;
    uint8_t* configRecord = nullptr;
    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q mbStatistics[VPM_FRAME_SLOTS][5] = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};
    VpmEncoderTables tables = {};
    VpmRateControlState rateControl = {};

private:
    uint32_t EncodeFrame();
    uint32_t SetupH264EncodeResources(bool rateControlOn);
    void RunVectorCut(bool rateControlOn);
    // The frame slot's slice report: the slice count, entry size 5, then
    // per slice its first macroblock and the five bytes that start its header.
    void WriteSliceReport(const uint8_t* r);
    void mapSurfaces(const uint8_t* r);
    uint32_t takeSliceEntries(uint8_t* r);
    uint32_t findDistinctReferences(const uint8_t* r);
    void writePictureAddressBlock(uint32_t* block, MM_ALLOCATION_V7Q* source, uint32_t sourceOffset,
                                  MM_ALLOCATION_V7Q* reconstructed, bool rateControlOn);
    MM_ALLOCATION_V7Q* outputBitstream() const;
    MM_ALLOCATION_V7Q* statusBuffer();
    uint8_t surfaceIndexOf(RM_RESOURCE_V7Q* resource, uint32_t subResource) const;
    void releaseEncodeAllocations();

    uint8_t* picParamsCopy_ = nullptr;
    uint32_t* staging_ = nullptr;  // the slice blocks of a picture
    bool slicesGiven_ = false;
    uint8_t qpTable_[H264E_QP_TABLE_BYTES] = {};
};

CIL2DecodeDevice* NewCIL2DecodeDevice_H264_Encode(uint32_t storedType);
