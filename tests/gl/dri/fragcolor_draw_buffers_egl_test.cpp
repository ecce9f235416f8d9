// gl_FragColor written to every draw buffer of a framebuffer object,
// through libgbm and EGL with the GLSL front end, the shader back end and
// the simulated GPU drawing: the first draw buffer may be GL_NONE, the
// colour still reaches the attachments the others name.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 8;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glDrawBuffers);
    GL_PROC1(glReadBuffer);
    GL_PROC1(glClearBufferfv);
};

const char* const kVertex =
    "#version 130\n"
    "in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* const kFragment =
    "#version 130\n"
    "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";

class FragColorDrawBuffersEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kSize, kSize, 1);
    }
};

TEST_F(FragColorDrawBuffersEgl, TheColourReachesEveryNamedAttachment) {
    const GLuint program = g->program(kVertex, kFragment);
    ASSERT_NE(program, 0u);
    g->glUseProgram(program);
    GLuint fbo = 0, rb[3] = {};
    g->glGenFramebuffers(1, &fbo);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g->glGenRenderbuffers(3, rb);
    for (int k = 0; k < 3; ++k) {
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb[k]);
        g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + k), GL_RENDERBUFFER, rb[k]);
    }
    const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    struct Case {
        const char* what;
        std::vector<GLenum> buffers;
        std::vector<bool> drawn;  // per attachment
    };
    const Case kCases[] = {
        {"the first buffer none, one named", {GL_NONE, GL_COLOR_ATTACHMENT0}, {true, false, false}},
        {"the first buffer none, two named",
         {GL_NONE, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT1},
         {false, true, true}},
        {"the first buffer named", {GL_COLOR_ATTACHMENT1, GL_NONE, GL_COLOR_ATTACHMENT2}, {false, true, true}},
    };
    const float grey[4] = {0.2f, 0.2f, 0.2f, 0.2f};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Every attachment cleared grey, then the draw.
        const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
        g->glDrawBuffers(3, all);
        for (int k = 0; k < 3; ++k) g->glClearBufferfv(GL_COLOR, k, grey);
        g->glDrawBuffers(GLsizei(c.buffers.size()), c.buffers.data());
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        for (int k = 0; k < 3; ++k) {
            g->glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + k));
            uint8_t rgba[4] = {};
            g->glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            const std::vector<int> pixel{rgba[0], rgba[1], rgba[2], rgba[3]};
            EXPECT_EQ(pixel,
                      c.drawn[size_t(k)] ? (std::vector<int>{255, 0, 0, 255}) : (std::vector<int>{51, 51, 51, 51}))
                << "attachment " << k;
        }
    }
}

}  // namespace
