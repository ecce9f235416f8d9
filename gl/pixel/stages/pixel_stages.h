// The conversion stages of the pixel path. Each stage converts
// PixelImage::pixelsPerCall pixels from its input to its output (distinct
// buffers), reads every other parameter from the PixelImage and keeps no
// state between calls. A count of zero or less writes nothing. Spans hold
// pixels of 32-bit elements: RGBA floats or integers, a component span in
// the write side's order, depth, or depth-stencil pairs.
//
// Families whose members differ by a base format or a type are reached
// through a chooser that returns the member (null when the family has none
// for the key); a pipeline picks its members once per conversion.
#pragma once

#include <cstdint>

struct GLContext;
struct PixelImage;

using PixelStage = void (*)(GLContext* context, PixelImage* image, const void* input, void* output);

// The convolution kernels: the contribution of one input row (image row v,
// possibly a virtual row above or below the image) through filter rows
// a..n into ring rows (base + k) mod filter height, for `count` output
// pixels. `ring` holds rows of `ringStride` floats.
using PixelConvolveKernel = void (*)(const PixelImage* image, int32_t v, int32_t a, int32_t n, int32_t count,
                                     int32_t imageHeight, const float* input, int32_t base, float* ring,
                                     int64_t ringStride);

// Span components (four 32-bit elements per pixel unless stated).
// Base expansion of the write side: the float member writes 1.0 where the
// integer member writes 1 (GL_ALPHA, GL_RGB, GL_LUMINANCE,
// GL_LUMINANCE_ALPHA, GL_INTENSITY).
PixelStage chooseBaseExpand(uint32_t dstBase, bool integer);
// Component selection into the write side's order (sets no field; the
// chooser reports the element count). Null for RGBA-ordered write sides,
// which need no stage. `readSum` picks the ReadPixels luminance members: R + G + B.
PixelStage chooseSelectComponents(uint32_t dstBase, bool fromDepthStencil, bool readSum, int32_t* elements);
void stageLuminanceSum(GLContext*, PixelImage* image, const void* input, void* output);
void stageLuminanceAlphaSum(GLContext*, PixelImage* image, const void* input, void* output);
void stageIntToFloat(GLContext*, PixelImage* image, const void* input, void* output);
void stageSignedIntToFloat(GLContext*, PixelImage* image, const void* input, void* output);
void stageCopySameFormat(GLContext*, PixelImage* image, const void* input, void* output);
void stageTableScaleBias(GLContext*, PixelImage* image, const void* input, void* output);

// Normalised and packed packs of a float component span.
void stagePackUbyte(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackByte(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackUshort(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackShort(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackUint(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackInt(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackedL4A4(GLContext*, PixelImage* image, const void* input, void* output);
// The packed-type member for a GL packed type; null for another type.
PixelStage choosePackedNormalized(uint32_t type);
// Integer packs with saturation, by the span's signedness and the write
// side's type (plain or packed); null for a type without a member.
PixelStage choosePackInteger(uint32_t type, bool signedSpan);
void stagePackIntFromUnsignedUint(GLContext*, PixelImage* image, const void* input, void* output);

// Float-format, depth and stencil packs.
void stagePackHalf(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackR11G11B10F(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackRGB9E5(GLContext*, PixelImage* image, const void* input, void* output);
// One shared-exponent texel of red, green and blue floats (negative and NaN
// values 0, the largest the format holds kept).
uint32_t packRGB9E5(const float* rgb);
void stagePackDepth24Low(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackDepth24LowFromPairs(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackDepth24High(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackDepth24HighFromPairs(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackDepth24Stencil8(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackDepth24NoStencil(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackDepth32FStencil8(GLContext*, PixelImage* image, const void* input, void* output);
// The stencil index of each depth-stencil pair, as an unsigned integer
// element for the integer packs.
void stageStencilOfPairs(GLContext*, PixelImage* image, const void* input, void* output);

// Per-type unpacks of a source row: floats on the normalised path,
// 32-bit integers on the integer path; by the source's type word. Null for
// a type without a member (GL_FLOAT on the normalised path needs none).
// Packed types report the components they produce in *elements.
PixelStage chooseUnpackNormalized(uint32_t type, int32_t* elements);
PixelStage chooseUnpackInteger(uint32_t type, int32_t* elements);

// Bitmaps, byte swaps, minification and row gathers.
void unpackBitmap(GLContext*, PixelImage* image, const void* input, void* output);
void unpackBitmapZoomed(GLContext*, PixelImage* image, const void* input, void* output);
void drawCopyZoomed8(GLContext*, PixelImage* image, const void* input, void* output);
void drawCopyZoomed24(GLContext*, PixelImage* image, const void* input, void* output);
void drawCopyZoomed32(GLContext*, PixelImage* image, const void* input, void* output);
void byteSwap16(GLContext*, PixelImage* image, const void* input, void* output);
void byteSwap32(GLContext*, PixelImage* image, const void* input, void* output);
void byteSwap16Dest(GLContext*, PixelImage* image, const void* input, void* output);
void byteSwap32Dest(GLContext*, PixelImage* image, const void* input, void* output);
void byteSwap16Zoomed(GLContext*, PixelImage* image, const void* input, void* output);
void byteSwap32Zoomed(GLContext*, PixelImage* image, const void* input, void* output);
void copyZoomed8(GLContext*, PixelImage* image, const void* input, void* output);
void copyZoomed16(GLContext*, PixelImage* image, const void* input, void* output);
void copyZoomed32(GLContext*, PixelImage* image, const void* input, void* output);
void gatherBlockRows(GLContext*, PixelImage* image, const void* input, void* output);
void gatherFloatRows(GLContext*, PixelImage* image, const void* input, void* output);

// Compressed destinations (a conversion in steps of four rows): a byte
// pack of the float component span, then a compressor that encodes each
// 4 x 4 block of the four rows into one block row; BC6H stores take the
// float RGB span directly. The compressors read the packed rows, or the
// source's rows (at its row pitch) when they are the first stage.
void stagePackS3TCBytes(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackUnorm8x1(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackUnorm8x2(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackSnorm8x1(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackSnorm8x2(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressDXT1RGB(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressDXT1RGBA(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressDXT3(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressDXT5(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressLATC1(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressSignedLATC1(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressLATC2(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressSignedLATC2(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressRGTC1(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressSignedRGTC1(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressRGTC2(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressSignedRGTC2(GLContext*, PixelImage* image, const void* input, void* output);
void stageCompressBC7(GLContext*, PixelImage* image, const void* input, void* output);
void stageStoreBC6HSigned(GLContext*, PixelImage* image, const void* input, void* output);
void stageStoreBC6HUnsigned(GLContext*, PixelImage* image, const void* input, void* output);
// The stages of a compressed write side (by FormatIndex): the span's
// elements, the byte pack (null for BC6H) and the compressor; false for a
// format without them.
struct CompressedDestStages {
    int32_t elements;
    PixelStage pack, compress;
};
bool chooseCompressedDest(uint32_t format, CompressedDestStages* out);

// Block-compressed sources (steps of one block row): a decode of the row's
// blocks into a strip of four rows of `width` texels, then the strip's
// bytes to floats; BC6H decodes to floats at once. scatterBlockRows places
// four dense rows into destination rows dstRowStride apart.
void decodeBlockRowDxt1Rgb(GLContext*, PixelImage* image, const void* input, void* output);
void decodeBlockRowDxt1Rgba(GLContext*, PixelImage* image, const void* input, void* output);
void decodeBlockRowDxt3(GLContext*, PixelImage* image, const void* input, void* output);
void decodeBlockRowDxt5(GLContext*, PixelImage* image, const void* input, void* output);
void decodeBlockRowRed(GLContext*, PixelImage* image, const void* input, void* output);
void decodeBlockRowSignedRed(GLContext*, PixelImage* image, const void* input, void* output);
void decodeBlockRowRedGreen(GLContext*, PixelImage* image, const void* input, void* output);
void decodeBlockRowSignedRedGreen(GLContext*, PixelImage* image, const void* input, void* output);
void normalizeDecodedDxt(GLContext*, PixelImage* image, const void* input, void* output);
void normalizeDecodedUnsigned8(GLContext*, PixelImage* image, const void* input, void* output);
void normalizeDecodedSigned8(GLContext*, PixelImage* image, const void* input, void* output);
void decodeBlockRowBc7(GLContext*, PixelImage* image, const void* input, void* output);
void decodeBc6hBlockRowSigned(GLContext*, PixelImage* image, const void* input, void* output);
void decodeBc6hBlockRowUnsigned(GLContext*, PixelImage* image, const void* input, void* output);
void scatterBlockRows(GLContext*, PixelImage* image, const void* input, void* output);
// The stages of a compressed source (by FormatIndex): the decoded span's
// elements, the decode and the normalisation (null for BC6H); false for a
// format without them.
struct CompressedSourceStages {
    int32_t elements;
    PixelStage decode, normalize;
};
bool chooseCompressedSource(uint32_t format, CompressedSourceStages* out);

// Expansion to RGBA by the source's base format (float or integer fill);
// null for RGBA-ordered sources and bases without a member.
PixelStage chooseExpandToRgba(uint32_t srcBase, bool integer);
// The read-back reassignment of luminance and intensity (their value in
// red; the integer 1 for a missing alpha on the integer path); null for
// other bases.
PixelStage chooseReadBackRemap(uint32_t base, bool integer);
void clampSrc01(GLContext*, PixelImage* image, const void* input, void* output);
void clampDst01(GLContext*, PixelImage* image, const void* input, void* output);
void clampDstSigned(GLContext*, PixelImage* image, const void* input, void* output);

// Pixel transfer after the unpack: colour scale, bias and GL_MAP_COLOR into
// RGBA by the source's base format (null for a base without a member), the
// clamped depth scale and bias, index shift, offset and GL_MAP_STENCIL for
// stencil values and the depth-stencil pair members. Colour indices (one
// float a pixel) become indices through GL_MAP_COLOR's I_TO_I map for an
// index destination, else RGBA through the I_TO_R .. I_TO_A maps.
PixelStage chooseTransferToRgba(uint32_t srcBase);
void transferColorIndex(GLContext*, PixelImage* image, const void* input, void* output);
// Colour indices unpacked as 32-bit integers (signed when the source type
// is), to RGBA through the I_TO_R .. I_TO_A maps.
void transferColorIndexIntegers(GLContext*, PixelImage* image, const void* input, void* output);
void transferDepth(GLContext*, PixelImage* image, const void* input, void* output);
void transferStencil(GLContext*, PixelImage* image, const void* input, void* output);
void transferDepthStencilBoth(GLContext*, PixelImage* image, const void* input, void* output);
void transferDepthStencilDepth(GLContext*, PixelImage* image, const void* input, void* output);
void transferDepthStencilIndex(GLContext*, PixelImage* image, const void* input, void* output);
