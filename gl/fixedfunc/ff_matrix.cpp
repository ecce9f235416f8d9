#include "gl/fixedfunc/ff_matrix.h"

#include <cstring>

#include "gl/dri/gl_context.h"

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
