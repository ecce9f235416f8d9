// The values glClear writes: colour, depth and stencil.
#include <algorithm>
#include <cstring>

#include "gl/dri/gl_context.h"
#include "gl/state/state_dirty.h"
#include "gl/state/state_setters.h"

namespace {

uint32_t floatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// NaN clears to 0, as the GL's clamp of an unordered value does.
float clampUnit(float value) { return value > 0 ? std::min(value, 1.0f) : 0.0f; }

}  // namespace

void implClearColor(GLContext* context, float red, float green, float blue, float alpha) {
    uint32_t* colour = context->state.colorBuffer.clearColor;
    colour[0] = floatBits(red);
    colour[1] = floatBits(green);
    colour[2] = floatBits(blue);
    colour[3] = floatBits(alpha);
    stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_COLOR));
}

void implClearDepth(GLContext* context, double depth) { implClearDepthf(context, float(depth)); }

void implClearDepthf(GLContext* context, float depth) {
    context->state.depth.clearValue = clampUnit(depth);
    stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_DEPTH));
}

void implClearStencil(GLContext* context, int32_t stencil) {
    context->state.stencil.clearValue = stencil;
    stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_STENCIL));
}
