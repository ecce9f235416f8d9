// The VC-1 decode device. Type 8 (VLD) is what the front ends create: each
// picture runs twice through the engine, a first pass of one command per
// slice over at most 320 bytes of the following slice, then a slice pass of
// one command per slice over the whole slice. Both read the picture's
// header block and one 2,048-byte block per command, all in the slot's
// SurCmd; the engine's intermediate data lives in typed regions of
// SurfInternalWriteBuf.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_dxva_mpeg2.h"

// The engine program and code tables: the driver reserves their room and
// leaves it cleared.
constexpr uint32_t VC1_PROGRAM_BYTES = 30864;
constexpr uint32_t VC1_VLC_TABLES_BYTES = 42240;  // seven tables, 42,208 bytes, rounded to 256
constexpr uint32_t VC1_SCRATCH_BYTES = 16384;
constexpr uint32_t VC1_BLOCK_BYTES = 2048;      // the header block and each command's block
constexpr uint32_t VC1_COMMAND_UNITS = 200;     // initial size word of each SurCmd (2,048-byte units)
constexpr uint32_t VC1_FIRST_PASS_BYTES = 320;  // what the first pass fetches of a slice at most
constexpr uint32_t VC1_ADDRESS_USAGE = 67;
constexpr uint32_t VC1_PICTURE_USAGE = 72;

// The engine's VLD table block (512 bytes).
extern const uint8_t kVc1VldTable[512];

// What the blocks derive from the picture parameters once both size fields
// hold pixels minus 1.
struct Vc1PictureInfo {
    uint32_t widthPx, heightPx;
    uint32_t widthMb, heightMb;
    uint32_t rows;  // macroblock rows of the picture (of one field for a field picture)
    uint32_t kind;  // 0 intra, 1 forward, 2 with backward prediction
    bool pixelSize;
};
Vc1PictureInfo vpmi9_Vc1PictureInfo(const DXVA_PictureParameters& p);
// Dword 4 of a slice block.
uint32_t vpmi9_Vc1FlagWord(const DXVA_PictureParameters& p, const Vc1PictureInfo& info);
// The size word (2,048-byte units) a SurCmd needs for n slices.
uint32_t vpmi9_Vc1CommandUnits(uint32_t currentUnits, uint32_t slices);
// The decode time of a command (slot 15).
uint32_t vpmi9_Vc1EstimateDecodeTime(uint32_t bytes, uint32_t macroblocks);

// The motion-compensation and IDCT path (types 6 and 7): the host parsed
// the picture, the engine reconstructs it from the macroblock control,
// residual and loop-filter data through a register list.
constexpr uint32_t VC1_IDCT_BLOCK_BYTES = 512;
constexpr uint32_t VC1_IDCT_PROGRAM_ROOM = 20480;
constexpr uint32_t VC1_IDCT_PROGRAM_BYTES = 10448;
constexpr uint32_t VC1_IDCT_WORK_BYTES = 262144;
constexpr uint32_t VC1_FENCE_TABLE_BYTES = 1024;
constexpr uint32_t VC1_SURFACE_ENTRIES = 33;     // the per-surface tables
constexpr uint32_t VC1_IC_SURFACE_ENTRIES = 32;  // the intensity-compensation table

// One half (top field or frame, bottom field) of a surface's intensity
// compensation: on flag, LUMSCALE, LUMSHIFT and three bytes only cleared.
struct Vc1IcHalf {
    uint8_t on, scale, shift, extra[3];
};
static_assert(sizeof(Vc1IcHalf) == 6, "intensity-compensation half");
// The register-0xC74 word of LUMSCALE and LUMSHIFT (SMPTE 421M intensity
// compensation); (32, 0) is no compensation.
uint32_t vpmi9_Vc1IcWord(uint32_t scale, uint32_t shift);

// The first failing check of CheckPictureParameters.
VpmParameterReject vpmi9_Vc1CheckPictureParameters(const DXVA_PictureParameters& p, const VpmPictureLimits& l);

struct Vc1Slices;

class CIL2DecodeDevice_VC1 final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_VC1(uint32_t type);
    ~CIL2DecodeDevice_VC1() override;

    uint32_t Create(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record) override;
    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;
    uint32_t DecodeIDCTMC() override;
    uint32_t EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks) override;
    uint32_t CheckBufferSet(uint32_t receivedMask) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    const char* GetModeName() override;

    uint32_t CreateVc1VldBuffers();
    uint32_t WaitWorkBufferIdle();
    uint32_t CreateVc1IdctMcBuffers();
    // Writes the register list from W[2] of the block (all: the slot's
    // SurCmd); returns the dwords written and sets the trailer flag.
    uint32_t BuildVc1McRegisterList(uint32_t* all, uint32_t position, uint32_t* trailer);
    // Updates the intensity-compensation state and appends the picture's
    // register-0xC74 writes at position, counting them into *count.
    void EmitVc1IntensityCompensation(uint32_t* all, uint32_t position, uint32_t* count);

    MM_ALLOCATION_V7Q SurVc1VldTable = {};
    MM_ALLOCATION_V7Q SurVc1VlcTables = {};
    MM_ALLOCATION_V7Q SurVc1Scratch = {};
    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    uint32_t surCmdUnits[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};
    uint32_t buffersCreated = 0;
    uint32_t previousTargetIndex = 0;
    uint32_t currentTargetIndex = 0;
    uint32_t workBufferWaitPending = 1;
    uint8_t lastTarget = 255;
    uint8_t lastWasField = 0;
    // The motion-compensation and IDCT path.
    MM_ALLOCATION_V7Q mctlCopy[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q ltblCopy[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q idctWork[2] = {};  // registers 0xD14 and 0xC70
    uint32_t idctMcBuffersCreated = 0;
    uint32_t surfaceStructure[VC1_SURFACE_ENTRIES] = {};
    uint8_t surfaceDeblockedBit5[VC1_SURFACE_ENTRIES] = {};
    uint8_t surfaceBottomFirst[VC1_SURFACE_ENTRIES] = {};
    Vc1IcHalf surfaceIc[VC1_IC_SURFACE_ENTRIES][2] = {};
    Vc1IcHalf currentIc[2] = {};  // the first and second parameter sets (extra bytes unused)

private:
    void runVectorCut(const DXVA_PictureParameters& p);
    // The steps of DecodeVLD: the frame slot's command allocation sized for
    // the slices, the address block (the target's allocation back), the
    // blocks of the two passes, and the command record's submission.
    uint32_t ensureCommandSlot(uint32_t slot, uint32_t slices);
    MM_ALLOCATION_V7Q* writeVc1Addresses(uint32_t* d, uint32_t slot, const DXVA_PictureParameters& p,
                                         MM_ALLOCATION_V7Q* bitstream);
    void writeFirstPassBlocks(uint32_t* d, const DXVA_PictureParameters& p, const Vc1PictureInfo& info,
                              const Vc1Slices& slices);
    void writeSecondPassBlocks(uint32_t* d, const DXVA_PictureParameters& p, const Vc1PictureInfo& info,
                               const Vc1Slices& slices);
    uint32_t submitVc1(const DXVA_PictureParameters& p, const Vc1PictureInfo& info, uint32_t slot,
                       MM_ALLOCATION_V7Q* bitstream, MM_ALLOCATION_V7Q* target);
    void releaseVc1Allocations();
    uint8_t* picParamsCopy_ = nullptr;
};

CIL2DecodeDevice* NewCIL2DecodeDevice_VC1(uint32_t storedType);
