// The matrix stacks: the current stack chosen by the matrix mode, and every
// operation on its top. A change marks what validation must re-emit (the
// modelview or projection item of the matrix group, the texture unit's
// matrix item; the colour matrix is read by the pixel path at each use).
// The modelview top keeps the product with the projection top: post-
// multiplied along with the modelview, made again only when the projection
// changed, which the projection serials tell without comparing matrices.
#include "gl/fixedfunc/ff_matrix.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/context/fixed_point.h"

namespace {

// The current stack, its mode index and its top.
struct Current {
    MatrixStacks* stacks = nullptr;
    MatrixStack* stack = nullptr;
    int mode = -1;
    explicit operator bool() const { return stack != nullptr; }
    MatrixStackEntry& top() const { return stack->entries[stack->top]; }
    MatrixStackEntry& topOf(int m) const { return stacks->stacks[m].entries[stacks->stacks[m].top]; }
};

int modeIndex(const GLContext* context, uint32_t mode) {
    switch (mode) {
    case GL_MODELVIEW: return kMatrixModelview;
    case GL_PROJECTION: return kMatrixProjection;
    case GL_COLOR: return kMatrixColor;
    case GL_TEXTURE: {
        const uint32_t unit = context->state.texture.activeUnit;
        return unit < uint32_t(kMatrixTextureUnits) ? kMatrixTexture0 + int(unit) : -1;
    }
    default: return -1;
    }
}

// The stack the matrix mode selects. GL_TEXTURE has stacks for units 0-7
// only: past them the operation records GL_INVALID_OPERATION.
Current current(GLContext* context) {
    Current c;
    c.stacks = context->modules.matrixStacks;
    if (!c.stacks) return c;
    const uint32_t mode = context->state.transform.matrixMode;
    c.mode = modeIndex(context, mode);
    if (c.mode < 0) {
        if (mode == GL_TEXTURE) glRecordErrorIn(context, kGLInvalidOperation);
        return c;
    }
    if (c.stacks->stacks[c.mode].entries) c.stack = &c.stacks->stacks[c.mode];
    return c;
}

void markModelview(GLContext* context) {
    stateMark(context, DIRTY_MATRICES, &StateDirtySet::matrixBits, uint8_t(MATRIX_MODELVIEW));
}
void markProjection(GLContext* context) {
    stateMark(context, DIRTY_MATRICES, &StateDirtySet::matrixBits, uint8_t(MATRIX_PROJECTION));
}

// The modelview top takes the projection top's serial and its product again.
void refreshProduct(const Current& c) {
    MatrixStackEntry& modelview = c.topOf(kMatrixModelview);
    const MatrixStackEntry& projection = c.topOf(kMatrixProjection);
    modelview.projectionSerial = projection.projectionSerial;
    matrixMultiply(modelview.product, modelview.matrix, projection.matrix);
}

// A changed projection top takes a new serial. When the counter wraps, the
// whole capacity of both stacks is numbered afresh.
void newProjectionSerial(const Current& c) {
    MatrixStacks& s = *c.stacks;
    if (++s.projectionSerialCounter != 0) {
        c.topOf(kMatrixProjection).projectionSerial = s.projectionSerialCounter;
        return;
    }
    MatrixStack& modelview = s.stacks[kMatrixModelview];
    MatrixStack& projection = s.stacks[kMatrixProjection];
    for (uint32_t i = 0; i < modelview.depth; ++i) modelview.entries[i].projectionSerial = 0;
    for (uint32_t i = 0; i < projection.depth; ++i) projection.entries[i].projectionSerial = i + 1;
    s.projectionSerialCounter = projection.depth + 1;
}

// What every change of the top matrix shares after the matrix itself.
// productStep brings the modelview's product along (it is told the
// modelview top).
template <typename ProductStep>
void afterChange(GLContext* context, const Current& c, ProductStep productStep) {
    switch (c.mode) {
    case kMatrixModelview:
        productStep(c.top());
        markModelview(context);
        return;
    case kMatrixProjection:
        newProjectionSerial(c);
        refreshProduct(c);
        markProjection(context);
        return;
    case kMatrixColor: return;
    default: stateMarkTextureUnit(context, uint32_t(c.mode - kMatrixTexture0), TEXTURE_UNIT_MATRIX); return;
    }
}

// Post-multiplies the current matrix by t of form type.
void applyProduct(GLContext* context, const float* t, uint32_t type) {
    const Current c = current(context);
    if (!c) return;
    MatrixStackEntry& e = c.top();
    matrixMultiply(e.matrix, t, e.matrix);
    e.type = matrixCombineType(type, e.type);
    e.inverseDirty = 1;
    afterChange(context, c,
                [t](MatrixStackEntry& modelview) { matrixMultiply(modelview.product, t, modelview.product); });
}

// The common step of the Load forms: the values replace the top (form
// general). A modelview or projection load of the values already there
// changes nothing at all.
void loadCurrent(GLContext* context, const float* m) {
    const Current c = current(context);
    if (!c) return;
    MatrixStackEntry& e = c.top();
    if ((c.mode == kMatrixModelview || c.mode == kMatrixProjection) && memcmp(e.matrix, m, sizeof e.matrix) == 0)
        return;
    memcpy(e.matrix, m, sizeof e.matrix);
    e.type = MATRIX_GENERAL;
    e.inverseDirty = 1;
    afterChange(context, c, [&c](MatrixStackEntry&) { refreshProduct(c); });
}

template <typename T>
void toFloats(float* out, const T* in, bool transpose) {
    for (int i = 0; i < 16; ++i) out[i] = float(in[transpose ? (i % 4) * 4 + i / 4 : i]);
}

// The rotation by angle degrees about the axis (not normalised); the form
// is 2D when the axis is the z axis as given.
void rotation(float* t, uint32_t* type, float angle, float x, float y, float z) {
    const float given[3] = {x, y, z};
    float n[3];
    vec3Normalize(n, given);
    const double radians = float(double(angle) * 0.017453292);
    const float s = float(std::sin(radians)), co = float(std::cos(radians)), k = 1.0f - co;
    matrixSetIdentity(t);
    t[0] = n[0] * n[0] + (1.0f - n[0] * n[0]) * co;
    t[5] = n[1] * n[1] + (1.0f - n[1] * n[1]) * co;
    t[10] = n[2] * n[2] + (1.0f - n[2] * n[2]) * co;
    t[1] = k * n[0] * n[1] + s * n[2];
    t[4] = k * n[0] * n[1] - s * n[2];
    t[2] = k * n[0] * n[2] - s * n[1];
    t[8] = k * n[0] * n[2] + s * n[1];
    t[6] = k * n[1] * n[2] + s * n[0];
    t[9] = k * n[1] * n[2] - s * n[0];
    *type = x == 0.0f && y == 0.0f ? MATRIX_2D : MATRIX_3D;
}

void rotate(GLContext* context, float angle, float x, float y, float z) {
    float t[16];
    uint32_t type = MATRIX_GENERAL;
    rotation(t, &type, angle, x, y, z);
    applyProduct(context, t, type);
}

// Scale and Translate touch the matrix in place: the same as a product
// with a scale-translate matrix.
void scaleInPlace(float* m, float x, float y, float z) {
    for (int i = 0; i < 4; ++i) {
        m[i] *= x;
        m[4 + i] *= y;
        m[8 + i] *= z;
    }
}

void translateInPlace(float* m, float x, float y, float z) {
    for (int j = 0; j < 4; ++j) m[12 + j] += std::fmaf(z, m[8 + j], std::fmaf(x, m[j], y * m[4 + j]));
}

template <typename InPlace>
void scaleOrTranslate(GLContext* context, InPlace inPlace) {
    const Current c = current(context);
    if (!c) return;
    MatrixStackEntry& e = c.top();
    inPlace(e.matrix);
    e.type = std::min<uint32_t>(e.type, MATRIX_SCALE_TRANSLATE);
    e.inverseDirty = 1;
    afterChange(context, c, [&inPlace](MatrixStackEntry& modelview) { inPlace(modelview.product); });
}

void scale(GLContext* context, float x, float y, float z) {
    scaleOrTranslate(context, [=](float* m) { scaleInPlace(m, x, y, z); });
}

void translate(GLContext* context, float x, float y, float z) {
    scaleOrTranslate(context, [=](float* m) { translateInPlace(m, x, y, z); });
}

// The perspective matrix from the extents, in the precision of T.
template <typename T>
void frustumMatrix(float* t, T l, T r, T b, T top, T n, T f, T rl, T tb, T fn) {
    memset(t, 0, 16 * sizeof(float));
    t[0] = float(T(2) * n / rl);
    t[5] = float(T(2) * n / tb);
    t[8] = float((r + l) / rl);
    t[9] = float((top + b) / tb);
    t[10] = float(-(f + n) / fn);
    t[11] = -1.0f;
    t[14] = float(T(-2) * f * n / fn);
}

template <typename T>
void orthoMatrix(GLContext* context, T l, T r, T b, T top, T n, T f) {
    float t[16];
    matrixSetIdentity(t);
    t[0] = float(T(2) / (r - l));
    t[5] = float(T(2) / (top - b));
    t[10] = float(T(-2) / (f - n));
    t[12] = float(-(r + l) / (r - l));
    t[13] = float(-(top + b) / (top - b));
    t[14] = float(-(f + n) / (f - n));
    const float* viewport = context->state.viewport.viewports[0];
    const bool window =
        l == T(0) && b == T(0) && r == T(viewport[2]) && top == T(viewport[3]) && n <= T(0) && f >= T(0);
    applyProduct(context, t, window ? MATRIX_WINDOW_ORTHO : MATRIX_SCALE_TRANSLATE);
}

// ---- The three operations every mode has --------------------------------------

void loadIdentityCurrent(GLContext* context) {
    const Current c = current(context);
    if (!c) return;
    MatrixStackEntry& e = c.top();
    matrixSetIdentity(e.matrix);
    matrixSetIdentity(e.inverse);
    e.type = MATRIX_IDENTITY;
    e.inverseDirty = 0;
    afterChange(context, c, [&c](MatrixStackEntry&) { refreshProduct(c); });
}

void pushCurrent(GLContext* context) {
    const Current c = current(context);
    if (!c) return;
    MatrixStack& s = *c.stack;
    if (s.top + 1 >= s.depth) return glRecordErrorIn(context, kGLStackOverflow);
    s.entries[s.top + 1] = s.entries[s.top];
    ++s.top;
}

void popCurrent(GLContext* context) {
    const Current c = current(context);
    if (!c) return;
    MatrixStack& s = *c.stack;
    if (s.top == 0) return glRecordErrorIn(context, kGLStackUnderflow);
    --s.top;
    switch (c.mode) {
    case kMatrixModelview:
    case kMatrixProjection: {
        // An entry below the top may hold a product made with an older
        // projection.
        if (c.topOf(kMatrixModelview).projectionSerial != c.topOf(kMatrixProjection).projectionSerial)
            refreshProduct(c);
        return c.mode == kMatrixModelview ? markModelview(context) : markProjection(context);
    }
    case kMatrixColor: return;
    default: return stateMarkTextureUnit(context, uint32_t(c.mode - kMatrixTexture0), TEXTURE_UNIT_MATRIX);
    }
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

void loadIdentity(GLContext* context) { loadIdentityCurrent(context); }
void pushMatrix(GLContext* context) { pushCurrent(context); }
void popMatrix(GLContext* context) { popCurrent(context); }

void loadMatrixf(GLContext* context, const float* m) { loadCurrent(context, m); }

void loadMatrixd(GLContext* context, const double* m) {
    float f[16];
    toFloats(f, m, false);
    loadCurrent(context, f);
}

void loadTransposeMatrixf(GLContext* context, const float* m) {
    float f[16];
    toFloats(f, m, true);
    loadCurrent(context, f);
}

void loadTransposeMatrixd(GLContext* context, const double* m) {
    float f[16];
    toFloats(f, m, true);
    loadCurrent(context, f);
}

void multMatrixf(GLContext* context, const float* m) { applyProduct(context, m, MATRIX_GENERAL); }

void multMatrixd(GLContext* context, const double* m) {
    float f[16];
    toFloats(f, m, false);
    applyProduct(context, f, MATRIX_GENERAL);
}

void multTransposeMatrixf(GLContext* context, const float* m) {
    float f[16];
    toFloats(f, m, true);
    applyProduct(context, f, MATRIX_GENERAL);
}

void multTransposeMatrixd(GLContext* context, const double* m) {
    float f[16];
    toFloats(f, m, true);
    applyProduct(context, f, MATRIX_GENERAL);
}

void rotatef(GLContext* context, float angle, float x, float y, float z) { rotate(context, angle, x, y, z); }

void rotated(GLContext* context, double angle, double x, double y, double z) {
    rotate(context, float(angle), float(x), float(y), float(z));
}

void scalef(GLContext* context, float x, float y, float z) { scale(context, x, y, z); }
void scaled(GLContext* context, double x, double y, double z) { scale(context, float(x), float(y), float(z)); }
void translatef(GLContext* context, float x, float y, float z) { translate(context, x, y, z); }
void translated(GLContext* context, double x, double y, double z) { translate(context, float(x), float(y), float(z)); }

void frustum(GLContext* context, double l, double r, double b, double t, double n, double f) {
    float m[16];
    frustumMatrix<double>(m, l, r, b, t, n, f, float(r - l), float(t - b), float(f - n));
    applyProduct(context, m, MATRIX_GENERAL);
}

void frustumf(GLContext* context, float l, float r, float b, float t, float n, float f) {
    if (n <= 0.0f || f <= 0.0f || f - n == 0.0f || t - b == 0.0f || r - l == 0.0f)
        return glRecordErrorIn(context, kGLInvalidValue);
    flushPendingVertices(context);
    float m[16];
    frustumMatrix<float>(m, l, r, b, t, n, f, r - l, t - b, f - n);
    applyProduct(context, m, MATRIX_GENERAL);
}

void frustumx(GLContext* context, int32_t l, int32_t r, int32_t b, int32_t t, int32_t n, int32_t f) {
    if (n < 1 || f < 1 || l == r || b == t || n == f) return glRecordErrorIn(context, kGLInvalidValue);
    frustumf(context, fixedToFloat(l), fixedToFloat(r), fixedToFloat(b), fixedToFloat(t), fixedToFloat(n),
             fixedToFloat(f));
}

void ortho(GLContext* context, double l, double r, double b, double t, double n, double f) {
    if (r - l == 0.0 || t - b == 0.0 || f - n == 0.0) return glRecordErrorIn(context, kGLInvalidValue);
    flushPendingVertices(context);
    orthoMatrix<double>(context, l, r, b, t, n, f);
}

void orthof(GLContext* context, float l, float r, float b, float t, float n, float f) {
    if (r - l == 0.0f || t - b == 0.0f || f - n == 0.0f) return glRecordErrorIn(context, kGLInvalidValue);
    flushPendingVertices(context);
    orthoMatrix<float>(context, l, r, b, t, n, f);
}

void orthox(GLContext* context, int32_t l, int32_t r, int32_t b, int32_t t, int32_t n, int32_t f) {
    if (l == r || b == t || n == f) return glRecordErrorIn(context, kGLInvalidValue);
    flushPendingVertices(context);
    orthoMatrix<float>(context, fixedToFloat(l), fixedToFloat(r), fixedToFloat(b), fixedToFloat(t), fixedToFloat(n),
                       fixedToFloat(f));
}

void loadMatrixx(GLContext* context, const int32_t* m) {
    flushPendingVertices(context);
    float f[16];
    for (int i = 0; i < 16; ++i) f[i] = fixedToFloat(m[i]);
    loadCurrent(context, f);
}

void multMatrixx(GLContext* context, const int32_t* m) {
    flushPendingVertices(context);
    float f[16];
    for (int i = 0; i < 16; ++i) f[i] = fixedToFloat(m[i]);
    applyProduct(context, f, MATRIX_GENERAL);
}

void rotatex(GLContext* context, int32_t angle, int32_t x, int32_t y, int32_t z) {
    rotate(context, fixedToFloat(angle), fixedToFloat(x), fixedToFloat(y), fixedToFloat(z));
}

void scalex(GLContext* context, int32_t x, int32_t y, int32_t z) {
    flushPendingVertices(context);
    scale(context, fixedToFloat(x), fixedToFloat(y), fixedToFloat(z));
}

void translatex(GLContext* context, int32_t x, int32_t y, int32_t z) {
    flushPendingVertices(context);
    translate(context, fixedToFloat(x), fixedToFloat(y), fixedToFloat(z));
}

void getCurrentMatrix(GLContext* context, float* out) {
    const int mode = modeIndex(context, context->state.transform.matrixMode);
    if (const MatrixStackEntry* e = matrixCurrentEntry(context, mode)) memcpy(out, e->matrix, sizeof e->matrix);
}

void getCurrentMatrixTransposed(GLContext* context, float* out) {
    const int mode = modeIndex(context, context->state.transform.matrixMode);
    if (const MatrixStackEntry* e = matrixCurrentEntry(context, mode)) matrixTranspose(out, e->matrix);
}

uint32_t getMatrixStackDepth(GLContext* context) {
    const int mode = modeIndex(context, context->state.transform.matrixMode);
    const MatrixStacks* stacks = context->modules.matrixStacks;
    if (!stacks || mode < 0 || !stacks->stacks[mode].entries) return 0;
    return stacks->stacks[mode].top + 1;
}

void computeScissorClipRect(GLContext* context) {
    MatrixStacks* stacks = context->modules.matrixStacks;
    const DrawableRecord* drawable = context->drawDrawable;
    // A bound framebuffer object is the draw surface, of its own size
    // (from its last completeness check), whatever the window's.
    const auto* user = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    if (user && user->head.name == 0) user = nullptr;
    if (!stacks || (!drawable && !user)) return;
    const int32_t w = user ? user->width : drawable->width, h = user ? user->height : drawable->height;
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
    if (!user && (drawable->flags & kDrawableYFlipped)) {
        const int32_t y0 = rect[1];
        rect[1] = h - rect[3];
        rect[3] = h - y0;
    }
    memcpy(stacks->windowClipRect, rect, sizeof rect);
    if (drawable) stacks->windowClipStamp = drawable->generation;
}

MatrixStackEntry* matrixCurrentEntry(GLContext* context, int mode) {
    MatrixStacks* stacks = context->modules.matrixStacks;
    if (!stacks || mode < 0 || mode >= kMatrixModes || !stacks->stacks[mode].entries) return nullptr;
    MatrixStack& stack = stacks->stacks[mode];
    return &stack.entries[stack.top];
}

void matrixPlaneToEyeSpace(GLContext* context, float* eyePlane, const float* plane) {
    if (MatrixStackEntry* modelview = matrixCurrentEntry(context, kMatrixModelview))
        vec4TransformByInverse(context, eyePlane, plane, modelview, false);
    else
        memcpy(eyePlane, plane, 4 * sizeof(float));
}
