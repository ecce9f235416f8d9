// gl_Layer and gl_ViewportIndex read by a fragment program, through libgbm
// and EGL with the GLSL front end, the shader back end and the simulated GPU
// drawing: the values the geometry program wrote (out-of-range ones too, as
// written), and zero where the stage feeding the rasterizer writes neither.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 16, kHeight = 16;

const char* const kVertex =
    "#version 430 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
// The geometry program writes the layer or the viewport index (WRITE is
// defined ahead of it).
const char* const kGeometry =
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 3) out;\n"
    "uniform int layer;\n"
    "void main() {\n"
    "    for (int k = 0; k < 3; ++k) {\n"
    "        gl_Position = gl_in[k].gl_Position;\n"
    "        WRITE;\n"
    "        EmitVertex();\n"
    "    }\n"
    "}\n";
// The layer's low byte; 200 and the viewport index; the layer's next seven
// bits and its sign.
const char* const kFragment =
    "#version 430 core\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    colour = vec4(float(gl_Layer & 255), float(200 + gl_ViewportIndex),\n"
    "                  float(((gl_Layer >> 8) & 127) + (gl_Layer < 0 ? 128 : 0)), 255.0) / 255.0;\n"
    "}\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glViewportIndexedf);
    GL_PROC1(glGetProgramInfoLog);
};

class FragmentLayerEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    }
    // The program without a geometry stage where `write` is null.
    GLuint program(const char* write) const {
        const std::string geometry =
            std::string("#version 430 core\n#define WRITE ") + (write ? write : "") + "\n" + kGeometry;
        const GLuint p = g->glCreateProgram();
        for (const auto& [type, text] :
             std::vector<std::pair<GLenum, const char*>>{{GL_VERTEX_SHADER, kVertex},
                                                         {GL_GEOMETRY_SHADER, geometry.c_str()},
                                                         {GL_FRAGMENT_SHADER, kFragment}}) {
            if (type == GL_GEOMETRY_SHADER && !write) continue;
            const GLuint s = g->shader(type, text);
            if (!s) return 0;
            g->glAttachShader(p, s);
        }
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char log[512] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        EXPECT_EQ(ok, 1) << log;
        return ok ? p : 0;
    }
    // The centre pixel of a triangle over the whole window.
    std::vector<int> draw() {
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        uint8_t rgba[4] = {};
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
};

// A geometry stage that writes both, or a clip distance beside one of them,
// or constants, draws, and the fragment stage reads what it wrote.
TEST_F(FragmentLayerEgl, BothWrittenOrBesideAClipDistanceDraw) {
    g->glViewportIndexedf(1, 0.0f, 0.0f, float(kWidth), float(kHeight));
    g->glViewportIndexedf(2, 0.0f, 0.0f, float(kWidth), float(kHeight));
    struct Case {
        const char* write;
        std::vector<int> pixel;
    };
    const Case kCases[] = {
        {"gl_Layer = layer; gl_ViewportIndex = layer - 3", {5, 202, 0}},
        {"gl_ViewportIndex = 2; gl_Layer = layer", {5, 202, 0}},
        {"gl_ClipDistance[0] = 1.0; gl_Layer = layer", {5, 200, 0}},
        {"gl_ClipDistance[0] = 1.0; gl_ViewportIndex = layer - 4", {0, 201, 0}},
        // Constants the chip holds as predefined ones (1 and -1) are
        // written straight from there, with no move into a register.
        {"gl_Layer = 1; gl_ViewportIndex = 1", {1, 201, 0}},
        {"gl_Layer = -1", {255, 200, 255}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.write);
        const GLuint p = program(c.write);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        g->glUniform1i(g->glGetUniformLocation(p, "layer"), 5);
        EXPECT_EQ(draw(), c.pixel);
    }
}

TEST_F(FragmentLayerEgl, ReadsWhatTheGeometryStageWroteOrZero) {
    const GLuint plain = program(nullptr), layered = program("gl_Layer = layer"),
                 indexed = program("gl_ViewportIndex = layer");
    ASSERT_TRUE(plain && layered && indexed);
    g->glViewportIndexedf(1, 0.0f, 0.0f, float(kWidth), float(kHeight));
    g->glUseProgram(plain);
    EXPECT_EQ(draw(), (std::vector<int>{0, 200, 0}));
    g->glUseProgram(indexed);
    g->glUniform1i(g->glGetUniformLocation(indexed, "layer"), 1);
    EXPECT_EQ(draw(), (std::vector<int>{0, 201, 0}));
    g->glUseProgram(layered);
    const GLint at = g->glGetUniformLocation(layered, "layer");
    struct Case {
        int layer;
        std::vector<int> pixel;
    };
    for (const Case& c :
         {Case{3, {3, 200, 0}}, Case{10000, {10000 & 255, 200, 10000 >> 8}}, Case{-2, {254, 200, 255}}}) {
        SCOPED_TRACE("layer " + std::to_string(c.layer));
        g->glUniform1i(at, c.layer);
        EXPECT_EQ(draw(), c.pixel);
    }
}

}  // namespace
