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

// flushPendingVertices: gl/context/pending_vertices.h
// armLazyDrawValidation: gl/context/lazy_validation.h
