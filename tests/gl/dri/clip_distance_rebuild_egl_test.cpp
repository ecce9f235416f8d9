// Clip and cull distances of a vertex program that the driver has the back
// end rebuild, through libgbm and EGL with the GLSL front end, the shader
// back end and the simulated GPU drawing. A compatibility context clamps
// the vertex colours, so the program's instance is a rebuilt one, whose
// copy also masks the packed distance results by the clip-distance enables
// of its key: the draws must still clip by the enabled clip distances and
// cull by the cull distances, none of them lost to the rebuild.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 32, kHeight = 16;

// Distance 0 keeps the window's right half; the cull distance is the
// uniform's for every vertex.
const char* const kVertex =
    "#version 150 compatibility\n"
    "#extension GL_ARB_cull_distance : require\n"
    "in vec2 position;\n"
    "uniform float cull;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    gl_FrontColor = vec4(-0.5, 1.5, 0.0, 1.0);\n"
    "    gl_ClipDistance[0] = position.x;\n"
    "    gl_CullDistance[0] = cull;\n"
    "}\n";
const char* const kFragment =
    "#version 150 compatibility\n"
    "void main() { gl_FragColor = gl_Color; }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1f);
};

class ClipDistanceRebuildEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kWidth, kHeight, 1);
    }
    GLuint program() const {
        const GLuint p = g->glCreateProgram();
        for (const auto& [type, text] :
             std::vector<std::pair<GLenum, const char*>>{{GL_VERTEX_SHADER, kVertex}, {GL_FRAGMENT_SHADER, kFragment}}) {
            const GLuint s = g->shader(type, text);
            if (!s) return 0;
            g->glAttachShader(p, s);
        }
        g->glBindAttribLocation(p, 0, "position");
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char log[512] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        EXPECT_EQ(ok, 1) << log;
        return ok ? p : 0;
    }
    // Two triangles over the window; the green pixels of its left and
    // right halves.
    std::pair<int, int> draw() {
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
        std::pair<int, int> green;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &rgba[size_t(y * kWidth + x) * 4];
                if (p[0] == 0 && p[1] == 255 && p[2] == 0) ++(x < kWidth / 2 ? green.first : green.second);
            }
        return green;
    }
};

TEST_F(ClipDistanceRebuildEgl, RebuiltProgramsClipByTheEnabledDistancesAndCullByTheirCullDistances) {
    const GLuint p = program();
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const GLint cull = g->glGetUniformLocation(p, "cull");
    ASSERT_GE(cull, 0);
    const int half = kWidth / 2 * kHeight;
    const struct {
        bool clip;     // GL_CLIP_DISTANCE0 enabled
        float cull;    // every vertex's cull distance
        std::pair<int, int> green;
    } kCases[] = {
        {true, 1.0f, {0, half}},
        {false, 1.0f, {half, half}},
        {false, -1.0f, {0, 0}},
        {true, -1.0f, {0, 0}},
        {false, 0.0f, {half, half}},  // zero is inside
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.clip ? "clip distance 0 enabled" : "no clip distance enabled") + ", cull " +
                     std::to_string(c.cull));
        if (c.clip)
            g->glEnable(GL_CLIP_DISTANCE0);
        else
            g->glDisable(GL_CLIP_DISTANCE0);
        g->glUniform1f(cull, c.cull);
        EXPECT_EQ(draw(), c.green);
    }
}

}  // namespace
