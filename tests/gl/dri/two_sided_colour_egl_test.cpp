// Two-sided colours of GLSL programs in a compatibility context, through
// libgbm and EGL with the GLSL front end, the shader back end and the
// simulated GPU drawing: a fragment program reads gl_Color and
// gl_SecondaryColor as the back colours the vertex program writes on a back
// face while GL_VERTEX_PROGRAM_TWO_SIDE is enabled, and as the front colours
// everywhere else; vertex colours clamped while vertex colour clamping is
// on.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 64, kHeight = 32;
// GL_VERTEX_PROGRAM_TWO_SIDE, which the core header leaves out.
constexpr GLenum kVertexProgramTwoSide = 0x8643;

const char* const kVertex =
    "#version 120\n"
    "attribute vec2 position;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    gl_FrontColor = vec4(1.0, 0.0, 0.0, 1.0);\n"
    "    gl_BackColor = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "    gl_FrontSecondaryColor = vec4(0.0, 0.0, 0.25, 1.0);\n"
    "    gl_BackSecondaryColor = vec4(0.0, 0.0, 0.75, 1.0);\n"
    "}\n";
const char* const kFragment =
    "#version 120\n"
    "void main() { gl_FragColor = vec4(gl_Color.rg, gl_SecondaryColor.b, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glClampColor);
};

// GL_CLAMP_VERTEX_COLOR, which the core header leaves out.
constexpr GLenum kClampVertexColor = 0x891A;

class TwoSidedColourEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kWidth, kHeight, 1);
    }
    GLuint program(const char* vertex = kVertex, const char* fragment = kFragment) const {
        const GLuint vs = g->shader(GL_VERTEX_SHADER, vertex), fs = g->shader(GL_FRAGMENT_SHADER, fragment);
        if (!vs || !fs) return 0;
        const GLuint p = g->glCreateProgram();
        g->glAttachShader(p, vs);
        g->glAttachShader(p, fs);
        g->glBindAttribLocation(p, 0, "position");
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }
    // A triangle over the whole window, counter-clockwise (front) or
    // clockwise (back); the centre pixel's colour.
    std::vector<uint8_t> draw(bool backFacing) {
        const float ccw[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        const float cw[] = {-1.0f, -1.0f, -1.0f, 3.0f, 3.0f, -1.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof ccw, backFacing ? cw : ccw);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        std::vector<uint8_t> rgba(4);
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
};

TEST_F(TwoSidedColourEgl, BackFacesReadTheBackColoursWhileTwoSidedIsOn) {
    const GLuint p = program();
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const std::vector<uint8_t> front = {255, 0, 64, 255}, back = {0, 255, 191, 255};
    const struct {
        bool twoSided, backFacing;
        const std::vector<uint8_t>& expected;
    } kCases[] = {
        {false, false, front}, {false, true, front}, {true, false, front}, {true, true, back}, {false, true, front},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "two-sided " << c.twoSided << ", back face " << c.backFacing);
        if (c.twoSided)
            g->glEnable(kVertexProgramTwoSide);
        else
            g->glDisable(kVertexProgramTwoSide);
        const std::vector<uint8_t> seen = draw(c.backFacing);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(seen[k], c.expected[k], 1) << "component " << k;
    }
}

// Colours the vertex program writes out of [0, 1] reach the fragment
// program clamped while vertex colour clamping is on (the default), the
// primary and the secondary colour both, and unclamped once it is off.
TEST_F(TwoSidedColourEgl, VertexColoursAreClampedWhileClampingIsOn) {
    const char* vertex =
        "#version 120\n"
        "attribute vec2 position;\n"
        "void main() {\n"
        "    gl_Position = vec4(position, 0.0, 1.0);\n"
        "    gl_FrontColor = vec4(-2.0, -1.0, 0.5, 3.0);\n"
        "    gl_FrontSecondaryColor = vec4(2.0, 0.5, 1.5, -0.5);\n"
        "}\n";
    const char* fragment =
        "#version 120\n"
        "void main() { gl_FragColor = (gl_Color + gl_SecondaryColor) * 0.5; }\n";
    const GLuint p = program(vertex, fragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    // Clamped: ((0, 0, 0.5, 1) + (1, 0.5, 1, 0)) / 2; unclamped
    // (0, -0.25, 1, 1.25), which the window's bytes clamp. The window keeps
    // no alpha: red, green and blue are compared.
    const std::vector<uint8_t> clamped = {128, 64, 191}, unclamped = {0, 0, 255};
    const struct {
        GLenum clamp;
        const std::vector<uint8_t>& expected;
    } kCases[] = {{GL_TRUE, clamped}, {GL_FALSE, unclamped}, {GL_TRUE, clamped}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "clamp " << c.clamp);
        g->glClampColor(kClampVertexColor, c.clamp);
        const std::vector<uint8_t> seen = draw(false);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(seen[k], c.expected[k], 1) << "component " << k;
    }
}

}  // namespace
