// textureGather through the GLSL stand-in, the back end and the simulated
// GPU: the four texels around a coordinate, one component of each, in
// GL's order (i0 j1, i1 j1, i1 j0, i0 j0); moved by a texel offset (both
// axes of it, on plain and array textures), or by one offset a texel; and
// single texels of array layers at texel offsets.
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
    GL_PROC1(glTexImage3D);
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
    // The four values of a gather (the window keeps no alpha: the fourth
    // is drawn again in red).
    std::array<int, 4> gathered(const std::string& head, const std::string& call) {
        const std::array<int, 3> rgb = draw(head + "colour = " + call + "; }\n");
        const int w = draw(head + "colour = " + call + ".wwww; }\n")[0];
        return {rgb[0], rgb[1], rgb[2], w};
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

// A 4 x 4 texture of two layers: texel (i, j) of layer l holds red
// 8 (i + 4 j) + 128 l. A gather about the middle has (i0, j0) = (1, 1); an
// offset moves that texel on both axes, clamped to the edge.
TEST_F(TextureGatherEgl, OffsetsMoveTheFootprint) {
    quad();
    uint8_t texels[2][4][4][4] = {};
    for (int l = 0; l < 2; ++l)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) texels[l][j][i][0] = uint8_t(8 * (i + 4 * j) + 128 * l);
    auto red = [&](int l, int i, int j) {
        i = i < 0 ? 0 : i > 3 ? 3 : i;
        j = j < 0 ? 0 : j > 3 ? 3 : j;
        return int(texels[l][j][i][0]);
    };
    GLuint textures[2] = {};
    g->glGenTextures(2, textures);
    g->glBindTexture(GL_TEXTURE_2D, textures[0]);
    g->glBindTexture(GL_TEXTURE_2D_ARRAY, textures[1]);
    for (GLenum target : {GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_2D_ARRAY)}) {
        g->glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g->glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g->glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g->glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    g->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels[0]);
    g->glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 4, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    const std::string plain = "#version 400 core\nuniform sampler2D s;\nout vec4 colour;\nvoid main() { ";
    const std::string array = "#version 400 core\nuniform sampler2DArray b;\nout vec4 colour;\nvoid main() { ";
    // The footprint's (i0, j0) for each of the four results: (i0, j1),
    // (i1, j1), (i1, j0), (i0, j0) of one footprint, or (i0, j0) of four.
    auto footprint = [&](int l, int i0, int j0) {
        return std::array<int, 4>{red(l, i0, j0 + 1), red(l, i0 + 1, j0 + 1), red(l, i0 + 1, j0), red(l, i0, j0)};
    };
    struct Case {
        const char* what;
        bool arrayed;
        std::string call;
        std::array<int, 4> want;
    };
    const Case cases[] = {
        {"a constant offset", false, "textureGatherOffset(s, vec2(0.5), ivec2(1, -1))", footprint(0, 2, 0)},
        {"an offset past the edge", false, "textureGatherOffset(s, vec2(0.5), ivec2(-3, 2))", footprint(0, -2, 3)},
        {"an offset on layer 1", true, "textureGatherOffset(b, vec3(0.5, 0.5, 1.0), ivec2(-1, 1))", footprint(1, 0, 2)},
        {"one offset a texel",
         false,
         "textureGatherOffsets(s, vec2(0.5), ivec2[4](ivec2(0, 0), ivec2(1, 0), ivec2(-1, 1), ivec2(0, -1)))",
         {red(0, 1, 1), red(0, 2, 1), red(0, 0, 2), red(0, 1, 0)}},
        {"one offset a texel on layer 1",
         true,
         "textureGatherOffsets(b, vec3(0.5, 0.5, 1.0), ivec2[4](ivec2(2, 0), ivec2(0, 2), ivec2(1, 1), "
         "ivec2(-1, -1)))",
         {red(1, 3, 1), red(1, 1, 3), red(1, 2, 2), red(1, 0, 0)}},
        // Not gathers: one texel each of a layer, at a texel offset (the
        // coordinate 0.375 falls in texel 1).
        {"samples and fetches of layers at offsets",
         true,
         "vec4(textureOffset(b, vec3(0.375, 0.375, 1.0), ivec2(1, -1)).r, "
         "texelFetchOffset(b, ivec3(1, 1, 1), 0, ivec2(2, 1)).r, "
         "textureLodOffset(b, vec3(0.375, 0.375, 0.0), 0.0, ivec2(-1, 2)).r, "
         "texelFetchOffset(b, ivec3(0, 0, 0), 0, ivec2(3, 3)).r)",
         {red(1, 2, 0), red(1, 3, 2), red(0, 0, 3), red(0, 3, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gathered(c.arrayed ? array : plain, c.call), c.want);
    }
}

}  // namespace
