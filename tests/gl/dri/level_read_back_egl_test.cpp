// Levels and framebuffers read back through libgbm and EGL in a
// compatibility context: every legal pair of a level's format and a read's
// format comes back (16-bit colour, the stencil of stencil and packed
// depth-stencil levels, depth as any integer or float type), converted as
// GL converts it.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glGetTexImage);
    GL_PROC1(glReadPixels);
    GL_PROC1(glClear);
    GL_PROC1(glClearDepth);
    GL_PROC1(glPixelStorei);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
};

class LevelReadBack : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        ASSERT_NE(EglSession::current(), nullptr);
    }
    // A new 2 x 2 texture bound to GL_TEXTURE_2D with level 0 given.
    static GLuint level(const Gl& g, GLint internal, GLenum format, GLenum type, const void* data) {
        GLuint t = 0;
        g.glGenTextures(1, &t);
        g.glBindTexture(GL_TEXTURE_2D, t);
        g.glTexImage2D(GL_TEXTURE_2D, 0, internal, 2, 2, 0, format, type, data);
        return t;
    }
};

// Levels read in a format GL allows for them: the bytes of the level's own
// data come back (stencil indexes from a packed level's low byte or second
// word), and no error is recorded.
TEST_F(LevelReadBack, EveryLegalLevelAndReadFormatPairComesBack) {
    const Gl g;
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint16_t rgb565[4] = {0xF800, 0x07E0, 0x001F, 0x1234};
    const uint8_t stencil8[4] = {0x5a, 0x77, 0x00, 0xFF};
    const uint32_t d24s8[4] = {0xFFFFFF5a, 0x80000077, 0x00000000, 0x123456FF};
    const uint32_t d32fs8[8] = {0x3F800000, 0x5a, 0x3F000000, 0x77, 0, 0, 0x3E800000, 0xFF};
    struct Case {
        const char* what;
        GLint internal;
        GLenum format, type;
        const void* data;
        GLenum readFormat, readType;
        std::vector<uint8_t> expect;
    } const cases[] = {
        {"RGB565 as 5_6_5",
         GL_RGB565,
         GL_RGB,
         GL_UNSIGNED_SHORT_5_6_5,
         rgb565,
         GL_RGB,
         GL_UNSIGNED_SHORT_5_6_5,
         {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x34, 0x12}},
        {"RGB565 as bytes",
         GL_RGB565,
         GL_RGB,
         GL_UNSIGNED_SHORT_5_6_5,
         rgb565,
         GL_RGB,
         GL_UNSIGNED_BYTE,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 16, 69, 165}},
        {"STENCIL_INDEX8 as stencil",
         GL_STENCIL_INDEX8,
         GL_STENCIL_INDEX,
         GL_UNSIGNED_BYTE,
         stencil8,
         GL_STENCIL_INDEX,
         GL_UNSIGNED_BYTE,
         {0x5a, 0x77, 0x00, 0xFF}},
        {"DEPTH24_STENCIL8 as stencil",
         GL_DEPTH24_STENCIL8,
         GL_DEPTH_STENCIL,
         GL_UNSIGNED_INT_24_8,
         d24s8,
         GL_STENCIL_INDEX,
         GL_UNSIGNED_BYTE,
         {0x5a, 0x77, 0x00, 0xFF}},
        {"DEPTH32F_STENCIL8 as stencil",
         GL_DEPTH32F_STENCIL8,
         GL_DEPTH_STENCIL,
         GL_FLOAT_32_UNSIGNED_INT_24_8_REV,
         d32fs8,
         GL_STENCIL_INDEX,
         GL_UNSIGNED_BYTE,
         {0x5a, 0x77, 0x00, 0xFF}},
        {"DEPTH24_STENCIL8 depth as bytes",
         GL_DEPTH24_STENCIL8,
         GL_DEPTH_STENCIL,
         GL_UNSIGNED_INT_24_8,
         d24s8,
         GL_DEPTH_COMPONENT,
         GL_UNSIGNED_BYTE,
         {255, 128, 0, 18}},
        {"DEPTH32F_STENCIL8 depth as bytes",
         GL_DEPTH32F_STENCIL8,
         GL_DEPTH_STENCIL,
         GL_FLOAT_32_UNSIGNED_INT_24_8_REV,
         d32fs8,
         GL_DEPTH_COMPONENT,
         GL_UNSIGNED_BYTE,
         {255, 128, 0, 64}},
    };
    for (const Case& c : cases) {
        level(g, c.internal, c.format, c.type, c.data);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << c.what;
        std::vector<uint8_t> out(c.expect.size() + 4, 0xEE);
        g.glGetTexImage(GL_TEXTURE_2D, 0, c.readFormat, c.readType, out.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << c.what;
        for (size_t i = 0; i < c.expect.size(); ++i) EXPECT_NEAR(out[i], c.expect[i], 1) << c.what << " byte " << i;
        EXPECT_EQ(out[c.expect.size()], 0xEE) << c.what << ": written past the image";
    }
}

// Depth read as every integer and float type: the value converted to the
// type's range, from a level and from a framebuffer object alike.
TEST_F(LevelReadBack, DepthReadsAsEveryType) {
    const Gl g;
    g.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const float depths[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    const uint32_t given[4] = {0x00000011u, 0x40000022u, 0x80000033u, 0xFFFFFF44u};
    const GLuint t = level(g, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, given);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    struct Type {
        GLenum type;
        double scale;  // the value of depth 1 in the type
        size_t bytes;
    } const types[] = {{GL_UNSIGNED_BYTE, 255.0, 1},
                       {GL_BYTE, 127.0, 1},
                       {GL_UNSIGNED_SHORT, 65535.0, 2},
                       {GL_SHORT, 32767.0, 2},
                       {GL_INT, 2147483647.0, 4},
                       {GL_UNSIGNED_INT, 4294967295.0, 4},
                       {GL_FLOAT, 1.0, 4}};
    auto valueAt = [](const uint8_t* p, GLenum type) -> double {
        switch (type) {
        case GL_UNSIGNED_BYTE: return p[0];
        case GL_BYTE: return int8_t(p[0]);
        case GL_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case GL_SHORT: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case GL_INT: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case GL_UNSIGNED_INT: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        }
    };
    for (const Type& type : types) {
        std::vector<uint8_t> out(4 * type.bytes, 0xEE);
        g.glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, type.type, out.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << std::hex << type.type;
        for (int i = 0; i < 4; ++i) {
            // Rounding to either of the two nearest values, within the
            // 24-bit depth's own precision for the 32-bit types.
            const double slack = type.bytes == 4 && type.type != GL_FLOAT ? 512.0 : type.type == GL_FLOAT ? 1e-6 : 1.0;
            EXPECT_NEAR(valueAt(out.data() + i * type.bytes, type.type), depths[i] * type.scale, slack)
                << "level, type " << std::hex << type.type << " texel " << i;
        }
    }
    // The level as a framebuffer's depth, read with glReadPixels.
    GLuint fb = 0;
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, t, 0);
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g.glClearDepth(0.25);
    g.glClear(GL_DEPTH_BUFFER_BIT);
    for (const Type& type : types) {
        std::vector<uint8_t> out(type.bytes, 0xEE);
        g.glReadPixels(1, 1, 1, 1, GL_DEPTH_COMPONENT, type.type, out.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << std::hex << type.type;
        const double slack = type.bytes == 4 && type.type != GL_FLOAT ? 512.0 : type.type == GL_FLOAT ? 1e-6 : 1.0;
        EXPECT_NEAR(valueAt(out.data(), type.type), 0.25 * type.scale, slack)
            << "framebuffer, type " << std::hex << type.type;
    }
    // A packed type names no depth: refused.
    uint16_t packed = 0;
    g.glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT_5_6_5, &packed);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
}

}  // namespace
