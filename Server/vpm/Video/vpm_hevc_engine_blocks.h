// The engine formats of HEVC decoding: the picture descriptor the HEVC
// microcode reads from a slot's command allocation, the initial reference
// list table, the tile table with its Z-scan table, and the syntax-limit
// words the kickoff sends as a register block. The builders fill them from
// the picture parameters and from what the decode device works out for the
// picture (addresses, counters, settings); the picture-parameter checks
// decide whether a picture goes to the engine at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Server/vpm/Video/vpm_dxva_hevc.h"

struct MM_ALLOCATION_V7Q;
class VPM9_MemMan_v7q;

// Per-slot and per-device allocation sizes.
enum : uint32_t {
    HEVC_COMMAND_BYTES = 41024,    // SurCmd: the picture descriptor
    HEVC_QMATRIX_BYTES = 1024,     // SurQMatrix
    HEVC_TILE_TABLE_BYTES = 236,   // SurCmdMBEndAddr
    HEVC_REF_LIST_BYTES = 256,     // SurInitRefList
    HEVC_MICROCODE_BYTES = 8316,   // SurIns, rounded up to 256 when allocated
    HEVC_COMMAND_PARAMETER = 640,  // the byte of the descriptor where the engine starts reading
    HEVC_DECODE_TIME = 100000000,  // the expected time of every picture
    HEVC_DESCRIPTOR_DWORDS = 168,  // the dwords the descriptor may write
    HEVC_REFERENCE_SLOTS = 16,     // 15 list positions and the default reference
    HEVC_REFERENCE_USAGE = 72,     // usage code of the reference addresses
    HEVC_FILLER_BYTE = 0xCC,
};

// Dwords of the picture descriptor (pairs hold an address).
enum : uint32_t {
    HEVC_DSC_ZERO = 0,  // two dwords of 0
    HEVC_DSC_REF_LIST = 2,
    HEVC_DSC_MAIN_TYPE10 = 4,
    HEVC_DSC_MAIN_TYPE9 = 6,
    HEVC_DSC_TILE_TABLE = 8,
    HEVC_DSC_CONSTANT = 11,  // 0x01000000
    HEVC_DSC_SIZE_FORMAT = 12,
    HEVC_DSC_BLOCK_SIZES = 13,
    HEVC_DSC_PICTURE_TOOLS = 14,
    HEVC_DSC_SLICE_SYNTAX = 15,
    HEVC_DSC_SLICE_SYNTAX2 = 16,
    HEVC_DSC_OFFSETS = 17,
    HEVC_DSC_TILES = 18,
    HEVC_DSC_CURRENT_POC = 19,
    HEVC_DSC_CTB_ROWS = 20,
    HEVC_DSC_FILTER = 21,
    HEVC_DSC_PICTURE_SIZE = 23,
    HEVC_DSC_MAIN_TYPE12 = 24,
    HEVC_DSC_MAIN_TYPE11 = 26,
    HEVC_DSC_CONTROL = 28,
    HEVC_DSC_BIT_DEPTH = 30,
    HEVC_DSC_PICTURE_COUNTER = 31,
    HEVC_DSC_QMATRIX = 32,
    HEVC_DSC_CURRENT = 34,
    HEVC_DSC_MAIN_TYPE13 = 36,
    HEVC_DSC_MB_STATS1 = 40,
    HEVC_DSC_MB_STATS3 = 42,
    HEVC_DSC_YSUM = 44,
    HEVC_DSC_REFERENCES = 46,  // 16 pairs
    HEVC_DSC_FILLER = 128,     // 32 dwords of 0xCC bytes
    HEVC_DSC_SELF = 160,       // where the engine starts: the descriptor's own address
    HEVC_DSC_STREAM_BYTES = 162,
    HEVC_DSC_CTB_COUNT = 163,
    HEVC_DSC_SEMAPHORE = 164,
    HEVC_DSC_BITSTREAM = 166,
};
constexpr uint32_t HEVC_DSC_CONSTANT_VALUE = 0x01000000;
constexpr uint32_t HEVC_DSC_CONTROL_BASE = 0x01D90002;
constexpr uint32_t HEVC_DSC_FILTER_ONES = 0x3F000000;
static_assert(HEVC_DSC_SELF * 4 == HEVC_COMMAND_PARAMETER, "the engine starts at the descriptor's own address");

// Initial reference lists: entry word bits 0-7 the picture's mapped byte
// (surface index, long-term bit), bits 8-15 the L0 position holding the
// same picture; unused positions are 0.
struct HevcRefListTable {
    uint32_t l0Entry[16];
    int32_t l0OrderCount[16];
    uint32_t l1Entry[16];
    int32_t l1OrderCount[16];
};
static_assert(sizeof(HevcRefListTable) == HEVC_REF_LIST_BYTES, "reference list table");
static_assert(offsetof(HevcRefListTable, l1Entry) == 128, "list 1");

// Tile boundaries in luma samples, then the constant Z-scan table.
struct HevcZScanPair {
    uint8_t x, y;
};
constexpr uint32_t HEVC_TILE_COLUMNS = 32, HEVC_TILE_ROWS = 22;
struct HevcTileTable {
    uint16_t columnEnd[HEVC_TILE_COLUMNS];
    uint16_t rowEnd[HEVC_TILE_ROWS];
    HevcZScanPair zScan[64];
};
static_assert(sizeof(HevcTileTable) == HEVC_TILE_TABLE_BYTES, "tile table");
static_assert(offsetof(HevcTileTable, rowEnd) == 64, "row ends");
static_assert(offsetof(HevcTileTable, zScan) == 108, "Z-scan table");
extern const HevcZScanPair kHevcZScanTable[64];

// The syntax limits the engine checks the stream against: a value in bits
// 4-31 and a code in bits 0-3 per word.
constexpr uint32_t HEVC_SYNTAX_LIMIT_WORDS = 25;
struct HevcSyntaxLimitTable {
    uint32_t words[HEVC_SYNTAX_LIMIT_WORDS];
};
extern const HevcSyntaxLimitTable kHevcSyntaxLimitsInitial;

// What the pictures' sizes come to.
struct HevcPictureGeometry {
    uint32_t minCbLog2, ctbLog2;
    uint32_t width, height;  // W and H in luma samples
    uint32_t ctbSize;
    uint32_t widthCtbs, heightCtbs;  // WCtb, HCtb
    uint32_t numPicTotalCurr;        // entries of the three sets before their first 0xFF
};
HevcPictureGeometry vpmi9_HevcGeometry(const DXVA_PicParams_HEVC& p);
// The bits needed for the values 0..n-1: 0 for 1, 32 for 0.
uint32_t vpmi9_HevcCeilLog2(uint32_t n);

// Rewrites the values of words 7, 19, 21, 22 and 23 for a picture (codes
// kept, values cut to 28 bits); words 21-23 keep their value when their
// rule does not apply.
void vpmi9_HevcSetSyntaxLimits(HevcSyntaxLimitTable* table, const DXVA_PicParams_HEVC& p, const HevcPictureGeometry& g);

// The initial lists of a picture. mappedRefPic is per RefPicList position
// (0xFF unused); references[p] is the allocation of RefPicList[p]'s
// picture. slots receives the 16 reference address slots: list positions
// 0-14, then the default reference (the first list entry, or the current
// picture when there is none). In replay mode the lists stay empty.
void vpmi9_HevcBuildRefLists(const DXVA_PicParams_HEVC& p, const uint8_t mappedRefPic[16],
                             MM_ALLOCATION_V7Q* const references[16], MM_ALLOCATION_V7Q* current, bool replay,
                             HevcRefListTable* table, MM_ALLOCATION_V7Q* slots[HEVC_REFERENCE_SLOTS]);

// Column and row ends of the picture's tiles (the table is left as it is
// without tiles); with errorDetect the Z-scan table is copied in too.
void vpmi9_HevcBuildTileTable(const DXVA_PicParams_HEVC& p, const HevcPictureGeometry& g, bool errorDetect,
                              HevcTileTable* table);

// What the descriptor addresses and counts besides the picture parameters.
// Optional allocations may be null (their address words stay as they were).
struct HevcDescriptorInputs {
    MM_ALLOCATION_V7Q* command;  // the slot's SurCmd: the descriptor's own buffer
    MM_ALLOCATION_V7Q* refList;
    MM_ALLOCATION_V7Q* tileTable;
    MM_ALLOCATION_V7Q* qmatrix;
    MM_ALLOCATION_V7Q* main;  // SurfInternalWriteBuf
    uint32_t offsetType9, offsetType10, offsetType11, offsetType12, offsetType13;
    MM_ALLOCATION_V7Q* current;
    MM_ALLOCATION_V7Q* mbStats1;  // only with MbPerfDump
    MM_ALLOCATION_V7Q* mbStats3;
    MM_ALLOCATION_V7Q* ysum;  // only with YsumOutput
    MM_ALLOCATION_V7Q* slots[HEVC_REFERENCE_SLOTS];
    MM_ALLOCATION_V7Q* bitstream;
    uint32_t bitstreamBytes;  // BITS size
    uint32_t firstSliceLocation;
    uint32_t currentSurfaceIndex;
    uint32_t pictureCounter;
    uint32_t semaphoreQueue;  // the device's second queue id
    uint32_t fenceBase;
    bool enable4KBMemSwizzle, video48KBSram, ysumOutput, mbPerfDump;
    bool uncompressedTarget;  // bit 4 of the render target's compression byte
};
// Writes the listed dwords of the descriptor; the addresses go through the
// memory manager so the engine sees the real ones.
void BuildHevcPictureDescriptor(VPM9_MemMan_v7q* memMan, uint32_t* descriptor, const DXVA_PicParams_HEVC& p,
                                const HevcPictureGeometry& g, const HevcDescriptorInputs& in);

// Sizes of the buffer types of the main allocation for a device size.
struct HevcMainBufferSizes {
    uint32_t type9, type10, type11, type12, type13;
};
HevcMainBufferSizes vpmi9_HevcMainBufferSizes(uint32_t width, uint32_t height, uint32_t surfaces, bool highBitDepth);

// One failing range check of the picture parameters, in one of three
// forms: A "in the range low,high", B "< high", C "> low".
enum HevcRejectForm : uint8_t { HEVC_REJECT_RANGE, HEVC_REJECT_BELOW, HEVC_REJECT_ABOVE };
struct HevcParameterReject {
    bool rejected;
    const char* name;
    int32_t value;
    int32_t low;
    int32_t high;
    HevcRejectForm form;
};
struct HevcCheckLimits {
    uint32_t deviceWidth, deviceHeight;
    uint32_t targetWidth, targetHeight;      // the render target's first sub-resource
    uint32_t subResourceCount;               // of the render target
    uint32_t referenceSubResourceCount[16];  // of reference resource i
    bool scriptDriven;
};
HevcParameterReject vpmi9_HevcCheckPictureParameters(const DXVA_PicParams_HEVC& p, const HevcCheckLimits& limits);
// The message of a rejection (ends with "\n").
void vpmi9_HevcFormatReject(const HevcParameterReject& reject, char* out, size_t size);
