// Evaluators: Bernstein weights of a map's order at a parameter, the map
// values they give, and the commands each evaluated point issues. Meshes
// evaluate each grid point once per row or column they share where they
// can (a work buffer of 1,024 recorded vertices), and put the current
// colour, normal and texture coordinate back at the end.
#include "gl/fixedfunc/evaluators.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/fixedfunc/evaluator_maps.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/context/pending_values.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr int32_t kMaxOrder = 64;  // weights arrays; orders are limited to the GL limit (30) before this
constexpr int32_t kMeshVertices = 1024;

constexpr uint32_t kComponents[9] = {4, 1, 3, 1, 2, 3, 4, 3, 4};
enum : uint32_t {
    kColor = 0,
    kIndex = 1,
    kNormal = 2,
    kTex1 = 3,
    kTex2 = 4,
    kTex3 = 5,
    kTex4 = 6,
    kVertex3 = 7,
    kVertex4 = 8
};

DispatchEntry* activeSlots(GLContext* context) {
    return reinterpret_cast<DispatchEntry*>(reinterpret_cast<uint8_t*>(context) + context->dispatch.dispatchOffset);
}

#define EVAL_GL(context, command, ...) \
    reinterpret_cast<glsig::command*>(activeSlots(context)[glslot::command])(__VA_ARGS__)

bool checks(const GLContext* context) { return glChecksArguments(context); }

// The weights of order m at t; with derivatives in d (the factor m - 1 left
// out).
void bernstein(int32_t m, float t, float* w, float* d) {
    const float s = 1.0f - t;
    if (m == 1) {
        w[0] = 1.0f;
        if (d) d[0] = 0.0f;
        return;
    }
    float b[kMaxOrder];
    b[0] = s;
    b[1] = t;
    // Weights of order m - 1 first (kept for the derivatives), then order m.
    for (int32_t n = 2; n < m - 1; ++n) {
        b[n] = t * b[n - 1];
        for (int32_t i = n - 1; i > 0; --i) b[i] = s * b[i] + t * b[i - 1];
        b[0] = s * b[0];
    }
    if (m == 2) {
        w[0] = s;
        w[1] = t;
        if (d) {
            d[0] = -1.0f;
            d[1] = 1.0f;
        }
        return;
    }
    if (d) {
        d[0] = -b[0];
        for (int32_t i = 1; i < m - 1; ++i) d[i] = b[i - 1] - b[i];
        d[m - 1] = b[m - 2];
    }
    w[m - 1] = t * b[m - 2];
    for (int32_t i = m - 2; i > 0; --i) w[i] = s * b[i] + t * b[i - 1];
    w[0] = s * b[0];
}

struct Shape {
    EvaluatorMapShape s;
    bool ok;
};

Shape shapeOf(const GLContext* context, uint32_t target) {
    Shape r{};
    r.ok = evalMapShape(context, target, &r.s);
    return r;
}

// Component values of a 1D map at u; false for a degenerate domain.
bool map1Value(const GLContext* context, uint32_t k, float u, float* out) {
    const Shape m = shapeOf(context, GL_MAP1_COLOR_4 + k);
    if (!m.ok || m.s.domain[0] == m.s.domain[1]) return false;
    const float t = (u - m.s.domain[0]) / (m.s.domain[1] - m.s.domain[0]);
    float w[kMaxOrder];
    bernstein(int32_t(m.s.order[0]), t, w, nullptr);
    for (uint32_t c = 0; c < m.s.components; ++c) {
        float sum = 0.0f;
        for (uint32_t j = 0; j < m.s.order[0]; ++j) sum += w[j] * m.s.points[j * m.s.components + c];
        out[c] = sum;
    }
    return true;
}

// Values (and with du, dv the partial derivatives) of a 2D map at (u, v).
bool map2Value(const GLContext* context, uint32_t k, float u, float v, float* out, float* du, float* dv) {
    const Shape m = shapeOf(context, GL_MAP2_COLOR_4 + k);
    return m.ok && evalMap2At(m.s, u, v, out, du, dv);
}

const uint8_t* map1Enables(const GLContext* context) { return context->state.enables.map1; }
const uint8_t* map2Enables(const GLContext* context) { return context->state.enables.map2; }

// The current colour, normal and active-unit texture coordinate.
struct SavedCurrent {
    CurrentAttribSlot color, normal, texCoord;
    uint32_t unit;
};

SavedCurrent saveCurrent(GLContext* context) {
    commitPendingCurrentState(context);
    const CurrentAttribSlot* a = context->state.current.attribs;
    const uint32_t unit = context->state.texture.activeUnit < kTexCoordUnits ? context->state.texture.activeUnit : 0;
    return {a[kCurrentAttribColor], a[kCurrentAttribNormal], a[kCurrentAttribTexCoord0 + unit], unit};
}

void setAttrib(GLContext* context, const CurrentAttribSlot& slot, uint32_t id) {
    uint32_t words[4];
    memcpy(words, &slot, sizeof words);
    setCurrentAttrib(context, words, id);
}

void restoreCurrent(GLContext* context, const SavedCurrent& saved) {
    commitPendingCurrentState(context);
    setAttrib(context, saved.color, kAttribIdColor);
    setAttrib(context, saved.normal, kAttribIdNormal);
    setAttrib(context, saved.texCoord, kAttribIdTexCoord0 + saved.unit);
}

void issueTexCoord(GLContext* context, uint32_t k, const float* t) {
    switch (k) {
    case kTex4: EVAL_GL(context, glTexCoord4fv, t); break;
    case kTex3: EVAL_GL(context, glTexCoord3fv, t); break;
    case kTex2: EVAL_GL(context, glTexCoord2fv, t); break;
    default: EVAL_GL(context, glTexCoord1fv, t); break;
    }
}

void evaluate1(GLContext* context, float u) {
    const uint8_t* on = map1Enables(context);
    float value[4] = {0, 0, 0, 1};
    if (on[kColor] && map1Value(context, kColor, u, value)) EVAL_GL(context, glColor4fv, value);
    for (uint32_t k : {kTex4, kTex3, kTex2, kTex1}) {
        if (!on[k]) continue;
        float t[4] = {0, 0, 0, 1};
        if (map1Value(context, k, u, t)) issueTexCoord(context, k, t);
        break;
    }
    float normal[3];
    if (on[kNormal] && map1Value(context, kNormal, u, normal)) EVAL_GL(context, glNormal3fv, normal);
    float vertex[4] = {0, 0, 0, 1};
    if (on[kVertex4]) {
        if (map1Value(context, kVertex4, u, vertex)) EVAL_GL(context, glVertex4fv, vertex);
    } else if (on[kVertex3] && map1Value(context, kVertex3, u, vertex)) {
        EVAL_GL(context, glVertex3fv, vertex);
    }
}

// One evaluated vertex of a 2D map, kept for a mesh to issue again.
struct MeshVertex {
    uint32_t flags;  // 1 colour, 2 normal, 4 texture coordinate, 8 three- or 16 four-component vertex
    uint32_t texKind;
    float color[4], normal[4], texCoord[4], vertex[4];
};

void replay(GLContext* context, const MeshVertex& m) {
    if (m.flags & 1) EVAL_GL(context, glColor4fv, m.color);
    if (m.flags & 4) issueTexCoord(context, m.texKind, m.texCoord);
    if (m.flags & 2) EVAL_GL(context, glNormal3fv, m.normal);
    if (m.flags & 16)
        EVAL_GL(context, glVertex4fv, m.vertex);
    else if (m.flags & 8)
        EVAL_GL(context, glVertex3fv, m.vertex);
}

void evaluate2(GLContext* context, float u, float v, MeshVertex* record) {
    const uint8_t* on = map2Enables(context);
    MeshVertex m{};
    const uint32_t vertexMap = on[kVertex4] ? uint32_t(kVertex4) : on[kVertex3] ? uint32_t(kVertex3) : 9u;
    if (!context->state.enables.autoNormal) {
        if (on[kNormal] && map2Value(context, kNormal, u, v, m.normal, nullptr, nullptr)) {
            EVAL_GL(context, glNormal3fv, m.normal);
            m.flags |= 2;
        }
        if (vertexMap < 9) {
            m.vertex[3] = 1.0f;
            if (map2Value(context, vertexMap, u, v, m.vertex, nullptr, nullptr))
                m.flags |= vertexMap == kVertex4 ? 16 : 8;
        }
    } else if (vertexMap < 9) {
        float du[4] = {}, dv[4] = {};
        m.vertex[3] = 1.0f;
        if (map2Value(context, vertexMap, u, v, m.vertex, du, dv)) {
            if (vertexMap == kVertex4) {
                // Derivatives of the projected point.
                for (float* d : {du, dv})
                    for (int c = 0; c < 3; ++c) d[c] = d[c] * m.vertex[3] - d[3] * m.vertex[c];
            }
            const float cross[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2],
                                    du[0] * dv[1] - du[1] * dv[0]};
            vec3Normalize(m.normal, cross);
            EVAL_GL(context, glNormal3fv, m.normal);
            m.flags |= vertexMap == kVertex4 ? 18 : 10;
        }
    }
    if (on[kColor] && map2Value(context, kColor, u, v, m.color, nullptr, nullptr)) {
        EVAL_GL(context, glColor4fv, m.color);
        m.flags |= 1;
    }
    for (uint32_t k : {kTex4, kTex3, kTex2, kTex1}) {
        if (!on[k]) continue;
        m.texCoord[3] = 1.0f;
        if (map2Value(context, k, u, v, m.texCoord, nullptr, nullptr)) {
            issueTexCoord(context, k, m.texCoord);
            m.flags |= 4;
            m.texKind = k;
        }
        break;
    }
    if (m.flags & 16)
        EVAL_GL(context, glVertex4fv, m.vertex);
    else if (m.flags & 8)
        EVAL_GL(context, glVertex3fv, m.vertex);
    if (record) *record = m;
}

float gridPoint(int32_t i, int32_t n, float a, float b) {
    if (i == n) return b;
    return std::fma(float(i), (b - a) / float(n), a);
}

float* resized(float* old, size_t floats) {
    void* p = realloc(old, floats * sizeof(float));
    return static_cast<float*>(p);
}

template <typename T>
void copyMap1(GLContext* context, uint32_t target, int32_t stride, int32_t order, const T* points) {
    const uint32_t k = target - GL_MAP1_COLOR_4;
    EvaluatorMaps* maps = context->modules.evaluators;
    if (k > 8 || !maps || !points || order < 1 || stride < 0) return;
    const uint32_t n = kComponents[k];
    float* store = maps->map1Points[k];
    if (!store) return;
    for (int32_t i = 0; i < order; ++i)
        for (uint32_t c = 0; c < n; ++c) store[size_t(i) * n + c] = float(points[size_t(i) * size_t(stride) + c]);
}

template <typename T>
void copyMap2(GLContext* context, uint32_t target, int32_t ustride, int32_t uorder, int32_t vstride, int32_t vorder,
              const T* points) {
    const uint32_t k = target - GL_MAP2_COLOR_4;
    EvaluatorMaps* maps = context->modules.evaluators;
    if (k > 8 || !maps || !points || uorder < 1 || vorder < 1 || ustride < 0 || vstride < 0) return;
    const uint32_t n = kComponents[k];
    float* store = maps->map2Points[k];
    if (!store) return;
    for (int32_t i = 0; i < uorder; ++i)
        for (int32_t j = 0; j < vorder; ++j)
            for (uint32_t c = 0; c < n; ++c)
                store[(size_t(i) * size_t(vorder) + size_t(j)) * n + c] =
                    float(points[size_t(i) * size_t(ustride) + size_t(j) * size_t(vstride) + c]);
}

}  // namespace

bool evalMap2At(const EvaluatorMapShape& m, float u, float v, float* out, float* du, float* dv) {
    if (m.dimensions != 2 || m.order[0] < 1 || m.order[0] > kMaxOrder || m.order[1] < 1 || m.order[1] > kMaxOrder ||
        !m.points || m.domain[0] == m.domain[1] || m.domain[2] == m.domain[3])
        return false;
    const float s = (u - m.domain[0]) / (m.domain[1] - m.domain[0]);
    const float t = (v - m.domain[2]) / (m.domain[3] - m.domain[2]);
    const uint32_t uo = m.order[0], vo = m.order[1], n = m.components;
    float wu[kMaxOrder], wv[kMaxOrder], du_[kMaxOrder], dv_[kMaxOrder];
    bernstein(int32_t(uo), s, wu, du ? du_ : nullptr);
    bernstein(int32_t(vo), t, wv, dv ? dv_ : nullptr);
    for (uint32_t c = 0; c < n; ++c) {
        float sum = 0.0f, sumU = 0.0f, sumV = 0.0f;
        for (uint32_t i = 0; i < uo; ++i) {
            float inner = 0.0f, innerD = 0.0f;
            for (uint32_t j = 0; j < vo; ++j) {
                const float p = m.points[(i * vo + j) * n + c];
                inner += wv[j] * p;
                if (dv) innerD += dv_[j] * p;
            }
            sum += wu[i] * inner;
            if (du) sumU += du_[i] * inner;
            if (dv) sumV += wu[i] * innerD;
        }
        out[c] = sum;
        if (du) du[c] = sumU;
        if (dv) dv[c] = sumV;
    }
    return true;
}

int32_t evalMapTargetComponents(uint32_t target) {
    if (target >= GL_MAP1_COLOR_4 && target <= GL_MAP1_VERTEX_4) return int32_t(kComponents[target - GL_MAP1_COLOR_4]);
    if (target >= GL_MAP2_COLOR_4 && target <= GL_MAP2_VERTEX_4) return int32_t(kComponents[target - GL_MAP2_COLOR_4]);
    return -1;
}

bool map1Impl(GLContext* context, uint32_t target, int32_t order, float u1, float u2) {
    const uint32_t k = target - GL_MAP1_COLOR_4;
    const int32_t limit = int32_t(context->limits.limit141);
    if (checks(context)) {
        if (context->state.texture.activeUnit != 0) return glRecordErrorIn(context, kGLInvalidOperation), false;
        if (k > 8) return glRecordErrorIn(context, kGLInvalidEnum), false;
        if (u1 == u2 || order < 1 || order > limit) return glRecordErrorIn(context, kGLInvalidValue), false;
    }
    // Unchecked, an order the weights cannot hold is refused all the same.
    EvaluatorMaps* maps = context->modules.evaluators;
    if (k > 8 || !maps || order < 1 || order > kMaxOrder) return false;
    float* store = resized(maps->map1Points[k], size_t(order) * kComponents[k]);
    if (!store) return glRecordErrorIn(context, kGLOutOfMemory), false;
    maps->map1Points[k] = store;
    context->state.eval.map1Order[k] = uint32_t(order);
    context->state.eval.map1Domain[k][0] = u1;
    context->state.eval.map1Domain[k][1] = u2;
    return true;
}

bool map2Impl(GLContext* context, uint32_t target, int32_t uorder, int32_t vorder, float u1, float u2, float v1,
              float v2) {
    const uint32_t k = target - GL_MAP2_COLOR_4;
    const int32_t limit = int32_t(context->limits.limit141);
    if (checks(context)) {
        if (context->state.texture.activeUnit != 0) return glRecordErrorIn(context, kGLInvalidOperation), false;
        if (k > 8) return glRecordErrorIn(context, kGLInvalidEnum), false;
        if (u1 == u2 || v1 == v2 || uorder < 1 || uorder > limit || vorder < 1 || vorder > limit)
            return glRecordErrorIn(context, kGLInvalidValue), false;
    }
    EvaluatorMaps* maps = context->modules.evaluators;
    if (k > 8 || !maps || uorder < 1 || uorder > kMaxOrder || vorder < 1 || vorder > kMaxOrder) return false;
    float* store = resized(maps->map2Points[k], size_t(uorder) * size_t(vorder) * kComponents[k]);
    if (!store) return glRecordErrorIn(context, kGLOutOfMemory), false;
    maps->map2Points[k] = store;
    EvalState& e = context->state.eval;
    e.map2Order[k][0] = uint32_t(uorder);
    e.map2Order[k][1] = uint32_t(vorder);
    e.map2Domain[k][0] = u1;
    e.map2Domain[k][1] = u2;
    e.map2Domain[k][2] = v1;
    e.map2Domain[k][3] = v2;
    return true;
}

void map1f(GLContext* c, uint32_t target, int32_t stride, int32_t order, const float* points) {
    copyMap1(c, target, stride, order, points);
}
void map1d(GLContext* c, uint32_t target, int32_t stride, int32_t order, const double* points) {
    copyMap1(c, target, stride, order, points);
}
void map2f(GLContext* c, uint32_t target, int32_t us, int32_t uo, int32_t vs, int32_t vo, const float* points) {
    copyMap2(c, target, us, uo, vs, vo, points);
}
void map2d(GLContext* c, uint32_t target, int32_t us, int32_t uo, int32_t vs, int32_t vo, const double* points) {
    copyMap2(c, target, us, uo, vs, vo, points);
}

void mapGrid1f(GLContext* context, int32_t n, float u1, float u2) {
    EvalState& e = context->state.eval;
    e.map1GridSegments = uint32_t(n < 0 ? 0 : n);
    e.map1GridDomain[0] = u1;
    e.map1GridDomain[1] = u2;
}

void mapGrid2f(GLContext* context, int32_t un, float u1, float u2, int32_t vn, float v1, float v2) {
    EvalState& e = context->state.eval;
    e.map2GridSegments[0] = uint32_t(un < 0 ? 0 : un);
    e.map2GridSegments[1] = uint32_t(vn < 0 ? 0 : vn);
    e.map2GridDomain[0] = u1;
    e.map2GridDomain[1] = u2;
    e.map2GridDomain[2] = v1;
    e.map2GridDomain[3] = v2;
}

void evalCoord1Impl(GLContext* context, float u) {
    const SavedCurrent saved = saveCurrent(context);
    evaluate1(context, u);
    restoreCurrent(context, saved);
}

void evalCoord2Impl(GLContext* context, float u, float v) {
    const SavedCurrent saved = saveCurrent(context);
    evaluate2(context, u, v, nullptr);
    restoreCurrent(context, saved);
}

void evalPoint1(GLContext* context, int32_t i) {
    const EvalState& e = context->state.eval;
    if (e.map1GridSegments == 0) return;
    evalCoord1Impl(context, gridPoint(i, int32_t(e.map1GridSegments), e.map1GridDomain[0], e.map1GridDomain[1]));
}

void evalPoint2(GLContext* context, int32_t i, int32_t j) {
    const EvalState& e = context->state.eval;
    if (e.map2GridSegments[0] == 0 || e.map2GridSegments[1] == 0) return;
    evalCoord2Impl(context, gridPoint(i, int32_t(e.map2GridSegments[0]), e.map2GridDomain[0], e.map2GridDomain[1]),
                   gridPoint(j, int32_t(e.map2GridSegments[1]), e.map2GridDomain[2], e.map2GridDomain[3]));
}

void evalMesh1(GLContext* context, uint32_t mode, int32_t i1, int32_t i2) {
    const EvalState& e = context->state.eval;
    if ((mode != GL_POINT && mode != GL_LINE) || e.map1GridSegments == 0) return;
    const SavedCurrent saved = saveCurrent(context);
    const int32_t n = int32_t(e.map1GridSegments);
    EVAL_GL(context, glBegin, mode == GL_POINT ? GL_POINTS : GL_LINE_STRIP);
    for (int32_t i = i1; i <= i2; ++i) evaluate1(context, gridPoint(i, n, e.map1GridDomain[0], e.map1GridDomain[1]));
    EVAL_GL(context, glEnd);
    restoreCurrent(context, saved);
}

void evalMesh2(GLContext* context, uint32_t mode, int32_t i1, int32_t i2, int32_t j1, int32_t j2) {
    const EvalState& e = context->state.eval;
    if ((mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) || e.map2GridSegments[0] == 0 ||
        e.map2GridSegments[1] == 0)
        return;
    const int32_t un = int32_t(e.map2GridSegments[0]), vn = int32_t(e.map2GridSegments[1]);
    auto U = [&](int32_t i) { return gridPoint(i, un, e.map2GridDomain[0], e.map2GridDomain[1]); };
    auto V = [&](int32_t j) { return gridPoint(j, vn, e.map2GridDomain[2], e.map2GridDomain[3]); };
    const SavedCurrent saved = saveCurrent(context);
    if (mode == GL_POINT) {
        EVAL_GL(context, glBegin, GL_POINTS);
        for (int32_t i = i1; i <= i2; ++i)
            for (int32_t j = j1; j <= j2; ++j) evaluate2(context, U(i), V(j), nullptr);
        EVAL_GL(context, glEnd);
        restoreCurrent(context, saved);
        return;
    }
    auto* work = static_cast<MeshVertex*>(calloc(kMeshVertices, sizeof(MeshVertex)));
    if (!work) {
        restoreCurrent(context, saved);
        return;
    }
    if (mode == GL_FILL) {
        for (int32_t i = i1; i < i2; ++i) {
            EVAL_GL(context, glBegin, GL_QUAD_STRIP);
            for (int32_t j = j2; j >= j1; --j) {
                const int64_t slot = int64_t(j2) - j;
                // The first vertex of a column was the second of the row
                // before.
                if (i > i1 && slot < kMeshVertices)
                    replay(context, work[slot]);
                else
                    evaluate2(context, U(i), V(j), nullptr);
                evaluate2(context, U(i + 1), V(j), slot < kMeshVertices ? &work[slot] : nullptr);
            }
            EVAL_GL(context, glEnd);
        }
    } else {
        // Recorded vertices at u_i+1, by column j - j1.
        bool recorded = false;
        for (int32_t i = i1; i < i2; ++i) {
            for (int32_t j = j1; j <= j2; ++j) {
                const int64_t slot = int64_t(j) - j1, next = slot + 1;
                EVAL_GL(context, glBegin, GL_LINE_STRIP);
                if (j < j2) {
                    if (recorded && next < kMeshVertices)
                        replay(context, work[next]);
                    else
                        evaluate2(context, U(i), V(j + 1), nullptr);
                }
                if (recorded && slot < kMeshVertices)
                    replay(context, work[slot]);
                else
                    evaluate2(context, U(i), V(j), nullptr);
                MeshVertex m{};
                evaluate2(context, U(i + 1), V(j), &m);
                EVAL_GL(context, glEnd);
                // The row's own vertices at u_i are read above before the
                // column's entry is replaced by its vertex at u_i+1.
                if (slot < kMeshVertices) work[slot] = m;
            }
            recorded = true;
        }
        EVAL_GL(context, glBegin, GL_LINE_STRIP);
        for (int32_t j = j2; j >= j1; --j) {
            const int64_t slot = int64_t(j) - j1;
            if (recorded && slot < kMeshVertices)
                replay(context, work[slot]);
            else
                evaluate2(context, U(i2), V(j), nullptr);
        }
        EVAL_GL(context, glEnd);
    }
    free(work);
    restoreCurrent(context, saved);
}
