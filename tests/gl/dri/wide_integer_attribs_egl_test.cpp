// Float vertex attributes given as 32-bit integers (GL_INT and
// GL_UNSIGNED_INT through glVertexAttribPointer, normalized or not): the
// chip fetches the raw integers and the vertex shader's prologue converts
// them, so every such draw reaches the shader with the values GL gives
// (a draw with them drew nothing before: the conversion never reached the
// vertex stage's key).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glDisableVertexAttribArray);
};

class WideIntegerAttribs : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openWindow(dritest::kEglCore45, 8, 8, 1.0f));
    }
    // Binds a float framebuffer of 8 x 8 pixels.
    void floatTarget() {
        GLuint rb = 0, fb = 0;
        g->glGenRenderbuffers(1, &rb);
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, 8, 8);
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    }
};

struct Case {
    GLenum type;
    GLboolean normalized;
    GLint components;
};

// What GL gives for component c of the case's attribute holding the value.
float expected(const Case& c, int component, uint32_t bits) {
    if (component >= c.components) return component == 3 ? 1.0f : 0.0f;
    if (c.type == GL_INT) {
        const auto v = double(int32_t(bits));
        return float(c.normalized ? std::fmax(v / 2147483647.0, -1.0) : v);
    }
    const auto v = double(bits);
    return float(c.normalized ? v / 4294967295.0 : v);
}

// Each case draws the window with its attribute as the colour; the position
// is a float attribute of its own.
TEST_F(WideIntegerAttribs, ReachTheShaderConvertedAsGlGivesThem) {
    floatTarget();
    const char* vertex =
        "#version 330 core\n"
        "in vec2 position;\n"
        "in vec4 value;\n"
        "out vec4 v;\n"
        "void main() { v = value; gl_Position = vec4(position, 0.0, 1.0); }\n";
    const char* fragment =
        "#version 330 core\n"
        "in vec4 v;\n"
        "out vec4 colour;\n"
        "void main() { colour = v; }\n";
    const GLuint vs = g->shader(GL_VERTEX_SHADER, vertex), fs = g->shader(GL_FRAGMENT_SHADER, fragment);
    ASSERT_TRUE(vs && fs);
    const GLuint p = g->glCreateProgram();
    g->glAttachShader(p, vs);
    g->glAttachShader(p, fs);
    g->glBindAttribLocation(p, 0, "position");
    g->glBindAttribLocation(p, 3, "value");
    g->glLinkProgram(p);
    g->glUseProgram(p);
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const GLuint positions = g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    (void)positions;
    // Signed and unsigned words: small, large, the extremes.
    const uint32_t kSigned[4] = {uint32_t(-7), 300, 0x7FFFFFFFu, 0x80000000u};
    const uint32_t kUnsigned[4] = {7, 300, 0xFFFFFFFFu, 0x80000000u};
    std::vector<Case> cases;
    for (GLenum type : {GLenum(GL_INT), GLenum(GL_UNSIGNED_INT)})
        for (GLboolean normalized : {GLboolean(GL_FALSE), GLboolean(GL_TRUE)})
            for (GLint components = 1; components <= 4; ++components) cases.push_back({type, normalized, components});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.type == GL_INT ? "GL_INT" : "GL_UNSIGNED_INT")
                                        << (c.normalized ? " normalized " : " ") << c.components << " components");
        const uint32_t* words = c.type == GL_INT ? kSigned : kUnsigned;
        std::vector<uint32_t> data;
        for (int v = 0; v < 4; ++v)
            for (int k = 0; k < c.components; ++k) data.push_back(words[k]);
        g->buffer(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * 4), data.data());
        g->glVertexAttribPointer(3, c.components, c.type, c.normalized, 0, nullptr);
        g->glEnableVertexAttribArray(3);
        g->glClearColor(0.25f, 0.25f, 0.25f, 0.25f);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        float px[4] = {};
        g->glReadPixels(3, 3, 1, 1, GL_RGBA, GL_FLOAT, px);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        for (int k = 0; k < 4; ++k) {
            const float want = expected(c, k, words[k]);
            EXPECT_NEAR(px[k], want, std::fabs(want) * 1e-6f + 1e-7f) << "component " << k;
        }
        g->glDisableVertexAttribArray(3);
    }
}

}  // namespace
