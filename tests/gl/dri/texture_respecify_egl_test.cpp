// A texture that was drawn with (so its level lives in the chip's resource)
// and is then given again, through libgbm and EGL on the simulated GPU in a
// compatibility context: a level defined anew, with or without data, and
// then written by a sub-image from client memory or from a pixel unpack
// buffer draws what the sub-image wrote; the parts of the level a partial
// sub-image leaves keep the level's new content. The resource the new
// definition makes takes the old level's texels over, and the newer content
// must land on top of them, not under them.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/fbo_target.h"
#include "tests/gl/dri/textured_rect.h"

namespace {

constexpr int kSize = 16;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glViewport);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
};

// size x size RGB floats of one colour.
std::vector<float> solid(int size, float r, float g, float b) {
    std::vector<float> texels;
    for (int i = 0; i < size * size; ++i) texels.insert(texels.end(), {r, g, b});
    return texels;
}

enum class Again { WithoutData, WithBlue };
enum class Source { Client, UnpackBuffer };

struct Case {
    const char* what;
    Again again;
    Source source;
    int subWidth;    // the sub-image's width from the left edge; the full height
    bool growChain;  // the second definition adds level 1 and samples the chain
};

class TextureRespecifyEgl : public dritest::EglSessionTest {
protected:
    // The texture drawn into the target; the colour of each pixel of the
    // bottom row, as 0 (black), 'r', 'g', 'b' or '?'.
    std::string drawRow() {
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glEnable(GL_TEXTURE_2D);
        gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        dritest::texturedRect(gl, -1, -1, 1, 1);
        gl.glDisable(GL_TEXTURE_2D);
        std::vector<uint8_t> pixels(size_t(kSize) * 4);
        gl.glReadPixels(0, 0, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::string row;
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = &pixels[size_t(x) * 4];
            const int key = (p[0] > 200) | (p[1] > 200) << 1 | (p[2] > 200) << 2;
            const bool clean = (p[0] > 200 || p[0] < 50) && (p[1] > 200 || p[1] < 50) && (p[2] > 200 || p[2] < 50);
            row += !clean ? '?' : key == 1 ? 'r' : key == 2 ? 'g' : key == 4 ? 'b' : key == 0 ? '0' : '?';
        }
        return row;
    }

    Gl gl;
};

TEST_F(TextureRespecifyEgl, SubImagesAfterANewDefinitionDrawOverTheOldLevel) {
    const Case cases[] = {
        {"defined without data, whole level from the client", Again::WithoutData, Source::Client, kSize, false},
        {"defined without data, whole level from a buffer", Again::WithoutData, Source::UnpackBuffer, kSize, false},
        {"defined blue, left half from the client", Again::WithBlue, Source::Client, kSize / 2, false},
        {"defined blue, left half from a buffer", Again::WithBlue, Source::UnpackBuffer, kSize / 2, false},
        {"defined blue with a longer chain, left half from the client", Again::WithBlue, Source::Client, kSize / 2,
         true},
    };
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    dritest::FboTarget<Gl> target(gl, kSize, kSize);
    ASSERT_TRUE(target.complete());
    gl.glViewport(0, 0, kSize, kSize);
    const std::vector<float> red = solid(kSize, 1, 0, 0), green = solid(kSize, 0, 1, 0), blue = solid(kSize, 0, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint texture = 0, buffer = 0;
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kSize, kSize, 0, GL_RGB, GL_FLOAT, red.data());
        ASSERT_EQ(drawRow(), std::string(kSize, 'r'));

        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kSize, kSize, 0, GL_RGB, GL_FLOAT,
                        c.again == Again::WithBlue ? blue.data() : nullptr);
        if (c.growChain) {
            const std::vector<float> half = solid(kSize / 2, 0, 0, 1);
            gl.glTexImage2D(GL_TEXTURE_2D, 1, GL_RGB, kSize / 2, kSize / 2, 0, GL_RGB, GL_FLOAT, half.data());
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        }
        const void* pixels = green.data();
        if (c.source == Source::UnpackBuffer) {
            gl.glGenBuffers(1, &buffer);
            gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
            gl.glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(green.size() * sizeof(float)), green.data(),
                            GL_STREAM_DRAW);
            pixels = nullptr;
        }
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c.subWidth, kSize, GL_RGB, GL_FLOAT, pixels);
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        const std::string left(size_t(c.subWidth), 'g'), right(size_t(kSize - c.subWidth), 'b');
        EXPECT_EQ(drawRow(), left + right);
        gl.glDeleteTextures(1, &texture);
        if (buffer) gl.glDeleteBuffers(1, &buffer);
    }
}

// Texels that need no conversion go from a pixel unpack buffer straight into
// the drawn level's resource, row by row on the GPU's 2D engine: a whole
// level from the buffer's start, a part from an offset that is no multiple
// of 256 bytes, rows placed where the sub-image says. What the sub-image
// does not cover keeps the drawn red.
TEST_F(TextureRespecifyEgl, AnUnconvertedSubImageFromABufferLandsInTheDrawnLevel) {
    const struct {
        const char* what;
        int x, width;
        GLintptr offset;
    } cases[] = {
        {"the whole level from the buffer's start", 0, kSize, 0},
        {"columns 4-11 from byte 68", 4, 8, 68},
    };
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    dritest::FboTarget<Gl> target(gl, kSize, kSize);
    ASSERT_TRUE(target.complete());
    gl.glViewport(0, 0, kSize, kSize);
    std::vector<uint8_t> red, green;
    for (int i = 0; i < kSize * kSize; ++i) {
        red.insert(red.end(), {255, 0, 0, 255});
        green.insert(green.end(), {0, 255, 0, 255});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint texture = 0, buffer = 0;
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
        ASSERT_EQ(drawRow(), std::string(kSize, 'r'));
        std::vector<uint8_t> bytes(size_t(c.offset), 0x77);
        bytes.insert(bytes.end(), green.begin(), green.end());
        gl.glGenBuffers(1, &buffer);
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        gl.glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STREAM_DRAW);
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, c.x, 0, c.width, kSize, GL_RGBA, GL_UNSIGNED_BYTE,
                           reinterpret_cast<const void*>(c.offset));
        gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(drawRow(), std::string(size_t(c.x), 'r') + std::string(size_t(c.width), 'g') +
                                 std::string(size_t(kSize - c.x - c.width), 'r'));
        gl.glDeleteTextures(1, &texture);
        gl.glDeleteBuffers(1, &buffer);
    }
}

}  // namespace
