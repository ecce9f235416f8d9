// A GLSL program that reads the material as built-in state, with lighting
// off, on the simulated machine through EGL: each of two quads is drawn in
// the material set before it, whether glMaterial comes between the quads'
// vertices inside one glBegin/glEnd or between two glBegin/glEnd pairs the
// immediate mode would join into one batch.
#include <cstdint>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

using ProgramMaterialEgl = dritest::EglSessionTest;

constexpr GLenum kGlQuads = 0x0007, kGlFront = 0x0404, kGlDiffuse = 0x1201;

constexpr const char* kVertex =
    "#version 110\nvoid main() { gl_Position = gl_Vertex; gl_FrontColor = gl_FrontMaterial.diffuse; }\n";
constexpr const char* kFragment = "#version 110\nvoid main() { gl_FragColor = gl_Color; }\n";

TEST_F(ProgramMaterialEgl, EachQuadTakesTheMaterialSetBeforeIt) {
    for (const bool oneBatch : {true, false}) {
        SCOPED_TRACE(oneBatch ? "inside one glBegin/glEnd" : "between two glBegin/glEnd pairs");
        dritest::EglWindow window(*session, 32, 32);
        ASSERT_TRUE(window.open(dritest::kEglCompat));
        ASSERT_NE(EglSession::current(), nullptr);
        const dritest::GlslDrawProcs procs;
        const auto begin = glProcOf<void (*)(GLenum)>("glBegin");
        const auto end = glProcOf<void (*)()>("glEnd");
        const auto vertex2f = glProcOf<void (*)(GLfloat, GLfloat)>("glVertex2f");
        const auto materialfv = glProcOf<void (*)(GLenum, GLenum, const GLfloat*)>("glMaterialfv");
        const GLuint program = procs.program(kVertex, kFragment);
        ASSERT_NE(program, 0u);
        procs.glUseProgram(program);
        procs.glClearColor(0, 0, 1, 1);
        procs.glClear(GL_COLOR_BUFFER_BIT);
        const GLfloat green[4] = {0, 1, 0, 1}, red[4] = {1, 0, 0, 1};
        begin(kGlQuads);
        materialfv(kGlFront, kGlDiffuse, green);
        vertex2f(-1, -1), vertex2f(0, -1), vertex2f(0, 1), vertex2f(-1, 1);
        if (!oneBatch) {
            end();
            materialfv(kGlFront, kGlDiffuse, red);
            begin(kGlQuads);
        } else {
            materialfv(kGlFront, kGlDiffuse, red);
        }
        vertex2f(0, -1), vertex2f(1, -1), vertex2f(1, 1), vertex2f(0, 1);
        end();
        uint8_t left[4] = {}, right[4] = {};
        procs.glReadPixels(8, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
        procs.glReadPixels(24, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
        ASSERT_EQ(procs.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(left[0], 0);
        EXPECT_EQ(left[1], 255);
        EXPECT_EQ(right[0], 255);
        EXPECT_EQ(right[1], 0);
    }
}

}  // namespace
