// The clipper's store: its creation, and the viewport mapping and user
// clip planes that validation keeps current.
#include "gl/swrast/vertex_clip_state.h"

#include <cmath>
#include <cstdlib>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/swrast/swrast_renderbuffer.h"
#include "gl/swrast/context_modules.h"

namespace {

// B: biased clip coordinates from clip coordinates, in GL column order.
constexpr float kBias[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f};

}  // namespace

void create_vertex_clip_state(GLContext* context) {
    auto* clip = static_cast<VertexClipState*>(calloc(1, sizeof(VertexClipState)));
    if (!clip) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    clip->outVertexBase = reinterpret_cast<float*>(clip->outVertexBuffer);
    clip->outIndexBase = clip->outIndexBuffer;
    clip->outEdgeFlagBase = clip->outEdgeFlagBuffer;
    context->modules.vertexClip = clip;
}

void freeVertexClipState(GLContext* context) {
    free(context->modules.vertexClip);
    context->modules.vertexClip = nullptr;
}

void computeViewportTransform(GLContext* context, VertexClipState* clip) {
    const float* v = context->state.viewport.viewports[0];
    const double* range = context->state.viewport.depthRanges[0];
    if (v[2] == 0.0f || v[3] == 0.0f) return;
    const bool target = context->drawDrawable || swrastUserDrawFramebuffer(context);
    clip->drawableHeight = target ? float(swrastDrawHeight(context)) : -1.0f;
    clip->viewportScaleX = v[2];
    clip->viewportOffsetX = v[0];
    if (swrastRowsFromTop(context)) {
        clip->viewportOffsetY = v[1] + v[3];
        clip->viewportScaleY = -v[3];
    } else {
        // Rows count up from the bottom, as the capture has them without a
        // flipped drawable: window y = Y + H y_b / w.
        clip->viewportScaleY = v[3];
        clip->viewportOffsetY = clip->drawableHeight - v[1] - v[3];
    }
    clip->depthOffset = float(range[0]);
    clip->depthScale = float(range[1] - range[0]);
}

void computeClipPlaneTransform(GLContext* context, VertexClipState* clip) {
    if (clip->projectionDirty) {
        if (const MatrixStackEntry* projection = matrixCurrentEntry(context, kMatrixProjection)) {
            float q[16];
            matrixMultiply(q, projection->matrix, kBias);
            matrixInvert(clip->clipToEye, q, MATRIX_GENERAL);
            clip->clipToEyeKind = MATRIX_GENERAL;
        }
    }
    if (!clip->projectionDirty && !clip->viewportDirty && !clip->planeDirtyMask) return;
    clip->projectionDirty = clip->viewportDirty = 0;
    clip->planeDirtyMask = 0;
    const uint32_t mask = context->state.enables.clipPlaneMask;
    if (!mask) return;
    const float* q = clip->clipToEye;
    for (int k = 0; k < 6; ++k) {
        if (!(mask & (1u << k))) continue;
        const float* e = context->state.transform.clipPlanes[k];
        for (int j = 0; j < 4; ++j) {
            float sum = e[1] * q[4 + j];
            sum = std::fma(e[0], q[j], sum);
            sum = std::fma(e[2], q[8 + j], sum);
            clip->clipPlanes[k][j] = std::fma(e[3], q[12 + j], sum);
        }
    }
}
