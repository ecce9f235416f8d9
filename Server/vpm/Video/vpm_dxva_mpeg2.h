// The MPEG-2 and VC-1 records the front ends write and the MPEG-2 and VC-1
// decode devices read: picture parameters, quantisation matrices and the
// slice entry, in the DXVA layouts (little-endian, byte-packed).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct DXVA_PictureParameters {
    uint16_t wDecodedPictureIndex;
    uint16_t wDeblockedPictureIndex;
    uint16_t wForwardRefPictureIndex;   // 0xFFFF: no forward reference
    uint16_t wBackwardRefPictureIndex;  // 0xFFFF: no backward reference
    uint16_t wPicWidthInMBminus1;       // VC-1 advanced profile: width in pixels minus 1
    uint16_t wPicHeightInMBminus1;      // VC-1 advanced profile: height in pixels minus 1
    uint8_t bMacroblockWidthMinus1;
    uint8_t bMacroblockHeightMinus1;
    uint8_t bBlockWidthMinus1;
    uint8_t bBlockHeightMinus1;
    uint8_t bBPPminus1;
    uint8_t bPicStructure;  // 1 top field, 2 bottom field, 3 frame
    uint8_t bSecondField;
    uint8_t bPicIntra;
    uint8_t bPicBackwardPrediction;
    uint8_t bBidirectionalAveragingMode;
    uint8_t bMVprecisionAndChromaRelation;
    uint8_t bChromaFormat;
    uint8_t bPicScanFixed;
    uint8_t bPicScanMethod;
    uint8_t bPicReadbackRequests;
    uint8_t bRcontrol;
    uint8_t bPicSpatialResid8;
    uint8_t bPicOverflowBlocks;
    uint8_t bPicExtrapolation;
    uint8_t bPicDeblocked;
    uint8_t bPicDeblockConfined;
    uint8_t bPic4MVallowed;
    uint8_t bPicOBMC;
    uint8_t bPicBinPB;
    uint8_t bMV_RPS;
    uint8_t bReservedBits;
    uint16_t wBitstreamFcodes;
    uint16_t wBitstreamPCEelements;
    uint8_t bBitstreamConcealmentNeed;
    uint8_t bBitstreamConcealmentMethod;
};

// Matrix 0 intra luma, 1 non-intra luma, 2 intra chroma, 3 non-intra chroma;
// bNewQmatrix[i] says matrix i is loaded.
struct DXVA_QmatrixData {
    uint8_t bNewQmatrix[4];
    uint16_t Qmatrix[4][64];
};

struct DXVA_SliceInfo {
    uint16_t wHorizontalPosition;  // first macroblock column
    uint16_t wVerticalPosition;    // macroblock row
    uint32_t dwSliceBitsInBuffer;
    uint32_t dwSliceDataLocation;  // byte offset of the slice in the bitstream
    uint8_t bStartCodeBitOffset;
    uint8_t bReservedBits;
    uint16_t wMBbitOffset;  // bit offset of the first macroblock from the slice start
    uint16_t wNumberMBsInSlice;
    uint16_t wQuantizerScaleCode;
    uint16_t wBadSliceChopping;
};

#pragma pack(pop)

static_assert(sizeof(DXVA_PictureParameters) == 44, "DXVA picture parameters");
static_assert(offsetof(DXVA_PictureParameters, wForwardRefPictureIndex) == 4, "forward reference");
static_assert(offsetof(DXVA_PictureParameters, wBackwardRefPictureIndex) == 6, "backward reference");
static_assert(offsetof(DXVA_PictureParameters, wPicWidthInMBminus1) == 8, "width");
static_assert(offsetof(DXVA_PictureParameters, wPicHeightInMBminus1) == 10, "height");
static_assert(offsetof(DXVA_PictureParameters, bMacroblockWidthMinus1) == 12, "macroblock width");
static_assert(offsetof(DXVA_PictureParameters, bBPPminus1) == 16, "bits per pixel");
static_assert(offsetof(DXVA_PictureParameters, bPicStructure) == 17, "picture structure");
static_assert(offsetof(DXVA_PictureParameters, bSecondField) == 18, "second field");
static_assert(offsetof(DXVA_PictureParameters, bPicIntra) == 19, "intra");
static_assert(offsetof(DXVA_PictureParameters, bPicBackwardPrediction) == 20, "backward prediction");
static_assert(offsetof(DXVA_PictureParameters, bBidirectionalAveragingMode) == 21, "averaging mode");
static_assert(offsetof(DXVA_PictureParameters, bChromaFormat) == 23, "chroma format");
static_assert(offsetof(DXVA_PictureParameters, bPicScanFixed) == 24, "scan fixed");
static_assert(offsetof(DXVA_PictureParameters, bPicScanMethod) == 25, "scan method");
static_assert(offsetof(DXVA_PictureParameters, bPicSpatialResid8) == 28, "spatial resid8");
static_assert(offsetof(DXVA_PictureParameters, bPicOverflowBlocks) == 29, "overflow blocks");
static_assert(offsetof(DXVA_PictureParameters, bPicExtrapolation) == 30, "extrapolation");
static_assert(offsetof(DXVA_PictureParameters, bPicDeblocked) == 31, "deblocked");
static_assert(offsetof(DXVA_PictureParameters, bPicDeblockConfined) == 32, "deblock confined");
static_assert(offsetof(DXVA_PictureParameters, bPic4MVallowed) == 33, "4MV allowed");
static_assert(offsetof(DXVA_PictureParameters, bPicOBMC) == 34, "OBMC");
static_assert(offsetof(DXVA_PictureParameters, bPicBinPB) == 35, "BinPB");
static_assert(offsetof(DXVA_PictureParameters, bMV_RPS) == 36, "MV_RPS");
static_assert(offsetof(DXVA_PictureParameters, wBitstreamFcodes) == 38, "f codes");
static_assert(offsetof(DXVA_PictureParameters, wBitstreamPCEelements) == 40, "PCE elements");
static_assert(offsetof(DXVA_PictureParameters, bBitstreamConcealmentNeed) == 42, "concealment need");
static_assert(offsetof(DXVA_PictureParameters, bBitstreamConcealmentMethod) == 43, "concealment method");

static_assert(sizeof(DXVA_QmatrixData) == 516, "DXVA quantisation matrices");
static_assert(offsetof(DXVA_QmatrixData, Qmatrix) == 4, "matrices");

static_assert(sizeof(DXVA_SliceInfo) == 22, "DXVA slice entry");
static_assert(offsetof(DXVA_SliceInfo, wVerticalPosition) == 2, "vertical position");
static_assert(offsetof(DXVA_SliceInfo, dwSliceBitsInBuffer) == 4, "slice bits");
static_assert(offsetof(DXVA_SliceInfo, dwSliceDataLocation) == 8, "data location");
static_assert(offsetof(DXVA_SliceInfo, bStartCodeBitOffset) == 12, "start code bit offset");
static_assert(offsetof(DXVA_SliceInfo, wMBbitOffset) == 14, "macroblock bit offset");
static_assert(offsetof(DXVA_SliceInfo, wNumberMBsInSlice) == 16, "macroblocks in slice");
static_assert(offsetof(DXVA_SliceInfo, wQuantizerScaleCode) == 18, "quantiser scale code");
static_assert(offsetof(DXVA_SliceInfo, wBadSliceChopping) == 20, "bad slice chopping");
