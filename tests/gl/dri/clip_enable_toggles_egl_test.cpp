// Clip distances and user clip planes switched on and off between draws,
// through libgbm and EGL with the GLSL front end, the shader back end and
// the simulated GPU drawing: every draw clips by the distances enabled at
// that draw, whatever the draws before it had enabled and whichever
// program drew them. Enables change without the programs, so a state kept
// from an earlier draw must not stand for the current one.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 32, kHeight = 16;
constexpr int kQuadrant = kWidth / 2 * kHeight / 2;
using ClipPlaneProc = void (*)(GLenum plane, const GLdouble* equation);

// Distance 0 keeps the right half of the window, distance 1 the top half.
const char* const kTwoDistances =
    "#version 150\n"
    "in vec2 position;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    gl_ClipDistance[0] = position.x;\n"
    "    gl_ClipDistance[1] = position.y;\n"
    "}\n";
// Distance 0 keeps the top half: another program behind the same enable.
const char* const kTopDistance =
    "#version 150\n"
    "in vec2 position;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    gl_ClipDistance[0] = position.y;\n"
    "}\n";
const char* const kNoDistance =
    "#version 150\n"
    "in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
// The user clip planes measure the clip vertex, here the position itself.
const char* const kClipVertex =
    "#version 120\n"
    "attribute vec2 position;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    gl_ClipVertex = gl_Position;\n"
    "}\n";
const char* const kFragment150 =
    "#version 150\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }\n";
const char* const kFragment120 =
    "#version 120\n"
    "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC(ClipPlaneProc, glClipPlane);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glGetProgramInfoLog);
};

// Drawn pixels of the quadrants: bottom left, bottom right, top left, top
// right.
using Quadrants = std::array<int, 4>;
constexpr Quadrants kAll{kQuadrant, kQuadrant, kQuadrant, kQuadrant};
constexpr Quadrants kRight{0, kQuadrant, 0, kQuadrant};
constexpr Quadrants kTop{0, 0, kQuadrant, kQuadrant};
constexpr Quadrants kTopRight{0, 0, 0, kQuadrant};

class ClipEnableTogglesEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kWidth, kHeight, 1);
    }
    GLuint program(const char* vertex, const char* fragment) const {
        return linkStages({{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}});
    }
    // Distances 0 and 1 (planes 0 and 1) as the enables' two low bits.
    void enable(uint32_t enables) const {
        for (uint32_t i = 0; i < 2; ++i) {
            if (enables >> i & 1)
                g->glEnable(GL_CLIP_DISTANCE0 + i);
            else
                g->glDisable(GL_CLIP_DISTANCE0 + i);
        }
    }
    // Two triangles over the window; the pixels whose green is full (the
    // programs draw green, the fixed-function pipeline white).
    Quadrants draw() const {
        const float xy[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 6);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        Quadrants drawn{};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (rgba[size_t(y * kWidth + x) * 4 + 1] == 255)
                    ++drawn[size_t((y >= kHeight / 2) * 2 + (x >= kWidth / 2))];
        return drawn;
    }
    struct Step {
        const char* what;
        int program;  // index into the test's programs; -1 fixed function
        uint32_t enables;
        Quadrants drawn;
    };
    // The steps in order, each from the state the one before left.
    void run(const std::vector<GLuint>& programs, const std::vector<Step>& steps) const {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            g->glUseProgram(s.program < 0 ? 0 : programs[size_t(s.program)]);
            enable(s.enables);
            EXPECT_EQ(draw(), s.drawn);
        }
    }
};

TEST_F(ClipEnableTogglesEgl, ClipDistancesFollowTheEnablesOfEachDraw) {
    const std::vector<GLuint> programs = {program(kTwoDistances, kFragment150), program(kTopDistance, kFragment150),
                                          program(kNoDistance, kFragment150)};
    for (const GLuint p : programs) ASSERT_NE(p, 0u);
    run(programs, {
                      {"none enabled", 0, 0, kAll},
                      {"distance 0 enabled after a draw with none", 0, 1, kRight},
                      {"distance 0 disabled again", 0, 0, kAll},
                      {"distance 1 alone", 0, 2, kTop},
                      {"distance 0 added", 0, 3, kTopRight},
                      {"distance 1 taken away", 0, 1, kRight},
                      {"another program under the same enable", 1, 1, kTop},
                      {"back to the first program", 0, 1, kRight},
                      {"a program writing none, none enabled", 2, 0, kAll},
                      {"back to the first program, none enabled", 0, 0, kAll},
                      {"distance 1 enabled after the program change", 0, 2, kTop},
                      {"the other program, none enabled", 1, 0, kAll},
                      {"the first program with both enabled at once", 0, 3, kTopRight},
                  });
}

// In a compatibility context the same enables are the user clip planes,
// measured against the clip vertex of a program or the eye position of the
// fixed-function pipeline (the identity here, so the planes as given).
TEST_F(ClipEnableTogglesEgl, UserClipPlanesFollowTheEnablesOfEachDraw) {
    const std::vector<GLuint> programs = {program(kClipVertex, kFragment120)};
    ASSERT_NE(programs[0], 0u);
    const GLdouble keepsRight[] = {1.0, 0.0, 0.0, 0.0}, keepsTop[] = {0.0, 1.0, 0.0, 0.0};
    g->glClipPlane(GL_CLIP_DISTANCE0, keepsRight);
    g->glClipPlane(GL_CLIP_DISTANCE1, keepsTop);
    run(programs, {
                      {"none enabled", 0, 0, kAll},
                      {"plane 0 enabled after a draw with none", 0, 1, kRight},
                      {"plane 0 disabled again", 0, 0, kAll},
                      {"plane 1 alone", 0, 2, kTop},
                      {"plane 0 added", 0, 3, kTopRight},
                      {"plane 1 taken away", 0, 1, kRight},
                      {"fixed function under the same plane", -1, 1, kRight},
                      {"fixed function, none enabled", -1, 0, kAll},
                      {"fixed function, plane 1 enabled after a draw with none", -1, 2, kTop},
                      {"back to the program, none enabled", 0, 0, kAll},
                      {"the program with both enabled at once", 0, 3, kTopRight},
                  });
}

}  // namespace
