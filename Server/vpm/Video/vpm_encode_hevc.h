// The HEVC encode device (device type 42): one picture per execute on the
// video engine. The front end's picture record (HevcEncPicParams, PFMT,
// 124 bytes) drives it; the device writes a picture address block and one
// parameter block per slice into the frame slot's command allocation,
// loads the slot's QP table, fills the command record with one command per
// slice and submits it, with the two rate-control submissions around it
// when rate control is on. The engine writes the coded slices into the
// output bitstream allocation (the coded buffer the front end bound) after
// its 32-byte header, and a status word into the slot's status buffer.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_encode_rate_control.h"

constexpr uint32_t HEVCE_PICTURE_BYTES = 124;
constexpr uint32_t HEVCE_BLOCK_BYTES = 1024;
constexpr uint32_t HEVCE_COMMAND_BYTES = 264192;
// The slice blocks the command allocation holds behind the picture block.
constexpr uint32_t HEVCE_MAX_SLICES = HEVCE_COMMAND_BYTES / HEVCE_BLOCK_BYTES - 1;
constexpr uint32_t HEVCE_SLICE_ENTRY_BYTES = 12;
constexpr uint32_t HEVCE_STATUS_BYTES = 16384;
constexpr uint32_t HEVCE_QMATRIX_BYTES = 1024;
constexpr uint32_t HEVCE_QMATRIX_COPY = 1000;
constexpr uint32_t HEVCE_QP_TABLE_ALLOCATION = 256;
constexpr uint32_t HEVCE_TABLE_A_BYTES = 104;  // two rows of 52 per-QP bytes
constexpr uint32_t HEVCE_TABLE_B_BYTES = 208;  // two rows of 52 per-QP u16
constexpr uint32_t HEVCE_CONFIG_BYTES = 127;
constexpr uint32_t HEVCE_PROGRAM_ROOM = 20480;
constexpr uint32_t HEVCE_PROGRAM_BYTES = 5288;
constexpr uint32_t HEVCE_SURFACES = 128;  // surface indexes are 7 bits

// A working slice entry (the 12-byte SLCT entry).
struct HevcEncSliceEntry {
    uint32_t first;  // CTB address (the running count once rebuilt)
    uint32_t last;   // inclusive CTB address (the exclusive end once rebuilt)
    // Bits 0-3 slice type, 4 a flag, 5-11 slice_qp_delta (signed 7 bits),
    // 13-17 a signed value A, 18-22 a signed value C, 23 flag F, 24 flag G.
    uint32_t control;
};
static_assert(sizeof(HevcEncSliceEntry) == HEVCE_SLICE_ENTRY_BYTES, "HEVC encode slice entry");

// What one slice block is built from.
struct HevcEncSliceInputs {
    const uint8_t* picture;  // the 124-byte record
    const HevcEncSliceEntry* entry;
    uint32_t index;
    uint32_t counter;  // the device's picture counter
    uint8_t reconIndex, sourceIndex;
    const uint8_t* l0Index;  // 16 each
    const uint8_t* l1Index;
    const uint32_t* pocBySurface;  // HEVCE_SURFACES entries
    const uint8_t* positions;      // 32 bytes
    uint32_t fenceCounter;
    uint32_t semaphoreQueue;
    uint16_t iSliceRows;
    uint32_t outputBytes;  // size of the output bitstream allocation
    bool memSwizzle, video48KBSram, compressedTarget, sourceFlagged, rateControl;
};
// The 1,024-byte parameter block of one slice (words not named stay as
// they are in out).
void BuildHevcEncSliceBlock(const HevcEncSliceInputs& in, uint32_t out[HEVCE_BLOCK_BYTES / 4]);
// The slice QP: the picture QP plus the entry's slice_qp_delta on 8 bits,
// at most 51 (a negative sum gives 51 too).
uint32_t vpmHevcEncSliceQp(uint8_t pictureQp, uint32_t control);
// The built-in tables: A (two rows of 52 bytes) and B (two rows of 52 u16).
extern const uint8_t kVpmHevcEncTableA[HEVCE_TABLE_A_BYTES];
void vpmHevcEncBuiltInTableB(uint16_t out[104]);

class CIL2DecodeDevice_HEVC_Encode final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_HEVC_Encode(uint32_t type);
    ~CIL2DecodeDevice_HEVC_Encode() override;

    uint32_t Create(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record) override;
    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;  // EncodeFrame
    uint32_t EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks) override;
    uint32_t CheckBufferSet(uint32_t receivedMask) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    const char* GetModeName() override;

    uint8_t reconIndex = 0;
    uint8_t sourceIndex = 0;
    uint8_t l0Index[16] = {};
    uint8_t l1Index[16] = {};
    MM_ALLOCATION_V7Q* refSlotAllocation[16] = {};
    uint8_t positions[32] = {};
    uint32_t pocBySurface[HEVCE_SURFACES] = {};
    uint32_t qpTable[52] = {};
    uint16_t iSliceRows = 0;
    uint32_t resourcesReady = 0;
    uint32_t ctbLog2 = 0, bitDepthLuma = 0, bitDepthChroma = 0;
    uint32_t ctbCountRing[VPM_FRAME_SLOTS] = {};
    uint8_t tableA[HEVCE_TABLE_A_BYTES] = {};
    uint8_t* configRecord = nullptr;
    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surQMatrix[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q qpTableAllocation[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};
    VpmEncoderTables tables = {};
    VpmRateControlState rateControl = {};
    HevcEncSliceEntry slices[HEVCE_MAX_SLICES] = {};

private:
    uint32_t EncodeFrame();
    uint32_t SetupHevcEncodeResources(bool rateControlOn);
    uint32_t takeSliceEntries(const uint8_t* r, uint32_t count, uint32_t widthCtbs, uint32_t heightCtb64,
                              uint32_t widthCtb64);
    // The frame slot's slice report: the slice count, entry size 6, then per
    // slice the first CTB of its SLCT entry and six bytes of its header.
    void WriteSliceReport(const uint8_t* r, uint32_t n);
    void findDistinctReferences(const uint8_t* r);
    // The vector cut of the frame, when the test path asks for one: the
    // pictures, the motion vectors and headers of the main allocation, the
    // order counts and, with rate control, the engine's status and the
    // rate-control state, exchanged with the cut file.
    void RunVectorCut(bool rateControlOn);
    void writePictureAddressBlock(uint32_t* block, MM_ALLOCATION_V7Q* source, MM_ALLOCATION_V7Q* reconstructed,
                                  bool rateControlOn);
    MM_ALLOCATION_V7Q* outputBitstream() const;
    MM_ALLOCATION_V7Q* statusBuffer();
    uint8_t surfaceIndexOf(RM_RESOURCE_V7Q* resource, uint32_t subResource) const;
    void releaseEncodeAllocations();

    uint8_t* picParamsCopy_ = nullptr;
    uint32_t* staging_ = nullptr;  // the blocks of a picture
    bool slicesGiven_ = false;
    uint32_t distinctReferences_ = 0;
    // What the resources were made for.
    uint32_t resourceWidthCtbs_ = 0, resourceHeightCtbs_ = 0, resourceCtbLog2_ = 0;
    bool resourceRateControl_ = false;
};

CIL2DecodeDevice* NewCIL2DecodeDevice_HEVC_Encode(uint32_t storedType);
