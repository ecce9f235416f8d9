// The pixel-store state: how client images are laid out when the GL reads
// them (unpack) and writes them (pack). glPixelStorei writes the records;
// the pixel path and the compressed texture commands read them.
#pragma once

#include <cstdint>

struct GLContext;

// Twelve words, in this order, for each direction.
struct PixelStoreRecord {
    int32_t alignment;
    int32_t swapBytes;  // 0 or 1
    int32_t lsbFirst;   // 0 or 1
    int32_t rowLength;
    int32_t skipRows;
    int32_t skipPixels;
    int32_t skipImages;
    int32_t imageHeight;
    int32_t compressedBlockWidth;
    int32_t compressedBlockHeight;
    int32_t compressedBlockDepth;
    int32_t compressedBlockSize;
};
static_assert(sizeof(PixelStoreRecord) == 12 * sizeof(int32_t));

struct PixelStoreRecords {
    PixelStoreRecord pack;
    PixelStoreRecord unpack;
};

// The defaults: alignment 4, everything else 0.
void pixelStoreDefaults(PixelStoreRecords* records);
// The unpack state client images are read with: the context's, or while a
// display list executes the tight state its stored images were written in
// (alignment 1, rows of the image's width, nothing skipped or swapped).
const PixelStoreRecord& unpackStateInForce(const GLContext* context);
// The field a pname names, null for a pname that is not pixel-store state.
int32_t* pixelStoreField(PixelStoreRecords* records, uint32_t pname);
// The integer a float parameter stands for: row lengths, skips, image
// heights, alignments and block sizes rounded half away from zero, the
// swap-bytes and LSB-first flags 0 or 1, others truncated.
int32_t pixelStoreFromFloat(uint32_t pname, float param);
// Tells the hardware layer the pixel-store state changed; the records are
// written by the entries.
void implPixelStorei(GLContext* context, uint32_t pname, int32_t param);
void implPixelStoref(GLContext* context, uint32_t pname, float param);
