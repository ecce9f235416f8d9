// A level defined again with an image of no texels (glTexImage* with a
// width, height or depth of 0) is an empty level: its size reads 0, a
// sub-image read of any texel of it is refused, and a texture whose base
// level it is samples as incomplete. It kept its old image before.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage1D);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexImage3D);
    GL_PROC1(glGetTexLevelParameteriv);
    GL_PROC1(glGetTextureSubImage);
};

class EmptyTextureLevels : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openWindow(dritest::kEglCore45, 8, 8, 1.0f));
    }
};

TEST_F(EmptyTextureLevels, AnImageOfNoTexelsEmptiesItsLevel) {
    const std::vector<uint32_t> texels(8 * 8 * 8, 0xFF00FF00u);
    struct Case {
        GLenum target;
        const char* name;
        int dims;  // 1, 2 or 3 (arrays by their layer count)
    };
    const Case kCases[] = {
        {GL_TEXTURE_1D, "1D", 1},
        {GL_TEXTURE_2D, "2D", 2},
        {GL_TEXTURE_RECTANGLE, "rectangle", 2},
        {GL_TEXTURE_3D, "3D", 3},
        {GL_TEXTURE_2D_ARRAY, "2D array", 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(c.target, t);
        auto define = [&](GLsizei size) {
            if (c.dims == 1)
                g->glTexImage1D(c.target, 0, GL_RGBA8, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            else if (c.dims == 2)
                g->glTexImage2D(c.target, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            else
                g->glTexImage3D(c.target, 0, GL_RGBA8, size, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        };
        define(8);
        define(0);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        GLint width = -1;
        g->glGetTexLevelParameteriv(c.target, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 0);
        uint32_t out[4] = {};
        g->glGetTextureSubImage(t, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, sizeof out, out);
        EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_VALUE));
        // An empty region of the empty level is no error.
        g->glGetTextureSubImage(t, 0, 0, 0, 0, 0, c.dims == 1 ? 1 : 0, c.dims == 3 ? 0 : 1, GL_RGBA, GL_UNSIGNED_BYTE,
                                sizeof out, out);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        // Defined again, the level holds the new image.
        define(8);
        g->glGetTextureSubImage(t, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, sizeof out, out);
        EXPECT_EQ(out[0], 0xFF00FF00u);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Sampled after its base level was emptied, the texture is incomplete: the
// shader reads (0, 0, 0, 1), not the old image's green.
TEST_F(EmptyTextureLevels, ATextureWhoseBaseLevelIsEmptySamplesAsIncomplete) {
    const std::vector<uint32_t> texels(64, 0xFF00FF00u);
    GLuint t = 0;
    g->glGenTextures(1, &t);
    g->glBindTexture(GL_TEXTURE_2D, t);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const char* vertex =
        "#version 330 core\n"
        "layout(location = 0) in vec2 position;\n"
        "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    const char* fragment =
        "#version 330 core\n"
        "uniform sampler2D s;\n"
        "out vec4 colour;\n"
        "void main() { colour = texture(s, vec2(0.5)); }\n";
    const GLuint p = g->program(vertex, fragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    uint32_t px = 0;
    g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    g->glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    EXPECT_EQ(px, 0xFF00FF00u);
    g->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    g->glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    EXPECT_EQ(px, 0xFF000000u);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
