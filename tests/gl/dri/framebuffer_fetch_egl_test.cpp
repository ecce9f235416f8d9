// Fragment shaders that read back the colour their draw buffers hold
// (GL_EXT_shader_framebuffer_fetch), through libgbm and EGL with the GLSL
// front end, the shader back end and the simulated GPU drawing: each case
// clears its targets and draws twice, so that the second draw reads what
// the first wrote. A normalized target whose output the shader first reads
// inside a branch, an integer target, two targets of their own, and a
// target blended as well (the shader blends it with the colour it was
// delivered).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 8, kHeight = 8;

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glDrawBuffers);
    GL_PROC1(glReadBuffer);
    GL_PROC1(glClearBufferfv);
    GL_PROC1(glClearBufferiv);
    GL_PROC1(glGetStringi);
    GL_PROC1(glGetIntegerv);
};

const char* const kVertex =
    "#version 330 core\n"
    "layout(location = 0) in vec2 position;\n"
    "out vec2 place;\n"
    "void main() { place = position; gl_Position = vec4(position, 0.0, 1.0); }\n";

// The colour is first read inside a branch that every pixel takes: its
// read-back must still come before the condition's code.
const char* const kBranchFirst =
    "#version 330 core\n"
    "#extension GL_EXT_shader_framebuffer_fetch : require\n"
    "in vec2 place;\n"
    "layout(location = 0) inout vec4 colour;\n"
    "void main() {\n"
    "    if (place.x >= -2.0 || place.y >= 5.0) colour += vec4(0.25, 0.0, 0.0, 0.0);\n"
    "    colour += vec4(0.0, 0.125, 0.0, 0.0);\n"
    "}\n";

const char* const kInteger =
    "#version 330 core\n"
    "#extension GL_EXT_shader_framebuffer_fetch : require\n"
    "layout(location = 0) inout ivec4 count;\n"
    "void main() { count += ivec4(1, -2, 3, 40); }\n";

const char* const kAddRed =
    "#version 330 core\n"
    "#extension GL_EXT_shader_framebuffer_fetch : require\n"
    "layout(location = 0) inout vec4 colour;\n"
    "void main() { colour += vec4(0.125, 0.0, 0.0, 0.0); }\n";

const char* const kTwoTargets =
    "#version 330 core\n"
    "#extension GL_EXT_shader_framebuffer_fetch_non_coherent : require\n"
    "layout(noncoherent, location = 0) inout vec4 first;\n"
    "layout(noncoherent, location = 1) inout vec4 second;\n"
    "void main() { first.r += 0.25; second.b += 0.375; }\n";

class FramebufferFetchEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    }
    bool listed(const char* name) {
        GLint count = 0;
        g->glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            if (std::string(reinterpret_cast<const char*>(g->glGetStringi(GL_EXTENSIONS, GLuint(i)))) == name)
                return true;
        return false;
    }
    bool use(const char* fragment) {
        const GLuint p = g->program(kVertex, fragment);
        EXPECT_NE(p, 0u) << "the fetching program did not compile or link";
        if (p) g->glUseProgram(p);
        return p != 0;
    }
    // A framebuffer object of `count` renderbuffers of `format`, each a
    // draw buffer.
    void targets(GLenum format, int count) {
        GLuint fb = 0, rb[2] = {};
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glGenRenderbuffers(count, rb);
        for (int k = 0; k < count; ++k) {
            g->glBindRenderbuffer(GL_RENDERBUFFER, rb[k]);
            g->glRenderbufferStorage(GL_RENDERBUFFER, format, kWidth, kHeight);
            g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + k), GL_RENDERBUFFER, rb[k]);
        }
        const GLenum buffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        g->glDrawBuffers(count, buffers);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
    void drawTwice() {
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
    }
    // Every pixel of colour attachment k, as floats.
    void expectEverywhere(int k, const std::vector<float>& want) {
        g->glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + k));
        std::vector<float> rgba(4 * kWidth * kHeight, -9.0f);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, rgba.data());
        for (size_t p = 0; p < rgba.size(); p += 4)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(rgba[p + c], want[c], 1.5f / 255)
                    << "attachment " << k << ", pixel " << p / 4 << ", channel " << c;
    }
};

TEST_F(FramebufferFetchEgl, SecondDrawReadsWhatTheFirstWrote) {
    ASSERT_TRUE(listed("GL_EXT_shader_framebuffer_fetch"));
    ASSERT_TRUE(listed("GL_EXT_shader_framebuffer_fetch_non_coherent"));
    struct Case {
        const char* what;
        const char* fragment;
        int targets;
        bool additive;                           // blended with GL_ONE, GL_ONE as well
        std::vector<std::vector<float>> pixels;  // per target
    };
    const Case kCases[] = {
        {"first read inside a branch", kBranchFirst, 1, false, {{0.75f, 0.5f, 0.25f, 0.75f}}},
        {"two targets, non-coherent",
         kTwoTargets,
         2,
         false,
         {{0.75f, 0.25f, 0.25f, 0.75f}, {0.25f, 0.25f, 1.0f, 0.75f}}},
        // Each draw doubles the colour and adds its own red.
        {"blended as well", kAddRed, 1, true, {{0.875f, 0.25f, 0.0f, 0.5f}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(use(c.fragment));
        targets(GL_RGBA8, c.targets);
        const float clear[4] = {0.25f, 0.25f, 0.25f, 0.75f}, dark[4] = {0.125f, 0.0625f, 0.0f, 0.125f};
        for (int k = 0; k < c.targets; ++k) g->glClearBufferfv(GL_COLOR, k, c.additive ? dark : clear);
        if (c.additive) {
            g->glEnable(GL_BLEND);
            g->glBlendFunc(GL_ONE, GL_ONE);
        }
        drawTwice();
        g->glDisable(GL_BLEND);
        for (int k = 0; k < c.targets; ++k) expectEverywhere(k, c.pixels[size_t(k)]);
    }
}

// An integer target delivers its integers unconverted.
TEST_F(FramebufferFetchEgl, IntegerTargetCountsUp) {
    ASSERT_TRUE(use(kInteger));
    targets(GL_RGBA32I, 1);
    const GLint clear[4] = {5, 6, -7, 100000};
    g->glClearBufferiv(GL_COLOR, 0, clear);
    drawTwice();
    std::vector<GLint> rgba(4 * kWidth * kHeight, -9);
    g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA_INTEGER, GL_INT, rgba.data());
    const GLint want[4] = {7, 2, -1, 100080};
    for (size_t p = 0; p < rgba.size(); p += 4)
        for (size_t c = 0; c < 4; ++c) ASSERT_EQ(rgba[p + c], want[c]) << "pixel " << p / 4 << ", channel " << c;
}

}  // namespace
