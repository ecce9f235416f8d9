// The matrix stacks and their arithmetic on a bare compatibility context:
// the form each operation gives the matrix, the marks a change sets (and a
// repeated load does not), the modelview-projection product kept through
// pushes, pops and the renumbering of the projection serials, and the
// kernel's normalisation, product rule and inverses.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "gl/context/name_table.h"
#include "gl/context/gl_error.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "tests/gl/dri/validation_fixture.h"
#include "gl/fixedfunc/context_modules.h"

namespace {

using validationtest::BareContext;

// A compatibility context with its matrix stacks, GL_MODELVIEW current.
class Stacks {
public:
    Stacks() : c_(kApiCompat) {
        matrixInitContext(c_.get());
        c_.clearDirty();
    }
    ~Stacks() { matrixFreeContext(c_.get()); }
    GLContext* get() const { return c_.get(); }
    GLContext* operator->() const { return c_.get(); }
    void clearDirty() { c_.clearDirty(); }
    MatrixStackEntry& top(int mode) const { return *matrixCurrentEntry(c_.get(), mode); }

private:
    BareContext c_;
};

bool sameMatrix(const float* a, const float* b, float tolerance = 0.0f) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a[i] - b[i]) > tolerance) return false;
    return true;
}

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(MatrixStacks, EachOperationGivesItsForm) {
    const struct {
        const char* what;
        void (*run)(GLContext*);
        uint32_t type;
    } rows[] = {
        {"load identity", [](GLContext* c) { loadIdentity(c); }, MATRIX_IDENTITY},
        {"load of the identity values",
         [](GLContext* c) {
             translatef(c, 1, 0, 0);
             loadMatrixf(c, kIdentity);
         },
         MATRIX_GENERAL},
        {"rotate about z", [](GLContext* c) { rotatef(c, 90, 0, 0, 1); }, MATRIX_2D},
        {"rotate about x", [](GLContext* c) { rotatef(c, 90, 1, 0, 0); }, MATRIX_3D},
        {"scale", [](GLContext* c) { scalef(c, 2, 3, 4); }, MATRIX_SCALE_TRANSLATE},
        {"ortho of the window", [](GLContext* c) { ortho(c, 0, 64, 0, 32, -1, 1); }, MATRIX_WINDOW_ORTHO},
        {"ortho of the window, translated",
         [](GLContext* c) {
             ortho(c, 0, 64, 0, 32, -1, 1);
             translatef(c, 1, 1, 0);
         },
         MATRIX_SCALE_TRANSLATE},
        {"ortho of another box", [](GLContext* c) { ortho(c, 0, 64, 0, 16, -1, 1); }, MATRIX_SCALE_TRANSLATE},
        {"rotate about z, then about x",
         [](GLContext* c) {
             rotatef(c, 30, 0, 0, 1);
             rotatef(c, 30, 1, 0, 0);
         },
         MATRIX_3D},
        {"frustum", [](GLContext* c) { frustum(c, -1, 1, -1, 1, 1, 10); }, MATRIX_GENERAL},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Stacks s;
        const float viewport[4] = {0, 0, 64, 32};
        memcpy(s->state.viewport.viewports[0], viewport, sizeof viewport);
        r.run(s.get());
        EXPECT_EQ(s.top(kMatrixModelview).type, r.type);
    }
}

TEST(MatrixStacks, RotationAboutAZeroAxisScalesByTheCosine) {
    Stacks s;
    rotatef(s.get(), 60, 0, 0, 0);
    const MatrixStackEntry& e = s.top(kMatrixModelview);
    const float c = float(std::cos(double(float(60 * 0.017453292))));
    const float expected[16] = {c, 0, 0, 0, 0, c, 0, 0, 0, 0, c, 0, 0, 0, 0, 1};
    EXPECT_TRUE(sameMatrix(e.matrix, expected));
    EXPECT_EQ(e.type, MATRIX_2D);
}

// A load of the values already on the modelview sets no mark; the texture
// matrix is marked every time.
TEST(MatrixStacks, RepeatedLoadsMarkOnlyTheTextureMatrix) {
    Stacks s;
    const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    loadMatrixf(s.get(), m);
    EXPECT_EQ(s->hwDirty.matrixBits, MATRIX_MODELVIEW);
    EXPECT_EQ(s->swDirty.matrixBits, MATRIX_MODELVIEW);
    s.clearDirty();
    loadMatrixf(s.get(), m);
    EXPECT_EQ(s->hwDirty.matrixBits, 0);
    EXPECT_EQ(s->hwDirty.groups, 0u);

    matrixMode(s.get(), GL_TEXTURE);
    for (int pass = 0; pass < 2; ++pass) {
        s.clearDirty();
        loadMatrixf(s.get(), m);
        EXPECT_EQ(s->hwDirty.textureUnitBits[0] & TEXTURE_UNIT_MATRIX, TEXTURE_UNIT_MATRIX) << pass;
        EXPECT_EQ(s->hwDirty.groups & DIRTY_TEXTURE_UNITS, DIRTY_TEXTURE_UNITS) << pass;
    }
}

// The product kept with the modelview always matches the projection top,
// after the projection changed under a push and was popped back.
TEST(MatrixStacks, ProductFollowsTheProjectionThroughPushAndPop) {
    Stacks s;
    matrixMode(s.get(), GL_PROJECTION);
    frustum(s.get(), -1, 1, -1, 1, 1, 10);
    float first[16];
    memcpy(first, s.top(kMatrixProjection).matrix, sizeof first);
    pushMatrix(s.get());
    loadIdentity(s.get());
    matrixMode(s.get(), GL_MODELVIEW);
    translatef(s.get(), 1, 2, 3);
    EXPECT_TRUE(sameMatrix(s.top(kMatrixModelview).product, s.top(kMatrixModelview).matrix));
    matrixMode(s.get(), GL_PROJECTION);
    popMatrix(s.get());
    float expected[16];
    matrixMultiply(expected, s.top(kMatrixModelview).matrix, first);
    EXPECT_TRUE(sameMatrix(s.top(kMatrixModelview).product, expected));
}

// When the serial counter wraps, the projection entries are numbered from
// 1 up, the counter continues past them and the modelview top carries the
// projection top's new number.
TEST(MatrixStacks, SerialsRenumberWhenTheCounterWraps) {
    Stacks s;
    s->modules.matrixStacks->projectionSerialCounter = 0xFFFFFFFFu;
    matrixMode(s.get(), GL_PROJECTION);
    scalef(s.get(), 2, 2, 2);
    const MatrixStack& projection = s->modules.matrixStacks->stacks[kMatrixProjection];
    EXPECT_EQ(projection.entries[0].projectionSerial, 1u);
    EXPECT_EQ(projection.entries[projection.depth - 1].projectionSerial, projection.depth);
    EXPECT_EQ(s->modules.matrixStacks->projectionSerialCounter, projection.depth + 1);
    EXPECT_EQ(s.top(kMatrixModelview).projectionSerial, 1u);
    EXPECT_EQ(s.top(kMatrixModelview).product[0], 2.0f);
}

TEST(MatrixStacks, ZeroExtentsAreRefused) {
    for (const bool checks : {true, false}) {
        Stacks s;
        s->validateArguments = checks;
        ortho(s.get(), 1, 1, 0, 1, 0, 1);
        EXPECT_EQ(s->pendingError, uint32_t(kGLInvalidValue));
        s->pendingError = 0;
        frustumf(s.get(), -1, 1, -1, 1, 0, 1);
        EXPECT_EQ(s->pendingError, uint32_t(kGLInvalidValue));
        EXPECT_TRUE(sameMatrix(s.top(kMatrixModelview).matrix, kIdentity));
    }
}

// ---- Arithmetic -----------------------------------------------------------------

TEST(MatrixArithmetic, Normalisation) {
    const struct {
        float in[3], out[3];
        float tolerance;
    } rows[] = {
        {{0, 0, 0}, {0, 0, 0}, 0},            // zero stays zero
        {{0, 0, 1}, {0, 0, 1}, 0},            // unit length copied
        {{3, 0, 4}, {0.6f, 0, 0.8f}, 1e-5f},  // the approximation's error only
    };
    for (const auto& r : rows) {
        float out[3];
        vec3Normalize(out, r.in);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], r.out[i], r.tolerance);
    }
    float n[3], h[3];
    const float down[3] = {0, 0, -1}, zero[3] = {0, 0, 0};
    vec3NormalizeTo(down, n, h);
    EXPECT_EQ(n[2], -1.0f);
    EXPECT_TRUE(h[0] == 0 && h[1] == 0 && h[2] == 0) << "n along -z has no half vector";
    vec3NormalizeTo(zero, n, h);
    EXPECT_TRUE(h[0] == 0 && h[1] == 0 && h[2] == 1) << "a zero normal gives the eye direction";
}

TEST(MatrixArithmetic, ProductRule) {
    const struct {
        uint32_t current, operand, result;
    } rows[] = {
        {MATRIX_2D, MATRIX_3D, MATRIX_3D},
        {MATRIX_3D, MATRIX_2D, MATRIX_3D},
        {MATRIX_SCALE_TRANSLATE, MATRIX_GENERAL, MATRIX_GENERAL},
        {MATRIX_2D, MATRIX_IDENTITY, MATRIX_2D},
        {MATRIX_IDENTITY, MATRIX_WINDOW_ORTHO, MATRIX_WINDOW_ORTHO},
        {MATRIX_2D, MATRIX_WINDOW_ORTHO, MATRIX_2D},
        {MATRIX_WINDOW_ORTHO, MATRIX_WINDOW_ORTHO, MATRIX_SCALE_TRANSLATE},
        {MATRIX_IDENTITY, MATRIX_SCALE_TRANSLATE, MATRIX_SCALE_TRANSLATE},
    };
    for (const auto& r : rows) EXPECT_EQ(matrixCombineType(r.operand, r.current), r.result) << r.current << r.operand;
}

TEST(MatrixArithmetic, InverseByForm) {
    // diag(2, 4, 8, 1) and a translation by (1, 2, 3): the affine way.
    const float scale[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1};
    const float scaleInverse[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1};
    float out[16];
    matrixInvert(out, scale, MATRIX_SCALE_TRANSLATE);
    EXPECT_TRUE(sameMatrix(out, scaleInverse));
    const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    matrixInvert(out, move, MATRIX_SCALE_TRANSLATE);
    // Row by row: the translation back in elements 3, 7, 11.
    EXPECT_EQ(out[3], -1.0f);
    EXPECT_EQ(out[7], -2.0f);
    EXPECT_EQ(out[11], -3.0f);
    EXPECT_TRUE(out[12] == 0 && out[13] == 0 && out[14] == 0 && out[15] == 1);
    // The projective way gives the same for the same matrix.
    float general[16];
    matrixInvert(general, move, MATRIX_GENERAL);
    EXPECT_TRUE(sameMatrix(general, out));
}

TEST(MatrixArithmetic, SingularInverseLeavesTheDestination) {
    const float singular[16] = {1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float out[16];
    for (float& v : out) v = 7.0f;
    matrixInvert(out, singular, MATRIX_3D);
    for (float v : out) EXPECT_EQ(v, 7.0f);
    matrixInvert(out, singular, MATRIX_GENERAL);
    for (float v : out) EXPECT_EQ(v, 7.0f);
}

// A determinant below single precision's reach is inverted in double
// precision with its true reciprocal: diag(1e-4, 1e-4, 1e-4, 1) (determinant
// 1e-12) has the inverse diag(1e4, 1e4, 1e4, 1), not a reciprocal capped at
// 1 / 3e-7.
TEST(MatrixArithmetic, NearlySingularInverseIsExact) {
    const float tiny[16] = {1e-4f, 0, 0, 0, 0, 1e-4f, 0, 0, 0, 0, 1e-4f, 0, 0, 0, 0, 1};
    for (const uint32_t type : {uint32_t(MATRIX_SCALE_TRANSLATE), uint32_t(MATRIX_GENERAL)}) {
        float out[16] = {};
        matrixInvert(out, tiny, type);
        EXPECT_NEAR(out[0], 1e4f, 1.0f) << type;
        EXPECT_NEAR(out[10], 1e4f, 1.0f) << type;
        EXPECT_EQ(out[15], 1.0f) << type;
    }
}

// Planes go through the inverse of the modelview: the entry's stale
// inverse is made first.
TEST(MatrixArithmetic, TransformByInverseMakesAStaleInverse) {
    Stacks s;
    scalef(s.get(), 2, 4, 8);
    MatrixStackEntry& e = s.top(kMatrixModelview);
    EXPECT_EQ(e.inverseDirty, 1);
    const float plane[4] = {2, 4, 8, 1};
    float out[4];
    vec4TransformByInverse(s.get(), out, plane, &e, false);
    EXPECT_EQ(e.inverseDirty, 0);
    EXPECT_TRUE(out[0] == 1 && out[1] == 1 && out[2] == 1 && out[3] == 1);
}

}  // namespace
