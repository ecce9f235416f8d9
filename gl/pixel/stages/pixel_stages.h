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

// Span components (four 32-bit elements per pixel unless stated).
// Base expansion of the write side: the float member writes 1.0 where the
// integer member writes 1 (GL_ALPHA, GL_RGB, GL_LUMINANCE,
// GL_LUMINANCE_ALPHA, GL_INTENSITY).
PixelStage chooseBaseExpand(uint32_t dstBase, bool integer);
// Component selection into the write side's order (sets no field; the
// chooser reports the element count). Null for RGBA-ordered write sides,
// which need no stage. `average` picks the ReadPixels luminance members.
PixelStage chooseSelectComponents(uint32_t dstBase, bool fromDepthStencil, bool average, int32_t* elements);
void stageLuminanceAverage(GLContext*, PixelImage* image, const void* input, void* output);
void stageLuminanceAlphaAverage(GLContext*, PixelImage* image, const void* input, void* output);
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
void stagePackDepth24Low(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackDepth24LowFromPairs(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackDepth24High(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackDepth24HighFromPairs(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackDepth24Stencil8(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackDepth24NoStencil(GLContext*, PixelImage* image, const void* input, void* output);
void stagePackDepth32FStencil8(GLContext*, PixelImage* image, const void* input, void* output);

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

// Expansion to RGBA by the source's base format (float or integer fill);
// null for RGBA-ordered sources and bases without a member.
PixelStage chooseExpandToRgba(uint32_t srcBase, bool integer);
// The read-back reassignment of luminance and intensity; null for other
// bases.
PixelStage chooseReadBackRemap(uint32_t base);
void clampSrc01(GLContext*, PixelImage* image, const void* input, void* output);
void clampDst01(GLContext*, PixelImage* image, const void* input, void* output);
void clampDstSigned(GLContext*, PixelImage* image, const void* input, void* output);
