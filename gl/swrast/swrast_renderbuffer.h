// The software rasterizer's view of one buffer of a drawable: where its
// pixels are while it is mapped, how a pixel's bits hold colour, depth or
// stencil, and the operations that read, test and write it. One record per
// buffer of a drawable's buffer set; the set keeps them and frees them with
// itself.
#pragma once

#include <cstdint>

#include "gl/swrast/swrast_span.h"

struct GLContext;
struct DrawableRecord;
struct DrawableBuffer;
struct DrawableBufferSet;
struct SwrastRenderbuffer;

// Depth.
using SwrastDepthTest = bool (*)(SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t depth);
using SwrastSetDepthTest = void (*)(GLContext* context, SwrastRenderbuffer* rb, uint32_t index);
using SwrastReadDepth = uint32_t (*)(SwrastRenderbuffer* rb, int32_t x, int32_t y);
// Stencil.
using SwrastStencilRebuild = void (*)(GLContext* context);
using SwrastWriteStencil = void (*)(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t value);
using SwrastReadStencil = uint8_t (*)(SwrastRenderbuffer* rb, int32_t x, int32_t y);
using SwrastStencilTest = bool (*)(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y);
using SwrastStencilApply = void (*)(SwrastRenderbuffer* rb, int32_t x, int32_t y);
// Colour.
using SwrastChooseWriter = void (*)(GLContext* context, SwrastRenderbuffer* rb);
using SwrastWritePixel = void (*)(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);
using SwrastReadPixel = void (*)(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba);
using SwrastReadSpan = void (*)(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, SwrastColorEntry* out,
                                int32_t count);

struct SwrastRenderbuffer {
    int32_t width, height;
    uint32_t bitsPerPixel;
    uint8_t* base;
    uint8_t* data;
    uint32_t bytesPerPixel;
    int32_t pitchPixels, pitchBytes;
    int32_t xOrigin, yOrigin;
    DrawableBuffer* desc;  // the buffer description mapping locks

    // Depth record.
    uint32_t depthMax, depthBias, depthShift, depthMask, depthBitOffset;
    uint32_t depthFunc;
    float depthScale;
    uint8_t floatDepth;  // the stored depth words are 32-bit floats
    SwrastSetDepthTest setDepthTest;
    SwrastDepthTest depthTest;
    SwrastDepthTest storeDepth;
    SwrastReadDepth readDepth;

    // Stencil record: tables of 2^(stencil bits) bytes indexed by a stored
    // value.
    uint8_t* stencilTestTable;
    uint32_t stencilMax, stencilBitOffset;
    uint32_t stencilEntries;  // entries of each table
    uint8_t* stencilFailTable;
    uint8_t* depthFailTable;
    uint8_t* depthPassTable;
    SwrastStencilRebuild rebuildTables;
    SwrastWriteStencil writeStencil;
    SwrastReadStencil readStencil;
    SwrastStencilTest stencilTest;
    SwrastStencilApply applyStencilFail, applyDepthFail, applyDepthPass;

    // Colour record.
    uint32_t channelMask[4];  // red, green, blue, alpha bits of a pixel
    uint32_t redMax, greenMax, blueMax;
    uint8_t* alphaTestTable;  // 256 entries, on the front colour record only
    float redMaxF, greenMaxF, blueMaxF;
    uint32_t shift[4];
    float alphaMaxF;
    uint32_t alphaMax;
    float reciprocal[4];
    uint32_t writeMask, keepMask;
    uint8_t hasAlpha, floatMode;
    SwrastChooseWriter chooseWriter;
    SwrastWritePixel writePixel;
    SwrastReadPixel readPixel, readPixel2;
    SwrastReadSpan readSpan;
    SwrastSpanStage writeSpan, writeSpanMasked;
    SwrastSpanStage readDestSpan, readDestSpan2;
};

// The records of a buffer set, by DrawableBufferIndex slot (colour 0 to 8,
// depth and stencil); kept with the set.
struct SwrastFramebufferPrivate {
    uint8_t created;
    SwrastRenderbuffer* frontLeft;
    SwrastRenderbuffer* backLeft;
    SwrastRenderbuffer* backRight;
    SwrastRenderbuffer* windowFront;
    SwrastRenderbuffer* depth;
    SwrastRenderbuffer* stencil;
};

// Address of pixel (x, y) of a mapped record.
inline uint8_t* swrastPixelAddress(const SwrastRenderbuffer* rb, int32_t x, int32_t y) {
    return rb->data + ((int64_t(y) + rb->yOrigin) * rb->pitchPixels + x + rb->xOrigin) * int64_t(rb->bytesPerPixel);
}
bool swrastPixelInBounds(const SwrastRenderbuffer* rb, int32_t x, int32_t y);

// Initialisation from a visual (the common head: origin 0, one byte per
// pixel; mapping fills the rest).
struct VisualConfig;
void swrastInitColorRenderbuffer(SwrastRenderbuffer* rb, const VisualConfig* visual);
void swrastInitDepthRenderbuffer(SwrastRenderbuffer* rb, const VisualConfig* visual);
void swrastInitStencilRenderbuffer(SwrastRenderbuffer* rb, const VisualConfig* visual);

// The records of a buffer set: made for its drawable's visual, freed with
// the set.
void swrastCreateRenderbuffers(DrawableRecord* drawable, DrawableBufferSet* set);
void swrastDestroyRenderbuffers(DrawableBufferSet* set);

// The draw target the software path writes: a bound framebuffer object's
// attachments, or the draw drawable's buffers. Its visual (bit counts of
// the bound images, or the drawable's), whether its rows count from the top
// (flipped window drawables only) and its size.
struct SwrastUserTargets;
struct SwrastContext;
bool swrastUserDrawFramebuffer(const GLContext* context);
const VisualConfig* swrastDrawVisual(const GLContext* context);
bool swrastRowsFromTop(const GLContext* context);
int32_t swrastDrawWidth(const GLContext* context);
int32_t swrastDrawHeight(const GLContext* context);
void swrastFreeUserTargets(SwrastContext* s);

// Binding from the context's draw and read buffers; the make-current entry
// and validation run it.
void swrastBindDrawBuffers(GLContext* context);
void swrastBindColorBuffers(GLContext* context);
void swrastBindReadBuffer(GLContext* context);
// After the drawable's buffers were re-described: sizes, bindings, the
// depth scale and channel maxima of the SwrastContext.
void swrastUpdateFramebuffer(GLContext* context);
void swrastUpdateDepthScale(GLContext* context);
// The byte-to-colour tables of the SwrastContext from the front colour
// record's maxima.
void swrastFillByteTables(GLContext* context);

// Locks the buffer of `kind` (GL_DEPTH_COMPONENT, GL_STENCIL_INDEX,
// GL_DEPTH_STENCIL, anything else colour) through the hardware layer and
// fills its record; the read colour buffer with forRead. False when a
// buffer could not be mapped (nothing stays locked then).
bool swrastMapRenderbuffer(GLContext* context, uint32_t kind, uint8_t forRead);
void swrastUnmapRenderbuffer(GLContext* context, uint32_t kind, uint8_t forRead);

// Readers and the generic span loops of colour records.
void swrastReadPixelPacked16(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba);
void swrastReadPixelPacked32(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba);
void swrastReadPixelPacked32Alpha(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba);
void swrastReadPixelHalf3(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba);
void swrastReadPixelHalf4(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba);
void swrastReadPixelFloat3(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba);
void swrastReadPixelFloat4(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba);
void swrastReadSpan(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, SwrastColorEntry* out,
                    int32_t count);
uint8_t swrastWriteSpan(GLContext* context);
uint8_t swrastWriteSpanMasked(GLContext* context);
uint8_t swrastReadDestSpan(GLContext* context);
uint32_t swrastReadDepth16(SwrastRenderbuffer* rb, int32_t x, int32_t y);
uint32_t swrastReadDepthDeep(SwrastRenderbuffer* rb, int32_t x, int32_t y);
// A float depth record: the 24-bit units of the 32-bit words, the stored
// floats read in those units and written back from them.
void swrastInitFloatDepthRenderbuffer(SwrastRenderbuffer* rb);
uint32_t swrastReadDepthFloat(SwrastRenderbuffer* rb, int32_t x, int32_t y);
// Half floats, exact both ways where the Part's rounding says so.
float swrastHalfToFloat(uint16_t h);
uint16_t swrastFloatToHalf(float f);

// ---- Depth, stencil and the fragment tests (swrast_fragment_tests.cpp) ----------
using SwrastSpanDepthCompare = bool (*)(GLContext* context, uint32_t value, void* stored);
using SwrastFragmentStage = void (*)(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);

// Rows of eight functions: with writes, without, for 16-bit words, for
// 32-bit words, for float words.
extern const SwrastDepthTest swrastDepthTestTable[48];
extern const SwrastSpanDepthCompare swrastDepthCompareTable[48];
extern const SwrastFragmentStage swrastFragmentTestPipelines[8];
uint32_t swrastScaleDepth(const SwrastRenderbuffer* rb, uint32_t depth);
void swrastSetDepthTest(GLContext* context, SwrastRenderbuffer* rb, uint32_t index);
bool swrastDepthTestAlways(SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t depth);
bool swrastDepthTestAlwaysDeep(SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t depth);
bool swrastDepthTestAlwaysFloat(SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t depth);
// Returns the chosen index, or 0 without a depth buffer.
uint32_t swrastChooseDepthCompare(GLContext* context);
void swrastChooseStencilOps(GLContext* context);
void swrastBuildStencilOpTable(uint8_t* table, uint32_t entries, uint32_t op, uint32_t reference, uint32_t writeMask);
void swrastChooseFragmentTests(GLContext* context);
void swrastDiscardFragment(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);
void swrastWriteFragmentFrontAndBack(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);
void swrastBuildAlphaTestTable(GLContext* context);

// ---- Blending (swrast_blend.cpp) -----------------------------------------------
using SwrastBlendStage = void (*)(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment,
                                  float* result);
using SwrastBlendCombine = void (*)(GLContext* context, const float* source, const float* destination, float* result);
void swrast_choose_blend(GLContext* context);
void swrastChooseSeparateBlend(GLContext* context);
bool swrastBlendEquationIsMinMax(const GLContext* context);

// ---- Fog and the colour writers (swrast_color_write.cpp) -------------------------
void swrastChooseWriterGeneral(GLContext* context, SwrastRenderbuffer* rb);
void swrastChooseWriter16(GLContext* context, SwrastRenderbuffer* rb);
void swrastChooseColorWriters(GLContext* context);
void swrastFogFragment(GLContext* context, SwrastFragment* fragment, float fogCoord);
void swrastFogColor(GLContext* context, float* out, const float* in, float fogCoord);
void swrastInstallSpanCallback(GLContext* context);
void swrastWritePixel16(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);
void swrastWritePixel32(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);
void swrastWritePixel32Alpha(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);
void swrastWritePixelRgbHalf(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);
void swrastWritePixelRgbaHalf(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);
void swrastWritePixelRgbFloat(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);
void swrastWritePixelRgbaFloat(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);
uint8_t swrastWriteSpan16(GLContext* context);
uint8_t swrastWriteSpan16Fast(GLContext* context);
uint8_t swrastWriteSpan16FastDither(GLContext* context);
uint32_t swrastLogicOp(uint32_t op, uint32_t s, uint32_t d);
