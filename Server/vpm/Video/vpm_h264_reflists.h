// The initial reference picture lists of H.264 (list P for P and SP slices,
// lists 0 and 1 for B slices) worked out on the CPU from the picture
// parameters before each picture goes to the engine, the list modification
// of the standard, and the bit count the H.264 and HEVC devices share.
#pragma once

#include <cstdint>

struct DXVA_PicParams_H264;

// One field (or the frame) of a reference.
struct H264FieldRecord {
    int32_t poc;
    int32_t unused0, unused1;
    int32_t pocCopy;
    int32_t unused2;
    int32_t picNum;
    int32_t longTermPicNum;
    int32_t longTermFrameIdx;
    int32_t isLongTerm;
    int32_t isReference;
    uint8_t bufferIndex;
    uint8_t bottomField;
};

// One short-term or long-term reference of the decoded-picture buffer.
struct H264RefRecord {
    int32_t kind;      // 3 frame or pair; 1 or 2 the other field of the current frame
    int32_t refFlags;  // bit 0 top, bit 1 bottom
    int32_t refFlagsCopy;
    int32_t frameNum;
    int32_t frameNumWrap;
    int32_t longTermFrameIdx;
    int32_t framePoc;
    H264FieldRecord frame;
    H264FieldRecord top;
    H264FieldRecord bottom;
};

// The reference information of one buffer index; the list modification
// reads the same records as its reference table.
struct H264RefInfo {
    uint32_t kind;  // non-zero: valid
    uint8_t bufferIndex;
    uint8_t refBits;  // bit 0 long-term, bits 1-2 the reference's refFlags
    uint16_t unused;
    int32_t topNum;
    int32_t bottomNum;
};
static_assert(sizeof(H264RefInfo) == 16, "reference information entry");

constexpr uint32_t H264_MAX_REFS = 16;
constexpr uint32_t H264_REF_INFO_ENTRIES = 51;
constexpr uint32_t H264_LIST_BYTES = 33;
constexpr uint8_t H264_NO_BUFFER = 0xFF;

// The decoded-picture buffer of one picture: cleared before every picture.
struct H264Dpb {
    H264RefRecord shortTerm[H264_MAX_REFS];
    H264RefRecord longTerm[H264_MAX_REFS];
    uint32_t shortCount;
    uint32_t longCount;
};

// The three initial lists: list P at 0, B list 0 at 33, B list 1 at 66.
struct H264InitialLists {
    uint8_t entries[3 * H264_LIST_BYTES];
    uint32_t counts[3];
};

// Fills the records and the information table (indexed by buffer index)
// from the picture parameters. refBufferIndex[i] is the device's buffer
// index of RefFrameList[i] (H264_NO_BUFFER: none); currBufferIndex that of
// the current picture.
void vpmi9_H264BuildDpb(H264Dpb* dpb, const DXVA_PicParams_H264* params, const uint8_t refBufferIndex[16],
                        uint8_t currBufferIndex, H264RefInfo info[H264_REF_INFO_ENTRIES]);
// The three lists from the records; always 0.
uint32_t vpmi9_H264InitRefLists(const H264Dpb* dpb, const DXVA_PicParams_H264* params, H264InitialLists* lists);
// Field alternation of sorted records (parity 1 top, 2 bottom); appends to
// list at *count, never beyond H264_LIST_BYTES.
void vpmi9_H264InterleaveFields(uint32_t parity, const H264RefRecord* const* sorted, uint32_t count, uint8_t* list,
                                uint32_t* listCount, bool longTerm);
// Modification of one list of num_ref_idx_active_minus1 + 1 entries by the
// commands of a slice header (ending with 3); the table has 16 entries.
void vpmi9_H264_SW(uint8_t* list, uint32_t* length, const DXVA_PicParams_H264* params, const H264RefInfo* table,
                   uint32_t numRefIdxActiveMinus1, const uint32_t* modificationIdc, const uint32_t* absDiffPicNumMinus1,
                   const uint32_t* longTermPicNum);
// The number of bits of n - 1 (0 for 1, 32 for 0).
uint32_t vpmi9_CeilLog2(uint32_t n);
