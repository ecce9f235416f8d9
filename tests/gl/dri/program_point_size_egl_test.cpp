// The size of the points a program draws, in a core context through libgbm
// and EGL with the GLSL front end, the shader back end and the simulated GPU
// drawing: the program's gl_PointSize while GL_PROGRAM_POINT_SIZE is on, the
// state's size (glPointSize) while it is off, whichever the draw before used.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 32;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glPointSize);
    GL_PROC1(glDeleteBuffers);
};

class ProgramPointSizeEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kSize, kSize, 1);
    }
    // The pixels of the row through the point's centre that it covers.
    int coveredRow() {
        g->glFinish();
        std::vector<uint8_t> row(4 * kSize);
        g->glReadPixels(0, kSize / 2, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        int covered = 0;
        for (int x = 0; x < kSize; ++x) covered += row[4 * x + 1] == 255;
        return covered;
    }
};

// One point at the middle of a pixel near the window's centre, its
// program's size 9 and the state's 3. Before, the program's size was taken
// whatever the enable (GL's default is off).
TEST_F(ProgramPointSizeEgl, TheEnableChoosesTheProgramsSizeOrTheStates) {
    const GLuint p = g->program(
        "#version 330 core\nlayout(location = 0) in vec2 position;\n"
        "void main() { gl_Position = vec4(position, 0.0, 1.0); gl_PointSize = 9.0; }\n",
        "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    ASSERT_NE(p, 0u);
    const float centre[2] = {1.0f / kSize, 1.0f / kSize};
    const GLuint vertices = g->buffer(GL_ARRAY_BUFFER, sizeof centre, centre);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    g->glUseProgram(p);
    g->glPointSize(3.0f);
    const struct {
        const char* what;
        bool programSize;
        int covered;
    } rows[] = {{"off (the default)", false, 3}, {"on", true, 9}, {"off again", false, 3}, {"on again", true, 9}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.programSize)
            g->glEnable(GL_PROGRAM_POINT_SIZE);
        else
            g->glDisable(GL_PROGRAM_POINT_SIZE);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_POINTS, 0, 1);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(coveredRow(), r.covered);
    }
    g->glDeleteBuffers(1, &vertices);
}

}  // namespace
