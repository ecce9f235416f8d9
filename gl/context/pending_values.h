// Values collected before they reach the state, and the steps every state
// setter shares: the pending write-mask words (polygon offset fill, depth
// test, depth writes, line stipple in effect, the colour write masks), the
// parked colour and normal of the immediate mode, the flush of vertices held
// back before a change, and the arming of the draw paths' lazy re-selection.
#pragma once

#include <cstdint>

#include "gl/context/gl_context.h"
#include "gl/context/lazy_validation.h"
#include "gl/context/pending_vertices.h"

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

// Attribute identifiers of the immediate-mode code.
enum : uint32_t {
    kAttribIdColor = 4,
    kAttribIdNormal = 6,
    kAttribIdTexCoord0 = 23,  // units 0-7: 23-30
    kAttribIdSecondaryColor = 32,
    kAttribIdFogCoord = 33,
    kAttribIdGeneric0 = 34,  // generic attributes 0-15: 34-49
};

// One current vertex-attribute value (four 32-bit components, float bits),
// compared first so that a repeated value marks nothing; a change marks
// exactly its item. Generic attributes are stored without a mark (their
// kind byte back to float); unknown ids are ignored.
void setCurrentAttrib(GLContext* context, const uint32_t* values, uint32_t id);
// Parks a colour (id 4) or normal (id 6, w = 1) until the next commit.
void setPendingColorNormal(GLContext* context, const uint32_t* values, uint32_t id);

// flushPendingVertices: gl/context/pending_vertices.h
// armLazyDrawValidation: gl/context/lazy_validation.h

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
