// Mipmaps the simulated GPU generates for tiled textures whose levels it
// reads as surfaces of their own: every level of a chain whose sizes are not
// powers of two holds what its level 0 holds, for texels of one, two and
// four bytes. The one-byte chain's levels are stored at padded extents whose
// tiling differs from that of the levels' own extents (the rows of level 2
// and below past the first 64 read zeros before).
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

}  // namespace
