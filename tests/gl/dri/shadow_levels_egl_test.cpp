// Depth compares at a level of their own, with a bias and with gradients
// through the GLSL stand-in, the back end and the simulated GPU: textureLod,
// textureGrad, the biased texture and textureProj and their offset forms
// compare at the level they name (not at the base level, nor at the level
// the pixel's own derivatives give).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 8, kHeight = 8;

const char* const kVertex =
    "#version 400 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage2D);
};

class ShadowLevelsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    // The window has no depth buffer: a depth texture is storage of its
    // own, defined and sampled whatever the framebuffer drawn to holds.
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        window = std::make_unique<dritest::EglWindow>(*session, kWidth, kHeight);
        ASSERT_TRUE(window->open(dritest::kEglCore45));
        g = std::make_unique<Gl>();
        GLuint vao = 0;
        g->glGenVertexArrays(1, &vao);
        g->glBindVertexArray(vao);
        g->glViewport(0, 0, kWidth, kHeight);
        g->glClearColor(0, 0, 0, 1);
    }
    // The red of pixel (1, 1) after the fragment shader drew the window.
    int draw(const std::string& fragment) {
        const GLuint p = g->program(kVertex, fragment.c_str());
        EXPECT_NE(p, 0u) << fragment;
        if (!p) return -1;
        g->glUseProgram(p);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        uint8_t px[4] = {};
        g->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return px[0];
    }
};

// An 8 x 8 depth texture of four levels whose depth is 0.2, 0.4, 0.6 and
// 0.8 level by level; the comparison passes where the reference is at most
// the depth. Three references, 0.3, 0.5 and 0.7, name the level: red 0, 85,
// 170 or 255 for levels 0 to 3.
TEST_F(ShadowLevelsEgl, ComparesAtTheLevelNamed) {
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    GLuint texture = 0;
    g->glGenTextures(1, &texture);
    g->glBindTexture(GL_TEXTURE_2D, texture);
    for (int level = 0; level < 4; ++level) {
        const int size = kWidth >> level;
        const std::vector<float> depth(size_t(size * size), 0.2f * float(level + 1));
        g->glTexImage2D(GL_TEXTURE_2D, level, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                        depth.data());
    }
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    struct Case {
        const char* call;  // R is the reference
        int level;
    };
    const Case kCases[] = {
        {"textureLod(s, vec3(0.5, 0.5, R), 0.0)", 0},
        {"textureLod(s, vec3(0.5, 0.5, R), 2.0)", 2},
        {"textureLod(s, vec3(0.5, 0.5, R), 3.0)", 3},
        {"textureLodOffset(s, vec3(0.5, 0.5, R), 1.0, ivec2(1, -1))", 1},
        {"textureProjLod(s, vec4(1.0, 1.0, 2.0 * R, 2.0), 2.0)", 2},
        {"textureProjLodOffset(s, vec4(1.0, 1.0, 2.0 * R, 2.0), 1.0, ivec2(-1, 0))", 1},
        // Gradients of one texel, of two and of four: levels 0, 1 and 2.
        {"textureGrad(s, vec3(0.5, 0.5, R), vec2(0.125, 0.0), vec2(0.0, 0.125))", 0},
        {"textureGrad(s, vec3(0.5, 0.5, R), vec2(0.25, 0.0), vec2(0.0, 0.25))", 1},
        {"textureGradOffset(s, vec3(0.5, 0.5, R), vec2(0.5, 0.0), vec2(0.0, 0.5), ivec2(1, 1))", 2},
        {"textureProjGrad(s, vec4(1.0, 1.0, 2.0 * R, 2.0), vec2(0.25, 0.0), vec2(0.0, 0.25))", 1},
        // A texel a pixel: the bias is the level.
        {"texture(s, vec3(gl_FragCoord.xy / 8.0, R), 2.0)", 2},
        {"textureOffset(s, vec3(gl_FragCoord.xy / 8.0, R), ivec2(1, 0), 1.0)", 1},
        {"textureProj(s, vec4(gl_FragCoord.xy / 4.0, 2.0 * R, 2.0), 3.0)", 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.call);
        std::string sum;
        for (const char* r : {"0.3", "0.5", "0.7"}) {
            std::string call = c.call;
            for (size_t at = call.find('R'); at != std::string::npos; at = call.find('R', at + 1))
                call.replace(at, 1, r);
            sum += (sum.empty() ? "" : " + ") + call;
        }
        const std::string fragment =
            "#version 400 core\nuniform sampler2DShadow s;\nout vec4 colour;\n"
            "void main() { colour = vec4((" +
            sum + ") / 3.0, 0.0, 0.0, 1.0); }\n";
        EXPECT_EQ(draw(fragment), 85 * c.level) << fragment;
    }
}

}  // namespace
