// Back colours that reach the fragment stage other than straight from a
// vertex program to a fragment program (two_sided_colour_egl_test.cpp), in a
// compatibility context, through libgbm and EGL with the GLSL front end, the
// shader back end and the simulated GPU drawing: a front face shows
// gl_FrontColor, a back face gl_BackColor while GL_VERTEX_PROGRAM_TWO_SIDE
// is on (gl_FrontColor while it is off), where the fixed-function fragment
// stage reads them and where a geometry program hands on the vertex
// program's.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 32, kHeight = 16;
constexpr GLenum kVertexProgramTwoSide = 0x8643;

const char* const kVertex =
    "#version 120\n"
    "attribute vec2 position;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    gl_FrontColor = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "    gl_BackColor = vec4(0.0, 0.0, 1.0, 1.0);\n"
    "}\n";
const char* const kFragment =
    "#version 120\n"
    "void main() { gl_FragColor = gl_Color; }\n";
const char* const kVertex150 =
    "#version 150 compatibility\n"
    "in vec2 position;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    gl_FrontColor = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "    gl_BackColor = vec4(0.0, 0.0, 1.0, 1.0);\n"
    "}\n";
const char* const kGeometry =
    "#version 150 compatibility\n"
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 3) out;\n"
    "void main() {\n"
    "    for (int k = 0; k < 3; ++k) {\n"
    "        gl_Position = gl_in[k].gl_Position;\n"
    "        gl_FrontColor = gl_in[k].gl_FrontColor;\n"
    "        gl_BackColor = gl_in[k].gl_BackColor;\n"
    "        EmitVertex();\n"
    "    }\n"
    "}\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glGetProgramInfoLog);
};

class BackColoursEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kWidth, kHeight, 1);
    }
    GLuint program(const std::vector<std::pair<GLenum, const char*>>& stages) const { return linkStages(stages); }
    // A front-facing rectangle over the left half and a back-facing one
    // over the right; the centre pixel of each, red green blue.
    std::vector<int> draw() {
        const float xy[] = {-1.0f, -1.0f, 0.0f, -1.0f, -1.0f, 1.0f,  0.0f, -1.0f, 0.0f, 1.0f, -1.0f, 1.0f,
                            0.0f,  -1.0f, 0.0f, 1.0f,  1.0f,  -1.0f, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f,  1.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 12);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        std::vector<int> out;
        for (const int x : {kWidth / 4, 3 * kWidth / 4}) {
            uint8_t rgba[4] = {};
            g->glReadPixels(x, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            out.insert(out.end(), {rgba[0], rgba[1], rgba[2]});
        }
        return out;
    }
};

TEST_F(BackColoursEgl, BackFacesShowTheBackColourWhileTwoSidedIsOn) {
    const std::vector<int> kFrontBoth = {0, 255, 0, 0, 255, 0}, kFrontAndBack = {0, 255, 0, 0, 0, 255};
    const struct {
        const char* name;
        std::vector<std::pair<GLenum, const char*>> stages;
    } kPrograms[] = {
        {"fixed-function fragment stage", {{GL_VERTEX_SHADER, kVertex}}},
        {"geometry program between",
         {{GL_VERTEX_SHADER, kVertex150}, {GL_GEOMETRY_SHADER, kGeometry}, {GL_FRAGMENT_SHADER, kFragment}}},
    };
    for (const auto& c : kPrograms) {
        SCOPED_TRACE(c.name);
        const GLuint p = program(c.stages);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        g->glDisable(kVertexProgramTwoSide);
        EXPECT_EQ(draw(), kFrontBoth);
        g->glEnable(kVertexProgramTwoSide);
        EXPECT_EQ(draw(), kFrontAndBack);
        g->glDisable(kVertexProgramTwoSide);
        EXPECT_EQ(draw(), kFrontBoth);
    }
}

}  // namespace
