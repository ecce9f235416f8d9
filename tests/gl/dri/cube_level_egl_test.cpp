// The level a cube texture's implicit-level sample reads, through libgbm and
// EGL with the GLSL front end, the shader back end and the simulated GPU
// drawing: the quad's differences are taken on the face each pixel reads,
// also where a neighbour's direction points at another face (near an edge
// the differences of two faces' coordinates pick a level far too high), and
// taken to the pixel's own neighbour when that pixel is the second of its
// pair.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 16, kHeight = 16, kCubeSize = 32;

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

// The -x face spread over the pixels a quad covers, as a client drawing a
// face's level texel for texel does; past the face's edge (0.99 at the
// covered pixels' outer corners) a quad's uncovered pixels point at the
// faces beside it.
const char* const kFaceVertex =
    "#version 430 core\n"
    "layout(location = 0) in vec2 position;\n"
    "out vec3 direction;\n"
    "void main() {\n"
    "    direction = vec3(-1.0, 0.99 * position.y, 0.99 * position.x);\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "}\n";
const char* const kFaceFragment =
    "#version 430 core\n"
    "uniform samplerCube cube;\n"
    "in vec3 direction;\n"
    "out vec4 colour;\n"
    "void main() { colour = texture(cube, direction); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glViewport);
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

    // A cube whose level k is grey 40 k on every face, read with the
    // nearest level.
    void levelGreys(int size) {
        GLuint texture = 0;
        g->glGenTextures(1, &texture);
        g->glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
        for (int level = 0; size >> level; ++level) {
            const int side = size >> level;
            const std::vector<uint8_t> texels(size_t(side * side * 4), uint8_t(40 * level));
            for (int face = 0; face < 6; ++face)
                g->glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, GL_RGBA8, side, side, 0, GL_RGBA,
                                GL_UNSIGNED_BYTE, texels.data());
        }
        g->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        g->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
};

TEST_F(CubeLevelEgl, AQuadAcrossAFaceEdgeReadsTheLevelOfItsFace) {
    levelGreys(kCubeSize);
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

// Level 2 of a 12 x 12 cube (3 x 3) drawn on 3 x 3 pixels from an odd
// column, once from an even and once from an odd row: in one of them a
// corner pixel is the second of both its pairs, whose other pixels lie off
// the face. Its differences were taken one difference beyond it, towards
// directions the code had scaled by another component, and it read level 1.
TEST_F(CubeLevelEgl, APixelWhoseNeighboursLieOffTheFaceReadsTheLevelOfItsPair) {
    levelGreys(12);
    const GLuint p = g->program(kFaceVertex, kFaceFragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const float xy[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    g->glClear(GL_COLOR_BUFFER_BIT);
    for (const int row : {0, 5}) {
        g->glViewport(1, row, 3, 3);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    g->glFinish();
    for (const int row : {0, 5}) {
        std::vector<uint8_t> px(3 * 3 * 4);
        g->glReadPixels(1, row, 3, 3, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(int(px[size_t(y * 3 + x) * 4]), 80) << "pixel " << 1 + x << ", " << row + y;
    }
}

}  // namespace
