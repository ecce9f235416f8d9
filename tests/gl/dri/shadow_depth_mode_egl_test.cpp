// The old shadow functions of GLSL 1.10 (shadow2D, shadow2DProj, and
// GL_EXT_texture_array's shadow2DArray) in a compatibility context, through the GLSL stand-in, the back end and the
// simulated GPU: their vec4 is the comparison result spread as the
// texture's depth mode says (luminance r, r, r, 1; intensity r, r, r, r;
// alpha 0, 0, 0, r), not the result in all four components.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 8;
constexpr GLenum kTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY};
constexpr GLenum kGlDepthTextureMode = 0x884B, kGlLuminance = 0x1909, kGlIntensity = 0x8049, kGlAlpha = 0x1906;

const char* const kVertex =
    "#version 110\n"
    "attribute vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexImage3D);
    GL_PROC1(glBindAttribLocation);
};

class ShadowDepthModeEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kSize, kSize, 1);
        if (HasFatalFailure()) return;
        // A depth texture at 0.5 throughout, compared by the sampler.
        const std::array<float, kSize* kSize> half = [] {
            std::array<float, kSize * kSize> a{};
            a.fill(0.5f);
            return a;
        }();
        // The same as an array of one layer, on the same unit.
        GLuint t[2] = {};
        g->glGenTextures(2, t);
        g->glBindTexture(GL_TEXTURE_2D, t[0]);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kSize, kSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                        half.data());
        g->glBindTexture(GL_TEXTURE_2D_ARRAY, t[1]);
        g->glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT24, kSize, kSize, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                        half.data());
        for (const GLenum target : kTargets) {
            g->glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            g->glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            g->glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            g->glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        g->buffer(GL_ARRAY_BUFFER, sizeof quad, quad);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
    }
    // Red, green and blue of pixel (1, 1) of the window the fragment shader
    // drew.
    std::array<int, 3> draw(const std::string& fragment) {
        const GLuint vs = g->shader(GL_VERTEX_SHADER, kVertex), fs = g->shader(GL_FRAGMENT_SHADER, fragment.c_str());
        EXPECT_TRUE(vs && fs) << fragment;
        const GLuint p = g->glCreateProgram();
        g->glAttachShader(p, vs);
        g->glAttachShader(p, fs);
        g->glBindAttribLocation(p, 0, "position");
        g->glLinkProgram(p);
        g->glUseProgram(p);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        uint8_t px[4] = {};
        g->glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        return {px[0], px[1], px[2]};
    }
};

TEST_F(ShadowDepthModeEgl, TheResultIsSpreadAsTheDepthModeSays) {
    // A reference of 0.25 passes (0.25 <= 0.5), one of 0.75 fails. The
    // window keeps no alpha: the program writes the result's r, a and b.
    const struct {
        GLenum mode;
        std::array<int, 3> passed, failed;
    } modes[] = {
        {kGlLuminance, {255, 255, 255}, {0, 255, 0}},
        {kGlIntensity, {255, 255, 255}, {0, 0, 0}},
        {kGlAlpha, {0, 255, 0}, {0, 0, 0}},
    };
    for (const auto& m : modes) {
        for (const GLenum target : kTargets) g->glTexParameteri(target, kGlDepthTextureMode, GLint(m.mode));
        // GL_EXT_texture_array's shadow2DArray, which the stand-in reads as
        // GLSL 1.30, answers the same.
        const struct {
            const char* head;
            const char* call;
        } calls[] = {
            {"uniform sampler2DShadow tex;\n", "shadow2D(tex, vec3(0.5, 0.5, REF))"},
            {"uniform sampler2DShadow tex;\n", "shadow2DProj(tex, vec4(1.0, 1.0, 2.0 * REF, 2.0))"},
            {"#extension GL_EXT_texture_array : enable\nuniform sampler2DArrayShadow tex;\n",
             "shadow2DArray(tex, vec4(0.5, 0.5, 0.0, REF))"},
        };
        for (const auto& [head, call] : calls) {
            for (const bool passes : {true, false}) {
                std::string f = std::string("#version 110\n") + head + "void main() { vec4 s = " + call +
                                "; gl_FragColor = vec4(s.r, s.a, s.b, 1.0); }\n";
                f.replace(f.find("REF"), 3, passes ? "0.25" : "0.75");
                SCOPED_TRACE(f + " with depth mode " + std::to_string(m.mode));
                EXPECT_EQ(draw(f), passes ? m.passed : m.failed);
            }
        }
    }
}

}  // namespace
