// The H.263 decode device (device type 36): pictures with the optional modes
// their parameters carry (PB-frames, advanced intra coding, deblocking,
// slice structure, reference picture selection, modified quantisation,
// alternative inter VLC, unrestricted and four motion vectors, overlapped
// block motion compensation) in VLD mode. Each slice gets one complete
// 384-byte block in the frame slot's command allocation and one command;
// there is no picture header block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"

constexpr uint32_t H263_BLOCK_BYTES = 384;
constexpr uint32_t H263_COMMAND_BLOCKS = 200;
constexpr uint32_t H263_PROGRAM_ROOM = 10496;
constexpr uint32_t H263_PROGRAM_BYTES = 10404;
constexpr uint32_t H263_TABLE_BYTES = 1024;
constexpr uint32_t H263_4K_BYTES = 1984;
constexpr uint32_t H263_CODING_TABLE_BYTES = 128;

// The picture record (PFMT); its first twelve bytes are the DXVA ones.
#pragma pack(push, 1)
struct H263PicParams {
    uint16_t wDecodedPictureIndex;
    uint16_t wDecodedBPictureIndex;     // 0xFFFF: none (reference resource 4)
    uint16_t wForwardRefPictureIndex;   // 0xFFFF: none (reference resource 0)
    uint16_t wBackwardRefPictureIndex;  // 0xFFFF: none (reference resource 1)
    uint16_t wPicWidthInMBminus1;
    uint16_t wPicHeightInMBminus1;
    uint8_t bMacroblockWidthMinus1;
    uint8_t bMacroblockHeightMinus1;
    uint8_t bBlockWidthMinus1;
    uint8_t bBlockHeightMinus1;
    uint8_t bBPPminus1;
    uint8_t reserved17[2];
    uint8_t bPicIntra;
    uint16_t bDecTR;
    uint16_t bDecTRB;
    uint16_t bFwdRefTR;
    uint8_t bQuant;
    uint8_t bQuantB;
    uint8_t bPicBackwardPrediction;
    uint8_t controlBit25;  // copied to bit 25 of the control word
    uint8_t reserved30[5];
    uint8_t bRcontrol;
    uint8_t reserved36[3];
    uint8_t bPicDeblocked;
    uint8_t reserved40;
    uint8_t bPic4MVallowed;
    uint8_t bPicOBMC;
    uint8_t bPicBinPB;  // 0 none, 1 PB-frame, 2 improved PB-frame
    uint8_t bRefPicSelectMode;
    uint8_t bSliceStructure;
    uint16_t controlAddend;  // added, shifted left 3, into the control word
    uint8_t reserved48[4];
    uint8_t bUnrestrictedMV;
    uint8_t reserved53[3];
    uint8_t bAdvancedIntra;
    uint8_t bModifiedQuant;
    uint8_t bAdvancedPred;
    uint8_t bAlternateVLC;
};
#pragma pack(pop)
static_assert(sizeof(H263PicParams) == 60, "H.263 picture record");
static_assert(offsetof(H263PicParams, bPicIntra) == 19 && offsetof(H263PicParams, bDecTR) == 20 &&
                  offsetof(H263PicParams, bQuant) == 26 && offsetof(H263PicParams, bRcontrol) == 35 &&
                  offsetof(H263PicParams, bPicDeblocked) == 39 && offsetof(H263PicParams, bPicBinPB) == 43 &&
                  offsetof(H263PicParams, controlAddend) == 46 && offsetof(H263PicParams, bUnrestrictedMV) == 52 &&
                  offsetof(H263PicParams, bAdvancedIntra) == 56 && offsetof(H263PicParams, bAlternateVLC) == 59,
              "H.263 picture record fields");

// The engine's coding table at bytes 256-383 of every slice block.
extern const uint8_t kH263CodingTable[H263_CODING_TABLE_BYTES];

// The picture kind: 0 intra, 1 B, 2 P, 3 PB-frame, 4 improved PB-frame.
uint32_t vpmi9_H263PictureKind(const H263PicParams& p);
// The control word (dword 5) of slice i of n.
uint32_t vpmi9_H263ControlWord(const H263PicParams& p, uint32_t slice, uint32_t slices);
// The mode word (dword 21).
uint32_t vpmi9_H263ModeWord(const H263PicParams& p);

class CIL2DecodeDevice_H263 final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_H263(uint32_t type);
    ~CIL2DecodeDevice_H263() override;

    uint32_t Create(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record) override;
    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;
    uint32_t CheckBufferSet(uint32_t receivedMask) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    uint32_t ReferenceDecode() override;
    uint32_t EnsureH263Resources();

    uint32_t resourcesReady = 0;
    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    uint32_t surCmdBlocks[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q H263TableAllocation = {};
    MM_ALLOCATION_V7Q sur4KBuf = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};

private:
    uint32_t SetupH263Resources();
    void BuildH263SliceBlock(uint32_t* d, const H263PicParams& p, const uint8_t* slice, uint32_t i, uint32_t n,
                             const uint8_t* next, MM_ALLOCATION_V7Q* bitstream, uint32_t slot);
    void releaseH263Allocations();
    uint8_t* picParamsCopy_ = nullptr;
};

CIL2DecodeDevice* NewCIL2DecodeDevice_H263(uint32_t storedType);
