// A GLSL program that reads the material as built-in state, with lighting
// off, on the simulated machine through EGL. Between two glBegin/glEnd
// pairs the immediate mode would join into one batch, a glMaterial takes
// effect at once: the next quad is drawn in it. Inside
// one glBegin/glEnd the program sees the material of glBegin until glEnd
// (GL does not promise the change before glEnd while a vertex shader is
// active): both quads keep it, and the quad drawn after glEnd takes the
// last change.
#include <array>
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

TEST_F(ProgramMaterialEgl, AChangeTakesEffectBetweenPrimitivesNotInsideOne) {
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
        procs.glClearColor(0, 0, 0, 1);
        procs.glClear(GL_COLOR_BUFFER_BIT);
        const GLfloat green[4] = {0, 1, 0, 1}, red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
        materialfv(kGlFront, kGlDiffuse, blue);
        begin(kGlQuads);
        materialfv(kGlFront, kGlDiffuse, green);
        vertex2f(-1, -1), vertex2f(0, -1), vertex2f(0, 0), vertex2f(-1, 0);
        if (!oneBatch) {
            end();
            materialfv(kGlFront, kGlDiffuse, red);
            begin(kGlQuads);
        } else {
            materialfv(kGlFront, kGlDiffuse, red);
        }
        vertex2f(0, -1), vertex2f(1, -1), vertex2f(1, 0), vertex2f(0, 0);
        end();
        // A quad over the top half after the glEnd.
        begin(kGlQuads);
        vertex2f(-1, 0), vertex2f(1, 0), vertex2f(1, 1), vertex2f(-1, 1);
        end();
        const auto pixel = [&](int x, int y) {
            uint8_t rgba[4] = {};
            procs.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            return std::array<int, 3>{rgba[0], rgba[1], rgba[2]};
        };
        const std::array<int, 3> kBlue{0, 0, 255}, kRed{255, 0, 0};
        // Green came inside the first glBegin/glEnd: the first quad never
        // sees it.
        EXPECT_EQ(pixel(8, 8), kBlue);
        EXPECT_EQ(pixel(24, 8), oneBatch ? kBlue : kRed);
        EXPECT_EQ(pixel(16, 24), kRed);
        ASSERT_EQ(procs.glGetError(), GLenum(GL_NO_ERROR));
    }
}

}  // namespace
