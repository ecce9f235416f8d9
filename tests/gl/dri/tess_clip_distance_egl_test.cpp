// Clip distances through the tessellation stages, through libgbm and EGL
// with the GLSL front end, the shader back end and the simulated GPU
// drawing: the control shader hands its control points' distances on, the
// evaluation shader reads them and writes the distances the enabled planes
// clip by.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 32, kHeight = 16;

const char* const kVertex =
    "#version 430 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
// Distance 1 of each control point is its x.
const char* const kControl =
    "#version 430 core\n"
    "layout(vertices = 3) out;\n"
    "void main() {\n"
    "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
    "    gl_out[gl_InvocationID].gl_ClipDistance[1] = gl_in[gl_InvocationID].gl_Position.x;\n"
    "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
    "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
    "}\n";
// SIGN is defined ahead of it: the distance that clips is SIGN x.
const char* const kEvaluation =
    "layout(triangles) in;\n"
    "out float gl_ClipDistance[2];\n"
    "void main() {\n"
    "    vec3 t = gl_TessCoord;\n"
    "    gl_Position = gl_in[0].gl_Position * t.x + gl_in[1].gl_Position * t.y + gl_in[2].gl_Position * t.z;\n"
    "    gl_ClipDistance[0] = 1.0;\n"
    "    gl_ClipDistance[1] = SIGN (gl_in[0].gl_ClipDistance[1] * t.x + gl_in[1].gl_ClipDistance[1] * t.y +\n"
    "                               gl_in[2].gl_ClipDistance[1] * t.z);\n"
    "}\n";
const char* const kFragment =
    "#version 430 core\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glPatchParameteri);
    GL_PROC1(glGetProgramInfoLog);
};

class TessClipDistanceEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    }
    GLuint program(const char* sign) const {
        const std::string evaluation = std::string("#version 430 core\n#define SIGN ") + sign + "\n" + kEvaluation;
        const GLuint p = g->glCreateProgram();
        for (const auto& [type, text] :
             std::vector<std::pair<GLenum, const char*>>{{GL_VERTEX_SHADER, kVertex},
                                                         {GL_TESS_CONTROL_SHADER, kControl},
                                                         {GL_TESS_EVALUATION_SHADER, evaluation.c_str()},
                                                         {GL_FRAGMENT_SHADER, kFragment}}) {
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
    // Two patches over the window; the green pixels of its left and right
    // halves.
    std::pair<int, int> draw() {
        const float xy[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glPatchParameteri(GL_PATCH_VERTICES, 3);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_PATCHES, 0, 6);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::pair<int, int> green;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &rgba[size_t(y * kWidth + x) * 4];
                if (p[0] == 0 && p[1] == 255) ++(x < kWidth / 2 ? green.first : green.second);
            }
        return green;
    }
};

TEST_F(TessClipDistanceEgl, TheEvaluationStageClipsByWhatTheControlStageHandedOn) {
    const int half = kWidth / 2 * kHeight;
    const struct {
        const char* sign;
        std::pair<int, int> green;  // with distance 1's plane enabled
    } kCases[] = {{"", {0, half}}, {"-", {half, 0}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string("distance ") + c.sign + "x");
        const GLuint p = program(c.sign);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        g->glEnable(GL_CLIP_DISTANCE0);
        g->glEnable(GL_CLIP_DISTANCE1);
        EXPECT_EQ(draw(), c.green);
        g->glDisable(GL_CLIP_DISTANCE1);
        EXPECT_EQ(draw(), std::make_pair(half, half));
        g->glDisable(GL_CLIP_DISTANCE0);
    }
}

}  // namespace
