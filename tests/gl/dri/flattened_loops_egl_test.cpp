// Loops inside the arms of an if, through libgbm and EGL with the GLSL front
// end, the shader back end and the simulated GPU drawing: the back end turns
// the arms into predicated code, and a loop in an arm the uniform does not
// select must leave the colour the other arm wrote.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 16;

const char* const kFragment =
    "#version 150\n"
    "in vec4 m;\n"
    "out vec4 o;\n"
    "void main() { o = m; }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glUniform1f);
};

class FlattenedLoopsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kSize, kSize, 1);
    }
    // The colour of the window's centre after a triangle over the whole
    // window, with `index` set; `drawn` with the program's uniforms as set.
    std::vector<int> draw(GLuint program, int index) {
        g->glUseProgram(program);
        g->glUniform1i(g->glGetUniformLocation(program, "index"), index);
        return drawn();
    }
    std::vector<int> drawn() {
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        uint8_t rgba[4] = {};
        g->glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
};

// A do-while in the else arm (its body starts right after the loop's head),
// and counted loops inside do-while(false) in both arms. Index 20 takes the
// first arm (green), index 3 the second (red).
TEST_F(FlattenedLoopsEgl, ALoopInTheArmNotTakenLeavesTheOtherArmsColour) {
    const struct {
        const char* name;
        const char* arms;
    } cases[] = {
        {"do-while in the else arm",
         "if (index >= 16) m = vec4(0.0, 1.0, 0.0, 1.0);\n"
         "else { do { m = vec4(1.0, 0.0, 0.0, 1.0); } while (index < 0); }\n"},
        {"counted loops in do-while(false)",
         "vec4 v[4];\n"
         "if (index >= 16) { do { for (int i = 0; i < 4; i++) v[i] = vec4(0.0, 0.25 * float(i + 1), 0.0, 1.0);"
         " m = v[3]; } while (false); }\n"
         "else { do { for (int i = 0; i < 4; i++) v[i] = vec4(0.25 * float(4 - i), 0.0, 0.0, 1.0);"
         " m = v[0]; } while (false); }\n"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const std::string vertex = std::string(
                                       "#version 330\n"
                                       "layout(location = 0) in vec2 position;\n"
                                       "uniform int index;\n"
                                       "out vec4 m;\n"
                                       "void main() {\n"
                                       "    gl_Position = vec4(position, 0.0, 1.0);\n") +
                                   t.arms + "}\n";
        const GLuint p = g->program(vertex.c_str(), kFragment);
        ASSERT_NE(p, 0u);
        EXPECT_EQ(draw(p, 20), (std::vector<int>{0, 255, 0, 255}));
        EXPECT_EQ(draw(p, 3), (std::vector<int>{255, 0, 0, 255}));
    }
}

// A counted loop inside a do-while(false) in the first arm, a plain write in
// the else arm, in a vertex and in a fragment program. The arms' predicates
// are moved into place by a pair of moves whose second reads the first
// arm's predicate as its complement; the complement lost, the else arm ran
// where the first did and the first where the else did.
TEST_F(FlattenedLoopsEgl, TheElseArmBesideALoopInDoWhileFalseRunsWhereTheFirstDoesNot) {
    const char* const arms =
        "    float c = 0.0;\n"
        "    if (x >= 16.0) { do { for (int i = 0; i < n; i++) c += y; } while (false); }\n"
        "    else { c = 0.25; }\n";
    const std::string uniforms = "uniform float x;\nuniform float y;\nuniform int n;\n";
    const std::string head = "#version 330\n" + uniforms;
    const struct {
        const char* name;
        std::string vertex, fragment;
    } cases[] = {
        {"vertex program",
         head +
             "layout(location = 0) in vec2 position;\nout vec4 m;\nvoid main() {\n"
             "    gl_Position = vec4(position, 0.0, 1.0);\n" +
             arms + "    m = vec4(c, 0.0, 0.0, 1.0);\n}\n",
         "#version 330\nin vec4 m;\nout vec4 o;\nvoid main() { o = m; }\n"},
        {"fragment program",
         "#version 330\nlayout(location = 0) in vec2 position;\n"
         "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n",
         head + "out vec4 o;\nvoid main() {\n" + arms + "    o = vec4(c, 0.0, 0.0, 1.0);\n}\n"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const GLuint p = g->program(t.vertex.c_str(), t.fragment.c_str());
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        g->glUniform1f(g->glGetUniformLocation(p, "y"), 0.5f);
        g->glUniform1i(g->glGetUniformLocation(p, "n"), 2);
        // Twice 0.5 in the first arm, 0.25 in the else arm.
        for (const auto& [x, red] : {std::pair{20.0f, 255}, std::pair{3.0f, 64}}) {
            SCOPED_TRACE(x);
            g->glUniform1f(g->glGetUniformLocation(p, "x"), x);
            const std::vector<int> got = drawn();
            ASSERT_EQ(got.size(), 4u);
            EXPECT_NEAR(got[0], red, 1);
            EXPECT_EQ(got[3], 255);
        }
    }
}

// A continue inside a switch continues the loop around the switch (its
// step or its test runs first), from a switch nested in another too; the
// same code on the host gives the sum. A lost step never ends the loop; a
// continue taken as a break leaves it early.
TEST_F(FlattenedLoopsEgl, AContinueInsideASwitchContinuesTheLoopAroundIt) {
#define VANTA_SWITCH_LOOPS        \
    int i = 0, s = 0;             \
    do {                          \
        i++;                      \
        switch (i % 3) {          \
        case 0: continue;         \
        case 1: s += 1; break;    \
        default:                  \
            switch (i) {          \
            case 5: continue;     \
            default: s += 10;     \
            }                     \
        }                         \
        s += 100;                 \
    } while (i < n);              \
    for (int k = 0; k < n; k++) { \
        switch (k) {              \
        case 1: continue;         \
        }                         \
        s += 1000;                \
    }
#define VANTA_TEXT(...) #__VA_ARGS__
#define VANTA_STRING(x) VANTA_TEXT(x)
    const std::string fragment =
        std::string("#version 330\nuniform int n;\nout vec4 o;\nvoid main() {\n") + VANTA_STRING(VANTA_SWITCH_LOOPS) +
        "\n    o = vec4(float(s & 255), float((s >> 8) & 255), float(s >> 16), 255.0) / 255.0;\n}\n";
    const int n = 7;
    auto host = [n] {
        VANTA_SWITCH_LOOPS
        return s;
    };
#undef VANTA_STRING
#undef VANTA_TEXT
#undef VANTA_SWITCH_LOOPS
    const int s = host();
    const GLuint p = g->program(
        "#version 330\nlayout(location = 0) in vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); "
        "}\n",
        fragment.c_str());
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    g->glUniform1i(g->glGetUniformLocation(p, "n"), n);
    EXPECT_EQ(drawn(), (std::vector<int>{s & 255, (s >> 8) & 255, s >> 16, 255})) << s;
}

}  // namespace
