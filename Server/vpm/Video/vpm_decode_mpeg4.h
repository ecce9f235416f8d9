// The MPEG-4 part 2 decode device (type 22, VLD). Per picture it writes, in
// the slot's SurCmd allocation, a 512-byte picture block with the picture's
// addresses and one 512-byte block per video packet (position, VOP word,
// temporal ratios, the matrices), and submits one command per packet.
#pragma once

#include <cstdint>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_dxva_mpeg4.h"

// The engine program: the driver reserves its room and leaves it cleared.
constexpr uint32_t MPEG4_PROGRAM_BYTES = 12656;
constexpr uint32_t MPEG4_PROGRAM_ALLOCATION_BYTES = 20480;
constexpr uint32_t MPEG4_BLOCK_BYTES = 512;    // the picture block and each packet's block
constexpr uint32_t MPEG4_COMMAND_UNITS = 200;  // initial size word of each SurCmd (512-byte units)
constexpr uint32_t MPEG4_SLOT_BYTES = 256;     // the allocation each frame slot keeps beside its SurCmd
constexpr uint32_t MPEG4_VLC_TABLES_BYTES = 1024;
constexpr uint32_t MPEG4_ADDRESS_USAGE = 67;  // engine buffers
constexpr uint32_t MPEG4_PICTURE_USAGE = 72;  // the target and the references
constexpr uint32_t MPEG4_CONTROL_BASE = 0x01D90002;
constexpr uint32_t MPEG4_MAX_WIDTH = 4096;
constexpr uint32_t MPEG4_MAX_HEIGHT = 2304;

// Where each engine code table sits in the 1,024-byte VLC block: the
// reversible tables of data-partitioned streams, or the three ordinary ones,
// then three tables every stream uses.
struct Mpeg4VlcTable {
    uint32_t offset, bytes;
};
struct Mpeg4VlcLayout {
    Mpeg4VlcTable tables[6];
    uint32_t count;
};
Mpeg4VlcLayout vpmi9_Mpeg4VlcLayout(bool reversible);

// What the blocks derive from the picture parameters and a packet entry.
struct Mpeg4PictureInfo {
    uint32_t widthMb, heightMb;
};
Mpeg4PictureInfo vpmi9_Mpeg4PictureInfo(const DXVA_PicParams_MPEG4Part2& p);
// 1 I, 2 P, 3 B; a sprite VOP (coding type 3) is sent as a P picture.
uint32_t vpmi9_Mpeg4PictureKind(uint16_t vopWord);
// num / den as a fraction of 2^24: the quotient in single precision,
// scaled in double precision and truncated (0 when den is 0 or the result
// is negative).
uint32_t vpmi9_Mpeg4Ratio(int64_t num, int64_t den);
// The size word (512-byte units) a SurCmd needs for n packets.
uint32_t vpmi9_Mpeg4CommandUnits(uint32_t currentUnits, uint32_t packets);
// The expected time of one command of bytes bytes and macroblocks macroblocks.
uint32_t vpmi9_Mpeg4EstimateDecodeTime(uint32_t bytes, uint32_t macroblocks);
// The first failing check of CheckPictureParameters.
VpmParameterReject vpmi9_Mpeg4CheckPictureParameters(const DXVA_PicParams_MPEG4Part2& p, const VpmPictureLimits& l);

class CIL2DecodeDevice_MPEG4 final : public CIL2DecodeDevice {
public:
    explicit CIL2DecodeDevice_MPEG4(uint32_t type);
    ~CIL2DecodeDevice_MPEG4() override;

    uint32_t Create(CIL2Server_v7q* server, VPM_CREATEDECODE_ARG* record) override;
    uint32_t Destroy() override;
    uint32_t DecodeVLD() override;
    uint32_t EstimateDecodeTime(uint32_t codingType, uint32_t bytes, uint32_t macroblocks) override;
    uint32_t CheckPictureParameters(const void* pictureParameters) override;
    const void* TranslatePictureParameters(const void* data, uint32_t length) override;
    const char* GetModeName() override;

    uint32_t CreateMpeg4Buffers(const DXVA_PicParams_MPEG4Part2& p);
    // The picture block (dwords 0-127) of the slot's SurCmd.
    void BuildMpeg4PictureBlock(uint32_t* block, const DXVA_PicParams_MPEG4Part2& p, MM_ALLOCATION_V7Q* bitstream);
    // Packet i's block (128 dwords); the last one signals the picture's fence.
    void BuildMpeg4SliceBlock(uint32_t* block, const DXVA_PicParams_MPEG4Part2& p,
                              const DXVA_VideoPacket_MPEG4Part2& packet, uint32_t i, bool last, const uint8_t* ivqm);

    MM_ALLOCATION_V7Q surCmd[VPM_FRAME_SLOTS] = {};
    uint32_t surCmdUnits[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q slotAllocations[VPM_FRAME_SLOTS] = {};
    MM_ALLOCATION_V7Q surfInternalWriteBuf = {};
    MM_ALLOCATION_V7Q vlcTables = {};
    uint32_t buffersCreated = 0;
    // The VLC block is laid out once, from the first picture's parameters.
    bool vlcTablesReversible = false;
    uint8_t lastTarget = 255;
    uint8_t lastWasField = 0;

private:
    uint32_t createAllocation(MM_ALLOCATION_V7Q* a, uint32_t bytes, uint32_t pool, const char* name);
    void releaseMpeg4Allocations();
    void runVectorCut(const DXVA_PicParams_MPEG4Part2& p);

    uint8_t* picParamsCopy_ = nullptr;
};

CIL2DecodeDevice* NewCIL2DecodeDevice_MPEG4(uint32_t storedType);
