// Shader subroutines through libgbm and EGL with the GLSL front end, the
// shader back end and the simulated GPU running the draw: the subroutine
// that glUniformSubroutinesuiv selects is the one the draw runs, for a
// plain subroutine uniform and for an array of them chosen at run time; a
// new glUseProgram brings the first compatible subroutine back; the stage
// queries answer what the shader declares; declarations GLSL refuses fail
// the compile with a message.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

using dritest::EglSession;

constexpr int kWidth = 16, kHeight = 16;

const char* const kPassVertex =
    "#version 400 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

// Three subroutines of one type, one with a declared index, and a fourth
// of another type that no uniform calls.
const char* const kPickFragment =
    "#version 430 core\n"
    "subroutine vec4 colourOf(float a);\n"
    "subroutine float unused();\n"
    "subroutine uniform colourOf pick;\n"
    "subroutine(colourOf) vec4 red(float a) { return vec4(a, 0.0, 0.0, 1.0); }\n"
    "subroutine(colourOf) vec4 green(float a) { return vec4(0.0, a, 0.0, 1.0); }\n"
    "layout(index = 5) subroutine(colourOf) vec4 blue(float a) { return vec4(0.0, 0.0, a, 1.0); }\n"
    "subroutine(unused) float zero() { return 0.0; }\n"
    "out vec4 colour;\n"
    "void main() { colour = pick(1.0); }\n";

// GLSL 1.50 with the extension: an array of subroutine uniforms after a
// plain one, its element chosen by a uniform, each element adding its
// channel.
const char* const kArrayFragment =
    "#version 150\n"
    "#extension GL_ARB_shader_subroutine : require\n"
    "subroutine vec4 channel();\n"
    "subroutine uniform channel first;\n"
    "subroutine uniform channel channels[2];\n"
    "uniform int which;\n"
    "subroutine(channel) vec4 red() { return vec4(1.0, 0.0, 0.0, 0.0); }\n"
    "subroutine(channel) vec4 green() { return vec4(0.0, 1.0, 0.0, 0.0); }\n"
    "out vec4 colour;\n"
    "void main() { colour = channels[which]() + vec4(0.0, 0.0, first().x * 0.0, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGetSubroutineIndex);
    GL_PROC1(glGetSubroutineUniformLocation);
    GL_PROC1(glUniformSubroutinesuiv);
    GL_PROC1(glGetUniformSubroutineuiv);
    GL_PROC1(glGetProgramStageiv);
    GL_PROC1(glGetActiveSubroutineUniformiv);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glGetShaderInfoLog);
    GL_PROC1(glGetActiveSubroutineUniformName);
    GL_PROC1(glGetProgramResourceIndex);
};

class SubroutinesEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
        if (HasFatalFailure()) return;
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
    }
    // The colour of every pixel of a draw over the window, or 0 when they
    // differ.
    uint32_t draw() {
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        std::vector<uint32_t> rgba(kWidth * kHeight);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (uint32_t p : rgba)
            if (p != rgba[0]) return 0;
        return rgba[0];
    }
};

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

TEST_F(SubroutinesEgl, TheSelectedSubroutineIsTheOneTheDrawRuns) {
    const GLuint p = g->program(kPassVertex, kPickFragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const GLuint red = g->glGetSubroutineIndex(p, GL_FRAGMENT_SHADER, "red");
    const GLuint green = g->glGetSubroutineIndex(p, GL_FRAGMENT_SHADER, "green");
    const GLuint blue = g->glGetSubroutineIndex(p, GL_FRAGMENT_SHADER, "blue");
    EXPECT_EQ(blue, 5u);
    ASSERT_NE(red, GL_INVALID_INDEX);
    ASSERT_NE(green, GL_INVALID_INDEX);
    EXPECT_EQ(g->glGetSubroutineIndex(p, GL_VERTEX_SHADER, "red"), GL_INVALID_INDEX);
    EXPECT_EQ(g->glGetSubroutineUniformLocation(p, GL_FRAGMENT_SHADER, "pick"), 0);
    const struct {
        GLuint index;
        uint32_t pixel;
    } kSelections[] = {{green, kGreen}, {blue, kBlue}, {red, kRed}, {green, kGreen}};
    for (const auto& s : kSelections) {
        SCOPED_TRACE(s.index);
        g->glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &s.index);
        GLuint read = ~0u;
        g->glGetUniformSubroutineuiv(GL_FRAGMENT_SHADER, 0, &read);
        EXPECT_EQ(read, s.index);
        EXPECT_EQ(draw(), s.pixel);
    }
    // Using the program again selects its first compatible subroutine.
    g->glUseProgram(p);
    EXPECT_EQ(draw(), red < green ? kRed : kGreen);
}

TEST_F(SubroutinesEgl, AnArrayElementChosenAtRunTimeCallsItsSelection) {
    const GLuint p = g->program(kPassVertex, kArrayFragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const GLuint red = g->glGetSubroutineIndex(p, GL_FRAGMENT_SHADER, "red");
    const GLuint green = g->glGetSubroutineIndex(p, GL_FRAGMENT_SHADER, "green");
    EXPECT_EQ(g->glGetSubroutineUniformLocation(p, GL_FRAGMENT_SHADER, "first"), 0);
    EXPECT_EQ(g->glGetSubroutineUniformLocation(p, GL_FRAGMENT_SHADER, "channels"), 1);
    EXPECT_EQ(g->glGetSubroutineUniformLocation(p, GL_FRAGMENT_SHADER, "channels[1]"), 2);
    GLint locations = 0;
    g->glGetProgramStageiv(p, GL_FRAGMENT_SHADER, GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS, &locations);
    ASSERT_EQ(locations, 3);
    const GLint which = g->glGetUniformLocation(p, "which");
    const struct {
        GLuint at2, at3;
        GLint which;
        uint32_t pixel;
    } kCases[] = {{red, green, 0, kRed}, {red, green, 1, kGreen}, {green, red, 1, kRed}, {green, green, 0, kGreen}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.which);
        const GLuint indices[3] = {green, c.at2, c.at3};
        g->glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, 3, indices);
        g->glUniform1i(which, c.which);
        EXPECT_EQ(draw(), c.pixel);
    }
}

TEST_F(SubroutinesEgl, TheStageQueriesAnswerTheDeclarations) {
    const GLuint p = g->program(kPassVertex, kPickFragment);
    ASSERT_NE(p, 0u);
    const struct {
        GLenum pname;
        GLint value;
    } kValues[] = {
        {GL_ACTIVE_SUBROUTINES, 4},
        {GL_ACTIVE_SUBROUTINE_UNIFORMS, 1},
        {GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS, 1},
        {GL_ACTIVE_SUBROUTINE_MAX_LENGTH, 6},
        {GL_ACTIVE_SUBROUTINE_UNIFORM_MAX_LENGTH, 5},
    };
    for (const auto& v : kValues) {
        GLint value = -1;
        g->glGetProgramStageiv(p, GL_FRAGMENT_SHADER, v.pname, &value);
        EXPECT_EQ(value, v.value) << std::hex << v.pname;
        g->glGetProgramStageiv(p, GL_VERTEX_SHADER, v.pname, &value);
        EXPECT_EQ(value, 0) << std::hex << v.pname;
    }
    GLint compatible[4] = {-1, -1, -1, -1};
    g->glGetActiveSubroutineUniformiv(p, GL_FRAGMENT_SHADER, 0, GL_NUM_COMPATIBLE_SUBROUTINES, compatible);
    EXPECT_EQ(compatible[0], 3);
    g->glGetActiveSubroutineUniformiv(p, GL_FRAGMENT_SHADER, 0, GL_COMPATIBLE_SUBROUTINES, compatible);
    std::vector<GLint> listed(compatible, compatible + 3);
    std::sort(listed.begin(), listed.end());
    const GLint red = GLint(g->glGetSubroutineIndex(p, GL_FRAGMENT_SHADER, "red"));
    const GLint green = GLint(g->glGetSubroutineIndex(p, GL_FRAGMENT_SHADER, "green"));
    std::vector<GLint> expected{red, green, 5};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    // An index outside the uniform's compatible list is refused.
    const GLuint zero = g->glGetSubroutineIndex(p, GL_FRAGMENT_SHADER, "zero");
    g->glUseProgram(p);
    g->glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &zero);
    EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_OPERATION));
}

// Subroutine uniforms in two stages of one program: each stage numbers its
// own from 0, and the queries by index and by name answer that stage's.
TEST_F(SubroutinesEgl, EachStageNumbersItsOwnSubroutineUniforms) {
    const char* vertex =
        "#version 400 core\n"
        "layout(location = 0) in vec2 position;\n"
        "subroutine vec2 moved(vec2 p);\n"
        "subroutine uniform moved moveFirst;\n"
        "subroutine uniform moved moveSecond;\n"
        "subroutine(moved) vec2 stay(vec2 p) { return p; }\n"
        "void main() { gl_Position = vec4(moveSecond(moveFirst(position)), 0.0, 1.0); }\n";
    const GLuint p = g->program(vertex, kPickFragment);
    ASSERT_NE(p, 0u);
    const struct {
        GLenum stage;
        std::vector<const char*> names;
    } stages[] = {{GL_VERTEX_SHADER, {"moveFirst", "moveSecond"}}, {GL_FRAGMENT_SHADER, {"pick"}}};
    for (const auto& st : stages) {
        SCOPED_TRACE(st.stage == GL_VERTEX_SHADER ? "vertex" : "fragment");
        GLint count = -1;
        g->glGetProgramStageiv(p, st.stage, GL_ACTIVE_SUBROUTINE_UNIFORMS, &count);
        ASSERT_EQ(count, GLint(st.names.size()));
        std::vector<std::string> listed;
        for (GLint k = 0; k < count; ++k) {
            char name[32] = {};
            g->glGetActiveSubroutineUniformName(p, st.stage, GLuint(k), sizeof name, nullptr, name);
            listed.push_back(name);
            GLint compatible = -1;
            g->glGetActiveSubroutineUniformiv(p, st.stage, GLuint(k), GL_NUM_COMPATIBLE_SUBROUTINES, &compatible);
            EXPECT_EQ(compatible, st.stage == GL_VERTEX_SHADER ? 1 : 3) << name;
        }
        EXPECT_EQ(listed, std::vector<std::string>(st.names.begin(), st.names.end()));
        const GLenum interface =
            st.stage == GL_VERTEX_SHADER ? GL_VERTEX_SUBROUTINE_UNIFORM : GL_FRAGMENT_SUBROUTINE_UNIFORM;
        for (size_t k = 0; k < st.names.size(); ++k)
            EXPECT_EQ(g->glGetProgramResourceIndex(p, interface, st.names[k]), GLuint(k)) << st.names[k];
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(SubroutinesEgl, RefusedDeclarationsFailTheCompileByName) {
    const struct {
        const char* body;
        const char* named;
    } kCases[] = {
        {"#version 150\n#extension GL_ARB_shader_subroutine : require\nsubroutine void f();\n"
         "layout(index = 1) subroutine(f) void a() {}\n",
         "needs GLSL 4.30"},
        {"subroutine uniform missing u;\n", "no subroutine type declared"},
        {"subroutine void f();\nsubroutine(g) void h() {}\n", "\"g\", which is no subroutine type"},
        {"subroutine void f();\nsubroutine() void h() {}\n", "at least one subroutine type"},
        {"subroutine void f();\nlayout(index = 1) subroutine(f) void a() {}\n"
         "layout(index = 1) subroutine(f) void b() {}\n",
         "two subroutine functions have index 1"},
        {"subroutine void f();\nsubroutine(f) void a() {}\nsubroutine(f) void a(int x) {}\n", "defined twice"},
        {"subroutine void f();\nsubroutine(f) void a() {}\nvoid a(int x) {}\n", "may not be overloaded"},
        {"subroutine void f();\nvoid f(int x) {}\n", "has the name of a subroutine type"},
        {"subroutine void f();\nsubroutine(f) int a() { return 1; }\n", "returns int, not the void"},
        {"subroutine void f();\nlayout(index = 300) subroutine(f) void a() {}\n", "outside 0 to 255"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.named);
        const std::string version = std::string(c.body).compare(0, 8, "#version") == 0 ? "" : "#version 430 core\n";
        const std::string text = version + c.body + "out vec4 o;\nvoid main() { o = vec4(1.0); }\n";
        const char* source = text.c_str();
        const GLuint s = g->glCreateShader(GL_FRAGMENT_SHADER);
        g->glShaderSource(s, 1, &source, nullptr);
        g->glCompileShader(s);
        GLint ok = 1;
        g->glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        EXPECT_EQ(ok, 0);
        char log[1024] = {};
        g->glGetShaderInfoLog(s, sizeof log, nullptr, log);
        EXPECT_NE(std::string(log).find(c.named), std::string::npos) << log;
    }
}

}  // namespace
