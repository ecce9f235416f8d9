// The polygon stipple of a compatibility context, drawn on the simulated
// machine through EGL: a rectangle under a pattern that keeps the even
// columns of the even rows (counted from the window's lower-left pixel),
// drawn by the fixed-function stages and by a GLSL program; polygons only,
// and nothing of it once the stipple is off.
#include <cstdint>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

using PolygonStippleEgl = dritest::EglSessionTest;

constexpr GLenum kGlPolygonStipple = 0x0B42;  // compatibility only

constexpr const char* kVertex = "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
constexpr const char* kFragment = "#version 120\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

TEST_F(PolygonStippleEgl, ThePatternKeepsItsPixelsWithAndWithoutAProgram) {
    for (const bool glsl : {false, true}) {
        SCOPED_TRACE(glsl ? "GLSL program" : "fixed function");
        dritest::EglWindow window(*session, 32, 32);
        ASSERT_TRUE(window.open(dritest::kEglCompat));
        ASSERT_NE(EglSession::current(), nullptr);
        const dritest::GlslDrawProcs procs;
        const auto enable = glProcOf<void (*)(GLenum)>("glEnable");
        const auto disable = glProcOf<void (*)(GLenum)>("glDisable");
        const auto polygonStipple = glProcOf<void (*)(const GLubyte*)>("glPolygonStipple");
        const auto color3f = glProcOf<void (*)(GLfloat, GLfloat, GLfloat)>("glColor3f");
        const auto rectf = glProcOf<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glRectf");
        const auto lineWidth = glProcOf<void (*)(GLfloat)>("glLineWidth");
        const auto begin = glProcOf<void (*)(GLenum)>("glBegin");
        const auto vertex2f = glProcOf<void (*)(GLfloat, GLfloat)>("glVertex2f");
        const auto end = glProcOf<void (*)()>("glEnd");
        if (glsl) {
            const GLuint program = procs.program(kVertex, kFragment);
            ASSERT_NE(program, 0u);
            procs.glUseProgram(program);
        }
        // Rows from the bottom, four bytes each, most significant bit first.
        GLubyte pattern[128] = {};
        for (uint32_t row = 0; row < 32; row += 2)
            for (uint32_t b = 0; b < 4; ++b) pattern[row * 4 + b] = 0xAA;
        polygonStipple(pattern);
        enable(kGlPolygonStipple);
        procs.glClearColor(0, 0, 0, 0);
        procs.glClear(GL_COLOR_BUFFER_BIT);
        color3f(0, 1, 0);
        rectf(-1, -1, 1, 1);
        // A line across row 21 (odd: no pixel of the pattern) is not
        // stippled by it.
        lineWidth(1);
        begin(GL_LINES);
        vertex2f(-1, 21.5f / 16 - 1);
        vertex2f(1, 21.5f / 16 - 1);
        end();
        uint8_t p[32 * 32 * 4] = {};
        procs.glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, p);
        ASSERT_EQ(procs.glGetError(), GLenum(GL_NO_ERROR));
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                const bool kept = (y % 2 == 0 && x % 2 == 0) || y == 21;
                if ((p[(y * 32 + x) * 4 + 1] > 128) != kept) ++wrong;
            }
        EXPECT_EQ(wrong, 0u);
        // Off: the whole rectangle.
        disable(kGlPolygonStipple);
        procs.glClear(GL_COLOR_BUFFER_BIT);
        rectf(-1, -1, 1, 1);
        procs.glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, p);
        uint32_t unlit = 0;
        for (uint32_t i = 0; i < 32 * 32; ++i) unlit += p[i * 4 + 1] > 128 ? 0 : 1;
        EXPECT_EQ(unlit, 0u);
    }
}

}  // namespace
