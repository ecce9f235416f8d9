// The rows of uniform storage a stage's code reads directly, through the
// GLSL front end, the driver's uniform writes and the simulated GPU: plain
// scalars of a stage whose uniforms, one a row, would pass those rows share
// rows and read the values written to them; arrays of scalars take a row an
// element past them, up to the stage's limit, and read the values written
// at fixed and run-time indices in the vertex, fragment and compute stages;
// a stage past its limit fails its link by name.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 4, kHeight = 4;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glUniform1f);
    GL_PROC1(glUniform1ui);
    GL_PROC1(glUniform4f);
    GL_PROC1(glUniform1fv);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glDispatchCompute);
    GL_PROC1(glMemoryBarrier);
    GL_PROC1(glGetBufferSubData);
};

const char* const kVertex =
    "#version 400 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

class UniformRowsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
        if (HasFatalFailure()) return;
        const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
    }
    GLint at(GLuint p, const char* name) {
        const GLint l = g->glGetUniformLocation(p, name);
        EXPECT_GE(l, 0) << name;
        return l;
    }
};

// 250 vec4 rows and seven scalars: 257 rows one a row, 252 with the scalars
// four to a row. Each scalar reads its own value, and so does the array's
// last element at a run-time index.
TEST_F(UniformRowsEgl, ScalarsShareRowsWhereTheStageWouldPassItsRows) {
    const char* const fragment =
        "#version 400 core\n"
        "uniform vec4 big[250];\n"
        "uniform float a, b, c;\n"
        "uniform int k;\n"
        "uniform uint u;\n"
        "uniform bool on;\n"
        "uniform float d;\n"
        "out vec4 colour;\n"
        "void main() {\n"
        "    colour = vec4(a + b + (on ? 2.0 : 0.0), c * float(u), big[k].y + d, 255.0) / 255.0;\n"
        "}\n";
    const GLuint p = g->program(kVertex, fragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    g->glUniform1f(at(p, "a"), 10.0f);
    g->glUniform1f(at(p, "b"), 20.0f);
    g->glUniform1f(at(p, "c"), 7.0f);
    g->glUniform1i(at(p, "k"), 249);
    g->glUniform1ui(at(p, "u"), 9u);
    g->glUniform1i(at(p, "on"), 1);
    g->glUniform1f(at(p, "d"), 100.0f);
    g->glUniform4f(at(p, "big[249]"), 0.0f, 55.0f, 0.0f, 0.0f);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    uint8_t px[4] = {};
    g->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(std::vector<int>(px, px + 3), (std::vector<int>{32, 63, 155}));
}

// Arrays of scalars of up to the stage's 1,024 components, a row an
// element, read at fixed rows past 256 and at a run-time index.
struct LongArray {
    const char* what;
    const char* vertex;
    const char* fragment;
    int elements;
};

const LongArray kLongArrays[] = {
    {"fragment float[300]", kVertex,
     "#version 400 core\n"
     "uniform float many[300];\nuniform int k;\nout vec4 colour;\n"
     "void main() { colour = vec4(many[280], many[299], many[k], 255.0) / 255.0; }\n",
     300},
    {"fragment float[1020]", kVertex,
     "#version 400 core\n"
     "uniform float many[1020];\nuniform int k;\nout vec4 colour;\n"
     "void main() { colour = vec4(many[280], many[1019], many[k], 255.0) / 255.0; }\n",
     1020},
    {"vertex float[1000]",
     "#version 400 core\n"
     "layout(location = 0) in vec2 position;\n"
     "uniform float many[1000];\nuniform int k;\nout vec3 picked;\n"
     "void main() { picked = vec3(many[280], many[999], many[k]) / 255.0;\n"
     "    gl_Position = vec4(position, 0.0, 1.0); }\n",
     "#version 400 core\n"
     "in vec3 picked;\nout vec4 colour;\n"
     "void main() { colour = vec4(picked, 1.0); }\n",
     1000},
};

TEST_F(UniformRowsEgl, ScalarArraysPastTheDirectRowsReadTheirValues) {
    for (const LongArray& c : kLongArrays) {
        SCOPED_TRACE(c.what);
        const GLuint p = g->program(c.vertex, c.fragment);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        // Element e holds e % 200 + 20: every row tells which it is.
        std::vector<float> values(size_t(c.elements));
        for (int e = 0; e < c.elements; ++e) values[size_t(e)] = float(e % 200 + 20);
        g->glUniform1fv(at(p, "many"), c.elements, values.data());
        g->glUniform1i(at(p, "k"), c.elements - 7);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        uint8_t px[4] = {};
        g->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        const int last = c.elements - 1, picked = c.elements - 7;
        EXPECT_EQ(std::vector<int>(px, px + 3), (std::vector<int>{280 % 200 + 20, last % 200 + 20, picked % 200 + 20}));
    }
}

// A compute shader reads them too, the values of each dispatch: the rows
// past the constant file come through memory, copied again when they change.
TEST_F(UniformRowsEgl, ComputeReadsScalarArraysPastTheDirectRows) {
    const char* const text =
        "#version 430\nlayout(local_size_x = 1) in;\nuniform float many[600];\nuniform int k;\n"
        "layout(std430, binding = 0) buffer Out { float o[3]; };\n"
        "void main() { o[0] = many[280]; o[1] = many[599]; o[2] = many[k]; }\n";
    const GLuint s = g->glCreateShader(GL_COMPUTE_SHADER);
    g->glShaderSource(s, 1, &text, nullptr);
    g->glCompileShader(s);
    const GLuint p = g->glCreateProgram();
    g->glAttachShader(p, s);
    g->glLinkProgram(p);
    GLint ok = 0;
    g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
    ASSERT_EQ(ok, 1);
    g->glUseProgram(p);
    std::vector<float> values(600);
    for (size_t e = 0; e < values.size(); ++e) values[e] = float(e);
    g->glUniform1fv(at(p, "many"), 600, values.data());
    const float zeros[3] = {};
    const GLuint out = g->buffer(GL_SHADER_STORAGE_BUFFER, sizeof zeros, zeros);
    g->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, out);
    const auto dispatch = [&](int k) {
        g->glUniform1i(at(p, "k"), k);
        g->glDispatchCompute(1, 1, 1);
        g->glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        float o[3] = {};
        g->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof o, o);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        return std::vector<float>(o, o + 3);
    };
    EXPECT_EQ(dispatch(450), (std::vector<float>{280, 599, 450}));
    const float changed = 7.0f;
    g->glUniform1fv(g->glGetUniformLocation(p, "many[300]"), 1, &changed);
    EXPECT_EQ(dispatch(300), (std::vector<float>{280, 599, 7}));
}

// Past the stage's 1,024 components the link fails and names the stage.
TEST_F(UniformRowsEgl, UniformsPastTheStageLimitFailTheLink) {
    const struct {
        const char* what;
        GLenum type;
        const char* text;
        const char* message;
    } cases[] = {
        {"fragment vec4[300]", GL_FRAGMENT_SHADER,
         "#version 400 core\n"
         "uniform vec4 many[300];\nuniform int k;\nout vec4 colour;\n"
         "void main() { colour = many[k]; }\n",
         "the fragment shader's uniforms take 1201 components, more than the 1024"},
        {"vertex float[1030]", GL_VERTEX_SHADER,
         "#version 400 core\n"
         "layout(location = 0) in vec2 position;\n"
         "uniform float many[1030];\nuniform int k;\n"
         "void main() { gl_Position = vec4(position, many[k], 1.0); }\n",
         "the vertex shader's uniforms take 1031 components, more than the 1024"},
    };
    const char* const plainFragment = "#version 400 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool vertex = c.type == GL_VERTEX_SHADER;
        const GLuint vs = g->shader(GL_VERTEX_SHADER, vertex ? c.text : kVertex),
                     fs = g->shader(GL_FRAGMENT_SHADER, vertex ? plainFragment : c.text);
        ASSERT_NE(vs, 0u);
        ASSERT_NE(fs, 0u);
        const GLuint p = g->glCreateProgram();
        g->glAttachShader(p, vs);
        g->glAttachShader(p, fs);
        g->glLinkProgram(p);
        GLint ok = 1;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        EXPECT_EQ(ok, 0);
        char log[512] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        EXPECT_NE(std::string(log).find(c.message), std::string::npos) << log;
    }
}

}  // namespace
