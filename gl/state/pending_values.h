// Values collected before they reach the state, and the steps every state
// setter shares: the pending write-mask words (polygon offset fill, depth
// test, depth writes, line stipple in effect, the colour write masks), the
// parked colour and normal of the immediate mode, the flush of vertices held
// back before a change, and the arming of the draw paths' lazy re-selection.
#pragma once

#include <cstdint>

struct GLContext;

// pendingStateFlags bits.
enum : uint16_t {
    kPendingMaskWord = 0x1,
    kPendingNormal = 0x4,
    kPendingColor = 0x8,
    kPendingColorMaskWord = 0x10,
};

// pendingMaskWord bits.
enum : uint32_t {
    kPendingPolygonOffsetFill = 0x1,
    kPendingDepthTest = 0x2,
    kPendingDepthWrite = 0x4,
    kPendingLineStipple = 0x8,
};

// Draws the vertices a display list or the vertex cache holds back, with the
// state in force before the change that follows.
void flushPendingVertices(GLContext* context);
// Marks the draw paths stale once; GL ES 1.x and compatibility contexts also
// put the lazy draw entries into their dispatch copies.
void armLazyDrawValidation(GLContext* context);
void installLazyDrawEntries(GLContext* context);

// Sets (on non-zero) or clears bits of the pending mask or colour-mask word.
void setPendingWriteMaskBits(GLContext* context, uint8_t on, uint32_t bits);
void setPendingColorMaskBits(GLContext* context, uint8_t on, uint32_t bits);
// which 1: the mask word, 16: the colour-mask word; the flag says whether
// the pending word differs from the committed one.
void updatePendingMaskFlags(GLContext* context, uint32_t which);
// which 4: the parked normal, 8: the parked colour.
void commitPendingColorNormal(GLContext* context, uint32_t which);
void commitPendingWriteMasks(GLContext* context);
// Everything pending, in the order normal, colour (with the colour
// material), mask words.
void commitPendingCurrentState(GLContext* context);
