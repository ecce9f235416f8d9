#include "gl/fixedfunc/ff_matrix.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "gl/dri/drawable.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"

namespace {

// 1/sqrt(x) from the integer estimate refined by two Newton steps.
float approxRsqrt(float x) {
    uint32_t bits;
    memcpy(&bits, &x, 4);
    bits = 0x5F375A00u - (bits >> 1);
    float y;
    memcpy(&y, &bits, 4);
    const float half = 0.5f * x;
    y = y * (1.5f - half * y * y);
    y = y * (1.5f - half * y * y);
    return y;
}

}  // namespace

void matrixMode(GLContext* context, uint32_t mode) {
    switch (mode) {
    case GL_MODELVIEW:
    case GL_PROJECTION:
    case GL_TEXTURE:
    case GL_COLOR: context->state.transform.matrixMode = mode; return;
    default: glRecordErrorIn(context, kGLInvalidEnum); return;
    }
}

void computeScissorClipRect(GLContext* context) {
    MatrixStacks* stacks = context->modules.matrixStacks;
    const DrawableRecord* drawable = context->drawDrawable;
    if (!stacks || !drawable) return;
    const int32_t w = drawable->width, h = drawable->height;
    int32_t rect[4] = {0, 0, w, h};
    if (context->state.enables.scissorMask & 1) {
        const int32_t* box = context->state.scissor.boxes[0];
        const int64_t x = box[0], y = box[1], x1 = x + box[2], y1 = y + box[3];
        if (x1 < 0 || y1 < 0 || x > x1 || y > y1 || x >= w || y >= h) {
            rect[0] = rect[1] = rect[2] = rect[3] = 0;
        } else {
            rect[0] = int32_t(std::max<int64_t>(x, 0));
            rect[1] = int32_t(std::max<int64_t>(y, 0));
            rect[2] = int32_t(std::min<int64_t>(x1, w));
            rect[3] = int32_t(std::min<int64_t>(y1, h));
        }
    }
    // A y-flipped drawable counts its rows from the other edge.
    if (drawable->flags & kDrawableYFlipped) {
        const int32_t y0 = rect[1];
        rect[1] = h - rect[3];
        rect[3] = h - y0;
    }
    memcpy(stacks->windowClipRect, rect, sizeof rect);
    stacks->windowClipStamp = drawable->generation;
}

MatrixStackEntry* matrixCurrentEntry(GLContext* context, int mode) {
    MatrixStacks* stacks = context->modules.matrixStacks;
    if (!stacks || mode < 0 || mode >= kMatrixModes || !stacks->stacks[mode].entries) return nullptr;
    MatrixStack& stack = stacks->stacks[mode];
    return &stack.entries[stack.top];
}

void vec3NormalizeTo(const float* vector, float* direction, float* halfVector) {
    const float len2 = vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2];
    if (!(len2 > 0)) {
        direction[0] = direction[1] = direction[2] = 0;
        halfVector[0] = halfVector[1] = 0;
        halfVector[2] = 1;
        return;
    }
    const float s = approxRsqrt(len2);
    for (int i = 0; i < 3; ++i) direction[i] = vector[i] * s;
    const float h[3] = {direction[0], direction[1], direction[2] + 1.0f};
    // |d + (0, 0, 1)|^2 = 2 (d.z + 1) for a unit d.
    const float hLen2 = 2.0f * (direction[2] + 1.0f);
    if (hLen2 == 1.0f) {
        memcpy(halfVector, h, sizeof h);
    } else if (!(hLen2 > 0)) {
        halfVector[0] = halfVector[1] = halfVector[2] = 0;
    } else {
        const float t = approxRsqrt(hLen2);
        for (int i = 0; i < 3; ++i) halfVector[i] = h[i] * t;
    }
}
