// Renderbuffers of the alpha and luminance-alpha formats the device keeps
// in other rows, in a compatibility context, through libgbm and EGL with
// the GLSL front end, the shader back end and the simulated GPU drawing: a
// 16-bit alpha buffer beside a depth-stencil buffer is drawn, resolved and
// read as colour (the device's row of it is the 16-bit depth format, which
// made it a depth buffer: its drawn alpha read 0), and a 4-bit
// luminance-alpha buffer of four samples resolves to what was drawn (the
// chip renders no such format: it read 0).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 8;
constexpr GLenum kAlpha16 = 0x803E, kLuminance4Alpha4 = 0x8043, kAlpha = 0x1906;

const char* const kVertex =
    "#version 130\n"
    "in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
// Luminance is kept as red.
const char* const kFragment =
    "#version 130\n"
    "void main() { gl_FragColor = vec4(0.75, 0.5, 0.25, 0.25); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorageMultisample);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glBlitFramebuffer);
};

class RenderbufferLegacyRowsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openWindow(dritest::kEglCompat, kSize, kSize, 0.0f));
        const GLuint vs = g->shader(GL_VERTEX_SHADER, kVertex), fs = g->shader(GL_FRAGMENT_SHADER, kFragment);
        ASSERT_NE(vs, 0u);
        ASSERT_NE(fs, 0u);
        const GLuint p = g->glCreateProgram();
        g->glAttachShader(p, vs);
        g->glAttachShader(p, fs);
        g->glBindAttribLocation(p, 0, "position");
        g->glLinkProgram(p);
        g->glUseProgram(p);
        // The left half of the target.
        const float xy[] = {-1.0f, -1.0f, 0.0f, -1.0f, -1.0f, 1.0f, 0.0f, 1.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
    }

    // A framebuffer of one renderbuffer of the format (and a depth-stencil
    // one where asked), bound.
    GLuint framebuffer(GLenum format, GLsizei samples, bool depthStencil) {
        GLuint fb = 0, rb[2] = {};
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glGenRenderbuffers(2, rb);
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        g->glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, kSize, kSize);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        if (depthStencil) {
            g->glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
            g->glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_STENCIL, kSize, kSize);
            g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
        }
        EXPECT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        return fb;
    }
};

TEST_F(RenderbufferLegacyRowsEgl, DrawnResolvedAndReadAsColour) {
    const struct {
        GLenum format;
        const char* name;
        // Red (luminance) and alpha where drawn and where cleared; the
        // tolerance of the format's bits.
        float drawn[2], cleared[2], tolerance;
    } kCases[] = {
        {kAlpha16, "GL_ALPHA16", {0.0f, 0.25f}, {0.0f, 0.5f}, 0.002f},
        {kLuminance4Alpha4, "GL_LUMINANCE4_ALPHA4", {0.75f, 0.25f}, {0.25f, 0.5f}, 0.04f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const GLuint multisampled = framebuffer(c.format, 4, true);
        g->glClearColor(0.25f, 0.5f, 0.75f, 0.5f);
        g->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        const GLuint resolved = framebuffer(c.format, 0, true);
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled);
        g->glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        const int at[2] = {1, kSize - 2};
        for (int k = 0; k < 2; ++k) {
            const float* want = k ? c.cleared : c.drawn;
            float rgba[4] = {}, alpha = -1.0f;
            g->glReadPixels(at[k], 3, 1, 1, GL_RGBA, GL_FLOAT, rgba);
            g->glReadPixels(at[k], 3, 1, 1, kAlpha, GL_FLOAT, &alpha);
            EXPECT_NEAR(rgba[0], want[0], c.tolerance) << "pixel " << at[k];
            EXPECT_NEAR(rgba[3], want[1], c.tolerance) << "pixel " << at[k];
            EXPECT_NEAR(alpha, want[1], c.tolerance) << "pixel " << at[k];
        }
    }
}

}  // namespace
