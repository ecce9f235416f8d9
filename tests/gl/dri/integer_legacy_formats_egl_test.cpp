// The alpha, luminance, intensity and luminance-alpha integer formats of
// GL_EXT_texture_integer in a compatibility context, through libgbm and EGL
// with the GLSL front end, the shader back end and the simulated GPU
// drawing: each takes its own client layout (GL_ALPHA_INTEGER_EXT and the
// luminance ones were refused), reads back spread as GL spreads its kind
// (they read as red, or red and green, before), and a border colour takes
// the format of the level defined last on the texture.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 4;

constexpr GLenum kAlpha8I = 0x8D90, kAlpha16UI = 0x8D78, kLuminance16UI = 0x8D7A, kIntensity32I = 0x8D85,
                 kIntensity16I = 0x8D8B, kLuminanceAlpha8I = 0x8D93, kLuminanceAlpha8UI = 0x8D81,
                 kLuminanceAlpha32I = 0x8D87;
constexpr GLenum kAlphaInteger = 0x8D97, kLuminanceInteger = 0x8D9C, kLuminanceAlphaInteger = 0x8D9D;

const char* const kVertex =
    "#version 130\n"
    "in vec2 position;\n"
    "out vec2 at;\n"
    "void main() { at = position * 2.0; gl_Position = vec4(position, 0.0, 1.0); }\n";
// Texel values of 0 to 8 as eighths of the colour; the coordinates run
// from -2 to 2 across the window, the texture sits in [0, 1].
const char* const kSigned =
    "#version 130\n"
    "uniform isampler2D t;\n"
    "in vec2 at;\n"
    "void main() { gl_FragColor = vec4(texture(t, at)) / 8.0; }\n";
const char* const kUnsigned =
    "#version 130\n"
    "uniform usampler2D t;\n"
    "in vec2 at;\n"
    "void main() { gl_FragColor = vec4(texture(t, at)) / 8.0; }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexParameterIiv);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glFramebufferRenderbuffer);
};

class IntegerLegacyFormatsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openWindow(dritest::kEglCompat, kSize * 4, kSize * 4, 0.0f));
        // An RGBA target: the window's alpha may be none of its own.
        GLuint fb = 0, rb = 0;
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glGenRenderbuffers(1, &rb);
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize * 4, kSize * 4);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        for (int k = 0; k < 2; ++k) {
            const GLuint vs = g->shader(GL_VERTEX_SHADER, kVertex);
            const GLuint fs = g->shader(GL_FRAGMENT_SHADER, k ? kUnsigned : kSigned);
            programs[k] = g->glCreateProgram();
            g->glAttachShader(programs[k], vs);
            g->glAttachShader(programs[k], fs);
            g->glBindAttribLocation(programs[k], 0, "position");
            g->glLinkProgram(programs[k]);
            GLint ok = 0;
            g->glGetProgramiv(programs[k], GL_LINK_STATUS, &ok);
            ASSERT_EQ(ok, 1);
        }
        const float xy[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glGenTextures(1, &texture);
        g->glBindTexture(GL_TEXTURE_2D, texture);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }

    // Draws the texture and reads the pixel at (x, y) back in eighths.
    std::vector<int> eighthsAt(bool unsignedTexture, int x, int y) {
        g->glUseProgram(programs[unsignedTexture ? 1 : 0]);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        g->glFinish();
        uint8_t px[4] = {};
        g->glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        std::vector<int> out;
        for (uint8_t v : px) out.push_back((int(v) * 8 + 127) / 255);
        return out;
    }

    GLuint programs[2] = {};
    GLuint texture = 0;
};

// Every texel holds 3 and, where the kind has two, 5 for its second.
TEST_F(IntegerLegacyFormatsEgl, EachKindReadsAsGLSpreadsIt) {
    const struct {
        GLenum internal, format, type;
        bool unsignedTexture;
        std::vector<int> expected;
    } kCases[] = {
        {kAlpha8I, kAlphaInteger, GL_BYTE, false, {0, 0, 0, 3}},
        {kAlpha16UI, kAlphaInteger, GL_UNSIGNED_SHORT, true, {0, 0, 0, 3}},
        // Luminance's alpha is the integer one, not 1.0's bits.
        {kLuminance16UI, kLuminanceInteger, GL_UNSIGNED_SHORT, true, {3, 3, 3, 1}},
        {kIntensity32I, GL_RED_INTEGER, GL_INT, false, {3, 3, 3, 3}},
        {kLuminanceAlpha8UI, kLuminanceAlphaInteger, GL_UNSIGNED_BYTE, true, {3, 3, 3, 5}},
        {kLuminanceAlpha32I, kLuminanceAlphaInteger, GL_INT, false, {3, 3, 3, 5}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.internal);
        const int channels = c.format == kLuminanceAlphaInteger ? 2 : 1;
        const size_t bytes = c.type == GL_INT ? 4 : c.type == GL_UNSIGNED_SHORT ? 2 : 1;
        std::vector<uint8_t> data(size_t(kSize * kSize * channels) * bytes);
        for (size_t k = 0; k < data.size() / bytes; ++k) data[k * bytes] = k % size_t(channels) ? 5 : 3;
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internal), kSize, kSize, 0, c.format, c.type, data.data());
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        // The middle of the window reads inside the texture.
        EXPECT_EQ(eighthsAt(c.unsignedTexture, kSize * 2 + 1, kSize * 2 + 1), c.expected);
    }
}

// One texture holding an RGBA level, then a luminance-alpha one, then an
// intensity one, its border set once: the border was laid out for the RGBA
// level still (the luminance-alpha texture read the border's green as its
// alpha) and the intensity one's read 0.
TEST_F(IntegerLegacyFormatsEgl, TheBorderFollowsTheFormatOfTheLevelDefinedLast) {
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const GLint border[4] = {2, 6, 7, 4};
    g->glTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    const std::vector<int32_t> data(size_t(kSize * kSize * 4), 1);
    const struct {
        GLenum internal, format;
        std::vector<int> expected;
    } kLevels[] = {
        {GL_RGBA8I, GL_RGBA_INTEGER, {2, 6, 7, 4}},
        {kLuminanceAlpha8I, kLuminanceAlphaInteger, {2, 2, 2, 4}},
        {kIntensity16I, GL_RED_INTEGER, {2, 2, 2, 2}},
    };
    for (const auto& c : kLevels) {
        SCOPED_TRACE(testing::Message() << std::hex << c.internal);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internal), kSize, kSize, 0, c.format, GL_INT, data.data());
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        // The lower left corner reads outside the texture.
        EXPECT_EQ(eighthsAt(false, 0, 0), c.expected);
    }
}

}  // namespace
