// Viewports and scissor boxes.
#include <algorithm>

#include "gl/dri/gl_context.h"
#include "gl/state/state_setters.h"

namespace {

bool desktop(const GLContext* context) { return context->api == kApiCore || context->api == kApiCompat; }

uint32_t viewportCount(const GLContext* context) {
    return std::min<uint32_t>(std::max<uint32_t>(context->limits.maxViewports, 1), kMaxViewports);
}

float clampSize(float size, uint32_t maximum) {
    if (!(size > 0)) return 0;
    return std::min(size, float(maximum));
}

}  // namespace

void setViewportIndexed(GLContext* context, uint32_t index, float x, float y, float width, float height) {
    if (index >= kMaxViewports) return;
    const GLLimits& l = context->limits;
    if (desktop(context)) {
        x = std::clamp(x, l.viewportBoundsMin, l.viewportBoundsMax);
        y = std::clamp(y, l.viewportBoundsMin, l.viewportBoundsMax);
    }
    float* v = context->state.viewport.viewports[index];
    v[0] = x;
    v[1] = y;
    v[2] = clampSize(width, l.maxViewportWidth);
    v[3] = clampSize(height, l.maxViewportHeight);
    ViewportState& vs = context->state.viewport;
    if (index >= vs.usedViewportCount) vs.usedViewportCount = index + 1;
}

void implViewport(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height) {
    const uint32_t count = viewportCount(context);
    for (uint32_t i = 0; i < count; ++i)
        setViewportIndexed(context, i, float(x), float(y), float(width), float(height));
}

void implViewportDefault(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height) {
    implViewport(context, x, y, width, height);
}

void implScissor(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height) {
    ScissorState& s = context->state.scissor;
    s.boxesSpread = 0;
    int32_t* box = s.boxes[0];
    box[0] = x;
    box[1] = y;
    box[2] = width;
    box[3] = height;
}

void implScissorDefault(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height) {
    implScissor(context, x, y, width, height);
}
