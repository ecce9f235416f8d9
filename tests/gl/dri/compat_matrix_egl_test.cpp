// The matrix stacks of a compatibility context, driven by name through
// libgbm and EGL, against Mesa's llvmpipe in the same run: each sequence of
// the table runs in both, and the matrices read back with glGetDoublev, the
// stack depths and the error must agree (exactly where both compute
// exactly, within a few units in the last place where the rotation's sine
// or a product's rounding may differ).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::EglSession;
using dritest::PeerValues;

struct Gl {
    GL_PROC(decltype(&::glGetError), glGetError);
    GL_PROC(decltype(&::glGetDoublev), glGetDoublev);
    GL_PROC(decltype(&::glGetIntegerv), glGetIntegerv);
    GL_PROC(decltype(&::glMatrixMode), glMatrixMode);
    GL_PROC(decltype(&::glLoadIdentity), glLoadIdentity);
    GL_PROC(decltype(&::glPushMatrix), glPushMatrix);
    GL_PROC(decltype(&::glPopMatrix), glPopMatrix);
    GL_PROC(decltype(&::glRotated), glRotated);
    GL_PROC(decltype(&::glRotatef), glRotatef);
    GL_PROC(decltype(&::glTranslatef), glTranslatef);
    GL_PROC(decltype(&::glTranslated), glTranslated);
    GL_PROC(decltype(&::glScalef), glScalef);
    GL_PROC(decltype(&::glScaled), glScaled);
    GL_PROC(decltype(&::glFrustum), glFrustum);
    GL_PROC(decltype(&::glOrtho), glOrtho);
    GL_PROC(decltype(&::glLoadMatrixf), glLoadMatrixf);
    GL_PROC(decltype(&::glLoadMatrixd), glLoadMatrixd);
    GL_PROC(decltype(&::glMultMatrixf), glMultMatrixf);
    GL_PROC(decltype(&::glMultMatrixd), glMultMatrixd);
    GL_PROC(decltype(&::glLoadTransposeMatrixf), glLoadTransposeMatrixf);
    GL_PROC(decltype(&::glMultTransposeMatrixd), glMultTransposeMatrixd);
    GL_PROC(decltype(&::glActiveTexture), glActiveTexture);
    GL_PROC(decltype(&::glBegin), glBegin);
    GL_PROC(decltype(&::glEnd), glEnd);
};

constexpr float kSkew[16] = {1, 0.5f, 0, 0, -0.25f, 2, 0.125f, 0, 0, 0, 3, 0, 4, -2, 1, 1};
constexpr double kProjective[16] = {0.5, 0, 0, 0.25, 0, 1.5, 0, 0, 0.75, 0, -1, -1, 0, 2, -0.5, 0};

struct MatrixCase {
    const char* what;
    bool exact;
    std::function<void(const Gl&)> run;
};

const std::vector<MatrixCase>& cases() {
    static const std::vector<MatrixCase> table = {
        {"load identity", true, [](const Gl& g) { g.glLoadIdentity(); }},
        {"translate, scale, translate", true,
         [](const Gl& g) {
             g.glTranslatef(1, 2, 3);
             g.glScalef(2, 3, 4);
             g.glTranslated(-0.5, 0.25, 8);
         }},
        {"scale by doubles", true, [](const Gl& g) { g.glScaled(0.5, -2, 8); }},
        {"rotate 90 about z", false, [](const Gl& g) { g.glRotatef(90, 0, 0, 1); }},
        {"rotate 30 about (1, 2, 3), then translate", false,
         [](const Gl& g) {
             g.glRotated(30, 1, 2, 3);
             g.glTranslatef(1, 2, 3);
             g.glScalef(2, 3, 4);
         }},
        {"frustum on the projection", false,
         [](const Gl& g) {
             g.glMatrixMode(GL_PROJECTION);
             g.glFrustum(-1, 1, -0.75, 0.75, 1, 10);
             g.glMatrixMode(GL_MODELVIEW);
             g.glTranslatef(0, 0, -5);
         }},
        {"ortho of the window", true,
         [](const Gl& g) {
             g.glMatrixMode(GL_PROJECTION);
             g.glOrtho(0, 64, 0, 32, -1, 1);
             g.glMatrixMode(GL_MODELVIEW);
         }},
        {"ortho of an odd box", false, [](const Gl& g) { g.glOrtho(-3, 7, 2, 5, 0.5, 9); }},
        {"load, then multiply", false,
         [](const Gl& g) {
             g.glLoadMatrixf(kSkew);
             g.glMultMatrixd(kProjective);
         }},
        {"load doubles", true, [](const Gl& g) { g.glLoadMatrixd(kProjective); }},
        {"transposed load and multiply", false,
         [](const Gl& g) {
             g.glLoadTransposeMatrixf(kSkew);
             g.glMultTransposeMatrixd(kProjective);
         }},
        {"multiply floats", false,
         [](const Gl& g) {
             g.glRotatef(20, 0, 1, 0);
             g.glMultMatrixf(kSkew);
         }},
        {"push, change, pop", true,
         [](const Gl& g) {
             g.glTranslatef(1, 1, 1);
             g.glPushMatrix();
             g.glScalef(5, 5, 5);
             g.glPopMatrix();
         }},
        {"projection pushed, replaced and popped", false,
         [](const Gl& g) {
             g.glMatrixMode(GL_PROJECTION);
             g.glFrustum(-2, 2, -1, 1, 2, 20);
             g.glPushMatrix();
             g.glLoadIdentity();
             g.glPopMatrix();
             g.glMatrixMode(GL_MODELVIEW);
             g.glRotatef(10, 1, 0, 0);
         }},
        {"texture matrix of unit 1", true,
         [](const Gl& g) {
             g.glActiveTexture(GL_TEXTURE1);
             g.glMatrixMode(GL_TEXTURE);
             g.glScalef(2, 4, 8);
             g.glTranslatef(0.5f, 0.25f, 0);
         }},
        {"pop at the base", true, [](const Gl& g) { g.glPopMatrix(); }},
        {"unknown matrix mode", true, [](const Gl& g) { g.glMatrixMode(GL_VERTEX_ARRAY); }},
        {"frustum with near 0", true,
         [](const Gl& g) {
             g.glMatrixMode(GL_PROJECTION);
             g.glFrustum(-1, 1, -1, 1, 0, 10);
         }},
        {"ortho without width", true, [](const Gl& g) { g.glOrtho(1, 1, 0, 1, 0, 1); }},
    };
    return table;
}

// Back to one identity level on every stack the table touches, unit 0.
void reset(const Gl& g) {
    for (const GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
        g.glActiveTexture(unit);
        g.glMatrixMode(GL_TEXTURE);
        g.glLoadIdentity();
    }
    for (const GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
        const GLenum depthName = mode == GL_PROJECTION ? GL_PROJECTION_STACK_DEPTH : GL_MODELVIEW_STACK_DEPTH;
        g.glMatrixMode(mode);
        GLint depth = 1;
        g.glGetIntegerv(depthName, &depth);
        for (GLint i = 1; i < depth; ++i) g.glPopMatrix();
        g.glLoadIdentity();
    }
    g.glGetError();
}

// What a sequence leaves: the four matrices the table reaches (the texture
// one of unit 1), the modelview transposed, the stack depths and the error.
void readBack(const Gl& g, PeerValues& out) {
    const GLenum error = g.glGetError();
    g.glActiveTexture(GL_TEXTURE1);
    for (const GLenum name :
         {GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX, GL_TEXTURE_MATRIX, GL_TRANSPOSE_MODELVIEW_MATRIX}) {
        double m[16] = {};
        g.glGetDoublev(name, m);
        out.insert(out.end(), m, m + 16);
    }
    g.glActiveTexture(GL_TEXTURE0);
    for (const GLenum name : {GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH}) {
        GLint depth = 0;
        g.glGetIntegerv(name, &depth);
        out.push_back(depth);
    }
    out.push_back(error);
}

void runTable(PeerValues& out) {
    const Gl g;
    for (const MatrixCase& c : cases()) {
        reset(g);
        c.run(g);
        readBack(g, out);
    }
}

constexpr size_t kValuesPerCase = 4 * 16 + 3;

bool close(double a, double b, bool exact) {
    if (exact || a == b) return a == b;
    const double scale = std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) <= std::max(scale * 4.0 * 1.1920929e-7, 1e-6);
}

class CompatMatrices : public dritest::EglSessionTest {};

TEST_F(CompatMatrices, SequencesReadBackAsLlvmpipe) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(runTable, &expected, &why)) << why;
    ASSERT_EQ(expected.size(), cases().size() * kValuesPerCase);

    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    ASSERT_EQ(EglSession::current()->api, kApiCompat);
    PeerValues got;
    runTable(got);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < cases().size(); ++k) {
        const MatrixCase& c = cases()[k];
        for (size_t i = 0; i < kValuesPerCase; ++i) {
            const size_t at = k * kValuesPerCase + i;
            EXPECT_TRUE(close(got[at], expected[at], c.exact))
                << c.what << ", value " << i << ": " << got[at] << " where llvmpipe reads " << expected[at];
        }
    }
}

// The depths this driver gives a compatibility context: 32 modelview
// levels, 16 projection and texture levels; one push past them overflows
// and changes nothing.
TEST_F(CompatMatrices, StacksOverflowAtTheirDepths) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    const struct {
        GLenum mode, depthName, maxName;
        GLint depth;
    } stacks[] = {
        {GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH, GL_MAX_MODELVIEW_STACK_DEPTH, 32},
        {GL_PROJECTION, GL_PROJECTION_STACK_DEPTH, GL_MAX_PROJECTION_STACK_DEPTH, 16},
        {GL_TEXTURE, GL_TEXTURE_STACK_DEPTH, GL_MAX_TEXTURE_STACK_DEPTH, 16},
    };
    for (const auto& s : stacks) {
        SCOPED_TRACE(s.depth);
        GLint max = 0;
        g.glGetIntegerv(s.maxName, &max);
        EXPECT_EQ(max, s.depth);
        g.glMatrixMode(s.mode);
        for (GLint i = 1; i < s.depth; ++i) g.glPushMatrix();
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glScalef(3, 3, 3);
        g.glPushMatrix();
        EXPECT_EQ(g.glGetError(), GLenum(GL_STACK_OVERFLOW));
        GLint depth = 0;
        g.glGetIntegerv(s.depthName, &depth);
        EXPECT_EQ(depth, s.depth);
        for (GLint i = 1; i < s.depth; ++i) g.glPopMatrix();
        g.glPopMatrix();
        EXPECT_EQ(g.glGetError(), GLenum(GL_STACK_UNDERFLOW));
    }
}

// Past the eight texture stacks every matrix operation is refused.
TEST_F(CompatMatrices, TextureUnitsPastTheStacksRefuse) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    g.glActiveTexture(GL_TEXTURE8);
    g.glMatrixMode(GL_TEXTURE);
    const std::function<void()> operations[] = {
        [&] { g.glLoadIdentity(); },     [&] { g.glPushMatrix(); },         [&] { g.glPopMatrix(); },
        [&] { g.glLoadMatrixf(kSkew); }, [&] { g.glRotatef(30, 1, 0, 0); },
    };
    for (const auto& operation : operations) {
        operation();
        EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    }
}

}  // namespace
