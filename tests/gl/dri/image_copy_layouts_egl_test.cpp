// glCopyImageSubData between two GL_RGBA textures whose texels were given
// with different client types, through libgbm and EGL on the simulated GPU
// in a compatibility context: the driver may keep each level in the layout
// of its data (bytes, or a packed 8_8_8_8 word whose bytes run the other way
// in memory), and the copy must keep every channel where it was, whether the
// levels are copied as CPU copies or in the chip's resources (each texture
// sampled by a draw first).
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/fbo_target.h"
#include "tests/gl/dri/textured_rect.h"

namespace {

constexpr int kSize = 4;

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
    GL_PROC1(glGetTexImage);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glViewport);
    GL_PROC(PFNGLCOPYIMAGESUBDATAPROC, glCopyImageSubData);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
};

struct Type {
    const char* name;
    GLenum type;
};
const Type kTypes[] = {
    {"bytes", GL_UNSIGNED_BYTE},
    {"8_8_8_8", GL_UNSIGNED_INT_8_8_8_8},
    {"8_8_8_8_REV", GL_UNSIGNED_INT_8_8_8_8_REV},
};

// kSize x kSize texels of channels (r, g, b, a) in the client type's layout.
std::vector<uint8_t> texels(GLenum type, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> out;
    for (int i = 0; i < kSize * kSize; ++i) {
        if (type == GL_UNSIGNED_INT_8_8_8_8) {
            // One word, red in its highest byte, in the machine's order.
            const uint32_t word = uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
            out.insert(out.end(), bytes, bytes + 4);
        } else {
            out.insert(out.end(), {r, g, b, a});
        }
    }
    return out;
}

class ImageCopyLayoutsEgl : public dritest::EglSessionTest {
protected:
    GLuint texture(GLenum type, const std::vector<uint8_t>& data, bool sampled) {
        GLuint name = 0;
        gl.glGenTextures(1, &name);
        gl.glBindTexture(GL_TEXTURE_2D, name);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, type, data.data());
        if (sampled) {
            gl.glEnable(GL_TEXTURE_2D);
            gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            dritest::texturedRect(gl, -1, -1, 1, 1);
            gl.glDisable(GL_TEXTURE_2D);
        }
        return name;
    }
    Gl gl;
};

TEST_F(ImageCopyLayoutsEgl, CopiesBetweenLayoutsKeepEveryChannel) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    ASSERT_TRUE(gl.glCopyImageSubData);
    dritest::FboTarget<Gl> target(gl, kSize, kSize);
    ASSERT_TRUE(target.complete());
    gl.glViewport(0, 0, kSize, kSize);
    for (const bool sampled : {false, true})
        for (const Type& from : kTypes)
            for (const Type& to : kTypes) {
                SCOPED_TRACE(std::string(from.name) + " into " + to.name +
                             (sampled ? ", both sampled first" : ", neither sampled"));
                const GLuint source = texture(from.type, texels(from.type, 255, 128, 64, 32), sampled);
                const GLuint destination = texture(to.type, texels(to.type, 1, 2, 3, 4), sampled);
                gl.glCopyImageSubData(source, GL_TEXTURE_2D, 0, 0, 0, 0, destination, GL_TEXTURE_2D, 0, 0, 0, 0, kSize,
                                      kSize, 1);
                EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
                std::vector<uint8_t> read(size_t(kSize) * kSize * 4);
                gl.glBindTexture(GL_TEXTURE_2D, destination);
                gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
                EXPECT_EQ(std::vector<int>(read.begin(), read.begin() + 4), (std::vector<int>{255, 128, 64, 32}));
                EXPECT_EQ(std::vector<int>(read.end() - 4, read.end()), (std::vector<int>{255, 128, 64, 32}));
                gl.glDeleteTextures(1, &source);
                gl.glDeleteTextures(1, &destination);
            }
}

}  // namespace
