// The imaging subset through libgbm and EGL in a compatibility context:
// texture uploads through a colour table, a 3 x 3 convolution (three
// border modes), histogram and minmax, read back and compared with values
// computed here from GL's imaging arithmetic (llvmpipe has no imaging
// subset to compare with); the argument checks and state of the imaging
// commands; and tables whose sizes once reached past their storage.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gl/context/gl_context.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGetTexLevelParameteriv);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage1D);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glPixelTransferf);
    GL_PROC1(glPixelTransferi);
    GL_PROC1(glPixelMapfv);
    GL_PROC1(glColorTable);
    GL_PROC1(glColorSubTable);
    GL_PROC1(glGetColorTable);
    GL_PROC1(glColorTableParameterfv);
    GL_PROC1(glGetColorTableParameteriv);
    GL_PROC1(glConvolutionFilter1D);
    GL_PROC1(glConvolutionFilter2D);
    GL_PROC1(glSeparableFilter2D);
    GL_PROC1(glGetConvolutionFilter);
    GL_PROC1(glGetSeparableFilter);
    GL_PROC1(glConvolutionParameterf);
    GL_PROC1(glConvolutionParameteri);
    GL_PROC1(glConvolutionParameterfv);
    GL_PROC1(glConvolutionParameteriv);
    GL_PROC1(glGetConvolutionParameteriv);
    GL_PROC1(glGetConvolutionParameterfv);
    GL_PROC1(glHistogram);
    GL_PROC1(glGetHistogram);
    GL_PROC(PFNGLGETNHISTOGRAMARBPROC, glGetnHistogramARB);
    GL_PROC1(glGetHistogramParameteriv);
    GL_PROC1(glMinmax);
    GL_PROC1(glGetMinmax);
    GL_PROC1(glGetMinmaxParameteriv);
    GL_PROC1(glResetHistogram);
};

class Imaging : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        ASSERT_NE(EglSession::current(), nullptr);
    }
};

constexpr int kW = 5, kH = 4;
using Pixel = std::array<float, 4>;
using Image = std::vector<Pixel>;  // row-major, kW x kH

// ---- GL's imaging arithmetic, as the reference ------------------------------

int32_t tableIndex(float c, int32_t m) {
    const float f = std::fma(c, float(m), 0.5f);
    int32_t i = !(f == f) ? 0 : f >= 2147483647.0f ? INT32_MAX : f <= -2147483648.0f ? INT32_MIN : int32_t(f);
    return i < 0 ? 0 : i > m ? m : i;
}

Pixel lookupRgba(const std::vector<float>& table, const Pixel& p) {
    const int32_t m = int32_t(table.size() / 4) - 1;
    Pixel r;
    for (int c = 0; c < 4; ++c) r[c] = table[4 * size_t(tableIndex(p[c], m)) + size_t(c)];
    return r;
}

// A 3 x 3 RGBA filter f[k][t] applied as GL's convolution defines it: the
// output at (x, o) sums, filter row by filter row (rows in the order input
// rows arrive), the horizontal fused sums of the input row o - 1 + k (under
// GL_REDUCE o + k, and x + t in place of x - 1 + t).
Image convolve(const Image& in, const std::vector<float>& f, GLenum mode, const Pixel& border, int* outW, int* outH) {
    const bool reduce = mode == GL_REDUCE;
    *outW = reduce ? kW - 2 : kW;
    *outH = reduce ? kH - 2 : kH;
    Image out(size_t(*outW) * size_t(*outH));
    auto P = [&](int x, int y) -> Pixel {
        if (mode == GL_REPLICATE_BORDER) {
            x = x < 0 ? 0 : x >= kW ? kW - 1 : x;
            y = y < 0 ? 0 : y >= kH ? kH - 1 : y;
        } else if (mode == GL_CONSTANT_BORDER && (x < 0 || x >= kW || y < 0 || y >= kH)) {
            return border;
        }
        return in[size_t(y) * kW + size_t(x)];
    };
    for (int o = 0; o < *outH; ++o)
        for (int x = 0; x < *outW; ++x) {
            Pixel acc{0, 0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const int y = reduce ? o + k : o - 1 + k;
                Pixel s{0, 0, 0, 0};
                for (int t = 0; t < 3; ++t) {
                    const Pixel p = P(reduce ? x + t : x - 1 + t, y);
                    for (int c = 0; c < 4; ++c) s[c] = std::fma(p[c], f[size_t(k * 3 + t) * 4 + size_t(c)], s[c]);
                }
                for (int c = 0; c < 4; ++c) acc[c] = acc[c] + s[c];
            }
            out[size_t(o) * size_t(*outW) + size_t(x)] = acc;
        }
    return out;
}

struct UploadCase {
    GLenum borderMode;
};

TEST_F(Imaging, UploadsPassTheTableTheFilterAndTheStatisticsAsGLDefinesThem) {
    Gl g;
    // Source texels: bytes whose floats are i / 255.
    std::vector<uint8_t> bytes(size_t(kW * kH * 4));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 37 + 11) % 256);
    // A colour table of 4 entries, and a filter of uneven weights.
    const std::vector<float> table = {0.9f, 0.1f, 0.2f, 0.3f, 0.6f,  0.4f, 0.5f,  0.1f,
                                      0.3f, 0.7f, 0.8f, 0.6f, 0.05f, 1.0f, 0.95f, 0.9f};
    std::vector<float> filter(36);
    for (size_t i = 0; i < filter.size(); ++i) filter[i] = float(int(i % 7) - 2) * 0.125f;
    const Pixel border{0.25f, 0.5f, 0.75f, 1.0f};

    for (GLenum mode : {GL_REPLICATE_BORDER, GL_CONSTANT_BORDER, GL_REDUCE}) {
        SCOPED_TRACE(mode);
        g.glColorTable(GL_COLOR_TABLE, GL_RGBA, 4, GL_RGBA, GL_FLOAT, table.data());
        g.glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_RGBA, GL_FLOAT, filter.data());
        g.glConvolutionParameteri(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_MODE, GLint(mode));
        g.glConvolutionParameterfv(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_COLOR, border.data());
        g.glHistogram(GL_HISTOGRAM, 8, GL_RGBA, GL_FALSE);
        g.glMinmax(GL_MINMAX, GL_RGBA, GL_FALSE);
        for (GLenum cap : {GL_COLOR_TABLE, GL_CONVOLUTION_2D, GL_HISTOGRAM, GL_MINMAX}) g.glEnable(cap);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        for (GLenum cap : {GL_COLOR_TABLE, GL_CONVOLUTION_2D, GL_HISTOGRAM, GL_MINMAX}) g.glDisable(cap);
        std::vector<float> back(size_t(kW * kH * 4), -7.0f);
        g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, back.data());
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

        Image source(size_t(kW * kH));
        for (size_t i = 0; i < source.size(); ++i)
            for (int c = 0; c < 4; ++c) source[i][size_t(c)] = float(bytes[i * 4 + size_t(c)]) / 255.0f;
        for (Pixel& p : source) p = lookupRgba(table, p);
        int w = 0, h = 0;
        const Image expected = convolve(source, filter, mode, border, &w, &h);
        uint32_t counts[8][4] = {};
        float low[4] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
        float high[4] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
        for (const Pixel& p : expected)
            for (int c = 0; c < 4; ++c) {
                ++counts[tableIndex(p[size_t(c)], 7)][c];
                low[c] = std::min(low[c], p[size_t(c)]);
                high[c] = std::max(high[c], p[size_t(c)]);
            }
        // A narrowed image defines a level of its own size.
        GLint levelWidth = 0, levelHeight = 0;
        g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &levelWidth);
        g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &levelHeight);
        EXPECT_EQ(levelWidth, w);
        EXPECT_EQ(levelHeight, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(back[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)],
                              expected[size_t(y) * size_t(w) + size_t(x)][size_t(c)])
                        << x << "," << y << " c" << c;

        uint32_t gotCounts[8][4] = {};
        g.glGetHistogram(GL_HISTOGRAM, GL_TRUE, GL_RGBA, GL_UNSIGNED_INT, gotCounts);
        EXPECT_EQ(memcmp(gotCounts, counts, sizeof counts), 0);
        float extremes[8] = {};
        g.glGetMinmax(GL_MINMAX, GL_TRUE, GL_RGBA, GL_FLOAT, extremes);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(extremes[c], low[c]);
            EXPECT_EQ(extremes[4 + c], high[c]);
        }
        // The reset left every count 0.
        g.glGetHistogram(GL_HISTOGRAM, GL_FALSE, GL_RGBA, GL_UNSIGNED_INT, gotCounts);
        uint32_t zeros[8][4] = {};
        EXPECT_EQ(memcmp(gotCounts, zeros, sizeof zeros), 0);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A 1D filter narrows a 1D upload under GL_REDUCE; a separable filter
// weighs each horizontal sum by its column element (one fused multiply-add
// per filter row) with the border colour outside the image.
TEST_F(Imaging, OneDimensionalAndSeparableFiltersConvolveAsDefined) {
    Gl g;
    const float row[8] = {0.0f, 0.125f, 0.25f, 0.5f, 0.75f, 1.0f, 0.375f, 0.625f};
    const float weights[3] = {0.5f, -0.25f, 2.0f};
    g.glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_LUMINANCE, 3, GL_LUMINANCE, GL_FLOAT, weights);
    g.glEnable(GL_CONVOLUTION_1D);
    GLuint textures[2] = {};
    g.glGenTextures(2, textures);
    g.glBindTexture(GL_TEXTURE_1D, textures[0]);
    g.glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA32F, 8, 0, GL_LUMINANCE, GL_FLOAT, row);
    g.glDisable(GL_CONVOLUTION_1D);
    GLint levelWidth = 0;
    g.glGetTexLevelParameteriv(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH, &levelWidth);
    EXPECT_EQ(levelWidth, 6);  // narrowed by the filter's width less one
    float back[8 * 4] = {};
    g.glGetTexImage(GL_TEXTURE_1D, 0, GL_RGBA, GL_FLOAT, back);
    for (int x = 0; x < 6; ++x) {
        float sum = 0.0f;
        for (int t = 0; t < 3; ++t) sum = std::fma(row[x + t], weights[t], sum);
        EXPECT_EQ(back[4 * x], sum) << x;
        EXPECT_EQ(back[4 * x + 3], 1.0f) << x;  // a luminance filter passes alpha through
    }

    // Separable, GL_CONSTANT_BORDER, on a 4 x 3 RGBA image.
    const float rowFilter[3 * 4] = {0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 1.0f, 0.5f, 0.5f, 0.25f, -1.0f, 0.25f, 0.25f};
    const float columnFilter[3 * 4] = {1.0f, 0.5f, 2.0f, 1.0f, 2.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.5f, -1.0f, 1.0f};
    const Pixel border{0.5f, 0.25f, 1.0f, 0.0f};
    g.glSeparableFilter2D(GL_SEPARABLE_2D, GL_RGBA, 3, 3, GL_RGBA, GL_FLOAT, rowFilter, columnFilter);
    g.glConvolutionParameteri(GL_SEPARABLE_2D, GL_CONVOLUTION_BORDER_MODE, GL_CONSTANT_BORDER);
    g.glConvolutionParameterfv(GL_SEPARABLE_2D, GL_CONVOLUTION_BORDER_COLOR, border.data());
    constexpr int w = 4, h = 3;
    float image[w * h * 4];
    for (int i = 0; i < w * h * 4; ++i) image[i] = float((i * 7) % 16) / 16.0f;
    g.glEnable(GL_SEPARABLE_2D);
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, image);
    g.glDisable(GL_SEPARABLE_2D);
    float out[w * h * 4] = {};
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out);
    for (int o = 0; o < h; ++o)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                float acc = 0.0f;
                for (int k = 0; k < 3; ++k) {
                    const int y = o - 1 + k;
                    float sum = 0.0f;
                    for (int t = 0; t < 3; ++t) {
                        const int xx = x - 1 + t;
                        const bool inside = xx >= 0 && xx < w && y >= 0 && y < h;
                        const float p = inside ? image[(y * w + xx) * 4 + c] : border[size_t(c)];
                        sum = std::fma(p, rowFilter[t * 4 + c], sum);
                    }
                    acc = std::fma(columnFilter[k * 4 + c], sum, acc);
                }
                EXPECT_EQ(out[(o * w + x) * 4 + c], acc) << x << "," << o << " c" << c;
            }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Imaging, SinksStoreNothingAndTablesStayOutOfReadBacks) {
    Gl g;
    const uint8_t texels[4] = {10, 20, 30, 40};
    const float table[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t before[4] = {1, 2, 3, 4};
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, before);
    // A histogram sink counts the upload and leaves the level as it was.
    g.glHistogram(GL_HISTOGRAM, 2, GL_LUMINANCE, GL_TRUE);
    g.glEnable(GL_HISTOGRAM);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g.glDisable(GL_HISTOGRAM);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    uint8_t back[4] = {};
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(memcmp(back, before, 4), 0) << int(back[0]);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    uint32_t counts[2] = {};
    g.glGetHistogram(GL_HISTOGRAM, GL_FALSE, GL_LUMINANCE, GL_UNSIGNED_INT, counts);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(counts[0], 1u);  // red 10 / 255 lies in the lower bin
    EXPECT_EQ(counts[1], 0u);
    // A colour table in force does not touch a texture read back.
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g.glColorTable(GL_COLOR_TABLE, GL_RGBA, 1, GL_RGBA, GL_FLOAT, table);
    g.glEnable(GL_COLOR_TABLE);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(memcmp(back, texels, 4), 0);
    // An upload goes through it: a table of width 1 maps every value to its
    // one entry.
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g.glDisable(GL_COLOR_TABLE);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    for (uint8_t b : back) EXPECT_EQ(b, 128);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// Pixel transfer ahead of the imaging stages: each output component takes
// its own scale, bias and map, a luminance value through the red, green and
// blue transfers separately; components the source lacks get the defaults.
TEST_F(Imaging, ColourTransferConvertsEachComponentByItsOwnScaleBiasAndMap) {
    Gl g;
    const float luminance[2] = {0.25f, 0.5f};
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glPixelTransferf(GL_RED_SCALE, 2.0f);
    g.glPixelTransferf(GL_BLUE_BIAS, 0.5f);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 2, 1, 0, GL_LUMINANCE, GL_FLOAT, luminance);
    float back[8] = {};
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, back);
    const float expected[8] = {0.5f, 0.25f, 0.75f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(back[i], expected[i]) << i;
    // GL_MAP_COLOR: 0.5 on a map of 4 entries reads entry 2 (1.5 rounds to
    // even), 0.25 reads entry 1 (0.75 rounds to 1).
    g.glPixelTransferf(GL_RED_SCALE, 1.0f);
    g.glPixelTransferf(GL_BLUE_BIAS, 0.0f);
    const float map[4] = {0.0f, 0.125f, 0.75f, 1.0f};
    for (GLenum m : {GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G, GL_PIXEL_MAP_B_TO_B, GL_PIXEL_MAP_A_TO_A})
        g.glPixelMapfv(m, 4, map);
    g.glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
    const float rgba[4] = {0.5f, 0.25f, -0.2f, 3.0f};
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, rgba);
    g.glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, back);
    EXPECT_EQ(back[0], 0.75f);
    EXPECT_EQ(back[1], 0.125f);
    EXPECT_EQ(back[2], 0.0f);  // below 0: the first entry
    EXPECT_EQ(back[3], 1.0f);  // above 1: the last entry
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Imaging, ScaleAndBiasApplyWhileALoadRunsAndNeverOnTheWayBack) {
    Gl g;
    const float filter[3] = {0.25f, 0.5f, 1.0f};
    const float scale[4] = {2, 2, 2, 2}, bias[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    g.glConvolutionParameterfv(GL_CONVOLUTION_1D, GL_CONVOLUTION_FILTER_SCALE, scale);
    g.glConvolutionParameterfv(GL_CONVOLUTION_1D, GL_CONVOLUTION_FILTER_BIAS, bias);
    g.glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_LUMINANCE, 3, GL_LUMINANCE, GL_FLOAT, filter);
    const float none[4] = {1, 1, 1, 1}, zero[4] = {};
    g.glConvolutionParameterfv(GL_CONVOLUTION_1D, GL_CONVOLUTION_FILTER_SCALE, none);
    g.glConvolutionParameterfv(GL_CONVOLUTION_1D, GL_CONVOLUTION_FILTER_BIAS, zero);
    float back[3] = {};
    g.glGetConvolutionFilter(GL_CONVOLUTION_1D, GL_LUMINANCE, GL_FLOAT, back);
    EXPECT_EQ(back[0], 1.0f);
    EXPECT_EQ(back[1], 1.5f);
    EXPECT_EQ(back[2], 2.5f);
    GLint format = 0;
    g.glGetConvolutionParameteriv(GL_CONVOLUTION_1D, GL_CONVOLUTION_FORMAT, &format);
    EXPECT_EQ(format, GL_LUMINANCE);
    // A colour table's bias on a sub-range.
    const float entries[8] = {};
    g.glColorTable(GL_COLOR_TABLE, GL_LUMINANCE, 8, GL_LUMINANCE, GL_FLOAT, entries);
    const float bias2[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    g.glColorTableParameterfv(GL_COLOR_TABLE, GL_COLOR_TABLE_BIAS, bias2);
    const float two[2] = {0.5f, 0.125f};
    g.glColorSubTable(GL_COLOR_TABLE, 6, 2, GL_LUMINANCE, GL_FLOAT, two);
    float table[8] = {};
    g.glGetColorTable(GL_COLOR_TABLE, GL_LUMINANCE, GL_FLOAT, table);
    EXPECT_EQ(table[5], 0.0f);
    EXPECT_EQ(table[6], 0.75f);
    EXPECT_EQ(table[7], 0.375f);
    // Entries are clamped to [0, 1] as they are loaded.
    const float outside[2] = {1.5f, -0.5f};
    g.glColorSubTable(GL_COLOR_TABLE, 0, 2, GL_LUMINANCE, GL_FLOAT, outside);
    g.glGetColorTable(GL_COLOR_TABLE, GL_LUMINANCE, GL_FLOAT, table);
    EXPECT_EQ(table[0], 1.0f);
    EXPECT_EQ(table[1], 0.0f);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// The single-value forms set the border mode alone. In a context that does
// not check arguments, a four-value parameter given to them is still not
// read as four values: the one value on the caller's stack is all there is.
TEST_F(Imaging, SingleValueFormsNeverReadFourValues) {
    Gl g;
    GLContext* context = EglSession::current();
    const struct {
        const char* what;
        GLenum pname;
        GLfloat before;  // every component, as the test sets it
    } rows[] = {
        {"scale", GL_CONVOLUTION_FILTER_SCALE, 0.5f},
        {"bias", GL_CONVOLUTION_FILTER_BIAS, 0.25f},
        {"border colour", GL_CONVOLUTION_BORDER_COLOR, 0.75f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const GLfloat four[4] = {r.before, r.before, r.before, r.before};
        g.glConvolutionParameterfv(GL_CONVOLUTION_2D, r.pname, four);
        const uint32_t flags = context->contextFlags;
        context->contextFlags |= kCtxFlagNoError;
        g.glConvolutionParameterf(GL_CONVOLUTION_2D, r.pname, 2.0f);
        g.glConvolutionParameteri(GL_CONVOLUTION_2D, r.pname, 3);
        context->contextFlags = flags;
        GLfloat now[4] = {};
        g.glGetConvolutionParameterfv(GL_CONVOLUTION_2D, r.pname, now);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(now[c], r.before) << "component " << c;
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    }
    // The border mode still goes through the single-value forms unchecked.
    const uint32_t flags = context->contextFlags;
    context->contextFlags |= kCtxFlagNoError;
    g.glConvolutionParameteri(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_MODE, GL_CONSTANT_BORDER);
    context->contextFlags = flags;
    GLint mode = 0;
    g.glGetConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_MODE, &mode);
    EXPECT_EQ(mode, GLint(GL_CONSTANT_BORDER));
}

TEST_F(Imaging, CommandsRecordTheirErrorsAndKeepTheirState) {
    Gl g;
    const uint8_t data[16 * 4 * 4] = {};
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    GLint ivalue = -5;
    GLfloat fvalue[4] = {};
    uint32_t none[1] = {};
    g.glGetnHistogramARB(GL_HISTOGRAM, GL_FALSE, GL_RGB, GL_UNSIGNED_INT, 4, none);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));  // no counts yet: nothing to do
    const std::vector<Case> cases = {
        {"single-value scale", [&] { g.glConvolutionParameteri(GL_CONVOLUTION_2D, GL_CONVOLUTION_FILTER_SCALE, 1); },
         GL_INVALID_ENUM},
        {"1D filter too wide",
         [&] { g.glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, data); },
         GL_INVALID_VALUE},
        {"2D filter too wide",
         [&] { g.glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGBA, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, data); },
         GL_INVALID_VALUE},
        {"10F_11F_11F with RGBA",
         [&] {
             g.glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_RGBA, GL_UNSIGNED_INT_10F_11F_11F_REV, data);
         },
         GL_INVALID_ENUM},
        {"5_9_9_9 with RGBA",
         [&] { g.glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_RGBA, GL_UNSIGNED_INT_5_9_9_9_REV, data); },
         GL_INVALID_OPERATION},
        {"separable read of a 2D target", [&] { g.glGetConvolutionFilter(GL_SEPARABLE_2D, GL_RGBA, GL_FLOAT, fvalue); },
         GL_INVALID_ENUM},
        {"histogram of zero bins", [&] { g.glHistogram(GL_HISTOGRAM, 0, GL_RGBA, GL_FALSE); }, GL_NO_ERROR},
        {"histogram of 8192 RGBA bins", [&] { g.glHistogram(GL_HISTOGRAM, 8192, GL_RGBA, GL_FALSE); }, GL_NO_ERROR},
        {"histogram of 16384 RGBA bins", [&] { g.glHistogram(GL_HISTOGRAM, 16384, GL_RGBA, GL_FALSE); },
         GL_TABLE_TOO_LARGE},
        {"proxy of 16384 bins", [&] { g.glHistogram(GL_PROXY_HISTOGRAM, 16384, GL_RGBA, GL_FALSE); }, GL_NO_ERROR},
        {"intensity histogram", [&] { g.glHistogram(GL_HISTOGRAM, 4, GL_INTENSITY8, GL_FALSE); }, GL_INVALID_ENUM},
        {"histogram of 3 bins", [&] { g.glHistogram(GL_HISTOGRAM, 3, GL_RGB, GL_FALSE); }, GL_INVALID_VALUE},
        {"intensity colour table",
         [&] { g.glColorTable(GL_COLOR_TABLE, GL_INTENSITY8, 4, GL_LUMINANCE, GL_UNSIGNED_BYTE, data); }, GL_NO_ERROR},
        {"colour table of 6 entries",
         [&] { g.glColorTable(GL_COLOR_TABLE, GL_RGBA, 6, GL_RGBA, GL_UNSIGNED_BYTE, data); }, GL_INVALID_VALUE},
        {"texture target has no table",
         [&] { g.glColorTable(GL_TEXTURE_2D, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, data); }, GL_INVALID_ENUM},
        {"RGB table of 16384 bytes",
         [&] { g.glColorTable(GL_COLOR_TABLE, GL_RGB, 16384, GL_RGB, GL_UNSIGNED_BYTE, data); }, GL_TABLE_TOO_LARGE},
        {"RGBA proxy too large for floats",
         [&] { g.glColorTable(GL_PROXY_COLOR_TABLE, GL_RGBA, 16384, GL_RGBA, GL_FLOAT, data); }, GL_TABLE_TOO_LARGE},
        {"RGBA proxy of 16384 bytes",
         [&] { g.glColorTable(GL_PROXY_COLOR_TABLE, GL_RGBA, 16384, GL_RGBA, GL_UNSIGNED_BYTE, data); }, GL_NO_ERROR},
        {"table of 8 entries", [&] { g.glColorTable(GL_COLOR_TABLE, GL_RGBA, 8, GL_RGBA, GL_UNSIGNED_BYTE, data); },
         GL_NO_ERROR},
        {"sub-range past the end", [&] { g.glColorSubTable(GL_COLOR_TABLE, 4, 5, GL_RGBA, GL_UNSIGNED_BYTE, data); },
         GL_INVALID_VALUE},
        {"empty sub-range at the end",
         [&] { g.glColorSubTable(GL_COLOR_TABLE, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, data); }, GL_NO_ERROR},
        {"proxy table read", [&] { g.glGetColorTable(GL_PROXY_COLOR_TABLE, GL_RGBA, GL_FLOAT, fvalue); },
         GL_INVALID_ENUM},
        {"proxy table scale", [&] { g.glColorTableParameterfv(GL_PROXY_COLOR_TABLE, GL_COLOR_TABLE_SCALE, fvalue); },
         GL_INVALID_ENUM},
        {"proxy table width",
         [&] { g.glGetColorTableParameteriv(GL_PROXY_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &ivalue); }, GL_NO_ERROR},
        {"unknown histogram query", [&] { g.glGetHistogramParameteriv(GL_HISTOGRAM, GL_MINMAX_SINK, &ivalue); },
         GL_INVALID_ENUM},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(g.glGetError(), c.error) << c.what;
    }
    EXPECT_EQ(ivalue, 0);  // the unknown query writes 0
    GLint width = -1;
    g.glGetColorTableParameteriv(GL_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &width);
    EXPECT_EQ(width, 8);
    g.glGetHistogramParameteriv(GL_HISTOGRAM, GL_HISTOGRAM_WIDTH, &width);
    EXPECT_EQ(width, 0);  // the refused size left no histogram
    g.glGetHistogramParameteriv(GL_PROXY_HISTOGRAM, GL_HISTOGRAM_WIDTH, &width);
    EXPECT_EQ(width, 0);

    // Border parameters: truncated modes, integer colours scaled.
    const GLfloat mode = 33105.7f;
    g.glConvolutionParameterfv(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_MODE, &mode);
    g.glGetConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_MODE, &ivalue);
    EXPECT_EQ(ivalue, GL_CONSTANT_BORDER);
    const GLint colour[4] = {2147483647, 0, -2147483647, 5};
    g.glConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_COLOR, colour);
    g.glGetConvolutionParameterfv(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_COLOR, fvalue);
    EXPECT_EQ(fvalue[0], 1.0f);
    EXPECT_EQ(fvalue[2], -1.0f);
    EXPECT_NEAR(fvalue[3], 2.3e-9f, 1e-10f);
    GLint ints[4] = {};
    g.glGetConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_BORDER_COLOR, ints);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[2], -1);
    EXPECT_EQ(ints[3], 0);
    g.glGetConvolutionParameteriv(GL_CONVOLUTION_1D, GL_MAX_CONVOLUTION_HEIGHT, &ivalue);
    EXPECT_EQ(ivalue, 0);

    // Histogram state and its bounded read.
    GLint value = -1;
    g.glGetHistogramParameteriv(GL_HISTOGRAM, GL_HISTOGRAM_FORMAT, &value);
    EXPECT_EQ(value, 0);  // the refused size left no format
    uint32_t counts[12] = {};
    g.glHistogram(GL_HISTOGRAM, 4, GL_RGB, GL_FALSE);
    g.glGetHistogramParameteriv(GL_HISTOGRAM, GL_HISTOGRAM_FORMAT, &value);
    EXPECT_EQ(value, GL_RGB_INTEGER);
    g.glGetHistogramParameteriv(GL_HISTOGRAM, GL_HISTOGRAM_RED_SIZE, &value);
    EXPECT_EQ(value, 32);
    g.glGetHistogramParameteriv(GL_HISTOGRAM, GL_HISTOGRAM_ALPHA_SIZE, &value);
    EXPECT_EQ(value, 0);
    g.glGetnHistogramARB(GL_HISTOGRAM, GL_FALSE, GL_RGB, GL_UNSIGNED_INT, 47, counts);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));

    // Minmax start values and its unknown query.
    g.glMinmax(GL_MINMAX, GL_LUMINANCE_ALPHA, GL_FALSE);
    GLContext* c = EglSession::current();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->imaging.minmax.values[0], 3.4028235e38f);
    EXPECT_EQ(c->imaging.minmax.values[1], 3.4028235e38f);
    EXPECT_EQ(c->imaging.minmax.values[2], -3.4028235e38f);
    EXPECT_EQ(c->imaging.minmax.values[3], -3.4028235e38f);
    value = 77;
    g.glGetMinmaxParameteriv(GL_MINMAX, GL_HISTOGRAM_SINK, &value);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(value, 77);
    // A table change marks the pixel state of a compatibility context.
    c->swDirty.pixelBits = 0;
    g.glMinmax(GL_MINMAX, GL_RGB, GL_FALSE);
    EXPECT_NE(c->swDirty.pixelBits & (1u << 13), 0u);
}

// Storage that the sizes of a definition once did not cover: a separable
// filter of one row keeps width + height texels, and a filter taller than
// the convolution's 16 ring rows is left out of uploads instead of run.
TEST_F(Imaging, SeparableFiltersFitTheirStorageAndTallOnesAreLeftOut) {
    Gl g;
    // RGBA texels of 16 bytes: a 3 x 1 filter needs 64 bytes, not 48.
    const float rgbaRow[12] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, rgbaColumn[4] = {4, 4, 4, 4};
    g.glSeparableFilter2D(GL_SEPARABLE_2D, GL_RGBA, 3, 1, GL_RGBA, GL_FLOAT, rgbaRow, rgbaColumn);
    float backRow[12] = {}, backColumn[4] = {};
    g.glGetSeparableFilter(GL_SEPARABLE_2D, GL_RGBA, GL_FLOAT, backRow, backColumn, nullptr);
    EXPECT_EQ(backRow[8], 3.0f);
    EXPECT_EQ(backColumn[3], 4.0f);
    const float row[3] = {1, 2, 3};

    std::vector<float> tall(20, 0.5f);
    g.glSeparableFilter2D(GL_SEPARABLE_2D, GL_LUMINANCE, 3, 20, GL_LUMINANCE, GL_FLOAT, row, tall.data());
    g.glConvolutionParameteri(GL_SEPARABLE_2D, GL_CONVOLUTION_BORDER_MODE, GL_REPLICATE_BORDER);
    g.glEnable(GL_SEPARABLE_2D);
    std::vector<uint8_t> texels(4 * 4 * 4, 200), back(4 * 4 * 4);
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    g.glDisable(GL_SEPARABLE_2D);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, texels);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
