// Spans: a run of up to 2,048 pixels of one triangle row or one line, with
// start values and per-pixel increments the rasterizers write, and the list
// of span stages that carries them to the colour buffer. The stage list is
// rebuilt from GL state by validation only, so a span runs no state tests:
// a plain variant of each stage runs while every pixel is alive, a masked
// one once some stage has cleared coverage bits.
#pragma once

#include <cstdint>

struct GLContext;
struct SwrastRenderbuffer;

constexpr int32_t kSwrastSpanPixels = 2048;
constexpr int32_t kSwrastMaskWords = kSwrastSpanPixels / 32;
constexpr int32_t kSwrastStageSlots = 15;

// One colour of a span or a fragment: red, green, blue and alpha in colour
// units (0 to the channel maximum of the colour buffer). The stages write
// those four; the rest of the entry is the element's own.
struct SwrastColorEntry {
    float rgba[4];
    float spare[4];
};
static_assert(sizeof(SwrastColorEntry) == 32, "span colour arrays hold 2,048 entries of 32 bytes");

// A single fragment: points, bitmaps, pixel rectangles and the pixel
// writers of a colour buffer take these.
struct SwrastFragment {
    int32_t x, y;
    uint32_t z;  // fixed point, as SwrastSpan::z
    SwrastColorEntry color;
};

struct SwrastTexCoords {
    float start[5];  // s, t, r, q, lod at the first pixel
    float proj[4];   // s/q, t/q, r/q, lod/q of the pixel being textured
};

struct SwrastColorSteps {
    float edgeSmall[4], edgeBig[4], dx[4], dy[4];
};

struct SwrastTexSteps {
    float edgeSmall[5], edgeBig[5], dx[5], dy[5];
};

struct SwrastSpan {
    int32_t x, y;
    uint32_t z;         // window depth times the depth scale; lowest bit 0
    float color[2][4];  // primary and secondary start colours
    SwrastTexCoords tex[8];
    int32_t count;  // 0 .. 2048
    SwrastColorSteps colorStep[2];
    int32_t zEdgeSmall, zEdgeBig;
    int32_t dzdx, dzdx32;
    float dzdyF, dzdxF;
    SwrastTexSteps texStep[8];
    uint32_t features;  // the SwrastContext's SwrastFeatureFlags
    uint8_t* depthAddress;
    int32_t depthRowStepBig, depthRowStepSmall;
    uint8_t* stencilAddress;
    int32_t stencilRowStepBig, stencilRowStepSmall;
    SwrastColorEntry* colors;
    SwrastColorEntry* secondaryColors;
    uint32_t* mask;  // bit k of word j: pixel 32j + k alive
    uint8_t killed;
    SwrastRenderbuffer* colorBuffer;
};

// Plain stage: non-zero when it cleared mask bits (the mask is then valid
// for the whole span). Masked stage: non-zero when no pixel is left.
using SwrastSpanStage = uint8_t (*)(GLContext* context);
using SwrastSpanRunner = void (*)(GLContext* context);

// Built from the SwrastContext's feature flags, the depth function and the
// draw colour renderbuffer; validation runs it.
void swrast_build_span_stages(GLContext* context);
void swrastRunSpanStages(GLContext* context);
void swrastRunSpanStagesFrontAndBack(GLContext* context);
void swrastSpanNoOp(GLContext* context);

uint8_t swrastSpanClipX(GLContext* context);
uint8_t swrastSpanPolygonStipple(GLContext* context);
uint8_t swrastSpanPolygonStippleMasked(GLContext* context);
uint8_t swrastSpanStencilTest(GLContext* context);
uint8_t swrastSpanStencilTestMasked(GLContext* context);
uint8_t swrastSpanStencilPass(GLContext* context);
uint8_t swrastSpanStencilPassMasked(GLContext* context);
uint8_t swrastSpanDepthStencilTest(GLContext* context);
uint8_t swrastSpanDepthStencilTestMasked(GLContext* context);
uint8_t swrastSpanDepthTest(GLContext* context);
uint8_t swrastSpanDepthTestMasked(GLContext* context);
uint8_t swrastSpanShadeSmooth(GLContext* context);
uint8_t swrastSpanShadeFlat(GLContext* context);
uint8_t swrastSpanTexture(GLContext* context);
uint8_t swrastSpanTextureMasked(GLContext* context);
uint8_t swrastSpanAddSpecular(GLContext* context);
uint8_t swrastSpanAlphaTest(GLContext* context);
uint8_t swrastSpanAlphaTestMasked(GLContext* context);
