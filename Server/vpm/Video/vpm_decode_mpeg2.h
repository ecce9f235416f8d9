// The MPEG-2 decode device. Type 3 (VLD) is what the front ends create:
// per picture it writes, in the slot's SurCmd allocation, a parameter block
// with the picture's addresses, the engine's VLD table and one 1,024-byte
// block per slice (position, picture word, matrices in raster order), then
// submits one command for the whole bitstream. Types 1 and 2 (motion
// compensation and IDCT) decode macroblock data the caller prepared: their
// block names the residual and macroblock copies instead.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_dxva_mpeg2.h"

// The engine programs: the driver reserves their room and leaves it cleared.
constexpr uint32_t MPEG2_VLD_PROGRAM_BYTES = 6552;
constexpr uint32_t MPEG2_IDCT_PROGRAM_BYTES = 3772;
constexpr uint32_t MPEG2_COMMAND_KB = 200;           // initial size word of each SurCmd
constexpr uint32_t MPEG2_TABLE_BLOCK_OFFSET = 1024;  // the VLD table block
constexpr uint32_t MPEG2_SLICE_BLOCK_OFFSET = 2048;  // slice block 0
constexpr uint32_t MPEG2_SLICE_BLOCK_BYTES = 1024;
constexpr uint32_t MPEG2_IDCT_BLOCK_BYTES = 512;  // the host block of the IDCT/MC path
constexpr uint32_t MPEG2_DECODE_TIME = 100000000;
constexpr uint32_t MPEG2_ADDRESS_USAGE = 67;         // VLD block addresses
constexpr uint32_t MPEG2_IDCT_ADDRESS_USAGE = 72;    // IDCT/MC block addresses
constexpr uint32_t MPEG2_CONTROL_BASE = 0x01D90002;  // engine control word (dwords 16 and 15)

// The engine's VLD table (bytes 1,024-1,151 of the parameter block).
extern const uint8_t kMpeg2VldTable[128];
// Raster position of each step of the MPEG-2 zigzag scan.
extern const uint8_t kMpeg2Zigzag[64];

// What the blocks derive from the picture parameters.
struct Mpeg2PictureInfo {
    uint32_t widthMb;    // PicWidthInMB
    uint32_t fieldRows;  // macroblock rows of the picture (of one field for a field picture)
    uint32_t kind;       // 1 intra, 2 forward, 3 backward
    bool field;          // bPicStructure 1 or 2
    bool pSecondField;   // a P second field predicts from its own first field
};
Mpeg2PictureInfo vpmi9_Mpeg2PictureInfo(const DXVA_PictureParameters& p, uint32_t deviceHeight);
// Dword 3 of a slice block.
uint32_t vpmi9_Mpeg2PictureWord(const DXVA_PictureParameters& p, const Mpeg2PictureInfo& info);
// The size word (KB) a SurCmd needs for n slices: the current one when it
// holds them, else n + 3 or twice the current one.
uint32_t vpmi9_Mpeg2CommandKB(uint32_t currentKB, uint32_t slices);
// Fills wNumberMBsInSlice of every slice from the positions (slice 0 had none).
void vpmi9_Mpeg2FillSliceCounts(DXVA_SliceInfo* slices, uint32_t n, uint32_t widthMb);

// The first failing check of CheckPictureParameters.
VpmParameterReject vpmi9_Mpeg2CheckPictureParameters(const DXVA_PictureParameters& p, const VpmPictureLimits& l);

class CIL2DecodeDevice_MPEG2 final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_MPEG2(uint32_t type);
    ~CIL2DecodeDevice_MPEG2() override;

    uint32_t Create(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record) override;
    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;
    uint32_t DecodeIDCTMC() override;
    uint32_t EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    const char* GetModeName() override;

    uint32_t CreateVldBuffers();
    uint32_t CreateIdctMcBuffers();
    uint32_t EnsureVldBuffers() { return buffersCreated ? 0 : CreateVldBuffers(); }
    uint32_t EnsureIdctMcBuffers() { return buffersCreated ? 0 : CreateIdctMcBuffers(); }
    // Writes slice block i of n into block (1,024 bytes).
    void BuildSliceBlock(uint8_t* block, const DXVA_PictureParameters& p, const Mpeg2PictureInfo& info,
                         const DXVA_SliceInfo& slice, uint32_t i, uint32_t n, const DXVA_QmatrixData& matrices);

    DXVA_QmatrixData cachedQmatrix = {};
    uint8_t cachedMatrixBlock[128] = {};
    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    uint32_t surCmdKB[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};
    MM_ALLOCATION_V7Q idctCopy = {};
    MM_ALLOCATION_V7Q mctlCopy = {};
    uint32_t idctCopyBytes = 0, mctlCopyBytes = 0;
    uint32_t buffersCreated = 0;
    uint8_t lastTarget = 255;
    uint8_t lastWasField = 0;

private:
    const DXVA_PictureParameters* params() const;
    uint32_t createAllocation(MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t cpuVisible, const char* name);
    uint32_t createInternalWriteBuffer(bool withHead);
    void runVectorCut(const DXVA_PictureParameters& p);
    void fillRecordTail(VCPCommandRecord* r, const DXVA_PictureParameters& p, MM_ALLOCATION_V7Q* target);
    void submit(VCPCommandRecord* r, const DXVA_PictureParameters& p, uint32_t* status);
    void releaseMpeg2Allocations();

    uint8_t* picParamsCopy_ = nullptr;
};

CIL2DecodeDevice* NewCIL2DecodeDevice_MPEG2(uint32_t storedType);
