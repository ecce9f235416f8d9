// The level a cube texture's implicit-level sample reads, through libgbm and
// EGL with the GLSL front end, the shader back end and the simulated GPU
// drawing: the quad's differences are taken on the face each pixel reads,
// also where a neighbour's direction points at another face (near an edge
// the differences of two faces' coordinates pick a level far too high).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 16, kHeight = 16, kCubeSize = 32, kLevels = 6;

const char* const kVertex =
    "#version 430 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
// The -y face, one texel of level 0 a pixel down the window: z runs from
// -0.97 by -1/16 a row, so that the pixels of the lowest quad row point at
// the -y face (z -0.97) and the -z face (z -1.03).
const char* const kFragment =
    "#version 430 core\n"
    "uniform samplerCube cube;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    float z = -0.97 - 0.0625 * floor(gl_FragCoord.y);\n"
    "    colour = texture(cube, vec3(-0.84 + 0.0625 * floor(gl_FragCoord.x) / 16.0, -1.0, z));\n"
    "}\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
};

class CubeLevelEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    }
};

TEST_F(CubeLevelEgl, AQuadAcrossAFaceEdgeReadsTheLevelOfItsFace) {
    // Level k of every face is grey 40 k.
    GLuint texture = 0;
    g->glGenTextures(1, &texture);
    g->glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    for (int level = 0; level < kLevels; ++level) {
        const int size = kCubeSize >> level;
        const std::vector<uint8_t> texels(size_t(size * size * 4), uint8_t(40 * level));
        for (int face = 0; face < 6; ++face)
            g->glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, GL_RGBA8, size, size, 0, GL_RGBA,
                            GL_UNSIGNED_BYTE, texels.data());
    }
    g->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    g->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLuint p = g->program(kVertex, kFragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    g->glFinish();
    // The lowest quad row: about one texel of level 0 a pixel in y, a
    // fraction of one in x, on either face.
    std::vector<uint8_t> rows(kWidth * 2 * 4);
    g->glReadPixels(0, 0, kWidth, 2, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(int(rows[size_t(y * kWidth + x) * 4]), 0) << "pixel " << x << ", " << y;
}

}  // namespace
