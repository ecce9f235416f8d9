// Images of GL_EXT_shader_image_load_store in a compatibility context: a
// fragment shader of GLSL 1.50 that requires the extension adds to a
// counter image with imageAtomicAdd and stores through images declared by
// texel size (size1x32, size4x32, size1x16), on units bound with
// glBindImageTextureEXT; a second draw loads each back and stores what it
// read into a fourth image. The textures read back hold the values each
// pixel wrote.
#include <cstdint>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 8, kHeight = 4, kPixels = kWidth * kHeight;

const char* const kVertex =
    "#version 150\n"
    "in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

const char* const kStores =
    "#version 150\n"
    "#extension GL_EXT_shader_image_load_store : require\n"
    "layout(size1x32) coherent uniform uimage2D counts;\n"
    "layout(size4x32) uniform image2D colours;\n"
    "layout(size1x16) volatile restrict uniform iimage2D shorts;\n"
    "out vec4 c;\n"
    "void main() {\n"
    "    ivec2 p = ivec2(gl_FragCoord.xy);\n"
    "    uint before = imageAtomicAdd(counts, p, uint(p.x + 8 * p.y));\n"
    "    imageStore(colours, p, vec4(vec2(p), float(before), 0.5));\n"
    "    imageStore(shorts, p, ivec4(-p.x - 1));\n"
    "    memoryBarrier();\n"
    "    c = vec4(1.0);\n"
    "}\n";

const char* const kLoads =
    "#version 150\n"
    "#extension GL_EXT_shader_image_load_store : require\n"
    "layout(size1x32) uniform uimage2D counts;\n"
    "layout(size4x32) uniform image2D colours;\n"
    "layout(size1x16) uniform iimage2D shorts;\n"
    "layout(size4x32) uniform image2D result;\n"
    "out vec4 c;\n"
    "void main() {\n"
    "    ivec2 p = ivec2(gl_FragCoord.xy);\n"
    "    vec4 colour = imageLoad(colours, p);\n"
    "    imageStore(result, p, vec4(colour.x + 10.0 * colour.y, colour.z + colour.w,\n"
    "                               float(imageLoad(shorts, p).x), float(imageLoad(counts, p).x)));\n"
    "    c = vec4(1.0);\n"
    "}\n";

using BindImageTextureExt = void (*)(GLuint, GLuint, GLint, GLboolean, GLint, GLenum, GLint);

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glMemoryBarrier);
    GL_PROC1(glGetStringi);
    GL_PROC1(glGetIntegerv);
    GL_PROC(BindImageTextureExt, glBindImageTextureEXT);
};

class ExtImageLoadStore : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kWidth, kHeight, 1);
    }

    bool listed(const char* name) const {
        GLint count = 0;
        g->glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            if (std::string(reinterpret_cast<const char*>(g->glGetStringi(GL_EXTENSIONS, i))) == name) return true;
        return false;
    }
    // A kWidth x kHeight texture of the format holding the texels given,
    // bound to the image unit for reading and writing.
    GLuint image(GLuint unit, GLenum internal, GLenum format, GLenum type, const void* texels) const {
        GLuint t = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_2D, t);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), kWidth, kHeight, 0, format, type, texels);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g->glBindImageTextureEXT(unit, t, 0, GL_FALSE, 0, GL_READ_WRITE, GLint(internal));
        return t;
    }
    GLuint linked(const char* fragment) const {
        const GLuint vs = g->shader(GL_VERTEX_SHADER, kVertex), fs = g->shader(GL_FRAGMENT_SHADER, fragment);
        if (!vs || !fs) return 0;
        const GLuint p = g->glCreateProgram();
        g->glAttachShader(p, vs);
        g->glAttachShader(p, fs);
        g->glBindAttribLocation(p, 0, "position");
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }
    void draw(GLuint program, const std::vector<std::pair<const char*, GLint>>& units) const {
        g->glUseProgram(program);
        for (const auto& [name, unit] : units) g->glUniform1i(g->glGetUniformLocation(program, name), unit);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
    }
};

TEST_F(ExtImageLoadStore, StoresAndAtomicsReadBackThroughSizedImages) {
    ASSERT_TRUE(listed("GL_EXT_shader_image_load_store"));
    ASSERT_NE(g->glBindImageTextureEXT, nullptr);
    const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);

    std::vector<uint32_t> counts(kPixels);
    for (int i = 0; i < kPixels; ++i) counts[i] = 100u + uint32_t(i);
    const std::vector<float> zeros(kPixels * 4, 0.0f);
    const std::vector<int16_t> shortZeros(kPixels, 0);
    const GLuint countImage = image(0, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, counts.data());
    const GLuint colourImage = image(1, GL_RGBA32F, GL_RGBA, GL_FLOAT, zeros.data());
    const GLuint shortImage = image(2, GL_R16I, GL_RED_INTEGER, GL_SHORT, shortZeros.data());
    const GLuint resultImage = image(3, GL_RGBA32F, GL_RGBA, GL_FLOAT, zeros.data());
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));

    const GLuint stores = linked(kStores), loads = linked(kLoads);
    ASSERT_NE(stores, 0u);
    ASSERT_NE(loads, 0u);
    draw(stores, {{"counts", 0}, {"colours", 1}, {"shorts", 2}});
    g->glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    draw(loads, {{"counts", 0}, {"colours", 1}, {"shorts", 2}, {"result", 3}});
    g->glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    g->glFinish();

    std::vector<uint32_t> gotCounts(kPixels);
    g->glBindTexture(GL_TEXTURE_2D, countImage);
    g->glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, gotCounts.data());
    std::vector<int16_t> gotShorts(kPixels);
    g->glBindTexture(GL_TEXTURE_2D, shortImage);
    g->glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_SHORT, gotShorts.data());
    std::vector<float> gotColours(kPixels * 4), gotResult(kPixels * 4);
    g->glBindTexture(GL_TEXTURE_2D, colourImage);
    g->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, gotColours.data());
    g->glBindTexture(GL_TEXTURE_2D, resultImage);
    g->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, gotResult.data());
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));

    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const int i = y * kWidth + x;
            const uint32_t before = 100u + uint32_t(i), after = before + uint32_t(x + 8 * y);
            EXPECT_EQ(gotCounts[i], after);
            EXPECT_EQ(gotShorts[i], int16_t(-x - 1));
            EXPECT_EQ(gotColours[i * 4 + 0], float(x));
            EXPECT_EQ(gotColours[i * 4 + 1], float(y));
            EXPECT_EQ(gotColours[i * 4 + 2], float(before));
            EXPECT_EQ(gotColours[i * 4 + 3], 0.5f);
            EXPECT_EQ(gotResult[i * 4 + 0], float(x + 10 * y));
            EXPECT_EQ(gotResult[i * 4 + 1], float(before) + 0.5f);
            EXPECT_EQ(gotResult[i * 4 + 2], float(-x - 1));
            EXPECT_EQ(gotResult[i * 4 + 3], float(after));
        }
}

}  // namespace
