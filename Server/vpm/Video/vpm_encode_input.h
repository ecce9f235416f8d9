// Encoder input conversion: a CPU picture rearranged into the layouts the
// video engine's encoders read (the tiled 4:2:0 layout, packed 4:2:2, packed
// 32-bit rows on 256-byte pitches, field rows), by encoder device type, and
// pushed through a temporary allocation and a VPP copy when compressed
// encoder input is on. The register-script path of video processing feeds
// encoders this way; the converters trust the caller's sizes (the
// destination holds the whole target layout).
#pragma once

#include <cstdint>

#include "core/chip/mm_chip.h"

struct CIL2Server_v7q;
struct RM_RESOURCE_V7Q;
class VPM9_MemMan_v7q;

struct VatUploadRecord {
    VPM9_MemMan_v7q* memMan;
    CIL2Server_v7q* server;
    MM_ALLOCATION_V7Q temporary;  // empty while its handle is null
    uint8_t uploadedThroughTemp;
};

// The byte offset of luma sample (x, y), and of chroma column c of plane
// (0 first, 1 second) on image row Y, in the tiled layout of a picture
// tilesPerRow tiles wide.
uint32_t vpmi9_TiledLumaOffset(uint32_t x, uint32_t y, uint32_t tilesPerRow);
uint32_t vpmi9_TiledChromaOffset(uint32_t c, uint32_t Y, uint32_t plane, uint32_t tilesPerRow);
// The 4 KB swizzle of a tiled offset.
uint32_t vpmi9_Swizzle4KB(uint32_t offset);

void vpmi9_TileYuv420(uint32_t width, uint32_t height, const uint8_t* source, uint8_t* destination, uint32_t swizzle);
void vpmi9_Yuv420ToPacked422(uint32_t width, uint32_t height, const uint8_t* source, uint8_t* destination);
void vpmi9_Yuv422ToPacked422(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination);
void vpmi9_SplitFieldRows(uint32_t width, uint32_t height, uint8_t* buffer, uint32_t top);
void vpmi9_UploadThroughTempAllocation(VatUploadRecord* record, uint32_t length, const uint8_t* source,
                                       const void* copyContext, RM_RESOURCE_V7Q* target);
// What a conversion of an encoder's picture parameters does, and the bytes
// it reads from its source and writes to its destination.
struct VpmConversion {
    enum Kind : uint8_t { None, Copy, SkipHeader, Rows32, Packed422, Packed420, Tiled420 } kind;
    uint32_t width, height;      // samples (rows, for Rows32)
    uint32_t firstRow, rowStep;  // Rows32
    uint8_t fields, topField;    // packed rows spread into the rows of one field
    uint32_t uploadBytes;        // tiled with compressed input: bytes pushed through the temporary allocation
    uint64_t sourceBytes, destinationBytes;
};
// The conversion of a picture of encoder device type `type` whose picture
// parameters p are parameterBytes long; length is the caller's data length
// (plain copies). False when the parameters are too short for the type, or
// name a picture wider or taller than 2^20 samples.
bool vpmi9_PlanConversion(uint32_t type, const uint8_t* p, uint32_t parameterBytes, uint32_t length, bool compressInput,
                          VpmConversion* out);
void vpmi9_ConvertAndUploadSurface(VatUploadRecord* record, uint32_t deviceType, const uint8_t* source,
                                   uint8_t* destination, const uint8_t* pictureParameters, uint32_t swizzle,
                                   uint32_t length, const void* copyContext, RM_RESOURCE_V7Q* target);
