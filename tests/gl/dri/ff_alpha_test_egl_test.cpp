// The alpha test of a compatibility context without a program, through
// libgbm and EGL on the simulated GPU: the generated fixed-function
// fragment program keeps or discards each fragment as the function, the
// reference and the fragment's alpha say, for every function.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glAlphaFunc);
    GL_PROC1(glColor4f);
    GL_PROC1(glRectf);
    GL_PROC1(glReadPixels);
};

class FixedFunctionAlphaTest : public dritest::EglSessionTest {};

TEST_F(FixedFunctionAlphaTest, EachFunctionKeepsOrDiscardsByTheReference) {
    dritest::EglWindow window(*session, 16, 16);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    const struct {
        GLenum func;
        const char* name;
        bool (*passes)(float alpha, float ref);
    } funcs[] = {
        {GL_NEVER, "never", [](float, float) { return false; }},
        {GL_LESS, "less", [](float a, float r) { return a < r; }},
        {GL_EQUAL, "equal", [](float a, float r) { return a == r; }},
        {GL_LEQUAL, "lequal", [](float a, float r) { return a <= r; }},
        {GL_GREATER, "greater", [](float a, float r) { return a > r; }},
        {GL_NOTEQUAL, "notequal", [](float a, float r) { return a != r; }},
        {GL_GEQUAL, "gequal", [](float a, float r) { return a >= r; }},
        {GL_ALWAYS, "always", [](float, float) { return true; }},
    };
    const float levels[] = {0.0f, 0.5f, 1.0f};
    for (const auto& f : funcs)
        for (float ref : levels)
            for (float alpha : levels) {
                SCOPED_TRACE(testing::Message() << f.name << " ref " << ref << " alpha " << alpha);
                g.glDisable(GL_ALPHA_TEST);
                g.glClearColor(0, 0, 0, 0);
                g.glClear(GL_COLOR_BUFFER_BIT);
                g.glAlphaFunc(f.func, ref);
                g.glEnable(GL_ALPHA_TEST);
                g.glColor4f(1, 1, 1, alpha);
                g.glRectf(-1, -1, 1, 1);
                uint8_t p[4] = {};
                g.glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
                ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
                EXPECT_EQ(p[0], f.passes(alpha, ref) ? 0xFF : 0x00);
            }
}

}  // namespace
