// Local arrays of more elements than tests of an index may pick from live in
// the invocation's private memory, through the GLSL front end, the shader
// back end and the simulated GPU: elements written and read at indices known
// only at run time (whole elements, single components, members of structs,
// an index read from the array itself), in the fragment and the vertex
// stage, and an index outside the array, which reaches its last element.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 8, kHeight = 8;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glDeleteShader);
};

class PrivateArraysEgl : public dritest::GlslDrawTest<Gl> {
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
    // Pixel (1, 1) of the window the two shaders drew with the uniform ints
    // i, j and k set (each program reads those it declares).
    std::vector<int> draw(const std::string& vertex, const std::string& fragment, const char* geometry = nullptr) {
        const GLuint p =
            geometry ? withGeometry(vertex, geometry, fragment) : g->program(vertex.c_str(), fragment.c_str());
        EXPECT_NE(p, 0u) << vertex << fragment;
        if (!p) return {};
        g->glUseProgram(p);
        const int values[3] = {3, 1400, 5000};
        const char* names[3] = {"i", "j", "k"};
        for (int n = 0; n < 3; ++n) {
            const GLint at = g->glGetUniformLocation(p, names[n]);
            if (at >= 0) g->glUniform1i(at, values[n]);
        }
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR)) << fragment;
        uint8_t px[4] = {};
        g->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2]};
    }
    GLuint withGeometry(const std::string& vertex, const char* geometry, const std::string& fragment) {
        const GLuint shaders[3] = {g->shader(GL_VERTEX_SHADER, vertex.c_str()), g->shader(GL_GEOMETRY_SHADER, geometry),
                                   g->shader(GL_FRAGMENT_SHADER, fragment.c_str())};
        const GLuint p = g->glCreateProgram();
        for (const GLuint s : shaders) {
            if (!s) return 0;
            g->glAttachShader(p, s);
        }
        g->glLinkProgram(p);
        for (const GLuint s : shaders) g->glDeleteShader(s);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }
};

const char* const kPlainVertex =
    "#version 430 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

// The uniforms every case reads: i = 3, j = 1400, k = 5000 (outside each
// array). The colour's channels are n / 255.
TEST_F(PrivateArraysEgl, ElementsPickedAtRunTimeKeepWhatWasWritten) {
    struct Case {
        const char* what;
        const char* body;  // main() of the fragment shader, which writes c
        std::vector<int> rgb;
    };
    const Case kCases[] = {
        {"ints written in a loop, one changed at a run-time index",
         "    int a[2048];\n"
         "    for (int n = 0; n < 2048; ++n) a[n] = n & 63;\n"
         "    a[j] = 200;\n"
         "    c = vec3(a[j], a[j + 1], a[i]);\n",
         {200, (1401 & 63), 3}},
        {"components of vectors written by themselves",
         "    vec4 a[1500];\n"
         "    a[j] = vec4(10.0, 20.0, 30.0, 40.0);\n"
         "    a[j].y = 70.0;\n"
         "    a[j + 1].zw = vec2(90.0, 110.0);\n"
         "    a[7] = vec4(5.0);\n"
         "    c = vec3(a[j].y, a[j].z + a[j + 1].w, a[7].x + a[j + 1].z);\n",
         {70, 140, 95}},
        {"an index read from the array itself",
         "    int a[1200];\n"
         "    for (int n = 0; n < 1200; ++n) a[n] = 1199 - n;\n"
         "    c = vec3(a[a[i]], a[a[a[i]] + 1190], 0.0);\n",
         {3, 6, 0}},
        {"members of structs",
         "    struct S { float f; vec2 v; };\n"
         "    S a[1100];\n"
         "    a[i + 1000].f = 12.0;\n"
         "    a[i + 1000].v = vec2(34.0, 56.0);\n"
         "    a[i + 1001].v.y = 78.0;\n"
         "    c = vec3(a[1003].f, a[i + 1000].v.y, a[1004].v.y);\n",
         {12, 56, 78}},
        {"a dozen elements, past what tests of the index pick",
         "    int a[12];\n"
         "    for (int n = 0; n < 12; ++n) a[n] = n * 20;\n"
         "    a[i + 5] = 222;\n"
         "    c = vec3(a[i + 5], a[i + 6], a[i]);\n",
         {222, 180, 60}},
        {"an index past the end reaches the last element",
         "    int a[1030];\n"
         "    a[1029] = 9;\n"
         "    a[k] = 150;\n"
         "    int r = a[k];\n"
         "    c = vec3(a[1029], r, a[-k] == 150 ? 30 : 60);\n",
         {150, 150, 30}},
    };
    for (const Case& c : kCases) {
        const std::string fragment =
            std::string("#version 430 core\nuniform int i, j, k;\nout vec4 colour;\nvoid main() {\n    vec3 c;\n") +
            c.body + "    colour = vec4(c / 255.0, 1.0);\n}\n";
        EXPECT_EQ(draw(kPlainVertex, fragment), c.rgb) << c.what;
    }
}

// The vertex stage keeps such arrays too; its result reaches the fragment
// stage as a varying.
TEST_F(PrivateArraysEgl, TheVertexStageKeepsThemToo) {
    const std::string vertex =
        "#version 430 core\n"
        "layout(location = 0) in vec2 position;\n"
        "uniform int i, j;\n"
        "out vec3 fromVertex;\n"
        "void main() {\n"
        "    float a[1600];\n"
        "    for (int n = 0; n < 1600; ++n) a[n] = float(n % 200);\n"
        "    a[j] = 222.0;\n"
        "    fromVertex = vec3(a[j], a[j + 1], a[i]) / 255.0;\n"
        "    gl_Position = vec4(position, 0.0, 1.0);\n"
        "}\n";
    const std::string fragment =
        "#version 430 core\nin vec3 fromVertex;\nout vec4 colour;\n"
        "void main() { colour = vec4(fromVertex, 1.0); }\n";
    EXPECT_EQ(draw(vertex, fragment), (std::vector<int>{222, 1401 % 200, 3}));
}

// An output array the geometry stage writes at run-time indices, which the
// fragment stage reads at run-time indices (a read inside a branch, another
// after it, and reads in a loop that returns early as soon as one differs).
TEST_F(PrivateArraysEgl, AVaryingArrayWrittenAndReadAtRunTimeIndices) {
    const char* const geometry =
        "#version 430 core\n"
        "layout(triangles) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "uniform int i;\n"
        "flat out int data[20];\n"
        "void main() {\n"
        "    for (int v = 0; v < 3; ++v) {\n"
        "        for (int n = 0; n < 20; ++n) data[n] = n * 10;\n"
        "        data[i] = 200;\n"
        "        gl_Position = gl_in[v].gl_Position;\n"
        "        EmitVertex();\n"
        "    }\n"
        "}\n";
    struct Case {
        const char* what;
        const char* body;  // main() of the fragment shader, which writes c
        std::vector<int> rgb;
    };
    const Case kCases[] = {
        {"reads inside a branch and after it",
         "    int r = 0;\n"
         "    if (i == 3) r = data[i];\n"
         "    c = vec3(r, data[i + 1], data[i + 10]);\n",
         {200, 40, 130}},
        {"reads in a loop that leaves at the first difference",
         "    c = vec3(0.0, 250.0, 0.0);\n"
         "    for (int n = 0; n < 20; ++n) {\n"
         "        if (data[n] != n * 10) {\n"
         "            c = vec3(n, data[n] - 100, data[n + 1]);\n"
         "            return;\n"
         "        }\n"
         "    }\n",
         {3, 100, 40}},
    };
    for (const Case& c : kCases) {
        const std::string fragment =
            std::string("#version 430 core\nuniform int i;\nflat in int data[20];\nout vec4 colour;\nvec3 c;\n") +
            "void body() {\n" + c.body + "}\nvoid main() {\n    body();\n    colour = vec4(c / 255.0, 1.0);\n}\n";
        EXPECT_EQ(draw(kPlainVertex, fragment, geometry), c.rgb) << c.what;
    }
}

}  // namespace
