// textureGather through the GLSL stand-in, the back end and the simulated
// GPU: the four texels around a coordinate, one component of each, in
// GL's order (i0 j1, i1 j1, i1 j0, i0 j0).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 8, kHeight = 8;

const char* const kVertex =
    "#version 400 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

const std::string kGatherHead = "#version 400 core\nuniform sampler2D s;\nout vec4 colour;\nvoid main() { ";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage2D);
};

class TextureGatherEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    }
    // Draws the fragment shader over the window and reads the red, green
    // and blue of pixel (1, 1).
    std::array<int, 3> draw(const std::string& fragment) {
        const GLuint p = g->program(kVertex, fragment.c_str());
        EXPECT_NE(p, 0u) << fragment;
        if (!p) return {};
        g->glUseProgram(p);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        uint8_t px[4] = {};
        g->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2]};
    }
    void quad() {
        const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
    }
};

TEST_F(TextureGatherEgl, EachComponentOfTheFourTexels) {
    quad();
    // A 2 x 2 texture: texel (i, j) holds channel c = 10 (1 + i + 2 j) + 40 c.
    uint8_t texels[2][2][4];
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 4; ++c) texels[j][i][c] = uint8_t(10 * (1 + i + 2 * j) + 40 * c);
    GLuint texture = 0;
    g->glGenTextures(1, &texture);
    g->glBindTexture(GL_TEXTURE_2D, texture);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE("component " + std::to_string(c));
        const std::string call =
            "textureGather(s, vec2(0.5, 0.5)" + (c ? ", " + std::to_string(c) : std::string()) + ")";
        // The order: (0, 1), (1, 1), (1, 0), (0, 0); the window keeps no
        // alpha, so the fourth is drawn again in red.
        const std::array<int, 4> want = {texels[1][0][c], texels[1][1][c], texels[0][1][c], texels[0][0][c]};
        EXPECT_EQ(draw(kGatherHead + "colour = " + call + "; }\n"), (std::array<int, 3>{want[0], want[1], want[2]}));
        EXPECT_EQ(draw(kGatherHead + "colour = " + call + ".wwww; }\n")[0], want[3]);
    }
}

}  // namespace
