// A framebuffer whose attached texture gets new storage (here: a mipmap
// chain generated over a texture that had one level) draws into and reads
// from the new storage, whether it was bound when the storage was replaced
// or only bound again afterwards. A framebuffer that was not bound kept
// views of the freed storage and drew nothing (glmark2's terrain scene drew
// black).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glGenerateMipmap);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glFramebufferTexture2D);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glUniform4f);
    GL_PROC1(glGetUniformLocation);
};

constexpr int kSize = 16;

const char* const kVertex = R"(#version 330
void main() {
    vec2 p = vec2(float(gl_VertexID & 1) * 4.0 - 1.0, float(gl_VertexID >> 1) * 4.0 - 1.0);
    gl_Position = vec4(p, 0.0, 1.0);
})";
const char* const kFragment = R"(#version 330
uniform vec4 colour;
out vec4 result;
void main() { result = colour; })";

class FramebufferTextureStorage : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openWindow(dritest::kEglCore45, kSize, kSize, 1.0f));
        program = g->program(kVertex, kFragment);
        ASSERT_NE(program, 0u);
        g->glUseProgram(program);
    }

    void draw(float r, float gr, float b) {
        g->glUniform4f(g->glGetUniformLocation(program, "colour"), r, gr, b, 1.0f);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    // The pixels of the bound read framebuffer that are not the colour.
    int wrongPixels(const uint8_t want[4]) {
        std::vector<uint8_t> px(size_t(4 * kSize * kSize), 7);
        g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int wrong = 0;
        for (size_t k = 0; k < px.size(); k += 4)
            for (int c = 0; c < 4; ++c)
                if (px[k + size_t(c)] != want[c]) {
                    ++wrong;
                    break;
                }
        return wrong;
    }

    GLuint program = 0;
};

TEST_F(FramebufferTextureStorage, DrawsAndReadsTheStorageAMipmapChainReplaced) {
    enum class At { Bound, Unbound, ReadOnly };
    const struct {
        At at;
        const char* name;
    } kCases[] = {{At::Bound, "bound while the chain is made"},
                  {At::Unbound, "bound again after the chain is made"},
                  {At::ReadOnly, "drawn before, read after binding it again"}};
    const uint8_t green[4] = {0, 255, 0, 255}, blue[4] = {0, 0, 255, 255};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GLuint t = 0, fb = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_2D, t);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        // Drawn once into the one-level storage.
        draw(0.0f, 0.0f, 1.0f);
        if (c.at != At::Bound) g->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        g->glGenerateMipmap(GL_TEXTURE_2D);
        if (c.at == At::ReadOnly) {
            g->glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
            EXPECT_EQ(wrongPixels(blue), 0);
        } else {
            g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
            draw(0.0f, 1.0f, 0.0f);
            EXPECT_EQ(wrongPixels(green), 0);
        }
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}

}  // namespace
