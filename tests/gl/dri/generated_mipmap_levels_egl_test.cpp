// Mipmaps the simulated GPU generates for tiled textures whose levels it
// reads as surfaces of their own: every level of a chain whose sizes are not
// powers of two holds what its level 0 holds, for texels of one, two and
// four bytes. The one-byte chain's levels are stored at padded extents whose
// tiling differs from that of the levels' own extents (the rows of level 2
// and below past the first 64 read zeros before). Shared-exponent levels,
// which the engine cannot write, are filtered from the level above.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexImage3D);
    GL_PROC1(glGenerateMipmap);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glPixelStorei);
};

class GeneratedMipmapLevels : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openWindow(dritest::kEglCore45, 8, 8, 1.0f));
    }
};

TEST_F(GeneratedMipmapLevels, EveryLevelOfANonPowerOfTwoChainHoldsLevelZero) {
    constexpr int kWidth = 257, kHeight = 277;
    const struct {
        GLenum format;
        const char* name;
    } kFormats[] = {{GL_R8, "GL_R8"}, {GL_RG8, "GL_RG8"}, {GL_R16, "GL_R16"}, {GL_RGBA8, "GL_RGBA8"}};
    const std::vector<float> white(size_t(4 * kWidth * kHeight), 1.0f);
    g->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_2D, t);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(f.format), kWidth, kHeight, 0, GL_RGBA, GL_FLOAT, white.data());
        g->glGenerateMipmap(GL_TEXTURE_2D);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        for (int level = 0; level < 9; ++level) {
            const int w = std::max(kWidth >> level, 1), h = std::max(kHeight >> level, 1);
            std::vector<uint8_t> px(size_t(4 * w * h));
            g->glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
            int wrong = 0, firstRow = -1;
            for (int k = 0; k < w * h; ++k)
                if (px[size_t(4 * k)] != 255 && wrong++ == 0) firstRow = k / w;
            EXPECT_EQ(wrong, 0) << "level " << level << " (" << w << " x " << h << "), first in row " << firstRow;
        }
    }
}

// A shared-exponent chain of a 2D, a 1D array, a cube map and a 3D texture:
// the left half (and the front half of the volume) keeps its value level by
// level, the other half its own; every level read black before (and every
// layer of the 1D array but the first).
TEST_F(GeneratedMipmapLevels, SharedExponentLevelsKeepTheirHalves) {
    constexpr int kSize = 8;
    const float left[3] = {2.0f, 0.25f, 0.0f}, right[3] = {0.0f, 0.5f, 6.0f};
    const struct {
        GLenum target, bind;
        bool volume;
    } kTargets[] = {{GL_TEXTURE_2D, GL_TEXTURE_2D, false},
                    {GL_TEXTURE_1D_ARRAY, GL_TEXTURE_1D_ARRAY, false},
                    {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP, false},
                    {GL_TEXTURE_3D, GL_TEXTURE_3D, true}};
    for (const auto& c : kTargets) {
        SCOPED_TRACE(::testing::Message() << std::hex << "target 0x" << c.target);
        const int depth = c.volume ? kSize : 1;
        // Halves by column, or by slice for the volume.
        std::vector<float> texels(size_t(3 * kSize * kSize * depth));
        for (int z = 0; z < depth; ++z)
            for (int k = 0; k < kSize * kSize; ++k) {
                const bool first = c.volume ? z < kSize / 2 : k % kSize < kSize / 2;
                std::copy(first ? left : right, (first ? left : right) + 3,
                          &texels[size_t(3 * (z * kSize * kSize + k))]);
            }
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(c.bind, t);
        if (c.volume) {
            g->glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB9_E5, kSize, kSize, kSize, 0, GL_RGB, GL_FLOAT, texels.data());
        } else {
            const GLenum faces = c.bind == GL_TEXTURE_CUBE_MAP ? 6 : 1;
            for (GLenum f = 0; f < faces; ++f)
                g->glTexImage2D(faces > 1 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : c.target, 0, GL_RGB9_E5, kSize, kSize,
                                0, GL_RGB, GL_FLOAT, texels.data());
        }
        g->glGenerateMipmap(c.bind);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        // A 1D array keeps its rows (layers) at every level.
        const bool rows = c.target == GL_TEXTURE_1D_ARRAY;
        for (int level = 1; level < 3; ++level) {
            const int size = kSize >> level, slices = c.volume ? size : 1, height = rows ? kSize : size;
            std::vector<float> got(size_t(3 * size * height * slices), -1.0f);
            g->glGetTexImage(c.target, level, GL_RGB, GL_FLOAT, got.data());
            ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
            int wrong = 0;
            for (int z = 0; z < slices; ++z)
                for (int k = 0; k < size * height; ++k) {
                    const bool first = c.volume ? z < size / 2 : k % size < size / 2;
                    const float* want = first ? left : right;
                    const size_t at = size_t(3 * (z * size * height + k));
                    for (int n = 0; n < 3; ++n)
                        if (got[at + size_t(n)] != want[n] && wrong++ == 0)
                            ADD_FAILURE() << "level " << level << " texel " << k << " slice " << z << " channel " << n
                                          << ": " << got[at + size_t(n)];
                }
            EXPECT_EQ(wrong, 0) << "level " << level;
        }
    }
}

}  // namespace
