// The values glClear writes: colour (float or integer), colour index, depth,
// stencil and accumulation.
#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_setters.h"

namespace {

// NaN clears to 0, as the GL's clamp of an unordered value does.
float clampUnit(float value) { return value > 0 ? std::min(value, 1.0f) : 0.0f; }

float fixedToFloat(int32_t value) { return float(value) * 1.52587890625e-05f; }  // x 2^-16

}  // namespace

void implClearDepth(GLContext* context, double depth) { implClearDepthf(context, float(depth)); }

void implClearDepthf(GLContext* context, float depth) {
    context->state.depth.clearValue = clampUnit(depth);
    stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_DEPTH));
}

void implClearStencil(GLContext* context, int32_t stencil) {
    context->state.stencil.clearValue = stencil;
    stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_STENCIL));
}

void implClearColorx(GLContext* context, int32_t red, int32_t green, int32_t blue, int32_t alpha) {
    flushPendingVertices(context);
    implClearColor(context, fixedToFloat(red), fixedToFloat(green), fixedToFloat(blue), fixedToFloat(alpha));
}

// The integer clear colours keep their words as given; the colour buffer's
// format decides how they are read.
void implClearColorIi(GLContext* context, int32_t red, int32_t green, int32_t blue, int32_t alpha) {
    implClearColorIui(context, uint32_t(red), uint32_t(green), uint32_t(blue), uint32_t(alpha));
}

void implClearColorIui(GLContext* context, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    flushPendingVertices(context);
    uint32_t* colour = context->state.colorBuffer.clearColor;
    colour[0] = red;
    colour[1] = green;
    colour[2] = blue;
    colour[3] = alpha;
    stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_COLOR));
}

void implClearIndex(GLContext* context, float index) {
    context->state.colorBuffer.clearIndex = index;
    stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_COLOR));
}

void implClearDepthx(GLContext* context, int32_t depth) {
    flushPendingVertices(context);
    implClearDepthf(context, fixedToFloat(depth));
}

void implClearAccum(GLContext* context, float red, float green, float blue, float alpha) {
    const float values[4] = {red, green, blue, alpha};
    // NaN clears to -1, the lower end of the accumulation range.
    for (int i = 0; i < 4; ++i)
        context->state.accum.clearValue[i] = values[i] > -1.0f ? std::min(values[i], 1.0f) : -1.0f;
    stateMark(context, DIRTY_CLEAR_VALUES, &StateDirtySet::clearBits, uint8_t(CLEAR_ACCUM));
}
