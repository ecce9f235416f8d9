// The level a cube texture's sample picks from the differences of the pixel
// quad, through the GLSL front end, the shader back end and the simulated
// GPU, where the direction turns across the window, its major axis changes
// length and the quad's pixels point at two faces: each pixel's level is
// that of its neighbours' directions seen on its own face; a sample handed
// the differences takes the level of their face coordinates' derivatives.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 16, kHeight = 16, kFace = 64;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexImage3D);
    GL_PROC1(glActiveTexture);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
};

class CubeGradientsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
        if (HasFatalFailure()) return;
        const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        // Every face's level k is one colour: red 36 k, green 255 - 36 k.
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_CUBE_MAP, t);
        for (int level = 0, size = kFace; size; ++level, size /= 2) {
            std::vector<uint8_t> texels;
            for (int k = 0; k < size * size; ++k)
                texels.insert(texels.end(), {uint8_t(36 * level), uint8_t(255 - 36 * level), 0, 255});
            for (int face = 0; face < 6; ++face)
                g->glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, GL_RGBA8, size, size, 0, GL_RGBA,
                                GL_UNSIGNED_BYTE, texels.data());
        }
        g->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        g->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // A cube-map array of two cubes on unit 1, its levels the same
        // colours as the cube's.
        GLuint a = 0;
        g->glActiveTexture(GL_TEXTURE1);
        g->glGenTextures(1, &a);
        g->glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, a);
        for (int level = 0, size = kFace; size; ++level, size /= 2) {
            std::vector<uint8_t> texels;
            for (int k = 0; k < 12 * size * size; ++k)
                texels.insert(texels.end(), {uint8_t(36 * level), uint8_t(255 - 36 * level), 0, 255});
            g->glTexImage3D(GL_TEXTURE_CUBE_MAP_ARRAY, level, GL_RGBA8, size, size, 12, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            texels.data());
        }
        g->glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        g->glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        g->glActiveTexture(GL_TEXTURE0);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    }
    // The window's red and green after a draw whose fragment shader reads
    // the cube s or the cube array a (unit 1) with `read` (an expression of
    // the direction d), d made of
    // the window position p by the vertex shader or, `inFragment`, by the
    // fragment shader (where constant components stay exact).
    std::vector<int> draw(const std::string& direction, const std::string& read, bool inFragment = false) {
        const std::string vertex =
            "#version 400 core\n"
            "layout(location = 0) in vec2 position;\n"
            "out vec3 d;\n"
            "out vec2 at;\n"
            "void main() {\n"
            "    vec2 p = position;\n"
            "    at = p;\n"
            "    d = " +
            (inFragment ? std::string("vec3(0.0)") : direction) +
            ";\n"
            "    gl_Position = vec4(position, 0.0, 1.0);\n"
            "}\n";
        const std::string fragment =
            "#version 400 core\nuniform samplerCube s;\nuniform samplerCubeArray a;\n" +
            std::string(inFragment ? "" : "in vec3 d;\n") + "in vec2 at;\nout vec4 colour;\nvoid main() {\n" +
            (inFragment ? "    vec2 p = at;\n    vec3 d = " + direction + ";\n" : std::string()) +
            "    colour = " + read + ";\n}\n";
        const GLuint p = g->program(vertex.c_str(), fragment.c_str());
        EXPECT_NE(p, 0u) << vertex << fragment;
        if (!p) return {};
        g->glUseProgram(p);
        g->glUniform1i(g->glGetUniformLocation(p, "a"), 1);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> px(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<int> out;
        for (size_t k = 0; k < px.size(); k += 4) out.insert(out.end(), {px[k], px[k + 1]});
        return out;
    }
};

// The direction of pixel (x, y) of the window for each case, and the face
// coordinates in texels of a direction seen on the face another points at.
struct Direction {
    const char* glsl;  // of p, the window position in [-1, 1]
    void (*at)(float x, float y, float d[3]);
};
void faceTexels(const float face[3], const float d[3], float st[2]) {
    int major = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(face[a]) > std::fabs(face[major])) major = a;
    const float ma = std::fabs(d[major]);
    int k = 0;
    for (int a = 0; a < 3; ++a)
        if (a != major) st[k++] = (d[a] / ma + 1.0f) * 0.5f * float(kFace);
}

const Direction kDirections[] = {
    // +z, a fixed major axis
    {"vec3(p.x * 0.3, p.y * 0.2, 1.0)",
     [](float x, float y, float d[3]) { d[0] = x * 0.3f, d[1] = y * 0.2f, d[2] = 1.0f; }},
    // +z, the major axis changing
    {"vec3(p.x * 0.6, p.y * 0.4, 0.7 + 0.25 * p.x)",
     [](float x, float y, float d[3]) { d[0] = x * 0.6f, d[1] = y * 0.4f, d[2] = 0.7f + 0.25f * x; }},
    // -x and -y, quads across their edge
    {"vec3(-1.0 - 0.5 * p.y, p.x * 0.8, p.y * 0.3)",
     [](float x, float y, float d[3]) { d[0] = -1.0f - 0.5f * y, d[1] = x * 0.8f, d[2] = y * 0.3f; }},
    // -y and +z, long directions
    {"vec3(p.x * 4.0, -2.5 + p.y, p.y * 3.0 - 0.5)",
     [](float x, float y, float d[3]) { d[0] = x * 4.0f, d[1] = -2.5f + y, d[2] = y * 3.0f - 0.5f; }},
};
float position(int i, int n) { return -1.0f + (float(i) + 0.5f) * 2.0f / float(n); }

TEST_F(CubeGradientsEgl, EachPixelTakesTheLevelOfItsNeighboursOnItsFace) {
    for (const Direction& c : kDirections) {
        const std::vector<int> red = draw(c.glsl, "texture(s, d)");
        ASSERT_EQ(red.size(), size_t(2 * kWidth * kHeight)) << c.glsl;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                float own[3], across[3], down[3], o[2], a[2], b[2];
                c.at(position(x, kWidth), position(y, kHeight), own);
                c.at(position(x ^ 1, kWidth), position(y, kHeight), across);
                c.at(position(x, kWidth), position(y ^ 1, kHeight), down);
                faceTexels(own, own, o);
                faceTexels(own, across, a);
                faceTexels(own, down, b);
                const float rho = std::max(std::hypot(a[0] - o[0], a[1] - o[1]), std::hypot(b[0] - o[0], b[1] - o[1]));
                const float lod = std::min(std::max(std::log2(rho), 0.0f), 6.0f);
                EXPECT_NEAR(red[2 * (y * kWidth + x)], 36.0f * lod, 6.0f) << c.glsl << ": pixel " << x << ", " << y;
            }
    }
}

// The differences of the direction across the pixel's quad, handed to the
// sample: the level is that of the derivatives of the face coordinates, with
// the major axis's change, (dsc |ma| - sc d|ma|) / ma^2 (half a face a unit).
TEST_F(CubeGradientsEgl, HandedDifferencesTakeTheLevelOfTheFaceDerivatives) {
    for (const Direction& c : kDirections) {
        const std::vector<int> red = draw(c.glsl, "textureGrad(s, d, dFdx(d), dFdy(d))");
        ASSERT_EQ(red.size(), size_t(2 * kWidth * kHeight)) << c.glsl;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                float own[3], left[3], right[3], low[3], high[3];
                c.at(position(x, kWidth), position(y, kHeight), own);
                c.at(position(x & ~1, kWidth), position(y, kHeight), left);
                c.at(position(x | 1, kWidth), position(y, kHeight), right);
                c.at(position(x, kWidth), position(y & ~1, kHeight), low);
                c.at(position(x, kWidth), position(y | 1, kHeight), high);
                int major = 0;
                for (int a = 1; a < 3; ++a)
                    if (std::fabs(own[a]) > std::fabs(own[major])) major = a;
                const float ma = std::fabs(own[major]), sign = own[major] < 0 ? -1.0f : 1.0f;
                float rho = 0.0f;
                const float* const ends[2][2] = {{left, right}, {low, high}};
                for (const auto& e : ends) {
                    float dd[3], length = 0.0f;
                    for (int a = 0; a < 3; ++a) dd[a] = e[1][a] - e[0][a];
                    for (int a = 0; a < 3; ++a)
                        if (a != major) {
                            const float g = 0.5f * float(kFace) * (dd[a] * ma - own[a] * sign * dd[major]) / (ma * ma);
                            length += g * g;
                        }
                    rho = std::max(rho, std::sqrt(length));
                }
                const float lod = std::min(std::max(std::log2(rho), 0.0f), 6.0f);
                EXPECT_NEAR(red[2 * (y * kWidth + x)], 36.0f * lod, 6.0f) << c.glsl << ": pixel " << x << ", " << y;
            }
    }
}

// Gradients handed with directions on the cube's edges and corners, where
// two or three components are as long as each other, and beside them, for
// each face's major-axis sign: the level is that of the face the sample
// reads (on a tie the first axis, x before y before z), by the rule
// (dsc |ma| - sc d|ma|) / ma^2 (half a face a unit), on a cube and on a
// cube of a cube array. The gradients are
// chosen where the tied faces' levels lie a third of a level or more apart.
struct EdgeCase {
    const char* glsl;  // of p, the window position, in the fragment shader
    void (*at)(float x, float y, float d[3]);
    float ddx[3], ddy[3];
};
const EdgeCase kEdgeCases[] = {
    // +x / +y edge: +x
    {"vec3(1.0, 1.0, 0.8 + 0.2 * p.x)",
     [](float x, float, float d[3]) { d[0] = 1, d[1] = 1, d[2] = 0.8f + 0.2f * x; },
     {-0.1f, -0.2f, -0.2f},
     {0.005f, 0.005f, 0.005f}},
    // -x / +y edge: -x
    {"vec3(-1.0, 1.0, -0.8 - 0.2 * p.y)",
     [](float, float y, float d[3]) { d[0] = -1, d[1] = 1, d[2] = -0.8f - 0.2f * y; },
     {-0.1f, 0.2f, -0.2f},
     {0.005f, 0.005f, 0.005f}},
    // +y / -z edge: +y
    {"vec3(1.2 + 0.3 * p.x, 2.0, -2.0)",
     [](float x, float, float d[3]) { d[0] = 1.2f + 0.3f * x, d[1] = 2, d[2] = -2; },
     {-0.2f, -0.1f, -0.1f},
     {0.005f, 0.005f, 0.005f}},
    // -y / +z edge: -y
    {"vec3(0.8 + 0.1 * p.y, -1.0, 1.0)",
     [](float, float y, float d[3]) { d[0] = 0.8f + 0.1f * y, d[1] = -1, d[2] = 1; },
     {0.0f, -0.2f, 0.1f},
     {0.005f, 0.005f, 0.005f}},
    // -x / -z edge: -x
    {"vec3(-1.0, 0.9 - 0.1 * p.x, -1.0)",
     [](float x, float, float d[3]) { d[0] = -1, d[1] = 0.9f - 0.1f * x, d[2] = -1; },
     {-0.1f, 0.0f, -0.2f},
     {0.005f, 0.005f, 0.005f}},
    // corners: the first axis's face
    {"vec3(1.0, -1.0, 1.0)",
     [](float, float, float d[3]) { d[0] = 1, d[1] = -1, d[2] = 1; },
     {-0.1f, 0.0f, -0.2f},
     {0.005f, 0.005f, 0.005f}},
    {"vec3(-0.5, -0.5, -0.5)",
     [](float, float, float d[3]) { d[0] = d[1] = d[2] = -0.5f; },
     {-0.1f, -0.2f, 0.0f},
     {0.005f, 0.005f, 0.005f}},
    // beside the edges: the longer component's face, +z and -z among them
    {"vec3(0.9 + 0.05 * p.x, 0.2 * p.y, 1.0)",
     [](float x, float y, float d[3]) { d[0] = 0.9f + 0.05f * x, d[1] = 0.2f * y, d[2] = 1; },
     {-0.2f, 0.0f, -0.1f},
     {0.005f, 0.005f, 0.005f}},
    {"vec3(0.3 * p.x, -0.95, -1.0)",
     [](float x, float, float d[3]) { d[0] = 0.3f * x, d[1] = -0.95f, d[2] = -1; },
     {0.0f, -0.2f, -0.1f},
     {0.005f, 0.005f, 0.005f}},
    {"vec3(1.0, 0.97, 0.2 * p.y)",
     [](float, float y, float d[3]) { d[0] = 1, d[1] = 0.97f, d[2] = 0.2f * y; },
     {-0.2f, 0.2f, 0.0f},
     {0.005f, 0.005f, 0.005f}},
};

// The level of gradients gx, gy at direction d on face `major` (its axis).
float faceLevel(const float d[3], int major, const float gx[3], const float gy[3]) {
    const float ma = std::fabs(d[major]), sign = d[major] < 0 ? -1.0f : 1.0f;
    float rho = 0.0f;
    for (const float* g : {gx, gy}) {
        float length = 0.0f;
        for (int a = 0; a < 3; ++a)
            if (a != major) {
                const float v = 0.5f * float(kFace) * (g[a] * ma - d[a] * sign * g[major]) / (ma * ma);
                length += v * v;
            }
        rho = std::max(rho, std::sqrt(length));
    }
    return std::log2(rho);
}

std::string vec3Of(const float v[3]) {
    char text[96];
    std::snprintf(text, sizeof text, "vec3(%.4f, %.4f, %.4f)", double(v[0]), double(v[1]), double(v[2]));
    return text;
}

TEST_F(CubeGradientsEgl, HandedGradientsOnEdgesAndCornersTakeTheLevelOfTheFaceRead) {
    for (const EdgeCase& c : kEdgeCases)
        for (const char* texture : {"s, d", "a, vec4(d, 1.0)"}) {
            const std::string read =
                std::string("textureGrad(") + texture + ", " + vec3Of(c.ddx) + ", " + vec3Of(c.ddy) + ")";
            const std::vector<int> red = draw(c.glsl, read, true);
            ASSERT_EQ(red.size(), size_t(2 * kWidth * kHeight)) << read;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    float d[3];
                    c.at(position(x, kWidth), position(y, kHeight), d);
                    int major = 0;
                    for (int a = 1; a < 3; ++a)
                        if (std::fabs(d[a]) > std::fabs(d[major])) major = a;
                    const float lod = std::min(std::max(faceLevel(d, major, c.ddx, c.ddy), 0.0f), 6.0f);
                    EXPECT_NEAR(red[2 * (y * kWidth + x)], 36.0f * lod, 3.0f)
                        << c.glsl << ", " << read << ": pixel " << x << ", " << y << " on axis " << major;
                }
        }
}

}  // namespace
