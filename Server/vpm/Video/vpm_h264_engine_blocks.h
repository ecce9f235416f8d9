// The engine formats of H.264 decoding: the picture header and the slice
// blocks the H.264 microcode reads from a slot's command allocation, the
// initial reference list table, the macroblock-end table of the pre-pass
// job, the syntax-limit words the kickoff sends as a register block, and
// the fixed tables they carry. The builders fill the formats from the
// picture parameters and from what the decode device works out for the
// picture (addresses, counters, settings).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Server/vpm/Video/vpm_dxva_h264.h"
#include "Server/vpm/Video/vpm_h264_reflists.h"

struct MM_ALLOCATION_V7Q;
class VPM9_MemMan_v7q;

constexpr uint32_t H264_BLOCK_BYTES = 1024;  // the picture header and each slice block
constexpr uint32_t H264_BLOCK_DWORDS = H264_BLOCK_BYTES / 4;
constexpr uint32_t H264_CODING_TABLE_BYTES = 128;
constexpr uint32_t H264_CODING_TABLE_DWORD = 32;  // where the header carries it

// Byte offsets of the engine programs in the microcode allocation; the
// picture header and the command record select them.
enum : uint32_t {
    H264_PROGRAM_PREPASS = 0x5000,
    H264_PROGRAM_CABAC = 0xA000,
    H264_PROGRAM_CAVLC = 0xF000,
    H264_PROGRAM_FOURTH = 0x14000,
    H264_MICROCODE_BYTES = 102400,
};

// Dwords of the picture header (the others are 0 or an address pair).
enum : uint32_t {
    H264_HDR_BITSTREAM = 0,
    H264_HDR_PROGRAM = 2,   // 0x5000 CAVLC, 0xA000 CABAC
    H264_HDR_CONSTANT = 3,  // always 40
    H264_HDR_MAIN_TYPE9 = 4,
    H264_HDR_MB_STATS1 = 8,
    H264_HDR_COMMAND = 12,
    H264_HDR_INIT_REF_LIST = 14,
    H264_HDR_4KBUF = 16,
    H264_HDR_MAIN_TYPE26 = 18,
    H264_HDR_4KBUF_AGAIN = 20,
    H264_HDR_MAIN_TYPE21 = 22,
    H264_HDR_COMMAND_AGAIN = 24,
    H264_HDR_PICTURE_COUNTER = 26,
    H264_HDR_MULTI_SLICE = 27,
    H264_HDR_MB_STATS3 = 28,
    H264_HDR_YSUM = 30,
    H264_HDR_CURRENT = 128,
    H264_HDR_REFERENCES = 130,  // 16 pairs
    H264_HDR_MAIN_TYPE11 = 162,
};
constexpr uint32_t H264_REFERENCE_USAGE = 72;

// Byte offsets of a slice block's words.
enum : uint32_t {
    H264_SLC_LOCATION = 0,
    H264_SLC_SEMAPHORE = 36,  // two words, last slice only
    H264_SLC_NEXT_LOCATION = 44,
    H264_SLC_BIT_DEPTH = 56,
    H264_SLC_WIDTH_HIGH = 60,
    H264_SLC_PICTURE_FLAGS = 64,
    H264_SLC_SIZE_FLAGS = 68,
    H264_SLC_BYTES = 72,
    H264_SLC_REF_COUNTS = 76,
    H264_SLC_SEQ_FLAGS = 80,
    H264_SLC_SEQ_FIELDS = 84,
    H264_SLC_QP = 88,
    H264_SLC_CHROMA_QP = 92,
    H264_SLC_MAP_UNITS = 104,
    H264_SLC_CURRENT = 108,
    H264_SLC_CURR_POC_TOP = 112,
    H264_SLC_CURR_POC_BOTTOM = 116,
    H264_SLC_CONTROL = 120,
    H264_SLC_FRAME_SIZE = 124,
    H264_SLC_SCALING_4X4 = 256,
    H264_SLC_SCALING_8X8 = 352,
    H264_SLC_CHROMA_QP_TABLE = 640,
};
constexpr uint32_t H264_SLC_CONTROL_BASE = 0x01D90002;
constexpr uint32_t H264_LAST_SLICE_NEXT = 0xFFFFFFFF;

// One entry of an initial list as the engine reads it.
struct H264RefListEntry {
    uint8_t entry;      // bits 0-6 surface index, bit 7 bottom field
    uint8_t flags;      // bit 0 long-term, bit 1 top count negative, bit 2 bottom count negative
    uint8_t structure;  // of the reference's order-count record
    uint8_t unused;
    uint8_t position;     // bit 7 of entry, and the picture's position in RefFrameList
    uint8_t number[3];    // the low 24 bits of the picture number
    int32_t topOrder;     // top order count x 2
    int32_t bottomOrder;  // bottom order count x 2 + 1
};
constexpr uint32_t H264_REF_LIST_ENTRIES = 32;
struct H264RefListTable {
    H264RefListEntry lists[3][H264_REF_LIST_ENTRIES];  // P list 0, B list 0, B list 1
};
static_assert(sizeof(H264RefListEntry) == 16, "reference list entry");
static_assert(sizeof(H264RefListTable) == 1536, "reference list table");

// Order counts and structure of the picture held by a surface index.
struct H264PocRecord {
    uint8_t unused0;
    uint8_t structure;  // bits 0-1: 0 field, 1 frame, 2 MBAFF frame
    uint8_t unused1[6];
    int32_t top;
    int32_t bottom;
};
constexpr uint32_t H264_POC_RECORDS = 51;
static_assert(sizeof(H264PocRecord) * H264_POC_RECORDS == 816, "order-count table");

// Slice j + 1 of a picture for the pre-pass job.
struct H264MbEndEntry {
    uint32_t location;
    uint32_t index;
    uint32_t bitstreamAddress[2];
    uint32_t resultAddress[2];
    uint32_t zero[2];
};
static_assert(sizeof(H264MbEndEntry) == 32, "macroblock-end entry");
constexpr uint32_t H264_MB_END_ENTRIES = 200;
constexpr uint32_t H264_PREPASS_COMMAND_BYTES = 320;
constexpr uint32_t H264_PREPASS_TIMEOUT = 30000000;

// The syntax limits the engine checks the stream against: a value in bits
// 4-31 and a code in bits 0-3 per word.
constexpr uint32_t H264_SYNTAX_LIMIT_WORDS = 25;
struct H264SyntaxLimitTable {
    uint32_t words[H264_SYNTAX_LIMIT_WORDS];
};
extern const H264SyntaxLimitTable kH264SyntaxLimitsInitial;
// Rewrites the values of words 1 (picture macroblocks), 8 and 9 (width and
// height in macroblocks x 64), codes kept, values cut to 28 bits.
void vpmi9_H264SetSyntaxLimits(H264SyntaxLimitTable* table, uint32_t picMbs, uint32_t wmb, uint32_t hmb);

// The fixed tables.
struct H264CodingTable {
    uint8_t bytes[H264_CODING_TABLE_BYTES];
};
extern const H264CodingTable kH264CodingTableA;  // CABAC, forced initialisation
extern const H264CodingTable kH264CodingTableB;  // CABAC
extern const H264CodingTable kH264CodingTableC;  // CAVLC
constexpr uint32_t H264_4KBUF_BYTES = 96;
extern const uint8_t kH264Sur4KBufTable[H264_4KBUF_BYTES];
extern const uint32_t kH264ChromaQpTable[52];

// Derived picture values.
struct H264PictureSize {
    uint32_t wmb, hmb;  // frame size in macroblocks
    uint32_t picMbs;    // macroblocks of the picture (halved for a field)
    uint32_t mapUnits;
};
H264PictureSize vpmi9_H264PictureSize(const DXVA_PicParams_H264& p);

// What the picture header addresses. Every allocation may be null (its
// address stays 0). references[k] is the allocation of RefFrameList[k]'s
// picture, null for an unused entry.
struct H264HeaderInputs {
    MM_ALLOCATION_V7Q* command;  // the slot's SurCmd: the header's own buffer
    MM_ALLOCATION_V7Q* bitstream;
    MM_ALLOCATION_V7Q* main;  // SurfInternalWriteBuf
    uint32_t offsetType9, offsetType11, offsetType21, offsetType26;
    MM_ALLOCATION_V7Q* initRefList;
    MM_ALLOCATION_V7Q* buf4k;
    MM_ALLOCATION_V7Q* mbStats1;  // only with MbPerfDump
    MM_ALLOCATION_V7Q* mbStats3;
    MM_ALLOCATION_V7Q* ysum;  // only with YsumOutput
    MM_ALLOCATION_V7Q* current;
    MM_ALLOCATION_V7Q* references[16];
    uint32_t pictureCounter;
    uint32_t sliceCount;
    bool cabac;
    bool forceInitForHwMatch;  // QVDW_OCL_FORCE_INIT_FOR_HW_MATCH
};
const uint8_t* vpmi9_H264CodingTable(bool cabac, bool forceInitForHwMatch);
// Writes block 0 (and the coding table) into header; the addresses go
// through the memory manager so the engine sees the real ones.
void BuildH264PictureHeader(VPM9_MemMan_v7q* memMan, uint32_t header[H264_BLOCK_DWORDS], const H264HeaderInputs& in);

// What a slice block holds besides the picture parameters.
struct H264SliceInputs {
    uint32_t index;
    uint32_t location;
    uint32_t bytes;
    uint32_t nextLocation;  // H264_LAST_SLICE_NEXT for the last slice
    bool last;
    uint32_t semaphoreQueue;  // the device's second queue id
    uint32_t fenceCounter;
    uint8_t mappedCurrPic;
    bool enable4KBMemSwizzle, video48KBSram, ysumOutput, mbPerfDump;
    bool uncompressedTarget;  // bit 4 of the render target's compression byte
};
void BuildH264SliceBlock(const DXVA_PicParams_H264& p, const DXVA_Qmatrix_H264& scaling, const H264SliceInputs& in,
                         uint8_t block[H264_BLOCK_BYTES]);

// The three initial lists in the engine's form. The table is rewritten in
// place: entries past a list's end keep what earlier pictures left there.
void BuildH264RefListTable(H264RefListTable* table, const H264InitialLists& lists, const DXVA_PicParams_H264& p,
                           const uint8_t mappedRefPic[16], const H264RefInfo info[H264_REF_INFO_ENTRIES],
                           uint32_t maxRefFrames, const H264PocRecord poc[H264_POC_RECORDS]);

// Entry j (slice j + 1) of the macroblock-end table; the two addresses go
// through the memory manager, with the table allocation as their buffer.
void WriteH264MbEndEntry(VPM9_MemMan_v7q* memMan, H264MbEndEntry* table, uint32_t j, uint32_t location,
                         MM_ALLOCATION_V7Q* tableAllocation, MM_ALLOCATION_V7Q* bitstream, MM_ALLOCATION_V7Q* main,
                         uint32_t offsetType21);

// The time the engine is expected to take for a slice of b bytes over x
// macroblocks (the kickoff's time-out word).
uint32_t vpmi9_H264EstimateDecodeTime(uint32_t bytes, uint32_t macroblocks);

// One failing range check of the picture parameters.
struct H264ParameterReject {
    bool rejected;
    const char* name;
    int32_t value;
    int32_t low;   // form A only
    int32_t high;  // the bound of form B
    bool formB;
};
struct H264CheckLimits {
    uint32_t deviceWidth, deviceHeight;
    uint32_t targetWidth, targetHeight;  // the render target's first sub-resource
    uint32_t subResourceCount;           // of the render target
    uint32_t maxRefFrames;
    bool scriptDriven;
};
H264ParameterReject vpmi9_H264CheckPictureParameters(const DXVA_PicParams_H264& p, const H264CheckLimits& limits);
// The message of a rejection (ends with "\n").
void vpmi9_H264FormatReject(const H264ParameterReject& reject, char* out, size_t size);
