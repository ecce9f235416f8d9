// Vertex programs that the driver has the back end rebuild for the draw's
// state, through libgbm and EGL with the GLSL front end, the shader back end
// and the simulated GPU drawing: the rebuilt copy must hold every patch the
// state asks for and keep what the program computes, and none of the draws
// may be lost to a rebuild that failed.
//
// Clip and cull distances: a compatibility context clamps the vertex
// colours, so the program's instance is a rebuilt one, whose copy also
// masks the packed distance results by the clip-distance enables of its
// key: the draws must still clip by the enabled clip distances and cull by
// the cull distances.
//
// Sixteen attributes of normalized 32-bit integers, which the chip fetches
// raw: the rebuilt copy converts each in its prologue.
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

// Sixteen attributes summed; the window's quad from the vertex number, so
// that no seventeenth attribute is needed.
std::string sixteenAttributes() {
    std::string v = "#version 330 core\n";
    for (int a = 0; a < 16; ++a)
        v += "layout(location = " + std::to_string(a) + ") in vec4 a" + std::to_string(a) + ";\n";
    v += "out vec4 colour;\n"
         "void main() {\n"
         "    const vec2 corner[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), "
         "vec2(-1, 1));\n"
         "    gl_Position = vec4(corner[gl_VertexID], 0.0, 1.0);\n"
         "    colour = (a0";
    for (int a = 1; a < 16; ++a) v += " + a" + std::to_string(a);
    v += ") / vec4(16.0, 8.0, 1.0, 16.0);\n}\n";
    return v;
}
const char* const kColourFragment =
    "#version 330 core\n"
    "in vec4 colour;\n"
    "out vec4 result;\n"
    "void main() { result = colour; }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1f);
};

// The green pixels of the window's left and right halves.
std::pair<int, int> greenHalves(const Gl& g) {
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    g.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::pair<int, int> green;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = &rgba[size_t(y * kWidth + x) * 4];
            if (p[0] == 0 && p[1] == 255 && p[2] == 0) ++(x < kWidth / 2 ? green.first : green.second);
        }
    return green;
}

class RebuiltVertexProgramsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void open(const dritest::EglApi& api) { openWindow(api, kWidth, kHeight, 1); }
    GLuint program(const char* vertex, const char* fragment) const {
        return linkStages({{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}});
    }
    // Two triangles over the window.
    void drawQuad() {
        const float xy[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 6);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
    }
};

TEST_F(RebuiltVertexProgramsEgl, ClipByTheEnabledDistancesAndCullByTheirCullDistances) {
    open(dritest::kEglCompat);
    ASSERT_TRUE(g);
    const GLuint p = program(kVertex, kFragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const GLint cull = g->glGetUniformLocation(p, "cull");
    ASSERT_GE(cull, 0);
    const int half = kWidth / 2 * kHeight;
    const struct {
        bool clip;   // GL_CLIP_DISTANCE0 enabled
        float cull;  // every vertex's cull distance
        std::pair<int, int> green;
    } kCases[] = {
        {true, 1.0f, {0, half}}, {false, 1.0f, {half, half}}, {false, -1.0f, {0, 0}},
        {true, -1.0f, {0, 0}},   {false, 0.0f, {half, half}},  // zero is inside
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.clip ? "clip distance 0 enabled" : "no clip distance enabled") + ", cull " +
                     std::to_string(c.cull));
        if (c.clip)
            g->glEnable(GL_CLIP_DISTANCE0);
        else
            g->glDisable(GL_CLIP_DISTANCE0);
        g->glUniform1f(cull, c.cull);
        drawQuad();
        EXPECT_EQ(greenHalves(*g), c.green);
    }
}

TEST_F(RebuiltVertexProgramsEgl, SixteenNormalizedIntegerAttributesAreConverted) {
    open(dritest::kEglCore45);
    ASSERT_TRUE(g);
    const std::string vertex = sixteenAttributes();
    const GLuint p = program(vertex.c_str(), kColourFragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    // Every vertex's attributes (2^31, 2^30, 0, 2^32 - 1): sixteen of
    // (0.5, 0.25, 0, 1) sum to (8, 4, 0, 16), the colour (0.5, 0.5, 0, 1).
    const GLuint values[6 * 4] = {0x80000000u, 0x40000000u, 0u, 0xFFFFFFFFu, 0x80000000u, 0x40000000u, 0u, 0xFFFFFFFFu,
                                  0x80000000u, 0x40000000u, 0u, 0xFFFFFFFFu, 0x80000000u, 0x40000000u, 0u, 0xFFFFFFFFu,
                                  0x80000000u, 0x40000000u, 0u, 0xFFFFFFFFu, 0x80000000u, 0x40000000u, 0u, 0xFFFFFFFFu};
    g->buffer(GL_ARRAY_BUFFER, sizeof values, values);
    for (GLuint a = 0; a < 16; ++a) {
        g->glVertexAttribPointer(a, 4, GL_UNSIGNED_INT, GL_TRUE, 0, nullptr);
        g->glEnableVertexAttribArray(a);
    }
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_TRIANGLES, 0, 6);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    g->glFinish();
    std::vector<uint8_t> rgba(kWidth * kHeight * 4);
    g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int right = 0;
    for (size_t k = 0; k < rgba.size(); k += 4)
        if (rgba[k] >= 127 && rgba[k] <= 128 && rgba[k + 1] >= 127 && rgba[k + 1] <= 128 && rgba[k + 2] == 0 &&
            rgba[k + 3] == 255)
            ++right;
    EXPECT_EQ(right, kWidth * kHeight) << int(rgba[0]) << " " << int(rgba[1]) << " " << int(rgba[2]) << " "
                                       << int(rgba[3]);
}

}  // namespace
