// The software rasterizer's record of one GL context and the table of its
// entries. The table stands right after the hook table in the context,
// slot for slot like the hook table's first 21 entries, so a caller that
// picks a slot by number can be handed either table; slot 18 holds the
// SwrastContext where the hook table holds the hardware context.
#pragma once

#include <cstdint>

#include "gl/context/swrast_slots.h"
#include "gl/swrast/swrast_renderbuffer.h"
#include "gl/swrast/swrast_span.h"
#include "gl/swrast/swrast_texture.h"
#include "gl/swrast/context_modules.h"

struct GLContext;
struct SwrastContext;
struct SwrastUserTargets;
struct SwrastVertex;
struct VertexClipState;

// One vertex as the point, line and triangle functions take it. The
// position is the window position with 1/w in its fourth place; clipW is
// w itself. colorInUse and secondaryInUse point at the front or the back
// set (flat shading and two-sided lighting switch them for a primitive).
struct SwrastVertex {
    float position[4];
    float clipW;
    float* colorInUse;
    float* secondaryInUse;
    float color[4];
    float backColor[4];
    float secondaryColor[4];
    float backSecondaryColor[4];
    float texCoords[8][4];  // s, t, r, q per unit
    float fogCoord;
    float pointSize;
    float index;
    int32_t edgeFlag;
};

// VertexUnpackFlags: what swrastSetupPrimitive reads from a packed vertex.
enum : uint32_t {
    kUnpackPosition = 0x1,
    kUnpackPointSize = 0x2,
    kUnpackColor = 0x4,
    kUnpackSecondaryColor = 0x8,
    kUnpackFogCoord = 0x10,
    kUnpackTexUnit0 = 0x20,     // << u
    kUnpackTexCountShift = 13,  // unit u: bits 13 + 2u, 14 + 2u hold components - 1
};

struct AttributeDescriptor {
    uint64_t offset;
    uint32_t components;
    uint32_t type;  // GL_FLOAT
};

// The captured draw as the primitive functions walk it.
struct PrimitiveSource {
    uint32_t layout;       // VertexLayoutFlags, as captured
    uint32_t unpackFlags;  // VertexUnpackFlags
    uint32_t texUnits;     // units with coordinates, 0 to 8
    uint32_t vertexCount;
    uint32_t indexCount;  // 0 for a non-indexed draw
    uint8_t sequential;   // 1: vertex k is packed vertex k
    uint32_t one;
    const uint8_t* edgeFlags;  // one byte per vertex, or null
    uint32_t indexSize;        // 1, 2 or 4 bytes
    const uint8_t* indices;
    int32_t baseVertex;  // added to every index of an indexed draw
    // The copy of indices read from the element buffer object, and its
    // room in bytes; owned by the source.
    uint8_t* bufferIndices;
    uint64_t bufferIndexRoom;
    AttributeDescriptor attributes[32];
    uint32_t attributeCount;
    uint32_t stride;  // bytes
    const float* vertices;
};

// SwrastFeatureFlags.
enum : uint32_t {
    SWRAST_NEED_CLIP = 0x1,
    SWRAST_SMOOTH = 0x2,
    SWRAST_DEPTH_TEST = 0x4,
    SWRAST_TEXTURE = 0x8,
    SWRAST_POLYGON_STIPPLE = 0x10,
    SWRAST_STENCIL_TEST = 0x20,
    SWRAST_DITHER = 0x40,
    SWRAST_LOGIC_OP = 0x80,
    SWRAST_BLEND = 0x100,
    SWRAST_ALPHA_TEST = 0x200,
    SWRAST_TWO_SIDE = 0x400,
    SWRAST_PARTIAL_COLOR_MASK = 0x800,
    SWRAST_FOG = 0x2000,
    SWRAST_DEPTH_INTERP = 0x4000,
    SWRAST_LINE_STIPPLE = 0x8000,
    SWRAST_CULL = 0x10000,
    SWRAST_VERTEX_COLORS = 0x20000,
    SWRAST_SEPARATE_SPECULAR = 0x200000,
    SWRAST_OWNERSHIP_TEST = 0x400000,
    SWRAST_TEXTURE_UNITS = 0x2000000,
};

using SwrastPrimitiveFunction = void (*)(GLContext* context);
using SwrastPointFunction = void (*)(GLContext* context, SwrastVertex* v);
using SwrastLineFunction = void (*)(GLContext* context, SwrastVertex* a, SwrastVertex* b);
using SwrastTriangleFunction = void (*)(GLContext* context, SwrastVertex* a, SwrastVertex* b, SwrastVertex* c);

// Faces of the triangle set-up bytes.
enum : uint8_t { kFaceFront = 0, kFaceBack = 1, kFaceNone = 2 };
// Polygon modes of the set-up bytes.
enum : uint8_t { kFacePoint = 0, kFaceLine = 1, kFaceFill = 2 };

// A unit's texel function: samples at proj (s/q, t/q, r/q) and lod and
// combines the texel into colour (in place), with base the fragment's
// colour before texturing.
using SwrastTexelFunction = void (*)(GLContext* context, float* colour, const float* base, const float* proj,
                                     uint32_t unit, float lod);
using SwrastFogFunction = void (*)(GLContext* context, SwrastFragment* fragment, float fogCoord);
using SwrastPixelFragment = void (*)(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);

constexpr int32_t kSwrastLineStageSlots = 16;

// The stepping path of the current line: the first pixel, the straight
// and diagonal steps, the minor position's fraction in 1.31 fixed point.
struct SwrastLineWalk {
    int32_t stippleIndex, stippleCount;  // the pattern bit of the next pixel, its repeats used
    int32_t yMajor;
    int32_t pixelCount;
    float startOffset, majorLength;
    int32_t startX, startY;
    int32_t stepX, stepY, diagStepX, diagStepY;
    int32_t error, errorStep;
    int32_t widthPasses;
    SwrastVertex* lineV0;
    SwrastVertex* lineV1;
    // Antialiased lines: length, unit direction and normal, the along- and
    // across-line distances of the current run's first pixel centre and
    // their changes per straight and diagonal step, the stipple position.
    float length, dirX, dirY, normalX, normalY;
    float alongStep, alongDiagStep, acrossStep, acrossDiagStep;
    float along, across;
    float stippleStart, stippleScale;
};

struct SwrastContext {
    SwrastPrimitiveFunction primitiveFunction;
    SwrastSpanDepthCompare spanDepthCompare;
    SwrastTriangleFunction triangleEntry;
    // The fill the entry calls, and the one a fog wrapper calls.
    SwrastTriangleFunction triangleFill, triangleFillInner;
    SwrastLineFunction lineFunction;
    SwrastLineFunction lineFunctionInner;
    // The line's stage lists (plain, masked): stages before firstWidthStage
    // run once per line, from firstLineBufferStage once per colour buffer.
    SwrastSpanStage lineStages[kSwrastLineStageSlots];
    SwrastSpanStage lineStagesMasked[kSwrastLineStageSlots];
    int32_t firstWidthStage, firstLineBufferStage, lineStageCount;
    SwrastSpanRunner lineBody;
    SwrastSpanRunner lineNext, lineNextMasked, wideNext, wideNextMasked;
    SwrastLineWalk lineWalk;
    SwrastPointFunction pointFunction;
    // The span stages (plain, masked), the first stage that runs once per
    // colour buffer, their count and the runner.
    SwrastSpanStage spanStages[kSwrastStageSlots];
    SwrastSpanStage spanStagesMasked[kSwrastStageSlots];
    int32_t firstBufferStage;
    int32_t stageCount;
    SwrastSpanRunner spanRunner;
    // Per texture unit: the texel function of spans and the one of single
    // fragments (texture sampling fills them).
    SwrastTexelFunction sample[8][2];
    // Per texture unit: the texture, its filters, samplers and
    // environment function, and GL_COMBINE's texel of the fragment.
    SwrastTextureUnit texUnits[8];
    // The units' environment colours, clamped like the fragment colours.
    float envColor[8][4];
    SwrastFogFunction fogFragment;
    SwrastBlendStage blendStage;
    SwrastBlendCombine blendCombine, blendSrcFactor, blendDstFactor, blendEquation;
    SwrastPixelFragment pixelFragment;
    // The fragment-test pipeline and the stage it ends in.
    SwrastFragmentStage fragmentTests;
    SwrastFragmentStage fragmentFollow;
    uint32_t testsWord;  // 0x40 stencil active, 0x20 depth active
    // Constants of the pixel-rectangle code.
    uint32_t alphaTableSize;  // 256
    float alphaToIndexScale;
    uint32_t reservedWord;
    float roundingBias;  // 0.5
    // The depth scale and the red, blue, green and alpha maxima of the draw
    // colour buffer.
    float depthScale;
    float channelMax[4];
    uint32_t features;  // SwrastFeatureFlags
    // The polygon stipple: 32 rows of 32 bits, row 0 first.
    uint32_t stipple[32];
    SwrastSpan span;
    // Span buffers: 2,048 colours of 32 bytes, the same for secondary
    // colours, and one coverage bit per span entry; the colours a
    // destination read fills and the front-and-back runner's save area.
    SwrastColorEntry* colors;
    SwrastColorEntry* secondaryColors;
    uint8_t* coverageMask;
    SwrastColorEntry* destColors;
    SwrastColorEntry* saveArea;
    // Triangle set-up: the face of a triangle with non-negative and with
    // negative signed area, the culled face and the polygon mode per face.
    uint8_t faceOfNonNegativeArea, faceOfNegativeArea;
    uint8_t culledFace;
    uint8_t polygonMode[2];  // front, back
    // 0 starts a new line sequence: feedback writes GL_LINE_RESET_TOKEN for
    // the next line.
    uint8_t stippleValid;
    // The vertex whose colours flat-shaded primitives take.
    SwrastVertex* currentVertex;
    PrimitiveSource source;
    uint32_t clipAnd, clipOr;
    const uint32_t* clipCodes;
    const float* rawPositions;
    // The draw and read colour records, and the records of the draw
    // drawable's buffer set as the last binding found them.
    SwrastRenderbuffer* drawColor;
    SwrastRenderbuffer* readColor;
    // The read framebuffer's depth and stencil records, which glCopyPixels
    // reads (the draw framebuffer's own where the two are one).
    SwrastRenderbuffer* readDepth;
    SwrastRenderbuffer* readStencil;
    SwrastFramebufferPrivate buffers;
    // The records of the bound framebuffer objects' attachments, made at
    // the first binding of one (swrast_renderbuffer.cpp).
    SwrastUserTargets* userTargets;
    uint8_t floatBuffer, clampFragmentColor;
    uint8_t boundFloatMode;  // the float flag of the last colour binding
    float fogColor[4];
    float blendColor[4];
    // Bytes to colour units of the front colour buffer (red, green, blue,
    // alpha: i x maximum / 255; index: i AND the red maximum): the tables
    // the pixel rectangles' byte writers convert through.
    float byteToColour[5][256];
    float alphaReference;
    uint32_t bufferAccess;  // 0x20 depth read, 0x40 stencil read
    VertexClipState* clip;
};

// The record in slot 18, or null.
SwrastContext* swrastOf(const GLContext* context);

// ---- Context and table (swrast_context.cpp) ---------------------------------
void swrast_create_context(GLContext* context);
int swrastDestroyContext(GLContext* context);
// The rendering fallback: runs the chosen primitive function over the
// current capture unless every vertex lies outside one plane.
intptr_t swrastMapBuffers(GLContext* context);
// The software table as a table the draw and pixel paths can switch to.
void* swrastTableOf(GLContext* context);
void swrastNoop(GLContext* context);
void clipStateResetPointers(void* ignored, VertexClipState* clip);

// ---- Primitive dispatch (swrast_primitives.cpp) ------------------------------
intptr_t swrastChooseRenderFunction(GLContext* context, uint32_t primitive);
bool swrastSetupPrimitives(GLContext* context);
void swrastSelectPrimitiveFunction(GLContext* context, uint32_t primitive);
void swrastSetupPrimitive(GLContext* context, SwrastVertex* v, const float* packed, uint8_t edgeFlag);
void swrastRenderPrimitives(GLContext* context, const float* position);
void swrastFinishRasterPos(GLContext* context);
void swrastNoopPrimitive(GLContext* context);
// A line primitive begins: the stipple pattern starts again, and feedback
// writes GL_LINE_RESET_TOKEN for its first line, only while line stipple is
// on; without it every line of GL_LINES and the strips is a GL_LINE_TOKEN.
void swrastStartLineSequence(SwrastContext* s);
// Polygons whose faces are drawn as outlines or points keep their edge
// flags through clipping.
bool swrastOutlineMode(const GLContext* context);
// Entry index = 10 x group + GL primitive type (groups in swrast_primitives.cpp).
extern const SwrastPrimitiveFunction swrastPrimitiveTable[60];

// ---- Points (swrast_point.cpp) -----------------------------------------------------
void swrastPointPixel(GLContext* context, SwrastVertex* v);
void swrastPointTextured(GLContext* context, SwrastVertex* v);
void swrastPointWide(GLContext* context, SwrastVertex* v);
void swrastPointSmooth(GLContext* context, SwrastVertex* v);
// Coverage of the pixel square (a, b) .. (a + 1, b + 1) relative to the
// point's centre: 1/16 per sample of a 4 x 4 grid inside the circle.
float swrastPointCoverage(float a, float b, float radiusSquared);
// The fragment of a point (and a bitmap) before its position: depth, the
// primary colour in colour units, texturing, the secondary colour and fog
// as asked and as the feature flags say.
SwrastFragment swrastPointFragment(GLContext* context, const SwrastVertex* v, bool texture, bool specularAndFog);

// ---- Triangles (swrast_triangle.cpp) -------------------------------------------------
void swrastTriangle(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, SwrastVertex* v2);
void swrastTriangleFill(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, SwrastVertex* v2);
// Polygon smoothing: coverage on a 4 x 4 grid per pixel, edge pixels as
// fragments with alpha x coverage, the fully covered interior as spans.
void swrastTriangleSmooth(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, SwrastVertex* v2);
void swrastTriangleFogFlat(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, SwrastVertex* v2);
void swrastTriangleFogSmooth(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, SwrastVertex* v2);
void swrastTriangleNoOp(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, SwrastVertex* v2);

// ---- Lines (swrast_line.cpp) ---------------------------------------------------------
void swrastLine(GLContext* context, SwrastVertex* v0, SwrastVertex* v1);
void swrastLineFogFlat(GLContext* context, SwrastVertex* v0, SwrastVertex* v1);
void swrastLineFogSmooth(GLContext* context, SwrastVertex* v0, SwrastVertex* v1);
// The stepping path of an aliased line (pixelCount 0: nothing to draw).
void swrastSetupLine(GLContext* context, SwrastVertex* v0, SwrastVertex* v1);
void swrastLineBody(GLContext* context);
void swrastLineBody3(GLContext* context);
void swrastWideLinePasses(GLContext* context);
void swrastWideLinePassesMasked(GLContext* context);
void swrastLineFrontAndBack(GLContext* context);
void swrastLineFrontAndBackMasked(GLContext* context);
uint8_t swrastLineStipple(GLContext* context);
uint8_t swrastLineClip(GLContext* context);
uint8_t swrastLineClipMasked(GLContext* context);
uint8_t swrastLineStencilTest(GLContext* context);
uint8_t swrastLineStencilTestMasked(GLContext* context);
uint8_t swrastLineStencilPass(GLContext* context);
uint8_t swrastLineStencilPassMasked(GLContext* context);
uint8_t swrastLineDepthStencilTest(GLContext* context);
uint8_t swrastLineDepthStencilTestMasked(GLContext* context);
uint8_t swrastLineDepthTest(GLContext* context);
uint8_t swrastLineDepthTestMasked(GLContext* context);
uint8_t swrastLineWritePixels(GLContext* context);
uint8_t swrastLineWritePixelsMasked(GLContext* context);
uint8_t swrastLineWrite16Flat(GLContext* context);
uint8_t swrastLineWrite16FlatMasked(GLContext* context);
uint8_t swrastLineWrite16(GLContext* context);
uint8_t swrastLineWrite16Masked(GLContext* context);
uint8_t swrastLineWrite16Dither(GLContext* context);
uint8_t swrastLineWrite16DitherMasked(GLContext* context);
// Antialiased lines: parallel runs across the width, each pixel's alpha
// times its coverage.
void swrastLineSmooth(GLContext* context, SwrastVertex* v0, SwrastVertex* v1);
void swrastSetupLineSmooth(GLContext* context, SwrastVertex* v0, SwrastVertex* v1);
uint8_t swrastLineCoverage(GLContext* context);
uint8_t swrastLineCoverageMasked(GLContext* context);
// The GL_RENDER line function, its stage lists, body and drivers (smooth:
// the antialiased line and its coverage stage).
void swrastChooseRenderLine(GLContext* context);

// ---- Bitmap (swrast_bitmap.cpp) ------------------------------------------------------
struct SwrastBitmapDesc {
    int32_t width, height;
    float xorig, yorig;
};
struct BufferObject;
intptr_t swrastBitmap(GLContext* context, int32_t width, int32_t height, const uint8_t* bitmap,
                      BufferObject* unpackBuffer, float xorig, float yorig, float xmove, float ymove);
void swrastDrawBitmap(GLContext* context, int32_t width, int32_t height, const uint8_t* bitmap, float xorig,
                      float yorig, float xmove, float ymove);
// `bits`: compact rows of ceil(width / 8) bytes, the leftmost pixel in the
// top bit of each byte.
void swrastDrawBitmapSpans(GLContext* context, const SwrastBitmapDesc* desc, const uint8_t* bits);

// ---- Feedback and selection (swrast_feedback.cpp) -----------------------------
void swrastFeedbackPoint(GLContext* context, SwrastVertex* v);
void swrastFeedbackLine(GLContext* context, SwrastVertex* a, SwrastVertex* b);
void swrastFeedbackTriangle(GLContext* context, SwrastVertex* a, SwrastVertex* b, SwrastVertex* c);
void swrastSelectHitVertex(GLContext* context, SwrastVertex* v);
void swrastSelectLine(GLContext* context, SwrastVertex* a, SwrastVertex* b);
void swrastSelectTriangle(GLContext* context, SwrastVertex* a, SwrastVertex* b, SwrastVertex* c);
void swrastFeedbackVertex(GLContext* context, const SwrastVertex* v);
void swrastFeedbackDrawPixelsToken(GLContext* context, const SwrastVertex* rasterPos);
void swrastFeedbackCopyPixelsToken(GLContext* context, const SwrastVertex* rasterPos);
void swrastFeedbackBitmapToken(GLContext* context, const SwrastVertex* rasterPos);
// The raster position as a vertex the feedback and selection functions take.
void swrastRasterPosVertex(GLContext* context, SwrastVertex* v);
