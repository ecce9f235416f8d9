// Array textures sampled at a level of their own, with a bias and with
// gradients, through the GLSL front end, the shader back end and the
// simulated GPU: each reads the layer its coordinates name at the level the
// call gives (the layer is not taken for the level, nor the level for the
// layer), as the plain sample and the fetch do.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 8, kHeight = 8, kLevels = 4, kLayers = 4;

const char* const kVertex =
    "#version 400 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexImage3D);
    GL_PROC1(glTexStorage2D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC1(glGetTexImage);
};

class ArrayLevelsEgl : public dritest::GlslDrawTest<Gl> {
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
    // The level and layer pixel (1, 1) read after the fragment shader drew
    // the window: texel red is 60 times the level, green 60 times the layer.
    std::vector<int> draw(const std::string& sampler, const std::string& call) {
        const std::string fragment =
            "#version 400 core\nuniform " + sampler + " s;\nout vec4 colour;\nvoid main() { colour = " + call + "; }\n";
        const GLuint p = g->program(kVertex, fragment.c_str());
        EXPECT_NE(p, 0u) << fragment;
        if (!p) return {};
        g->glUseProgram(p);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR)) << fragment;
        uint8_t px[4] = {};
        g->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return {(px[0] + 30) / 60, (px[1] + 30) / 60};
    }
    // Each level of the array bound to the target holds its number and each
    // layer its own, in every texel.
    void fill(GLenum target) {
        GLuint texture = 0;
        g->glGenTextures(1, &texture);
        g->glBindTexture(target, texture);
        for (int level = 0; level < kLevels; ++level) {
            const int size = kWidth >> level;
            const int rows = target == GL_TEXTURE_1D_ARRAY ? kLayers : size;
            const int layers = target == GL_TEXTURE_1D_ARRAY ? 1 : kLayers;
            std::vector<uint8_t> texels;
            for (int layer = 0; layer < layers; ++layer)
                for (int row = 0; row < rows; ++row)
                    for (int x = 0; x < size; ++x) {
                        const int named = target == GL_TEXTURE_1D_ARRAY ? row : layer;
                        texels.insert(texels.end(), {uint8_t(60 * level), uint8_t(60 * named), 0, 255});
                    }
            if (target == GL_TEXTURE_1D_ARRAY)
                g->glTexImage2D(target, level, GL_RGBA8, size, kLayers, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            else
                g->glTexImage3D(target, level, GL_RGBA8, size, size, kLayers, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                texels.data());
        }
        g->glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        g->glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    }
};

TEST_F(ArrayLevelsEgl, SamplesTheNamedLayerAtTheNamedLevel) {
    struct Case {
        const char* call;
        int level, layer;
    };
    fill(GL_TEXTURE_2D_ARRAY);
    const Case kTwoD[] = {
        {"texture(s, vec3(0.5, 0.5, 2.0))", 0, 2},
        {"textureLod(s, vec3(0.5, 0.5, 2.0), 1.0)", 1, 2},
        {"textureLod(s, vec3(0.5, 0.5, 1.0), 3.0)", 3, 1},
        {"textureLodOffset(s, vec3(0.5, 0.5, 3.0), 2.0, ivec2(1, 0))", 2, 3},
        // A texel a pixel: the bias is the level.
        {"texture(s, vec3(gl_FragCoord.xy / 8.0, 2.0), 1.0)", 1, 2},
        {"texture(s, vec3(gl_FragCoord.xy / 8.0, 3.0), 2.0)", 2, 3},
        // Gradients of two texels and of four: levels 1 and 2.
        {"textureGrad(s, vec3(0.5, 0.5, 2.0), vec2(0.25, 0.0), vec2(0.0, 0.25))", 1, 2},
        {"textureGrad(s, vec3(0.5, 0.5, 1.0), vec2(0.5, 0.0), vec2(0.0, 0.5))", 2, 1},
        {"texelFetch(s, ivec3(1, 1, 2), 1)", 1, 2},
    };
    for (const Case& c : kTwoD)
        EXPECT_EQ(draw("sampler2DArray", c.call), (std::vector<int>{c.level, c.layer})) << c.call;
    fill(GL_TEXTURE_1D_ARRAY);
    const Case kOneD[] = {
        {"textureLod(s, vec2(0.5, 3.0), 2.0)", 2, 3},
        {"texture(s, vec2(gl_FragCoord.x / 8.0, 1.0), 1.0)", 1, 1},
        {"textureGrad(s, vec2(0.5, 2.0), 0.25, 0.25)", 1, 2},
    };
    for (const Case& c : kOneD)
        EXPECT_EQ(draw("sampler1DArray", c.call), (std::vector<int>{c.level, c.layer})) << c.call;
}

// A 1D array as wide as GL allows, of 16-byte texels: its layers are laid
// out one after another without tiling, and each comes back as it went in.
TEST_F(ArrayLevelsEgl, AWideOneDimensionalArrayKeepsEachLayer) {
    constexpr int kWide = 16384, kRows = 8;
    GLuint texture = 0;
    g->glGenTextures(1, &texture);
    g->glBindTexture(GL_TEXTURE_1D_ARRAY, texture);
    g->glTexStorage2D(GL_TEXTURE_1D_ARRAY, 1, GL_RGBA32F, kWide, kRows);
    std::vector<float> texels(size_t(kWide) * kRows * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = float(i);
    g->glTexSubImage2D(GL_TEXTURE_1D_ARRAY, 0, 0, 0, kWide, kRows, GL_RGBA, GL_FLOAT, texels.data());
    std::vector<float> back(texels.size(), -1.0f);
    g->glGetTexImage(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA, GL_FLOAT, back.data());
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    for (int layer = 0; layer < kRows; ++layer) {
        const size_t at = size_t(layer) * kWide * 4;
        EXPECT_TRUE(
            std::equal(texels.begin() + long(at), texels.begin() + long(at + kWide * 4), back.begin() + long(at)))
            << "layer " << layer << " starts with " << back[at];
    }
}

}  // namespace
