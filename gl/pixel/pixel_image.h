// The pixel-conversion descriptor, one per context: every conversion of
// pixels (texture uploads and read-backs, imaging tables, the pixel
// rectangles) describes a source and a destination side in it, lays both
// out under their pixel-store sets and runs a list of per-row stages.
//
// Texture code fills the older client / texture view of the record (the
// client image and the level); its layouts map that view onto the source
// and destination sides (the level is the source during a read-back), so a
// level written in one format and read in another converts on the CPU.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gl/objects/format_desc.h"
#include "gl/pixel/stages/pixel_stages.h"

struct GLContext;

// A pixel-store set as a side of a conversion reads it.
struct PixelStoreLayout {
    int32_t swapBytes, lsbFirst, skipPixels, skipRows, skipImages, rowLength, imageHeight, alignment;
};
static_assert(sizeof(PixelStoreLayout) == 8 * sizeof(int32_t));

constexpr int32_t kPixelSpanPixels = 8192;
constexpr int32_t kPixelSpanBytes = kPixelSpanPixels * 4 * 4;
constexpr int32_t kPixelFinalStage = 14;

// Transfer kinds of a conversion.
enum : int32_t {
    kPixelTransferDraw = 1,
    kPixelTransferRead = 2,
    kPixelTransferCopy = 3,
    kPixelTransferCopyTex = 4,
    kPixelTransferSimple = 5,  // texture uploads and read-backs, clears, imaging tables
};

// What the stage choice of a read from memory into memory reads, beyond
// the pixel-transfer and imaging state (which must be at its defaults for
// a choice to be kept): both sides' formats, pixel-store sets, element
// layouts and alignment, the read-back copy's format and attachment, and
// the context's read clamp, float framebuffers and zoom. Every field is a
// whole 32- or 64-bit word, so two keys compare byte for byte.
struct PixelReadChoiceKey {
    int64_t dstRowStride;
    PixelStoreLayout srcStore, dstStore;
    uint32_t srcFormat, dstFormat, readFormat, readStorageFormat, readAttachment, hasReadData;
    int32_t srcElementSize, dstElementSize, srcElements, dstElements, srcPixelSize, dstPixelSize;
    int32_t srcPlain, dstPlain, width, dimensions;
    uint32_t rawElements, applyTransfer, readback, textureLuminance, tableScaleBiasActive, colorIndexRows, clampToDest;
    uint32_t srcMisaligned, dstMisaligned;
    uint32_t clampReadColor, readFloat, drawFloat, zoomXBits, pad;
};

// A read's stage choice kept with its key: every field the choice writes
// into the descriptor, restored when the next read's key is the same.
struct PixelKeptReadChoice {
    PixelReadChoiceKey key;
    PixelStage stages[16];
    void* convFilter;
    int32_t stageCount, transferKind, srcBlockRows, dstBlockRows, pixelsPerCall;
    int32_t srcElements, dstElements, srcSwapBytes, dstSwapBytes;
    uint8_t signedSource;
    uint8_t valid;
};

struct PixelImage {
    // Client side.
    int32_t width, height, depth;
    uint64_t clientAddress;
    FormatIndex clientFormat;
    uint32_t clientCount;    // 1
    uint32_t clientControl;  // cleared
    int32_t swapBytes, lsbFirst;
    int32_t skipPixels, skipRows, skipImages;
    int32_t rowLength, imageHeight, alignment;
    uint8_t unsignedNormalized, signedNormalized;
    int32_t compressedBlockSize, compressedBlockWidth, compressedBlockHeight, compressedBlockDepth;
    uint32_t conversionState;  // cleared
    float scale;               // 1.0
    // Texture side.
    FormatIndex destFormat;
    uint8_t* destData;
    uint32_t destControl;  // cleared
    uint32_t destCount;    // 1
    int32_t destX, destY, destZ;
    int32_t destRowLength, destImageHeight;
    uint32_t destElementBytes;
    uint32_t dimensionality;
    uint8_t useUploadSwizzle;  // the hardware's answer to SelectUploadFormat
    uint32_t readback;         // 1 while a read-back conversion runs
    // The base of a luminance or luminance-alpha level kept in an RGBA
    // format (the sRGB luminance formats), 0 for any other: a read-back
    // takes its luminance from red alone, its alpha from alpha or 1.
    uint32_t textureLuminance;
    void* scratchBuffer;
    // Layouts (pixelImageClientLayout, pixel_image_layout).
    int64_t clientImageBytes;
    int32_t clientAlignment;
    int64_t clientRowStride, clientImageStride;
    uint64_t clientStart;
    int64_t destRowStride, destImageStride;
    uint8_t* destStart;
    uint32_t convertFlag;  // 0 keeps integer values, 1 normalizes
    uint8_t textureView;   // the sides were mapped from the client / texture view

    // Source side: the image the first stage reads.
    const uint8_t* srcData;
    FormatIndex srcFormat;  // kFormatEmpty: a colour-index bitmap, one bit a pixel
    float srcX, srcY;       // framebuffer source: window x, current row's y; memory: extra rows
    int32_t rowStep;        // 1, or -1 for a y-inverted drawable
    PixelStoreLayout srcStore;
    int32_t compressedBlock[4];  // size, width, height, depth of the set last loaded
    // Destination side.
    FormatIndex dstFormat;
    uint8_t* dstData;
    float drawX, drawY, zoomX, zoomY;
    PixelStoreLayout dstStore;
    uint8_t directCopy;
    int32_t dimensions;        // 1 one-dimensional, 2 or 3 two-dimensional, 0 none
    float tableScaleBias[16];  // scales in 0-3, biases in 8-11
    uint8_t clampToDest, rawElements, applyTransfer, tableScaleBiasActive;
    int32_t transferKind;  // kPixelTransfer*
    uint8_t signedSource;  // the unpack stage read a signed type
    // The source rows are colour indices of an integer or float type, laid
    // out as the stencil indices of that type are (the format table holds
    // no colour-index layouts but the bitmap).
    uint8_t colorIndexRows;

    // Layouts (pixelImageSourceLayout, pixel_image_layout); the runners
    // advance the rows.
    const uint8_t* srcRow;
    // Strides are 64-bit: a row length or image height near 2^31 times a
    // pixel size does not fit 32 bits.
    int64_t srcRowStride, srcImageStride;
    int32_t srcPixelSize, srcElements, srcElementSize;
    uint8_t srcPlain;
    int32_t srcBitOffset;
    uint8_t* dstRow;
    int64_t dstRowStride, dstImageStride;
    int32_t dstPixelSize, dstElements, dstElementSize;
    uint8_t dstPlain;
    int32_t dstBitOffset;
    int32_t srcBlockRows, dstBlockRows;
    int32_t pixelsPerCall;

    // Drawing fields of the pixel rectangles.
    int32_t dstX0, clipY, dstXEnd, dstSpanWidth, clipRows;
    uint8_t twoSidedCopy;
    int32_t copyFirstRows, copySecondRows;
    int32_t yDir, xDir;
    uint32_t drawZ;
    float copyFirstStart, copySecondStart;
    int32_t copyFirstSkip, copySecondSkip;
    int32_t copyFirstSource, copySecondSource;

    // Stage slots: slot 14 is the final stage, so at most 14 conversion
    // stages.
    int32_t stageCount;
    PixelStage sourceReader;
    PixelStage stages[16];

    // Convolution slots.
    int32_t convRow, convDelayRows, convExtraRows, convStageIndex;
    void* convFilter;
    void* convBuffers;
    PixelConvolveKernel convKernel;

    // Framebuffer read-back copy: readStore's memory, or a block of its own
    // (freed when the pixel operation ends; pixelImageDropRead), or rows the
    // hardware layer keeps (readBorrowed), lent for one conversion. Those
    // are lent only where the caller set readMayBorrow: it converts them
    // at readRowBytes before anything else reads, and copies none.
    uint8_t* readData;
    int32_t readRowBytes, readAlignment;
    FormatIndex readFormat;
    uint32_t readStorageFormat, readAttachment;
    uint8_t readMayBorrow, readBorrowed;

    // Spans of a conversion whose four-row steps hold more pixels than
    // spanA and spanB (block rows wider than 2,048 texels): allocated for
    // that conversion and freed at its end; null otherwise.
    uint8_t* wideSpans[2];

    // Scratch spans of 8,192 four-component pixels and the zoom runs; every
    // field before spanA is zeroed by pixelImageReset.
    alignas(16) uint8_t spanA[kPixelSpanBytes];
    alignas(16) uint8_t spanB[kPixelSpanBytes];
    alignas(16) uint8_t spanC[kPixelSpanBytes];
    int16_t zoomRuns[2048];

    // The read-backs' staging memory, kept from read to read and grown when a
    // read needs more (pixelImageReadStore): a probe loop's thousands of reads
    // allocate nothing. Freed with the context's scratch (pixelImageFreeStore).
    uint8_t* readStore;
    size_t readStoreBytes;

    // The last read's stage choice (pixelImageChoosePipeline): a probe loop
    // reads thousands of times with nothing changed, and choosing again was
    // a quarter of a one-pixel read. Kept past pixelImageReset; its key is
    // built from the live state at every read, so no change can slip past.
    PixelKeptReadChoice keptReadChoice;
};
using TexelConvertDesc = PixelImage;

// The context's scratch descriptor, made on first use; null without memory.
PixelImage* contextPixelImage(GLContext* context);
// Zeroes every field before the spans, then sets the defaults of a pixel
// operation: clampToDest, applyTransfer, rowStep, srcBlockRows and
// dstBlockRows 1, both zooms 1.0.
void pixelImageReset(PixelImage* image);

// At least `bytes` of the kept read-back staging memory, 64-byte aligned
// and not cleared (the read writes every staged byte); null without
// memory. What it held before is gone.
uint8_t* pixelImageReadStore(PixelImage* image, size_t bytes);
// Lets go of readData (freed unless it is the kept staging memory or
// borrowed rows).
void pixelImageDropRead(PixelImage* image);
// Frees the kept staging memory (the context's scratch goes).
void pixelImageFreeStore(PixelImage* image);

// The texture view: the unpack (pack) pixel-store state into the client
// side; a row length or image height of 0 stands for the width or height.
void pixelImageDefaultUnpack(GLContext* context, PixelImage* image);
void pixelImageDefaultPack(GLContext* context, PixelImage* image);
// Strides and the first byte of the client side under its pixel-store
// values; sets clientImageBytes and clientAlignment, then lays out the side
// of the conversion the client image is (the destination during a
// read-back, else the source).
void pixelImageClientLayout(GLContext* context, PixelImage* image);
// Bytes from the client address to one past the last byte the conversion
// reads under the image's pixel-store values (the layout need not have
// run): skips, row length, image height and row alignment included.
// UINT64_MAX when the span does not fit in 64 bits or a store value is
// negative.
uint64_t pixelImageClientSpan(const PixelImage* image);
// Strides and the first byte of the texture side, then the layout of the
// side of the conversion the level is.
void pixelImageTextureLayout(GLContext* context, PixelImage* image);

// The source and destination sides.
void pixelImageSourceLayout(GLContext* context, PixelImage* image);
// Also sets clampToDest 1 and rawElements 0.
void pixel_image_layout(GLContext* context, PixelImage* image);
void pixelImageSourceUnpackState(GLContext* context, PixelImage* image);
void pixelImageDestPackState(GLContext* context, PixelImage* image);
void pixelImageSetSourceClient(GLContext* context, PixelImage* image, int32_t width, int32_t height, int32_t depth,
                               FormatIndex format, const void* data);
void pixelImageSetDestClient(GLContext* context, PixelImage* image, FormatIndex format, void* data);
// Internal storage: no swap, tight rows of `width` pixels aligned to the
// format's element size.
void pixelImageSetSourceStorage(GLContext* context, PixelImage* image, int32_t width, int32_t height, int32_t depth,
                                FormatIndex format, const void* data);
void pixelImageSetDest(GLContext* context, PixelImage* image, FormatIndex format, void* data);
void pixelImageSetDestOffset(GLContext* context, PixelImage* image, int32_t x, int32_t y, FormatIndex format,
                             void* data);
// 1 when a red, green, blue, alpha, luminance or depth component is an
// integer: pixel transfer does not apply (stencil indices take the index
// transfer whatever their type).
bool pixelFormatSkipsTransfer(FormatIndex format);

// Conversions between two laid-out sides.
void pixelImageConvert(GLContext* context, PixelImage* image, int32_t kind);
void pixelImageConvertRead(GLContext* context, PixelImage* image);
void pixelImageConvertCopyTex(GLContext* context, PixelImage* image);
// Texture uploads and read-backs, clears and imaging tables; flag is
// applyTransfer (0 keeps integer values). Sides that hold the same bytes
// are copied row by row.
void pixelImageConvertSimple(GLContext* context, PixelImage* image, uint32_t flag);

// Builds the stage list of a memory-to-memory conversion of the given kind
// into image->stages; false when no stage list converts the pair (nothing
// is written then).
bool pixelImageChoosePipeline(GLContext* context, PixelImage* image, int32_t kind);

// Row runners of memory conversions.
using PixelRowRunner = void (*)(GLContext* context, PixelImage* image);
void pixelImageRunImages(GLContext* context, PixelImage* image, PixelRowRunner runner);
void pixelRowsCopy(GLContext* context, PixelImage* image);
void pixelRowsOneStage(GLContext* context, PixelImage* image);
void pixelRowsTwoStages(GLContext* context, PixelImage* image);
void pixelRowsChain(GLContext* context, PixelImage* image);
void pixelRowsDirect(GLContext* context, PixelImage* image);
// With a convolution filter (convFilter set): height + convExtraRows steps;
// before step convDelayRows the stages run only up to the filter stage
// (convStageIndex) and no row is written, from step height on they start
// at it with no source row read. pixelRowsConvolve serves texture and
// imaging conversions (four-row steps included), pixelRowsConvolveSpan the
// read-back kinds, which also advance srcY by rowStep. Both hold 16 row
// buffers in convBuffers for the run (GL_OUT_OF_MEMORY and nothing run
// without them) and run nothing for rows longer than a span.
void pixelRowsConvolve(GLContext* context, PixelImage* image);
void pixelRowsConvolveSpan(GLContext* context, PixelImage* image);
