// The JPEG records the front end writes and the JPEG decode device reads:
// the 72-byte picture record (little-endian, byte-packed), the 274-byte
// Huffman table record and the quantisation tables.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct JpegPicParams {
    uint32_t picWidthMinus1;
    uint32_t picHeightMinus1;
    uint32_t picWidthMinus1Copy;  // the front end repeats the size here
    uint32_t picHeightMinus1Copy;
    uint32_t mcuColumnsMinus1;
    uint32_t mcuRowsMinus1;
    uint8_t bProgressiveFlag;
    uint8_t bBaselineFlag;
    uint8_t bNumofScans;
    uint8_t bNumofComponents;
    uint8_t bNumofBlocksPerMCU;
    uint8_t bScanIndex;
    uint8_t bMCUFormat;  // the sampling of the picture (JPEG_MCU_*)
    uint8_t bNumofDequantTable;
    uint8_t bNumofDCHuffmanTable;
    uint8_t bNumofACHuffmanTable;
    // The component of each block of an MCU. The front end writes up to ten
    // entries here; the last four bytes are then the scan's spectral
    // selection and approximation.
    uint8_t blockComponent[6];
    uint8_t bSs;
    uint8_t bSe;
    uint8_t bAh;
    uint8_t bAl;
    uint8_t bComponentParam[3];  // bits 0-1 quantisation table, 2-3 DC table, 4-5 AC table
    uint8_t reserved;
    uint32_t restartColumns;
    uint32_t restartRows;
    uint32_t dwStartXofFirstMCUinScan;
    uint32_t dwStartYofFirstMCUinScan;
    uint8_t hSamplingFactor0;
    uint8_t vSamplingFactor0;
    uint8_t samplingCode;
    uint8_t bOutputFormat;     // 0, 1 or 2
    uint32_t restartInterval;  // 0xFFFF without restart markers
};

// One Huffman table of the SLCT record: byte 0 unused, the code counts of
// lengths 1..16, the symbols in code order (12 for DC, 162 for AC tables).
struct JpegHuffmanRecord {
    uint8_t unused;
    uint8_t bits[16];
    uint8_t values[256];
    uint8_t unused2;
};

#pragma pack(pop)

static_assert(sizeof(JpegPicParams) == 72, "JPEG picture record");
static_assert(offsetof(JpegPicParams, mcuColumnsMinus1) == 16, "MCU columns");
static_assert(offsetof(JpegPicParams, bProgressiveFlag) == 24, "flags");
static_assert(offsetof(JpegPicParams, bNumofComponents) == 27, "components");
static_assert(offsetof(JpegPicParams, bMCUFormat) == 30, "MCU format");
static_assert(offsetof(JpegPicParams, bNumofDequantTable) == 31, "quantisation tables");
static_assert(offsetof(JpegPicParams, bNumofDCHuffmanTable) == 32, "DC tables");
static_assert(offsetof(JpegPicParams, blockComponent) == 34, "block components");
static_assert(offsetof(JpegPicParams, bSs) == 40, "spectral selection");
static_assert(offsetof(JpegPicParams, bComponentParam) == 44, "component tables");
static_assert(offsetof(JpegPicParams, restartColumns) == 48, "restart columns");
static_assert(offsetof(JpegPicParams, restartRows) == 52, "restart rows");
static_assert(offsetof(JpegPicParams, dwStartXofFirstMCUinScan) == 56, "first MCU");
static_assert(offsetof(JpegPicParams, hSamplingFactor0) == 64, "sampling factors");
static_assert(offsetof(JpegPicParams, samplingCode) == 66, "sampling code");
static_assert(offsetof(JpegPicParams, bOutputFormat) == 67, "output format");
static_assert(offsetof(JpegPicParams, restartInterval) == 68, "restart interval");
static_assert(sizeof(JpegHuffmanRecord) == 274, "Huffman table record");

constexpr uint32_t JPEG_HUFFMAN_RECORD_BYTES = 274;
constexpr uint32_t JPEG_QUANT_TABLE_BYTES = 64;
constexpr uint32_t JPEG_DC_SYMBOLS = 12;
constexpr uint32_t JPEG_AC_SYMBOLS = 162;
constexpr uint32_t JPEG_NO_RESTART = 0xFFFF;
