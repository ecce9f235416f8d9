// Samplers as values, through the GLSL front end, the shader back end and
// the simulated GPU: passed to functions, held in uniform structs, picked
// out of arrays (of arrays, of structs) at run time; the sizes of such
// samplers and of buffer textures; and the level-of-detail query, whose
// levels are those the sampler reads.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 8, kHeight = 8, kUnits = 8;

// The compatibility profile's formats, which the core header leaves out.
constexpr GLenum kAlpha8 = 0x803C, kLuminance8 = 0x8040, kLuminance8Alpha8 = 0x8045, kIntensity8 = 0x804B,
                 kAlpha8ui = 0x8D7E, kLuminance8i = 0x8D92;

const char* const kVertex =
    "#version 400 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glActiveTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexParameterf);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexImage3D);
    GL_PROC1(glTexImage1D);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexBuffer);
    GL_PROC1(glTexBufferRange);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glUniform1f);
};

class SamplerValuesEgl : public dritest::GlslDrawTest<Gl> {
protected:
    virtual const dritest::EglApi& api() const { return dritest::kEglCore45; }
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(api(), kWidth, kHeight, 1);
        if (HasFatalFailure()) return;
        const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
    }
    // Pixel (1, 1) of the window the fragment shader drew, after the
    // uniforms were set (a name starting with "f:" takes a float).
    std::vector<int> draw(const std::string& body, const std::vector<std::pair<std::string, float>>& uniforms) {
        const std::string fragment = "#version 430 core\nout vec4 colour;\n" + body;
        const GLuint p = g->program(kVertex, fragment.c_str());
        EXPECT_NE(p, 0u) << fragment;
        if (!p) return {};
        g->glUseProgram(p);
        for (const auto& [name, value] : uniforms) {
            const bool isFloat = name.compare(0, 2, "f:") == 0;
            const std::string plain = isFloat ? name.substr(2) : name;
            const GLint at = g->glGetUniformLocation(p, plain.c_str());
            EXPECT_GE(at, 0) << plain;
            if (isFloat)
                g->glUniform1f(at, value);
            else
                g->glUniform1i(at, GLint(value));
        }
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR)) << fragment;
        uint8_t px[4] = {};
        g->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2]};
    }
    // Unit k holds a 2D texture k + 1 texels wide and one high, each texel
    // red 30 (k + 1).
    void fillUnits() {
        for (int k = 0; k < kUnits; ++k) {
            GLuint t = 0;
            g->glGenTextures(1, &t);
            g->glActiveTexture(GLenum(GL_TEXTURE0 + k));
            g->glBindTexture(GL_TEXTURE_2D, t);
            std::vector<uint8_t> row;
            for (int x = 0; x <= k; ++x) row.insert(row.end(), {uint8_t(30 * (k + 1)), 0, 0, 255});
            g->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, k + 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
            g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        g->glActiveTexture(GL_TEXTURE0);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    }
};

// The unit whose texture a draw read, from the red it wrote.
int unitOf(const std::vector<int>& px) { return px.empty() ? -1 : (px[0] + 15) / 30 - 1; }

TEST_F(SamplerValuesEgl, SamplersReadTheUnitTheirValueNames) {
    fillUnits();
    if (HasFatalFailure()) return;
    struct Case {
        const char* what;
        const char* body;
        std::vector<std::pair<std::string, float>> uniforms;
        int unit;
    };
    const Case kCases[] = {
        {"a sampler parameter",
         "uniform sampler2D a, b;\n"
         "vec4 pick(sampler2D s) { return texture(s, vec2(0.5)); }\n"
         "void main() { colour = pick(b) + texture(a, vec2(0.5)) * 0.0; }\n",
         {{"a", 1}, {"b", 2}},
         2},
        {"a parameter array picked at run time",
         "uniform sampler2D m[3];\nuniform int i;\n"
         "vec4 pick(sampler2D s[3], int k) { return texture(s[k], vec2(0.5)); }\n"
         "void main() { colour = pick(m, i); }\n",
         {{"m[0]", 3}, {"m[1]", 4}, {"m[2]", 5}, {"i", 2}},
         5},
        {"a sampler member of a uniform struct",
         "struct S { float f; sampler2D t; };\nuniform S s;\n"
         "void main() { colour = texture(s.t, vec2(0.5)) * s.f; }\n",
         {{"s.t", 6}, {"f:s.f", 1.0f}},
         6},
        {"a struct parameter",
         "struct S { float f; sampler2D t; };\nuniform S s;\n"
         "vec4 pick(S x) { return texture(x.t, vec2(0.5)) * x.f; }\n"
         "void main() { colour = pick(s); }\n",
         {{"s.t", 3}, {"f:s.f", 1.0f}},
         3},
        {"an array of structs and their sampler arrays picked at run time",
         "struct S { float f; sampler2D t[2]; };\nuniform S s[2];\nuniform int i, j;\n"
         "void main() { colour = texture(s[i].t[j], vec2(0.5)) * s[i].f; }\n",
         {{"s[0].t[0]", 1},
          {"s[0].t[1]", 2},
          {"s[1].t[0]", 3},
          {"s[1].t[1]", 4},
          {"f:s[0].f", 0.0f},
          {"f:s[1].f", 1.0f},
          {"i", 1},
          {"j", 0}},
         3},
        {"an array of arrays picked at run time",
         "uniform sampler2D m[2][2];\nuniform int i, j;\n"
         "void main() { colour = texture(m[i][j], vec2(0.5)); }\n",
         {{"m[0][0]", 1}, {"m[0][1]", 2}, {"m[1][0]", 3}, {"m[1][1]", 7}, {"i", 1}, {"j", 1}},
         7},
        {"the size of a sampler picked at run time",
         "uniform sampler2D m[3];\nuniform int i;\n"
         "void main() { colour = vec4(float(textureSize(m[i], 0).x) * 30.0 / 255.0, 0.0, 0.0, 1.0); }\n",
         {{"m[0]", 1}, {"m[1]", 6}, {"m[2]", 2}, {"i", 1}},
         6},
    };
    for (const Case& c : kCases) EXPECT_EQ(unitOf(draw(c.body, c.uniforms)), c.unit) << c.what;
}

// Every stage numbers the samplers it reads from texture slot 0: a fragment
// shader's samplers after sixteen vertex samplers (the vertex stage's limit)
// take the fragment stage's first slots, and each reads the unit its value
// names. Numbered across the program, they would take slots 16 and 17, past
// the stage's sixteen.
TEST_F(SamplerValuesEgl, EachStageNumbersItsOwnSamplers) {
    fillUnits();
    if (HasFatalFailure()) return;
    const char* const vertex =
        "#version 400 core\n"
        "layout(location = 0) in vec2 position;\n"
        "uniform sampler2D v[16];\nuniform int pick;\n"
        "out vec4 fromVertex;\n"
        "void main() {\n"
        "    vec4 s = vec4(0.0);\n"
        "    for (int k = 0; k < 16; ++k) s += textureLod(v[k], vec2(0.5), 0.0) * (k == pick ? 1.0 : 0.0);\n"
        "    fromVertex = s;\n"
        "    gl_Position = vec4(position, 0.0, 1.0);\n"
        "}\n";
    const char* const fragment =
        "#version 400 core\n"
        "uniform sampler2D f[2];\n"
        "in vec4 fromVertex;\nout vec4 colour;\n"
        "void main() { colour = vec4(texture(f[1], vec2(0.5)).r, fromVertex.r, texture(f[0], vec2(0.5)).r, 1.0); }\n";
    const GLuint p = g->program(vertex, fragment);
    ASSERT_NE(p, 0u) << "the program did not link";
    g->glUseProgram(p);
    for (int k = 0; k < 16; ++k)
        g->glUniform1i(g->glGetUniformLocation(p, ("v[" + std::to_string(k) + "]").c_str()), k % kUnits);
    g->glUniform1i(g->glGetUniformLocation(p, "pick"), 13);  // unit 5
    g->glUniform1i(g->glGetUniformLocation(p, "f[0]"), 1);
    g->glUniform1i(g->glGetUniformLocation(p, "f[1]"), 6);
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    uint8_t px[4] = {};
    g->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(unitOf({px[0], 0, 0}), 6) << "the fragment stage's second sampler";
    EXPECT_EQ(unitOf({px[1], 0, 0}), 5) << "the vertex stage's picked sampler";
    EXPECT_EQ(unitOf({px[2], 0, 0}), 1) << "the fragment stage's first sampler";
}

// Each texture unit filters with its own state when its sampler is picked
// at run time: two textures of texels red 0 and 240, the first unit's
// nearest, the second's linear, read between the texels.
TEST_F(SamplerValuesEgl, PickedSamplersFilterWithTheirUnitsState) {
    const uint8_t texels[] = {0, 0, 0, 255, 240, 0, 0, 255};
    for (int k = 0; k < 2; ++k) {
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glActiveTexture(GLenum(GL_TEXTURE0 + k));
        g->glBindTexture(GL_TEXTURE_2D, t);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        const GLint filter = k == 0 ? GL_NEAREST : GL_LINEAR;
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    }
    g->glActiveTexture(GL_TEXTURE0);
    const std::string body =
        "uniform sampler2D m[2];\nuniform int i;\n"
        "void main() { colour = texture(m[i], vec2(0.5)); }\n";
    for (const auto& [i, red] : {std::pair{0, 240}, std::pair{1, 120}}) {
        const std::vector<int> px = draw(body, {{"m[0]", 0}, {"m[1]", 1}, {"i", float(i)}});
        ASSERT_EQ(px.size(), 3u);
        EXPECT_NEAR(px[0], red, 2) << "unit " << i;
    }
}

// Each wrap mode reads the texel GL names for it: a texture of two texels,
// red 0 and 240, read nearest outside 0..1.
TEST_F(SamplerValuesEgl, WrapModesReadTheTexelsGlNames) {
    const uint8_t texels[] = {0, 0, 0, 255, 240, 0, 0, 255};
    GLuint t = 0;
    g->glGenTextures(1, &t);
    g->glBindTexture(GL_TEXTURE_2D, t);
    g->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    struct Case {
        const char* what;
        GLint wrap;
        float s;
        int red;
    };
    const Case kCases[] = {
        {"repeat", GL_REPEAT, -0.25f, 240},
        {"mirrored repeat", GL_MIRRORED_REPEAT, 1.75f, 0},
        {"clamp to the edge", GL_CLAMP_TO_EDGE, -0.25f, 0},
        {"mirror clamp to the edge, mirrored", GL_MIRROR_CLAMP_TO_EDGE, -0.25f, 0},
        {"mirror clamp to the edge, clamped", GL_MIRROR_CLAMP_TO_EDGE, -1.25f, 240},
    };
    const std::string body =
        "uniform sampler2D m;\nuniform float s;\n"
        "void main() { colour = texture(m, vec2(s, 0.5)); }\n";
    for (const Case& c : kCases) {
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.wrap);
        const std::vector<int> px = draw(body, {{"m", 0}, {"f:s", c.s}});
        ASSERT_EQ(px.size(), 3u) << c.what;
        EXPECT_NEAR(px[0], c.red, 2) << c.what;
    }
}

TEST_F(SamplerValuesEgl, BufferTexturesAnswerTheirTexelCount) {
    struct Case {
        const char* sampler;
        GLenum format;
        int texels;
    };
    const Case kCases[] = {{"samplerBuffer", GL_R8, 5},
                           {"isamplerBuffer", GL_R32I, 3},
                           {"usamplerBuffer", GL_RG32UI, 7},
                           {"samplerBuffer", GL_RGB32F, 5}};
    const std::vector<uint8_t> bytes(64, 1);
    for (const Case& c : kCases) {
        const int texelBytes = c.format == GL_R8 ? 1 : c.format == GL_R32I ? 4 : c.format == GL_RG32UI ? 8 : 12;
        const GLuint storage = g->buffer(GL_TEXTURE_BUFFER, c.texels * texelBytes, bytes.data());
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_BUFFER, t);
        g->glTexBuffer(GL_TEXTURE_BUFFER, c.format, storage);
        const std::string body =
            std::string("uniform ") + c.sampler +
            " b;\n"
            "void main() { colour = vec4(float(textureSize(b)) * 30.0 / 255.0, 0.0, 0.0, 1.0); }\n";
        EXPECT_EQ(unitOf(draw(body, {{"b", 0}})), c.texels - 1) << c.sampler;
    }
}

// A three-component 32-bit buffer texture: a fetch reads the three words
// of its texel, over the whole buffer and over a range that starts past
// the buffer's first texels.
TEST_F(SamplerValuesEgl, ThreeComponentBufferTexelsAreFetchedWhole) {
    GLint alignment = 0;
    g->glGetIntegerv(GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT, &alignment);
    ASSERT_GT(alignment, 0);
    struct Case {
        const char* sampler;
        GLenum format;
        bool range;
    };
    const Case kCases[] = {{"samplerBuffer", GL_RGB32F, false},   {"isamplerBuffer", GL_RGB32I, false},
                           {"usamplerBuffer", GL_RGB32UI, false}, {"samplerBuffer", GL_RGB32F, true},
                           {"usamplerBuffer", GL_RGB32UI, true},  {"usamplerBuffer", GL_RGBA32UI, true}};
    for (const Case& c : kCases) {
        // Word w of the buffer holds w; texel k of the texture starts at
        // word 3k (4k for four components) of what it sees.
        const int per = c.format == GL_RGBA32UI ? 4 : 3;
        const int words = alignment / 4 + 4 * 8;
        std::vector<uint32_t> data(size_t(words), 0);
        for (int w = 0; w < words; ++w) {
            const float f = float(w);
            if (c.format == GL_RGB32F)
                memcpy(&data[size_t(w)], &f, 4);
            else
                data[size_t(w)] = uint32_t(w);
        }
        const GLuint storage = g->buffer(GL_TEXTURE_BUFFER, GLsizeiptr(data.size() * 4), data.data());
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_BUFFER, t);
        if (c.range)
            g->glTexBufferRange(GL_TEXTURE_BUFFER, c.format, storage, alignment, per * 4 * 4);
        else
            g->glTexBuffer(GL_TEXTURE_BUFFER, c.format, storage);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR)) << c.sampler;
        const std::string body = std::string("uniform ") + c.sampler +
                                 " b;\n"
                                 "void main() { colour = vec4(vec3(texelFetch(b, 2).xyz) / 255.0, 1.0); }\n";
        const int first = (c.range ? alignment / 4 : 0) + 2 * per;
        EXPECT_EQ(draw(body, {{"b", 0}}), (std::vector<int>{first, first + 1, first + 2}))
            << c.sampler << (c.range ? " over a range" : "");
        g->glDeleteTextures(1, &t);
    }
}

// Explicit gradients pick the level from the texel extent they span: a 1D
// array's second size is its layer count, which no gradient spans. Level k
// of every texture is green 40 k; a gradient of two texels reads level 1.
TEST_F(SamplerValuesEgl, GradientsPickTheLevelOverTheAxesTheyHave) {
    struct Case {
        GLenum target;
        const char* sampler;
        const char* coords;
        const char* gradient;
    };
    const Case kCases[] = {
        {GL_TEXTURE_1D_ARRAY, "sampler1DArray", "vec2(0.5, 3.0)", "2.0 / 64.0"},
        {GL_TEXTURE_2D_ARRAY, "sampler2DArray", "vec3(0.5, 0.5, 3.0)", "vec2(2.0 / 64.0, 0.0)"},
        {GL_TEXTURE_1D, "sampler1D", "0.5", "2.0 / 64.0"},
    };
    constexpr int kLayers = 128;
    for (const Case& c : kCases) {
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(c.target, t);
        for (int level = 0, size = 64; size; ++level, size /= 2) {
            const int rows = c.target == GL_TEXTURE_1D ? 1 : c.target == GL_TEXTURE_1D_ARRAY ? kLayers : size;
            const int layers = c.target == GL_TEXTURE_2D_ARRAY ? kLayers : 1;
            const std::vector<uint8_t> texels = [&] {
                std::vector<uint8_t> v;
                for (int k = 0; k < size * rows * layers; ++k) v.insert(v.end(), {0, uint8_t(40 * level), 0, 255});
                return v;
            }();
            if (c.target == GL_TEXTURE_2D_ARRAY)
                g->glTexImage3D(c.target, level, GL_RGBA8, size, size, layers, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                texels.data());
            else if (c.target == GL_TEXTURE_1D_ARRAY)
                g->glTexImage2D(c.target, level, GL_RGBA8, size, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            else
                g->glTexImage1D(c.target, level, GL_RGBA8, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        }
        g->glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR)) << c.sampler;
        const std::string body = std::string("uniform ") + c.sampler +
                                 " s;\n"
                                 "void main() { colour = textureGrad(s, " +
                                 c.coords + ", " + c.gradient + ", " + c.gradient + "); }\n";
        const std::vector<int> px = draw(body, {{"s", 0}});
        ASSERT_EQ(px.size(), 3u) << c.sampler;
        EXPECT_EQ(px[1], 40) << c.sampler << " reads level " << px[1] / 40.0;
        g->glDeleteTextures(1, &t);
    }
}

// The same in a compatibility context, whose buffer textures take the
// alpha, luminance and intensity formats too.
class SamplerValuesCompatEgl : public SamplerValuesEgl {
protected:
    const dritest::EglApi& api() const override { return dritest::kEglCompat; }
};

// Each legacy buffer format spreads its stored channels as a texture image
// of the format would: alpha alone, luminance into red, green and blue,
// intensity into all four.
TEST_F(SamplerValuesCompatEgl, LegacyBufferFormatsReadAsTheirBaseFormat) {
    struct Case {
        const char* sampler;
        GLenum format;
        std::vector<int> rba;  // red, blue and alpha of texel 2
    };
    const Case kCases[] = {
        {"samplerBuffer", kAlpha8, {0, 0, 30}},       {"samplerBuffer", kLuminance8, {30, 30, 255}},
        {"samplerBuffer", kIntensity8, {30, 30, 30}}, {"samplerBuffer", kLuminance8Alpha8, {50, 50, 60}},
        {"usamplerBuffer", kAlpha8ui, {0, 0, 30}},    {"isamplerBuffer", kLuminance8i, {30, 30, 1}}};
    const uint8_t bytes[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    for (const Case& c : kCases) {
        const GLuint storage = g->buffer(GL_TEXTURE_BUFFER, sizeof bytes, bytes);
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_BUFFER, t);
        g->glTexBuffer(GL_TEXTURE_BUFFER, c.format, storage);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR)) << std::hex << c.format;
        // An integer one reads as a count; its alpha one is 1.
        const bool integer = c.sampler[0] != 's';
        const std::string body = std::string("uniform ") + c.sampler +
                                 " b;\n"
                                 "void main() { vec4 t = vec4(texelFetch(b, 2)); colour = vec4(t.rba" +
                                 (integer ? " / 255.0" : "") + ", 1.0); }\n";
        EXPECT_EQ(draw(body, {{"b", 0}}), c.rba) << std::hex << c.format;
        g->glDeleteTextures(1, &t);
    }
}

// A 64 by 64 texture drawn over the 8 by 8 window reads level 3 by its
// derivatives; level k's texels are green 40 k.
TEST_F(SamplerValuesEgl, LevelOfDetailQueriesGiveTheLevelsTheSamplerReads) {
    GLuint t = 0;
    g->glGenTextures(1, &t);
    g->glBindTexture(GL_TEXTURE_2D, t);
    for (int level = 0, size = 64; size; ++level, size /= 2) {
        std::vector<uint8_t> texels;
        for (int k = 0; k < size * size; ++k) texels.insert(texels.end(), {0, uint8_t(40 * level), 0, 255});
        g->glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    struct Case {
        const char* what;
        GLint minFilter;
        float bias, maxLod;
        float x, y;  // the level read and the level the derivatives give
    };
    const Case kCases[] = {
        {"linear, no bias", GL_LINEAR_MIPMAP_LINEAR, 0.0f, 1000.0f, 3.0f, 3.0f},
        {"linear, a bias", GL_LINEAR_MIPMAP_LINEAR, -1.5f, 1000.0f, 1.5f, 1.5f},
        {"linear, the largest level clamped", GL_LINEAR_MIPMAP_LINEAR, 0.0f, 2.0f, 2.0f, 3.0f},
        {"no mipmaps", GL_LINEAR, 0.0f, 1000.0f, 0.0f, 3.0f},
        {"nearest level, a bias", GL_NEAREST_MIPMAP_NEAREST, -1.25f, 1000.0f, 2.0f, 1.75f},
        {"nearest level, rounded down", GL_LINEAR_MIPMAP_NEAREST, -1.75f, 1000.0f, 1.0f, 1.25f},
    };
    const std::string body =
        "uniform sampler2D s;\nuniform float bias;\n"
        "void main() {\n"
        "    vec2 uv = gl_FragCoord.xy / 8.0;\n"
        "    vec2 lod = textureQueryLod(s, uv);\n"
        "    // The level read: the sample equals the one at the level x names\n"
        "    // (the texture's bias applies to both).\n"
        "    bool same = all(lessThan(abs(texture(s, uv) - textureLod(s, uv, lod.x - bias)), vec4(0.01)));\n"
        "    colour = vec4(lod.x * 40.0 / 255.0, (lod.y + 1.0) * 40.0 / 255.0, same ? 1.0 : 0.0, 1.0);\n"
        "}\n";
    for (const Case& c : kCases) {
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.minFilter);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        g->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, c.bias);
        g->glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, c.maxLod);
        const std::vector<int> px = draw(body, {{"s", 0}, {"f:bias", c.bias}});
        ASSERT_EQ(px.size(), 3u) << c.what;
        EXPECT_NEAR(px[0] / 40.0, c.x, 0.05) << c.what;
        EXPECT_NEAR(px[1] / 40.0 - 1.0, c.y, 0.05) << c.what;
        EXPECT_EQ(px[2], 255) << c.what;
    }
}

}  // namespace
