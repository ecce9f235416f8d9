// Depth compares on 2D array textures with texel offsets through the GLSL
// stand-in, the back end and the simulated GPU: textureOffset,
// textureGradOffset and textureGatherOffset read the texel the offset
// names, of the layer named, at the pixel's own coordinates; with the
// fixed-function vertex stage under a 4.30 compatibility fragment shader,
// the texture coordinates its block of built-in varyings reads.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 8;

const char* const kVertex =
    "#version 430 core\n"
    "layout(location = 0) in vec2 position;\n"
    "out vec4 tc;\n"
    "void main() {\n"
    "    tc = vec4(position * 0.5 + 0.5, 1.0, 0.0);\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "}\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage3D);
    GL_PROC1(glGetProgramInfoLog);
    // The compatibility profile's immediate mode.
    using Begin = void (*)(GLenum);
    using End = void (*)();
    using TexCoord4f = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
    using Vertex2f = void (*)(GLfloat, GLfloat);
    GL_PROC(Begin, glBegin);
    GL_PROC(End, glEnd);
    GL_PROC(TexCoord4f, glTexCoord4f);
    GL_PROC(Vertex2f, glVertex2f);
};

class ShadowArrayOffsetsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        window = std::make_unique<dritest::EglWindow>(*session, kSize, kSize);
        ASSERT_TRUE(window->open(dritest::kEglCore45));
        g = std::make_unique<Gl>();
        GLuint vao = 0;
        g->glGenVertexArrays(1, &vao);
        g->glBindVertexArray(vao);
        g->glViewport(0, 0, kSize, kSize);
        g->glClearColor(0, 0, 0, 1);
    }
    // The red of every pixel after the fragment shader drew the window.
    std::vector<int> draw(const std::string& fragment) {
        const GLuint p = g->program(kVertex, fragment.c_str());
        EXPECT_NE(p, 0u) << fragment;
        if (!p) return {};
        g->glUseProgram(p);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::vector<uint8_t> px(size_t(4 * kSize * kSize));
        g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<int> red;
        for (size_t k = 0; k < px.size(); k += 4) red.push_back(px[k]);
        return red;
    }
};

class ShadowArrayOffsetsCompat : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        window = std::make_unique<dritest::EglWindow>(*session, kSize, kSize);
        ASSERT_TRUE(window->open(dritest::kEglCompat));
        g = std::make_unique<Gl>();
        g->glViewport(0, 0, kSize, kSize);
        g->glClearColor(0, 0, 0, 1);
    }
};

// An 8 x 8 depth texture of three layers. Layer 1 holds a depth of its own
// in every texel, (8 y + x + 0.5) / 64; layers 0 and 2 hold 0. A shader
// compares with the depths just below and just above that of the texel it
// means to read (LEQUAL: the compare passes where the reference is at most
// the depth): red is 255 only where exactly that texel of layer 1 was read.
void depthArray(const Gl& g) {
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    std::vector<float> depth(size_t(3 * kSize * kSize), 0.0f);
    for (int k = 0; k < kSize * kSize; ++k) depth[size_t(kSize * kSize + k)] = (float(k) + 0.5f) / 64.0f;
    g.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT32F, kSize, kSize, 3, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                   depth.data());
    g.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    g.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
}

TEST_F(ShadowArrayOffsetsEgl, ComparesTheTexelTheOffsetNames) {
    const float xy[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    depthArray(*g);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    struct Case {
        const char* call;  // P the coordinates (x, y, layer, reference), R the reference alone
        int dx, dy;        // the offset the call names
    };
    const Case kCases[] = {
        {"texture(s, P)", 0, 0},
        {"textureOffset(s, P, ivec2(2, 1))", 2, 1},
        {"textureOffset(s, P, ivec2(-1, 3))", -1, 3},
        {"textureGradOffset(s, P, vec2(0.125, 0.0), vec2(0.0, 0.125), ivec2(1, -1))", 1, -1},
        // Gathers: all four texels around a texel's corner, the one at
        // (x + 0.5, y + 0.5) of the four compared here (its fourth, w).
        {"textureGatherOffset(s, P.xyz + vec3(0.5 / 8.0, 0.5 / 8.0, 0.0), R, ivec2(2, 1)).w", 2, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.call);
        // The texel (x, y) the pixel means, the layer 1 and a reference R.
        const std::string coords = "ivec2 t = ivec2(gl_FragCoord.xy) + ivec2(" + std::to_string(c.dx) + ", " +
                                   std::to_string(c.dy) +
                                   ");\n"
                                   "    t = clamp(t, ivec2(0), ivec2(7));\n"
                                   "    float d = (float(8 * t.y + t.x) + 0.5) / 64.0;\n";
        std::string call[2];
        for (int k = 0; k < 2; ++k) {
            const std::string ref = k == 0 ? "(d - 0.25 / 64.0)" : "(d + 0.25 / 64.0)";
            call[k] = c.call;
            // The coordinates interpolated, the reference added to the last.
            const std::string p = "(tc + " + ref + " * vec4(0.0, 0.0, 0.0, 1.0))";
            for (size_t at = call[k].find('P'); at != std::string::npos; at = call[k].find('P', at + p.size()))
                call[k].replace(at, 1, p);
            for (size_t at = call[k].find('R'); at != std::string::npos; at = call[k].find('R', at + ref.size()))
                call[k].replace(at, 1, ref);
        }
        const std::string fragment =
            "#version 430 core\nuniform sampler2DArrayShadow s;\nin vec4 tc;\nout vec4 colour;\n"
            "void main() {\n    " +
            coords + "    colour = vec4(" + call[0] + " * (1.0 - " + call[1] + "), 0.0, 0.0, 1.0);\n}\n";
        const std::vector<int> red = draw(fragment);
        ASSERT_EQ(red.size(), size_t(kSize * kSize)) << fragment;
        std::string wrong;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (red[size_t(y * kSize + x)] != 255)
                    wrong += " (" + std::to_string(x) + "," + std::to_string(y) +
                             ")=" + std::to_string(red[size_t(y * kSize + x)]);
        EXPECT_TRUE(wrong.empty()) << fragment << "\nwrong pixels:" << wrong;
    }
}

// The same compares with the vertex stage of the fixed function: the
// coordinates are the texture coordinates of the vertices, all four read.
TEST_F(ShadowArrayOffsetsCompat, FixedFunctionCoordinates) {
    depthArray(*g);
    const char* const fragment =
        "#version 430 compatibility\n"
        "uniform sampler2DArrayShadow s;\n"
        "void main() {\n"
        "    ivec2 t = clamp(ivec2(gl_FragCoord.xy) + ivec2(2, 1), ivec2(0), ivec2(7));\n"
        "    float d = (float(8 * t.y + t.x) + 0.5) / 64.0;\n"
        "    vec4 mask = vec4(0.0, 0.0, 0.0, 1.0);\n"
        "    vec4 below = gl_TexCoord[0] + (d - 0.25 / 64.0) * mask, above = gl_TexCoord[0] + (d + 0.25 / 64.0) * "
        "mask;\n"
        "    gl_FragColor = vec4(textureOffset(s, below, ivec2(2, 1)) * (1.0 - textureOffset(s, above, ivec2(2, "
        "1))));\n"
        "}\n";
    const GLuint fs = g->shader(GL_FRAGMENT_SHADER, fragment);
    ASSERT_NE(fs, 0u);
    const GLuint p = g->glCreateProgram();
    g->glAttachShader(p, fs);
    g->glLinkProgram(p);
    GLint ok = 0;
    g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
    char log[512] = {};
    g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
    ASSERT_TRUE(ok) << log;
    g->glUseProgram(p);
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glBegin(GL_TRIANGLE_STRIP);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& c : corners) {
        g->glTexCoord4f(c[0] * 0.5f + 0.5f, c[1] * 0.5f + 0.5f, 1.0f, 0.0f);
        g->glVertex2f(c[0], c[1]);
    }
    g->glEnd();
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> px(size_t(4 * kSize * kSize));
    g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::string wrong;
    for (int k = 0; k < kSize * kSize; ++k)
        if (px[size_t(4 * k)] != 255)
            wrong += " (" + std::to_string(k % kSize) + "," + std::to_string(k / kSize) +
                     ")=" + std::to_string(px[size_t(4 * k)]);
    EXPECT_TRUE(wrong.empty()) << "wrong pixels:" << wrong;
}

}  // namespace
