// Where every draw ends: array and element draws in drawValidateAndSubmit,
// glBegin/glEnd and vertex-cache batches in drawImmediateBuffer, a display
// list's compiled vertex blocks in drawPendingVertices. Each marks primitive
// and instance changes, validates drawables, framebuffers and state, runs the
// draw-time program checks and hands the draw to the hardware layer, or
// skips it while the context's status blocks drawing.
#pragma once

#include <cstdint>

#include "gl/context/gl_context.h"

struct DlistVertexBlock;

// The validation mask a draw hands to validateState, from the programs that
// serve the vertex and fragment stages.
uint32_t drawValidationMask(GLContext* context);

// How the calls since the last array or element draw whose checks all
// passed bear on the next one: none but it was called (kDrawCallsNone), or
// in a core or GL ES context only setters of fixed-function state no draw
// check or vertex layout reads (kDrawCallsFixedOnly), or only setters of
// the bound vertex array's array formats and sources, which the vertex
// layout reads and no draw check does (kDrawCallsLayoutOnly), with no
// objects shared with another context, whose changes need no call of this
// one; else kDrawCallsAny. The first two leave that draw's vertex arrays as
// they were.
enum DrawCallsSince : uint8_t { kDrawCallsAny, kDrawCallsNone, kDrawCallsFixedOnly, kDrawCallsLayoutOnly };
inline DrawCallsSince drawCallsSinceCheckedDraw(const GLContext* context) {
    if (context->checkedDrawSerial == 0 || context->sharedObjects || context->shareCount != 0) return kDrawCallsAny;
    if (context->callSerial == context->checkedDrawSerial + 1)
        return context->api != kApiGles1 ? kDrawCallsNone : kDrawCallsAny;
    if (context->api != kApiCore && context->api != kApiGles2) return kDrawCallsAny;
    const uint64_t fixedCalls = context->fixedStateCalls - context->checkedFixedStateCalls;
    const uint64_t layoutCalls = context->arrayLayoutCalls - context->checkedArrayLayoutCalls;
    if (fixedCalls != 0 && layoutCalls == 0 && context->callSerial == context->checkedDrawSerial + 1 + fixedCalls)
        return kDrawCallsFixedOnly;
    if (layoutCalls != 0 && fixedCalls == 0 && context->callSerial == context->checkedDrawSerial + 1 + layoutCalls)
        return kDrawCallsLayoutOnly;
    return kDrawCallsAny;
}
// An array or element draw after its argument checks and array set-up.
void drawValidateAndSubmit(GLContext* context, uint32_t primitive, int32_t instanceCount);
// The context's glBegin/glEnd buffer.
void drawImmediateBuffer(GLContext* context);
// A compiled vertex block of a display list.
void drawPendingVertices(GLContext* context, const DlistVertexBlock* block);

// The one-point draw of a full-pipeline raster position: the position
// (four floats the caller keeps until the draw is sent) is its only array,
// every other attribute the vertex stage reads comes from its current
// value; count receives the draw's vertex count. Validates the programs,
// drawables and state as a draw does; false when the programs refuse the
// draw (the error recorded) or the index offsets cannot be had.
bool drawSetupRasterPosition(GLContext* context, const float* position, int32_t* count);

// Draw description of the immediate buffer, or of one draw of a block; false
// (GL_OUT_OF_MEMORY recorded) when the index offsets cannot be allocated.
bool immSetupDrawData(GLContext* context, uint32_t primitive, void* vertexBuffer, void* indexBuffer);
bool setupPendingVerticesDraw(GLContext* context, const DlistVertexBlock* block, const void* vertices,
                              int32_t vertexCount, const int32_t* indexCount, const uint16_t* indices,
                              void* gpuVertexBuffer, void* gpuIndexBuffer);
// The block's instance data and first or base vertex; count: the vertex
// count of the draw.
void applyBatchDrawParams(GLContext* context, const DlistVertexBlock* block, const int32_t* count);

// Draw-time program checks: 1 lets the draw go on, 0 after recording
// GL_INVALID_OPERATION.
int checkPatchesUsage(GLContext* context, uint32_t primitive);
int checkPatchPrimitiveMode(GLContext* context, uint32_t primitive);
int checkTransformFeedbackMode(GLContext* context);
int checkTransformFeedbackModeOf(GLContext* context, uint32_t primitive);
// A draw with no vertices or no instances draws nothing, but its mode is
// still checked against the program's stages and the active transform
// feedback, and a mismatch records GL_INVALID_OPERATION as for any draw.
void emptyDrawChecks(GLContext* context, uint32_t primitive);
// Blending with a second source colour draws into no more draw buffers
// than GL_MAX_DUAL_SOURCE_DRAW_BUFFERS.
int checkDualSourceDrawBuffers(GLContext* context);

// The primitive a batch's generated 16-bit indices draw.
uint32_t drawIndexTranslation(uint32_t primitive);
