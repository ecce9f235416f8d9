// The software rasterizer's primitives and texturing on buffers the test
// owns: texture wrap, filters and level choice, the texture environment
// and GL_COMBINE over tables of inputs, triangles whose shared edges cover
// each pixel once, lines of every octant and width, points of every
// rasterizer, and glBitmap. GL state is set through GL commands;
// validation chooses the functions.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gl/context/ctx_process_init.h"
#include "gl/context/gl_context.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_object.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_texture.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/egl_surface_session.h"
#include "tests/gl/dri/swrast_rig.h"
#include "gl/dri/ctx_process_init.h"

namespace {

using dritest::EglSession;
using namespace swrasttest;

struct Gl {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glCullFace);
    GL_PROC1(glFrontFace);
    GL_PROC1(glPolygonMode);
    GL_PROC1(glShadeModel);
    GL_PROC1(glLineWidth);
    GL_PROC1(glLineStipple);
    GL_PROC1(glPointSize);
    GL_PROC1(glLightModeli);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexParameterf);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glTexEnvf);
    GL_PROC1(glTexEnvfv);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glRasterPos2f);
    GL_PROC1(glColor4f);
    GL_PROC1(glBitmap);
    GL_PROC1(glFeedbackBuffer);
    GL_PROC1(glRenderMode);
    GL_PROC1(glGetError);
};

class SwrastRaster : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(swrastOf(context), nullptr);
        ctxProcessInitOnce();
    }
    GLContext* context = nullptr;
    Gl g;
};

SwrastVertex vertex(float x, float y, float z = 0.5f, float r = 1, float gr = 1, float b = 1, float a = 1) {
    SwrastVertex v{};
    v.position[0] = x, v.position[1] = y, v.position[2] = z, v.position[3] = 1;
    v.color[0] = r, v.color[1] = gr, v.color[2] = b, v.color[3] = a;
    std::memcpy(v.backColor, v.color, sizeof v.color);
    // No colour pointers: they would point into this copy; the rasterizers
    // take the vertex's own colours then.
    v.edgeFlag = 1;
    v.pointSize = 1;
    for (auto& t : v.texCoords) t[3] = 1;
    return v;
}

using Pixels = std::set<std::pair<int, int>>;

Pixels drawn(Rig& rig) {
    Pixels out;
    for (int y = 0; y < rig.h; ++y)
        for (int x = 0; x < rig.w; ++x)
            if (rig.colorAt(x, y)) out.insert({x, y});
    return out;
}

// ---- Texture sampling --------------------------------------------------------------------

TEST_F(SwrastRaster, WrapModesGiveTheirIndices) {
    struct Case {
        uint32_t mode;
        float u;
        int32_t n, nearest;
    } nearest[] = {
        {GL_REPEAT, 5.0f, 4, 1},
        {GL_REPEAT, -0.5f, 4, 3},
        // Sizes other than powers of two wrap by the modulo.
        {GL_REPEAT, 6.0f, 6, 0},
        {GL_REPEAT, 13.5f, 6, 1},
        {GL_CLAMP_TO_EDGE, 0.4f, 8, 0},
        {GL_CLAMP_TO_EDGE, 7.6f, 8, 7},
        {GL_CLAMP_TO_EDGE, 3.7f, 8, 3},
        {GL_CLAMP_TO_BORDER, -0.6f, 8, -1},
        {GL_CLAMP_TO_BORDER, 8.6f, 8, 8},
        {GL_MIRRORED_REPEAT, 10.0f, 8, 6},
        // The start of an odd period mirrors onto the last texel.
        {GL_MIRRORED_REPEAT, 8.0f, 8, 7},
        {GL_CLAMP, -1.0f, 8, 0},
        {GL_CLAMP, 9.0f, 8, 7},
    };
    for (const Case& c : nearest)
        EXPECT_EQ(swrastWrapNearest(c.mode, c.u, c.n), c.nearest) << std::hex << c.mode << " u " << c.u;
    struct LinearCase {
        uint32_t mode;
        float u;
        int32_t n, i0, i1;
        float w;
    } linear[] = {
        {GL_REPEAT, 0.25f, 4, 3, 0, 0.75f},
        {GL_CLAMP_TO_EDGE, 8.0f, 8, 7, 8, 0.0f},
        {GL_CLAMP_TO_EDGE, 1.0f, 8, 0, 1, 0.5f},
        {GL_CLAMP, 0.0f, 8, -1, 0, 0.5f},
        {GL_CLAMP, 9.0f, 8, 7, 8, 0.5f},
        {GL_CLAMP_TO_BORDER, -3.0f, 8, -1, 0, 0.0f},
        // The mirror never reaches the border.
        {GL_MIRRORED_REPEAT, 0.0f, 8, 0, 0, 0.5f},
    };
    for (const LinearCase& c : linear) {
        int32_t i0 = 99, i1 = 99;
        float w = -1;
        swrastWrapLinear(c.mode, c.u, c.n, &i0, &i1, &w);
        EXPECT_EQ(i0, c.i0) << std::hex << c.mode << " u " << c.u;
        EXPECT_EQ(i1, c.i1) << std::hex << c.mode << " u " << c.u;
        EXPECT_FLOAT_EQ(w, c.w) << std::hex << c.mode << " u " << c.u;
    }
    EXPECT_FLOAT_EQ(swrastApproxLog2(4.0f), 2.0f);
    EXPECT_FLOAT_EQ(swrastApproxLog2(6.0f), 2.5f);
    EXPECT_FLOAT_EQ(swrastApproxLog2(1024.0f), 10.0f);
}

// A 2D texture on unit 0 whose levels hold red = level value, green = the
// column x 60, blue = the row x 60, alpha 255.
struct TextureFixture {
    GLContext* context;
    Gl& g;
    GLuint name = 0;
    TextureFixture(GLContext* c, Gl& gl, int levels, const uint8_t* reds) : context(c), g(gl) {
        g.glGenTextures(1, &name);
        g.glBindTexture(GL_TEXTURE_2D, name);
        for (int level = 0; level < levels; ++level) {
            const int n = 4 >> level;
            std::vector<uint8_t> texels(size_t(n * n * 4));
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    uint8_t* t = &texels[size_t((j * n + i) * 4)];
                    t[0] = reds[level], t[1] = uint8_t(i * 60), t[2] = uint8_t(j * 60), t[3] = 255;
                }
            g.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            // The CPU copy the texel fetch reads.
            TextureObject* t = boundTexture(context, 0, kTexture2D);
            TextureImage* image = t ? textureImage(t, 0, uint32_t(level)) : nullptr;
            if (image && !image->data) allocTextureImageData(context, t, 0, uint32_t(level));
            if (image && image->data && image->imageSize >= int64_t(texels.size()))
                std::memcpy(image->data, texels.data(), texels.size());
        }
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        g.glEnable(GL_TEXTURE_2D);
        g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    ~TextureFixture() {
        g.glDisable(GL_TEXTURE_2D);
        g.glDeleteTextures(1, &name);
    }
    void filters(GLenum min, GLenum mag) {
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    }
    // Unit 0's sample function at (s, t) with rho^2 = lod: the colour
    // REPLACE leaves, in bytes.
    std::vector<int> sample(Rig& rig, float s, float t, float lod) {
        rig.validate();
        SwrastContext* sw = swrastOf(context);
        std::vector<int> out(4, -1);
        if (!sw->sample[0][1]) return out;
        float colour[4] = {0, 0, 0, 0};
        const float base[4] = {0, 0, 0, 0}, proj[4] = {s, t, 0, 1};
        swrastTexelCacheStore(context, 0, proj);
        sw->sample[0][1](context, colour, base, proj, 0, lod);
        for (int c = 0; c < 4; ++c) out[c] = int(std::lround(colour[c]));
        return out;
    }
};

TEST_F(SwrastRaster, TextureFiltersAndLevels) {
    Rig rig(context);
    const uint8_t reds[3] = {200, 100, 50};
    TextureFixture tex(context, g, 3, reds);
    TextureObject* t = boundTexture(context, 0, kTexture2D);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(textureImage(t, 0, 0)->data, nullptr);
    tex.filters(GL_NEAREST, GL_NEAREST);
    rig.validate();
    EXPECT_EQ(rig.sw()->sample[0][1], swrastSampleLevelSameFilter);
    // Nearest: s 0.3, t 0.6 is column 1, row 2; s 1.25 repeats to column 1.
    EXPECT_EQ(tex.sample(rig, 0.3f, 0.6f, 0), (std::vector<int>{200, 60, 120, 255}));
    EXPECT_EQ(tex.sample(rig, 1.3f, 0.1f, 0), (std::vector<int>{200, 60, 0, 255}));
    // Linear between columns 0 and 1 (weights 0.5), on row 0's centre.
    tex.filters(GL_LINEAR, GL_LINEAR);
    EXPECT_EQ(tex.sample(rig, 0.25f, 0.125f, 0), (std::vector<int>{200, 30, 0, 255}));
    // Clamp to edge at s = 1: the last column exactly.
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(tex.sample(rig, 1.0f, 0.125f, 0), (std::vector<int>{200, 180, 0, 255}));
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    // Levels: lambda = 0.5 log2~(rho^2).
    tex.filters(GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST);
    EXPECT_EQ(tex.sample(rig, 0.1f, 0.1f, 6.06f)[0], 100);  // lambda 1.26: level 1
    EXPECT_EQ(tex.sample(rig, 0.1f, 0.1f, 9.6f)[0], 50);    // lambda 1.6: level 2
    EXPECT_EQ(tex.sample(rig, 0.1f, 0.1f, 0.9f)[0], 200);   // magnified
    EXPECT_EQ(tex.sample(rig, 0.1f, 0.1f, 1.0e6f)[0], 50);  // past the last level
    // lambda 1.25 blends level 1 (0.75) and level 2 (0.25), truncated.
    tex.filters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
    EXPECT_EQ(tex.sample(rig, 0.25f, 0.25f, 6.0f)[0], 87);
    // Mag GL_LINEAR with a nearest-mipmap minification switches at 2.0.
    tex.filters(GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR);
    EXPECT_EQ(tex.sample(rig, 0.125f, 0.125f, 1.5f)[0], 200);
    EXPECT_EQ(tex.sample(rig, 0.125f, 0.125f, 2.5f)[0], 100);  // lambda 0.625: level 1
    // min LOD = max LOD = 0 forces magnification.
    g.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, 0);
    g.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, 0);
    EXPECT_EQ(tex.sample(rig, 0.125f, 0.125f, 100.0f)[0], 200);
    // A unit without a texture samples nothing.
    g.glDisable(GL_TEXTURE_2D);
    rig.validate();
    EXPECT_EQ(rig.sw()->sample[0][1], nullptr);
    g.glEnable(GL_TEXTURE_2D);
}

// ---- Texture environment ------------------------------------------------------------------

TEST_F(SwrastRaster, EnvironmentFunctionsOverATable) {
    Rig rig(context);
    rig.validate();
    const float in[4] = {200, 100, 50, 80};
    const float envColour[4] = {1, 0.5f, 0, 0.25f};
    g.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
    rig.validate();
    const double k = 0.003921569;
    struct Case {
        const char* name;
        uint32_t mode, base;
        uint8_t texel[4];
        double want[4];
    } cases[] = {
        {"modulate L", GL_MODULATE, GL_LUMINANCE, {0x80, 0, 0, 0}, {200 * 128 * k, 100 * 128 * k, 50 * 128 * k, 80}},
        {"modulate LA",
         GL_MODULATE,
         GL_LUMINANCE_ALPHA,
         {255, 0, 0, 0},
         {200 * 255 * k, 100 * 255 * k, 50 * 255 * k, 0}},
        {"modulate I", GL_MODULATE, GL_INTENSITY, {0, 9, 9, 9}, {0, 0, 0, 0}},
        {"modulate alpha", GL_MODULATE, GL_ALPHA, {0, 0, 0, 0x80}, {200, 100, 50, 80 * 128 * k}},
        {"replace alpha", GL_REPLACE, GL_ALPHA, {9, 9, 9, 0x40}, {200, 100, 50, 0x40 * k * 255}},
        {"replace RGB", GL_REPLACE, GL_RGB, {10, 20, 30, 40}, {10 * k * 255, 20 * k * 255, 30 * k * 255, 80}},
        {"replace I",
         GL_REPLACE,
         GL_INTENSITY,
         {10, 0, 0, 0},
         {10 * k * 255, 10 * k * 255, 10 * k * 255, 10 * k * 255}},
        {"decal L", GL_DECAL, GL_LUMINANCE, {10, 20, 30, 40}, {200, 100, 50, 80}},
        {"decal RGBA",
         GL_DECAL,
         GL_RGBA,
         {255, 0, 0, 0x80},
         {(1 - 128 * k) * 200 + 128 * k * 255, (1 - 128 * k) * 100, (1 - 128 * k) * 50, 80}},
        {"add RGB", GL_ADD, GL_RGB, {255, 0, 0, 0}, {200 + 255 * k * 255, 100, 50, 80}},
        {"add I", GL_ADD, GL_INTENSITY, {255, 0, 0, 0}, {200 + 255, 100 + 255, 50 + 255, 80 + 255}},
        {"blend L",
         GL_BLEND,
         GL_LUMINANCE,
         {0x80, 0, 0, 0},
         {(1 - 128 * k) * 200 + 128 * k * 255, (1 - 128 * k) * 100 + 128 * k * 127.5, (1 - 128 * k) * 50, 80}},
        {"blend RG", GL_BLEND, GL_RG, {255, 0, 0, 0}, {255 * k * 255, 100, 50, 80}},
        {"unknown mode", 0x1234, GL_RGBA, {1, 2, 3, 4}, {200, 100, 50, 80}},
    };
    for (const Case& c : cases) {
        float colour[4];
        std::memcpy(colour, in, sizeof colour);
        swrastTexEnvFor(c.mode, c.base)(context, colour, in, c.texel, 0);
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(colour[ch], c.want[ch], 0.01) << c.name << " channel " << ch;
    }
    EXPECT_EQ(swrastTexEnvFor(GL_DECAL, GL_LUMINANCE), swrastTexEnvDefault);
    EXPECT_EQ(swrastTexEnvFor(GL_COMBINE, GL_ALPHA), swrastTexEnvCombine);
}

TEST_F(SwrastRaster, CombineArgumentsModesAndScales) {
    Rig rig(context);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    const float primary[4] = {127.5f, 127.5f, 127.5f, 255};
    struct Case {
        const char* name;
        GLenum rgbMode, alphaMode, src0, src1, operand0;
        float rgbScale;
        float colour[4];
        double want[4];
    } cases[] = {
        // Two arguments of 0.5 M.
        {"add signed",
         GL_ADD_SIGNED,
         GL_REPLACE,
         GL_PRIMARY_COLOR,
         GL_PREVIOUS,
         GL_SRC_COLOR,
         1,
         {9, 9, 9, 9},
         {127.5, 127.5, 127.5, 255}},
        // GL_PREVIOUS on unit 0 reads the primary colour.
        {"previous on unit 0",
         GL_REPLACE,
         GL_REPLACE,
         GL_PREVIOUS,
         GL_PREVIOUS,
         GL_SRC_COLOR,
         1,
         {1, 2, 3, 4},
         {127.5, 127.5, 127.5, 255}},
        {"modulate",
         GL_MODULATE,
         GL_MODULATE,
         GL_PRIMARY_COLOR,
         GL_CONSTANT,
         GL_SRC_COLOR,
         1,
         {0, 0, 0, 0},
         {127.5, 63.75, 0, 63.75}},
        {"one minus",
         GL_REPLACE,
         GL_REPLACE,
         GL_CONSTANT,
         GL_CONSTANT,
         GL_ONE_MINUS_SRC_COLOR,
         1,
         {0, 0, 0, 0},
         {0, 127.5, 255, 191.25}},
        {"constant alpha",
         GL_REPLACE,
         GL_REPLACE,
         GL_CONSTANT,
         GL_CONSTANT,
         GL_SRC_ALPHA,
         1,
         {0, 0, 0, 0},
         {63.75, 63.75, 63.75, 63.75}},
        {"scale limits",
         GL_ADD,
         GL_REPLACE,
         GL_PRIMARY_COLOR,
         GL_PRIMARY_COLOR,
         GL_SRC_COLOR,
         4,
         {0, 0, 0, 0},
         {255, 255, 255, 255}},
        {"unscaled unlimited",
         GL_ADD,
         GL_ADD,
         GL_PRIMARY_COLOR,
         GL_PRIMARY_COLOR,
         GL_SRC_COLOR,
         1,
         {0, 0, 0, 0},
         {255, 255, 255, 510}},
        {"subtract",
         GL_SUBTRACT,
         GL_REPLACE,
         GL_CONSTANT,
         GL_PRIMARY_COLOR,
         GL_SRC_COLOR,
         1,
         {0, 0, 0, 0},
         {127.5, 0, -127.5, 63.75}},
        // Dot products are not combined here: the colour stays.
        {"dot3",
         GL_DOT3_RGB,
         GL_REPLACE,
         GL_PRIMARY_COLOR,
         GL_PRIMARY_COLOR,
         GL_SRC_COLOR,
         1,
         {1, 2, 3, 4},
         {1, 2, 3, 255}},
    };
    const float envColour[4] = {1, 0.5f, 0, 0.25f};
    g.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
    for (const Case& c : cases) {
        g.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(c.rgbMode));
        g.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GLint(c.alphaMode));
        g.glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GLint(c.src0));
        g.glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GLint(c.src1));
        g.glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GLint(c.src0));
        g.glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GLint(c.src1));
        g.glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GLint(c.operand0));
        g.glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA,
                    GLint(c.operand0 == GL_ONE_MINUS_SRC_COLOR ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA));
        g.glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, c.rgbScale);
        g.glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, c.rgbScale);
        rig.validate();
        float colour[4];
        std::memcpy(colour, c.colour, sizeof colour);
        swrastTexEnvCombine(context, colour, primary, nullptr, 0);
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(colour[ch], c.want[ch], 0.01) << c.name << " channel " << ch;
    }
    g.glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
    g.glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// ---- Triangles --------------------------------------------------------------------------------

// The pixels a triangle covers by the sampling rule: rows trunc(lowest y)
// to trunc(highest y) - 1, and in row py the columns from trunc of the
// left boundary to before trunc of the right boundary at y = py + 1.
Pixels triangleRule(const float (*p)[2]) {
    Pixels out;
    float ys[3] = {p[0][1], p[1][1], p[2][1]};
    std::sort(ys, ys + 3);
    for (int py = int(ys[0]); py < int(ys[2]); ++py) {
        const double y = py + 1.0;
        double lo = 1e30, hi = -1e30;
        for (int e = 0; e < 3; ++e) {
            const double x0 = p[e][0], y0 = p[e][1], x1 = p[(e + 1) % 3][0], y1 = p[(e + 1) % 3][1];
            if (y < std::min(y0, y1) || y > std::max(y0, y1) || y0 == y1) continue;
            const double x = x0 + (y - y0) * (x1 - x0) / (y1 - y0);
            lo = std::min(lo, x), hi = std::max(hi, x);
        }
        for (int px = int(std::floor(lo)); px < int(std::floor(hi)); ++px) out.insert({px, py});
    }
    return out;
}

void drawTriangle(GLContext* context, const float (*p)[2], const float* colour, float z = 0.5f) {
    SwrastVertex v[3];
    for (int i = 0; i < 3; ++i) v[i] = vertex(p[i][0], p[i][1], z, colour[0], colour[1], colour[2], colour[3]);
    SwrastContext* s = swrastOf(context);
    s->currentVertex = &v[2];
    s->triangleEntry(context, &v[0], &v[1], &v[2]);
    s->currentVertex = nullptr;
}

TEST_F(SwrastRaster, TrianglesSharingAnEdgeCoverEachPixelOnce) {
    Rig rig(context, false, false, 40, 16);
    g.glEnable(GL_BLEND);
    g.glBlendFunc(GL_ONE, GL_ONE);
    g.glShadeModel(GL_FLAT);
    rig.validate();
    ASSERT_EQ(rig.sw()->triangleEntry, swrastTriangle);
    const float red[4] = {1, 0, 0, 0}, blue[4] = {0, 0, 1, 0};
    struct Pair {
        const char* name;
        float a[3][2], b[3][2];
    } pairs[] = {
        {"vertical edge at 10.5", {{2, 1}, {10.5f, 1}, {10.5f, 12}}, {{10.5f, 1}, {19, 1}, {10.5f, 12}}},
        {"diagonal edge", {{1.3f, 1.7f}, {30.6f, 2.2f}, {27.4f, 14.9f}}, {{1.3f, 1.7f}, {27.4f, 14.9f}, {3.1f, 13.3f}}},
        {"fan of three",
         {{20.2f, 8.1f}, {35.7f, 3.3f}, {33.1f, 14.6f}},
         {{20.2f, 8.1f}, {33.1f, 14.6f}, {8.9f, 15.2f}}},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.name);
        std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
        drawTriangle(context, pair.a, red);
        drawTriangle(context, pair.b, blue);
        Pixels want = triangleRule(pair.a);
        const Pixels second = triangleRule(pair.b);
        for (const auto& px : second) EXPECT_EQ(want.count(px), 0u) << "rule overlap " << px.first << "," << px.second;
        want.insert(second.begin(), second.end());
        EXPECT_EQ(drawn(rig), want);
        for (int y = 0; y < rig.h; ++y)
            for (int x = 0; x < rig.w; ++x) {
                const uint32_t c = rig.colorAt(x, y);
                EXPECT_FALSE((c & 0xFFu) && (c & 0xFF0000u)) << "drawn twice at " << x << "," << y;
            }
    }
    // The vertical edge: the left triangle ends at column 9, the right one
    // starts at column 10.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    drawTriangle(context, pairs[0].a, red);
    drawTriangle(context, pairs[0].b, blue);
    EXPECT_EQ(rig.colorAt(9, 5) & 0xFFFFFFu, 0xFFu);
    EXPECT_EQ(rig.colorAt(10, 5) & 0xFFFFFFu, 0xFF0000u);
    g.glDisable(GL_BLEND);
}

TEST_F(SwrastRaster, TriangleFacesModesShadingAndDepth) {
    Rig rig(context, false, false, 40, 16);
    const float white[4] = {1, 1, 1, 1};
    const float ccw[3][2] = {{2, 1}, {14, 2}, {6, 12}}, cw[3][2] = {{2, 1}, {6, 12}, {14, 2}};
    // Culling the back face: the clockwise triangle draws nothing.
    g.glEnable(GL_CULL_FACE);
    g.glCullFace(GL_BACK);
    rig.validate();
    drawTriangle(context, cw, white);
    EXPECT_TRUE(drawn(rig).empty());
    drawTriangle(context, ccw, white);
    EXPECT_EQ(drawn(rig), triangleRule(ccw));
    g.glCullFace(GL_FRONT_AND_BACK);
    rig.validate();
    EXPECT_EQ(rig.sw()->triangleEntry, swrastTriangleNoOp);
    g.glDisable(GL_CULL_FACE);
    // Zero area: nothing filled.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    rig.validate();
    const float flat[3][2] = {{2, 2}, {10, 6}, {18, 10}};
    drawTriangle(context, flat, white);
    EXPECT_TRUE(drawn(rig).empty());
    // Outlines: the edge starting at a vertex with edge flag 0 is left out.
    g.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    rig.validate();
    SwrastVertex v[3] = {vertex(2.3f, 1.2f), vertex(30.3f, 1.2f), vertex(2.3f, 13.2f)};
    v[1].edgeFlag = 0;
    rig.sw()->currentVertex = &v[2];
    rig.sw()->triangleEntry(context, &v[0], &v[1], &v[2]);
    rig.sw()->currentVertex = nullptr;
    EXPECT_NE(rig.colorAt(15, 0), 0u);  // v0 -> v1 (row 0 after the line's half-width offset)
    EXPECT_NE(rig.colorAt(1, 6), 0u);   // v2 -> v0
    EXPECT_EQ(rig.colorAt(15, 6), 0u);  // v1 -> v2 left out
    EXPECT_EQ(rig.colorAt(16, 6), 0u);
    // Points of a zero-area triangle.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    g.glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    rig.validate();
    drawTriangle(context, flat, white);
    EXPECT_EQ(drawn(rig), (Pixels{{2, 2}, {10, 6}, {18, 10}}));
    g.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Smooth shading at (px + 1, py + 1), and the interpolated depth.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    std::fill(rig.depthWords.begin(), rig.depthWords.end(), 0xFFFFFFu);
    g.glShadeModel(GL_SMOOTH);
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
    rig.validate();
    SwrastVertex s[3] = {vertex(2, 1, 0.25f, 1, 0, 0, 1), vertex(30, 1, 0.5f, 0, 1, 0, 1),
                         vertex(2, 15, 0.75f, 0, 0, 1, 1)};
    rig.sw()->currentVertex = &s[2];
    rig.sw()->triangleEntry(context, &s[0], &s[1], &s[2]);
    rig.sw()->currentVertex = nullptr;
    // At (8, 5) + 1: barycentric weights of b = (9 - 2) / 28, c = (6 - 1) / 14.
    const double wb = 7.0 / 28.0, wc = 5.0 / 14.0, wa = 1 - wb - wc;
    const uint32_t c = rig.colorAt(8, 5);
    EXPECT_NEAR(double(c & 0xFF), 255 * wa, 1.5);
    EXPECT_NEAR(double((c >> 8) & 0xFF), 255 * wb, 1.5);
    EXPECT_NEAR(double((c >> 16) & 0xFF), 255 * wc, 1.5);
    const double z = 0.25 * wa + 0.5 * wb + 0.75 * wc;
    EXPECT_NEAR(double(rig.depthWords[size_t(5 * rig.w + 8)]), z * 0xFFFFFF, 0xFFFFFF * 0.001);
    // Behind what is there: nothing changes.
    const uint32_t before = rig.colorAt(8, 5);
    const float black[4] = {0, 0, 0, 1};
    const float over[3][2] = {{2, 1}, {30, 1}, {2, 15}};
    drawTriangle(context, over, black, 0.9f);
    EXPECT_EQ(rig.colorAt(8, 5), before);
    g.glDisable(GL_DEPTH_TEST);
    g.glShadeModel(GL_FLAT);
}

TEST_F(SwrastRaster, SmoothTrianglesCoverEdgePixelsByTheirSamples) {
    Rig rig(context, false, false, 40, 16);
    g.glEnable(GL_POLYGON_SMOOTH);
    g.glEnable(GL_BLEND);
    g.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    g.glShadeModel(GL_FLAT);
    rig.validate();
    ASSERT_EQ(rig.sw()->triangleFill, swrastTriangleSmooth);
    const float white[4] = {1, 1, 1, 1};
    // A vertical edge through pixel centres' column 10.5: column 10 is half
    // covered (alpha 8/16), column 11 fully.
    const float right[3][2] = {{10.5f, 1}, {30, 1}, {10.5f, 12}};
    drawTriangle(context, right, white);
    EXPECT_EQ(rig.colorAt(9, 5), 0u);
    EXPECT_NEAR(double(rig.colorAt(10, 5) & 0xFF), 127.5, 2);
    EXPECT_EQ(rig.colorAt(11, 5) & 0xFF, 0xFFu);
    // Two triangles sharing a diagonal: every sample belongs to one of
    // them, so the pixels inside the quad sum to full coverage.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    const float quadA[3][2] = {{4, 2}, {30, 2}, {30, 14}}, quadB[3][2] = {{4, 2}, {30, 14}, {4, 14}};
    drawTriangle(context, quadA, white);
    drawTriangle(context, quadB, white);
    for (int y = 2; y < 14; ++y)
        for (int x = 4; x < 30; ++x) EXPECT_NEAR(double(rig.colorAt(x, y) & 0xFF), 255, 2) << x << "," << y;
    EXPECT_EQ(rig.colorAt(3, 5), 0u);
    EXPECT_EQ(rig.colorAt(30, 5), 0u);
    EXPECT_EQ(rig.colorAt(10, 14), 0u);
    // A sliver between the sample rows leaves one antialiased point at its
    // centroid (8.7, 2.24).
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    const float sliver[3][2] = {{2, 2.19f}, {22, 2.19f}, {2, 2.36f}};
    drawTriangle(context, sliver, white);
    const Pixels marks = drawn(rig);
    EXPECT_FALSE(marks.empty());
    for (const auto& p : marks) {
        EXPECT_NEAR(p.first, 8.2, 1.0);
        EXPECT_NEAR(p.second, 1.5, 1.0);
    }
    g.glDisable(GL_BLEND);
    g.glDisable(GL_POLYGON_SMOOTH);
}

// ---- Lines --------------------------------------------------------------------------------------

// The diamond-exit rule: pixel (px, py) is drawn when the segment passes
// through the diamond |dx| + |dy| < 0.5 around (px + 1, py + 1), except the
// diamond that holds the end point.
Pixels lineRule(float x0, float y0, float x1, float y1) {
    Pixels out;
    auto diamond = [](double x, double y, std::pair<int, int>* p) {
        for (int py = int(std::floor(y)) - 2; py <= int(std::floor(y)) + 1; ++py)
            for (int px = int(std::floor(x)) - 2; px <= int(std::floor(x)) + 1; ++px)
                if (std::fabs(x - (px + 1)) + std::fabs(y - (py + 1)) < 0.5) {
                    *p = {px, py};
                    return true;
                }
        return false;
    };
    const int steps = 200000;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        std::pair<int, int> p;
        if (diamond(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, &p)) out.insert(p);
    }
    std::pair<int, int> end;
    if (diamond(x1, y1, &end)) out.erase(end);
    return out;
}

void drawLine(GLContext* context, float x0, float y0, float x1, float y1, float z = 0.5f) {
    SwrastVertex a = vertex(x0, y0, z), b = vertex(x1, y1, z);
    SwrastContext* s = swrastOf(context);
    s->currentVertex = &b;
    s->lineFunction(context, &a, &b);
    s->currentVertex = nullptr;
}

TEST_F(SwrastRaster, LinesOfEveryOctantFollowTheDiamondRule) {
    Rig rig(context, false, false, 40, 20);
    g.glLineWidth(1);
    rig.validate();
    ASSERT_EQ(rig.sw()->lineFunction, swrastLine);
    struct Case {
        float x0, y0, x1, y1;
        Pixels want;
    } fixed[] = {
        // The start's pixel is drawn, the end's is not.
        {2, 3, 5, 3, {{1, 2}, {2, 2}, {3, 2}}},
        {5, 3, 2, 3, {{4, 2}, {3, 2}, {2, 2}}},
        {4.5f, 1, 4.5f, 5, {{4, 0}, {4, 1}, {4, 2}, {4, 3}}},
        // |dx| = |dy| steps along y.
        {1, 1, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0.5f, 0.5f, 0.5f, 0.5f, {}},
    };
    for (const Case& c : fixed) {
        SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " -> " + std::to_string(c.x1) + "," +
                     std::to_string(c.y1));
        std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
        drawLine(context, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(drawn(rig), c.want);
    }
    const float cx = 20.3f, cy = 9.6f;
    const float ends[8][2] = {{7.2f, 2.3f},   {2.3f, 6.1f},   {-2.3f, 6.1f}, {-7.2f, 2.3f},
                              {-7.2f, -2.3f}, {-2.3f, -6.1f}, {2.3f, -6.1f}, {7.2f, -2.3f}};
    for (const auto& e : ends) {
        for (bool outward : {true, false}) {
            const float x0 = outward ? cx : cx + e[0], y0 = outward ? cy : cy + e[1];
            const float x1 = outward ? cx + e[0] : cx, y1 = outward ? cy + e[1] : cy;
            SCOPED_TRACE(std::to_string(x0) + "," + std::to_string(y0) + " -> " + std::to_string(x1) + "," +
                         std::to_string(y1));
            std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
            drawLine(context, x0, y0, x1, y1);
            EXPECT_EQ(drawn(rig), lineRule(x0, y0, x1, y1));
        }
    }
}

TEST_F(SwrastRaster, WideStippledAndTestedLines) {
    Rig rig(context, false, false, 40, 12);
    // Width 3: three copies, one pixel apart across the major axis,
    // centred on the one-pixel line (row 4).
    g.glLineWidth(3);
    rig.validate();
    drawLine(context, 2, 5.3f, 8, 5.3f);
    Pixels want;
    for (int y = 3; y <= 5; ++y)
        for (int x = 1; x <= 6; ++x) want.insert({x, y});
    EXPECT_EQ(drawn(rig), want);
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    drawLine(context, 5.3f, 1, 5.3f, 7);  // y-major: copies side by side
    want.clear();
    for (int x = 3; x <= 5; ++x)
        for (int y = 0; y <= 5; ++y) want.insert({x, y});
    EXPECT_EQ(drawn(rig), want);
    g.glLineWidth(1);
    // Stipple 0x00FF: eight on, eight off; a strip continues the pattern,
    // a new sequence starts it again.
    g.glEnable(GL_LINE_STIPPLE);
    g.glLineStipple(1, 0x00FF);
    rig.validate();
    ASSERT_EQ(rig.sw()->lineStages[0], swrastLineStipple);
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    swrastStartLineSequence(rig.sw());
    drawLine(context, 1, 2, 11, 2);
    drawLine(context, 11, 2, 21, 2);
    std::string row;
    for (int x = 0; x < 20; ++x) row += rig.colorAt(x, 1) ? '#' : '.';
    EXPECT_EQ(row, "########........####");
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    swrastStartLineSequence(rig.sw());
    drawLine(context, 1, 2, 11, 2);
    swrastStartLineSequence(rig.sw());
    drawLine(context, 11, 2, 21, 2);
    row.clear();
    for (int x = 0; x < 20; ++x) row += rig.colorAt(x, 1) ? '#' : '.';
    EXPECT_EQ(row, "########..########..");
    g.glDisable(GL_LINE_STIPPLE);
    // Depth along the line.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    std::fill(rig.depthWords.begin(), rig.depthWords.end(), stored24(0.5));
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
    rig.validate();
    drawLine(context, 2, 8, 10, 8, 0.75f);
    EXPECT_TRUE(drawn(rig).empty());
    drawLine(context, 2, 8, 10, 8, 0.25f);
    EXPECT_EQ(drawn(rig).size(), 8u);
    EXPECT_NEAR(double(rig.depthWords[size_t(7 * rig.w + 4)]), double(stored24(0.25)), 2.0);
    g.glDisable(GL_DEPTH_TEST);
}

TEST_F(SwrastRaster, SmoothLinesFadeAcrossTheirWidthAndEnds) {
    Rig rig(context, false, false, 40, 12);
    g.glEnable(GL_LINE_SMOOTH);
    g.glEnable(GL_BLEND);
    g.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    g.glLineWidth(1);
    rig.validate();
    ASSERT_EQ(rig.sw()->lineFunction, swrastLineSmooth);
    auto red = [&](int x, int y) { return double(rig.colorAt(x, y) & 0xFF); };
    // On the row's sample line: full coverage, half a pixel beyond each
    // end fading to half, nothing beyond.
    drawLine(context, 2, 6, 12, 6);
    EXPECT_EQ(red(0, 5), 0);
    EXPECT_NEAR(red(1, 5), 127.5, 2);
    for (int x = 2; x <= 10; ++x) EXPECT_NEAR(red(x, 5), 255, 2) << x;
    EXPECT_NEAR(red(11, 5), 127.5, 2);
    EXPECT_EQ(red(12, 5), 0);
    EXPECT_EQ(red(6, 4), 0);
    EXPECT_EQ(red(6, 6), 0);
    // Between two rows' samples: half to each, the sum whole.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    drawLine(context, 2, 3.5f, 12, 3.5f);
    for (int x = 3; x <= 9; ++x) {
        EXPECT_NEAR(red(x, 2), 127.5, 2) << x;
        EXPECT_NEAR(red(x, 2) + red(x, 3), 255, 3) << x;
    }
    // Width 3: rows within one pixel of the line full, the next ones empty.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    g.glLineWidth(3);
    rig.validate();
    drawLine(context, 2, 6, 12, 6);
    for (int y = 4; y <= 6; ++y) EXPECT_NEAR(red(6, y), 255, 2) << y;
    EXPECT_EQ(red(6, 3), 0);
    EXPECT_EQ(red(6, 7), 0);
    // A steep line covers about one pixel's worth per row.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    g.glLineWidth(1);
    rig.validate();
    drawLine(context, 10.2f, 1.3f, 13.7f, 10.9f);
    for (int y = 3; y <= 8; ++y) {
        double sum = 0;
        for (int x = 0; x < rig.w; ++x) sum += red(x, y);
        EXPECT_NEAR(sum, 255 * std::sqrt(1 + (3.5 / 9.6) * (3.5 / 9.6)), 40) << y;
    }
    g.glDisable(GL_BLEND);
    g.glDisable(GL_LINE_SMOOTH);
}

TEST_F(SwrastRaster, LinesInto565) {
    Rig rig(context, true, false, 40, 8);
    g.glDisable(GL_DITHER);
    g.glShadeModel(GL_FLAT);
    rig.validate();
    ASSERT_EQ(rig.sw()->lineStages[rig.sw()->lineStageCount - 1], swrastLineWrite16Flat);
    SwrastVertex a = vertex(2, 3, 0.5f, 1, 0, 0, 1), b = vertex(6, 3, 0.5f, 1, 0, 0, 1);
    rig.sw()->lineFunction(context, &a, &b);
    for (int x = 1; x <= 4; ++x) EXPECT_EQ(rig.color16At(x, 2), 0xF800) << x;
    EXPECT_EQ(rig.color16At(5, 2), 0);
    // Smooth colours per pixel, limited to the channel maxima.
    g.glShadeModel(GL_SMOOTH);
    rig.validate();
    EXPECT_EQ(rig.sw()->lineStages[rig.sw()->lineStageCount - 1], swrastLineWrite16);
    SwrastVertex c = vertex(2, 5, 0.5f, 0, 0, 0, 1), d = vertex(6, 5, 0.5f, 4, 0, 1, 1);
    rig.sw()->lineFunction(context, &c, &d);
    EXPECT_EQ(rig.color16At(1, 4), 0x0000);
    EXPECT_EQ(rig.color16At(4, 4) >> 11, 31);  // 3 x 31 limited to 31
    g.glShadeModel(GL_FLAT);
}

// ---- Points ---------------------------------------------------------------------------------------

void drawPoint(GLContext* context, float x, float y, float size, float alpha = 1) {
    SwrastVertex v = vertex(x, y, 0.5f, 1, 1, 1, alpha);
    v.pointSize = size;
    swrastOf(context)->pointFunction(context, &v);
}

Pixels square(int x0, int y0, int n) {
    Pixels out;
    for (int y = y0; y < y0 + n; ++y)
        for (int x = x0; x < x0 + n; ++x) out.insert({x, y});
    return out;
}

TEST_F(SwrastRaster, PointsOfEverySize) {
    Rig rig(context, false, false, 40, 12);
    g.glPointSize(1);
    rig.validate();
    EXPECT_EQ(rig.sw()->pointFunction, swrastPointPixel);
    drawPoint(context, 10.7f, 2.2f, 1);
    EXPECT_EQ(drawn(rig), (Pixels{{10, 2}}));
    struct Case {
        float x, y, size;
        Pixels want;
    } cases[] = {
        {10, 5, 2, square(9, 4, 2)},          {10, 5, 3, square(8, 3, 3)},        {10.7f, 5.7f, 1.4f, square(10, 5, 1)},
        {10.7f, 5.7f, 1.5f, square(9, 4, 2)}, {20.5f, 6.5f, 4, square(18, 4, 4)},
    };
    g.glPointSize(2);
    rig.validate();
    EXPECT_EQ(rig.sw()->pointFunction, swrastPointWide);
    for (const Case& c : cases) {
        std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
        drawPoint(context, c.x, c.y, c.size);
        EXPECT_EQ(drawn(rig), c.want) << c.x << "," << c.y << " size " << c.size;
    }
    // Antialiased: 12 of the 16 samples of the centre pixel, no other
    // fragment.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    g.glEnable(GL_POINT_SMOOTH);
    rig.validate();
    EXPECT_EQ(rig.sw()->pointFunction, swrastPointSmooth);
    drawPoint(context, 10.5f, 2.5f, 1);
    EXPECT_EQ(drawn(rig), (Pixels{{10, 2}}));
    EXPECT_NEAR(double(rig.colorAt(10, 2) >> 24), 0.75 * 255, 1.0);
    EXPECT_FLOAT_EQ(swrastPointCoverage(-0.5f, -0.5f, 0.25f), 0.75f);
    EXPECT_FLOAT_EQ(swrastPointCoverage(2, 2, 0.25f), 0.0f);
    g.glDisable(GL_POINT_SMOOTH);
    // The secondary colour adds, limited to the channel maximum; alpha is
    // the primary's.
    g.glPointSize(1);
    g.glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    rig.validate();
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    SwrastVertex v = vertex(3.5f, 3.5f, 0.5f, 0.8f, 0, 0, 0.5f);
    v.secondaryColor[0] = 0.5f, v.secondaryColor[1] = 0.2f, v.secondaryColor[3] = 1;
    rig.sw()->pointFunction(context, &v);
    const uint32_t c = rig.colorAt(3, 3);
    EXPECT_EQ(c & 0xFF, 255u);
    EXPECT_NEAR(double((c >> 8) & 0xFF), 51, 1);
    EXPECT_NEAR(double(c >> 24), 127.5, 1);
    g.glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
}

TEST_F(SwrastRaster, TexturedPointsAndTriangles) {
    Rig rig(context, false, false, 40, 12);
    const uint8_t reds[1] = {200};
    TextureFixture tex(context, g, 1, reds);
    tex.filters(GL_NEAREST, GL_NEAREST);
    rig.validate();
    EXPECT_EQ(rig.sw()->pointFunction, swrastPointTextured);
    SwrastVertex v = vertex(5.5f, 5.5f);
    v.texCoords[0][0] = 0.6f, v.texCoords[0][1] = 0.3f;  // column 2, row 1
    rig.sw()->pointFunction(context, &v);
    EXPECT_EQ(rig.colorAt(5, 5), 0xFF3C78C8u);
    // A triangle's texture coordinates interpolate per pixel: s from 0 to
    // 1 across 8 columns gives the four texel columns two by two.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    SwrastVertex t[3] = {vertex(0, 0), vertex(8, 0), vertex(0, 8)};
    t[1].texCoords[0][0] = 1;
    t[2].texCoords[0][1] = 1;
    rig.sw()->currentVertex = &t[2];
    rig.sw()->triangleEntry(context, &t[0], &t[1], &t[2]);
    rig.sw()->currentVertex = nullptr;
    // Pixel (px, 0) is sampled at x = px + 1: s = (px + 1) / 8.
    for (int px = 0; px < 6; ++px)
        EXPECT_EQ((rig.colorAt(px, 0) >> 8) & 0xFF, uint32_t(std::min(3, (px + 1) / 2) * 60)) << px;
}

// ---- Bitmap -----------------------------------------------------------------------------------------

TEST_F(SwrastRaster, BitmapsWriteTheRasterColourWhereBitsAreSet) {
    Rig rig(context, false, false, 40, 8);
    MappedRig mapped(rig);
    rig.validate();
    CurrentState& cur = context->state.current;
    cur.rasterColor[0] = {0, 1, 0, 1};
    cur.rasterColorSelected = &cur.rasterColor[0];
    cur.rasterPosValid = 1;
    // Rows of four bytes (the default unpack alignment); the compact path
    // (alignment 1) gives the same pixels.
    const uint8_t padded[8] = {0xA0, 0x40, 0, 0, 0xFF, 0xC0, 0, 0};
    const uint8_t compact[4] = {0xA0, 0x40, 0xFF, 0xC0};
    Pixels want = {{5, 1}, {7, 1}, {14, 1}};
    for (int x = 5; x < 15; ++x) want.insert({x, 2});
    for (int alignment : {4, 1}) {
        SCOPED_TRACE(alignment);
        std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
        g.glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        setRaster(context, 6.2f, 2.7f, 0);
        swrastDrawBitmap(context, 10, 2, alignment == 4 ? padded : compact, 1, 1.5f, 0, 0);
        EXPECT_EQ(drawn(rig), want);
        EXPECT_EQ(rig.colorAt(5, 1), 0xFF00FF00u);
        EXPECT_EQ(MappedRig::locks, MappedRig::unlocks);
    }
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Nothing for an empty bitmap or an invalid raster position.
    std::fill(rig.frontWords.begin(), rig.frontWords.end(), 0u);
    swrastDrawBitmap(context, 0, 2, padded, 0, 0, 0, 0);
    cur.rasterPosValid = 0;
    swrastDrawBitmap(context, 10, 2, padded, 0, 0, 0, 0);
    EXPECT_TRUE(drawn(rig).empty());
    cur.rasterPosValid = 1;
}

class SwrastBitmapFeedback : public dritest::EglMachine {};

TEST_F(SwrastBitmapFeedback, BitmapsInFeedbackWriteTheirToken) {
    dritest::EglSurfaceSession session(fd, dritest::SurfaceKind::Pbuffer, dritest::kEglCompat);
    ASSERT_TRUE(session.ok());
    Gl g;
    GLfloat buffer[64] = {};
    const uint8_t bits[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (int width : {8, 0}) {
        g.glFeedbackBuffer(64, GL_3D, buffer);
        g.glRenderMode(GL_FEEDBACK);
        g.glRasterPos2f(0, 0);
        g.glBitmap(width, 1, 0, 0, 0, 0, bits);
        const GLint values = g.glRenderMode(GL_RENDER);
        if (width) {
            ASSERT_EQ(values, 4);
            EXPECT_EQ(buffer[0], float(GL_BITMAP_TOKEN));
        } else {
            EXPECT_EQ(values, 0);
        }
    }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
