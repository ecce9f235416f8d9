// The MPEG-4 part 2 records the VDPAU front end writes for the MPEG-4
// decode device: the 44-byte picture parameters (the DXVA picture-parameter
// size, laid out for MPEG-4), the matrix pair and the video-packet entry.
// Little-endian, byte-packed.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Bits of DXVA_PicParams_MPEG4Part2::bFlags.
enum : uint8_t {
    MPEG4_PIC_SHORT_VIDEO_HEADER = 1u << 0,
    MPEG4_PIC_INTERLACED = 1u << 1,
    MPEG4_PIC_QUANT_TYPE = 1u << 2,
    MPEG4_PIC_QUARTER_SAMPLE = 1u << 3,
    MPEG4_PIC_DATA_PARTITIONED = 1u << 4,
    MPEG4_PIC_REVERSIBLE_VLC = 1u << 5,
    MPEG4_PIC_ALTERNATE_VERTICAL_SCAN = 1u << 6,
    MPEG4_PIC_ALWAYS = 1u << 7,
};

// The first 20 bytes keep the positions of DXVA_PictureParameters.
struct DXVA_PicParams_MPEG4Part2 {
    uint16_t wDecodedPictureIndex;
    uint16_t wDeblockedPictureIndex;    // checked only
    uint16_t wForwardRefPictureIndex;   // 0xFFFF: no forward reference
    uint16_t wBackwardRefPictureIndex;  // 0xFFFF: no backward reference
    uint16_t wPicWidth;                 // pixels
    uint16_t wPicHeight;
    uint8_t bMacroblockWidthMinus1;
    uint8_t bMacroblockHeightMinus1;
    uint8_t bBlockWidthMinus1;
    uint8_t bBlockHeightMinus1;
    uint8_t bBPPminus1;
    uint8_t bPicStructure;
    uint8_t bSecondField;
    uint8_t bRcontrol;
    int32_t TRD;  // first field
    int32_t TRB;
    int32_t TRD2;  // second field, doubled
    int32_t TRB2;
    // Bit 0: the top field first (interlaced pictures: it sets which field
    // distances a field-predicted direct macroblock scales by).
    uint8_t bFieldOrder;
    uint8_t Reserved0[3];
    uint8_t bFlags;
    uint8_t Reserved1[3];
};

struct DXVA_QmatrixData_MPEG4Part2 {
    uint8_t bIntraMatrix[64];  // raster order
    uint8_t bNonIntraMatrix[64];
};

// Bits of DXVA_VideoPacket_MPEG4Part2::wVopWord.
enum : uint16_t {
    MPEG4_VOP_INTRA_DC_VLC_THR_SHIFT = 0,  // three bits
    MPEG4_VOP_FCODE_FORWARD_SHIFT = 3,     // three bits
    MPEG4_VOP_FCODE_BACKWARD_SHIFT = 6,    // three bits
    MPEG4_VOP_CODING_TYPE_SHIFT = 9,       // two bits
};

struct DXVA_VideoPacket_MPEG4Part2 {
    uint16_t wMacroblockX;
    uint16_t wMacroblockY;
    uint32_t dwPacketBitsInBuffer;
    uint32_t dwPacketDataLocation;  // byte offset in the bitstream
    uint8_t bMBBitOffset;           // bit of the first macroblock within that byte
    uint8_t Reserved0[3];
    uint16_t wNumberMBsInPacket;
    uint16_t wQuantizerScale;
    uint16_t wVopWord;
    uint8_t Reserved1[16];
};

#pragma pack(pop)

static_assert(sizeof(DXVA_PicParams_MPEG4Part2) == 44, "MPEG-4 part 2 picture parameters");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, wDeblockedPictureIndex) == 2, "deblocked index");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, wForwardRefPictureIndex) == 4, "forward index");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, wBackwardRefPictureIndex) == 6, "backward index");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, wPicWidth) == 8, "width");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, wPicHeight) == 10, "height");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, bMacroblockWidthMinus1) == 12, "sizes");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, bPicStructure) == 17, "picture structure");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, bSecondField) == 18, "second field");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, bRcontrol) == 19, "rounding control");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, TRD) == 20, "TRD");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, TRB) == 24, "TRB");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, TRD2) == 28, "TRD of the second field");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, TRB2) == 32, "TRB of the second field");
static_assert(offsetof(DXVA_PicParams_MPEG4Part2, bFlags) == 40, "flags");
static_assert(sizeof(DXVA_QmatrixData_MPEG4Part2) == 128, "MPEG-4 part 2 matrices");
static_assert(sizeof(DXVA_VideoPacket_MPEG4Part2) == 38, "MPEG-4 part 2 video-packet entry");
static_assert(offsetof(DXVA_VideoPacket_MPEG4Part2, dwPacketBitsInBuffer) == 4, "packet bits");
static_assert(offsetof(DXVA_VideoPacket_MPEG4Part2, dwPacketDataLocation) == 8, "packet location");
static_assert(offsetof(DXVA_VideoPacket_MPEG4Part2, bMBBitOffset) == 12, "macroblock bit offset");
static_assert(offsetof(DXVA_VideoPacket_MPEG4Part2, wNumberMBsInPacket) == 16, "macroblocks");
static_assert(offsetof(DXVA_VideoPacket_MPEG4Part2, wQuantizerScale) == 18, "quantiser scale");
static_assert(offsetof(DXVA_VideoPacket_MPEG4Part2, wVopWord) == 20, "VOP word");
