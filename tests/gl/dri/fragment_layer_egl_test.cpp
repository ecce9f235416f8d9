// gl_Layer and gl_ViewportIndex read by a fragment program, through libgbm
// and EGL with the GLSL front end, the shader back end and the simulated GPU
// drawing: the values the geometry program wrote (out-of-range ones too, as
// written), and zero where the stage feeding the rasterizer writes neither;
// and what they select: each primitive's viewport (transform, scissor and
// depth range) and the layer of a layered framebuffer it draws into; in GL
// ES, the same index under GL_OES_viewport_array.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 16, kHeight = 16;

const char* const kVertex =
    "#version 430 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
// The geometry program writes the layer or the viewport index (WRITE is
// defined ahead of it).
const char* const kGeometry =
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 3) out;\n"
    "uniform int layer;\n"
    "void main() {\n"
    "    for (int k = 0; k < 3; ++k) {\n"
    "        gl_Position = gl_in[k].gl_Position;\n"
    "        WRITE;\n"
    "        EmitVertex();\n"
    "    }\n"
    "}\n";
// The layer's low byte; 200 and the viewport index; the layer's next seven
// bits and its sign.
const char* const kFragment =
    "#version 430 core\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    colour = vec4(float(gl_Layer & 255), float(200 + gl_ViewportIndex),\n"
    "                  float(((gl_Layer >> 8) & 127) + (gl_Layer < 0 ? 128 : 0)), 255.0) / 255.0;\n"
    "}\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glViewportIndexedf);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glScissorIndexed);
    GL_PROC1(glDepthRangeIndexed);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage3D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glFramebufferTexture);
    GL_PROC1(glFramebufferTextureLayer);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glDeleteFramebuffers);
    GL_PROC1(glDeleteTextures);
};

class FragmentLayerEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    }
    // The program without a geometry stage where `write` is null.
    GLuint program(const char* write) const {
        const std::string geometry =
            std::string("#version 430 core\n#define WRITE ") + (write ? write : "") + "\n" + kGeometry;
        const GLuint p = g->glCreateProgram();
        for (const auto& [type, text] :
             std::vector<std::pair<GLenum, const char*>>{{GL_VERTEX_SHADER, kVertex},
                                                         {GL_GEOMETRY_SHADER, geometry.c_str()},
                                                         {GL_FRAGMENT_SHADER, kFragment}}) {
            if (type == GL_GEOMETRY_SHADER && !write) continue;
            const GLuint s = g->shader(type, text);
            if (!s) return 0;
            g->glAttachShader(p, s);
        }
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char log[512] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        EXPECT_EQ(ok, 1) << log;
        return ok ? p : 0;
    }
    // The centre pixel of a triangle over the whole window.
    std::vector<int> draw() {
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        uint8_t rgba[4] = {};
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
};

// A geometry stage that writes both, or a clip distance beside one of them,
// or constants, draws, and the fragment stage reads what it wrote.
TEST_F(FragmentLayerEgl, BothWrittenOrBesideAClipDistanceDraw) {
    g->glViewportIndexedf(1, 0.0f, 0.0f, float(kWidth), float(kHeight));
    g->glViewportIndexedf(2, 0.0f, 0.0f, float(kWidth), float(kHeight));
    struct Case {
        const char* write;
        std::vector<int> pixel;
    };
    const Case kCases[] = {
        {"gl_Layer = layer; gl_ViewportIndex = layer - 3", {5, 202, 0}},
        {"gl_ViewportIndex = 2; gl_Layer = layer", {5, 202, 0}},
        {"gl_ClipDistance[0] = 1.0; gl_Layer = layer", {5, 200, 0}},
        {"gl_ClipDistance[0] = 1.0; gl_ViewportIndex = layer - 4", {0, 201, 0}},
        // Constants the chip holds as predefined ones (1 and -1) are
        // written straight from there, with no move into a register.
        {"gl_Layer = 1; gl_ViewportIndex = 1", {1, 201, 0}},
        {"gl_Layer = -1", {255, 200, 255}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.write);
        const GLuint p = program(c.write);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        g->glUniform1i(g->glGetUniformLocation(p, "layer"), 5);
        EXPECT_EQ(draw(), c.pixel);
    }
}

TEST_F(FragmentLayerEgl, ReadsWhatTheGeometryStageWroteOrZero) {
    const GLuint plain = program(nullptr), layered = program("gl_Layer = layer"),
                 indexed = program("gl_ViewportIndex = layer");
    ASSERT_TRUE(plain && layered && indexed);
    g->glViewportIndexedf(1, 0.0f, 0.0f, float(kWidth), float(kHeight));
    g->glUseProgram(plain);
    EXPECT_EQ(draw(), (std::vector<int>{0, 200, 0}));
    g->glUseProgram(indexed);
    g->glUniform1i(g->glGetUniformLocation(indexed, "layer"), 1);
    EXPECT_EQ(draw(), (std::vector<int>{0, 201, 0}));
    g->glUseProgram(layered);
    const GLint at = g->glGetUniformLocation(layered, "layer");
    struct Case {
        int layer;
        std::vector<int> pixel;
    };
    for (const Case& c :
         {Case{3, {3, 200, 0}}, Case{10000, {10000 & 255, 200, 10000 >> 8}}, Case{-2, {254, 200, 255}}}) {
        SCOPED_TRACE("layer " + std::to_string(c.layer));
        g->glUniform1i(at, c.layer);
        EXPECT_EQ(draw(), c.pixel);
    }
}

// A geometry program that draws one triangle over the whole window for
// each of its four invocations, writing what WRITE gives (from the
// invocation k) and the colour (k + 1) / 8 in red, the depth the clip z
// 0.5 - k / 4 makes, in green.
const char* const kInvocationsGeometry =
    "layout(triangles, invocations = 4) in;\n"
    "layout(triangle_strip, max_vertices = 3) out;\n"
    "out vec4 tint;\n"
    "void main() {\n"
    "    const int k = gl_InvocationID;\n"
    "    for (int v = 0; v < 3; ++v) {\n"
    "        gl_Position = vec4(gl_in[v].gl_Position.xy, 0.5 - float(k) / 4.0, 1.0);\n"
    "        WRITE;\n"
    "        tint = vec4(float(k + 1) / 8.0, 0.0, 0.0, 1.0);\n"
    "        EmitVertex();\n"
    "    }\n"
    "}\n";
const char* const kTintFragment =
    "#version 430 core\n"
    "in vec4 tint;\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(tint.r, gl_FragCoord.z, 0.0, 1.0); }\n";

class SelectionEgl : public FragmentLayerEgl {
protected:
    GLuint invocations(const char* write) const {
        const std::string text = std::string("#version 430 core\n#define WRITE ") + write + "\n" + kInvocationsGeometry;
        const GLuint p = g->glCreateProgram();
        for (const auto& [type, source] :
             std::vector<std::pair<GLenum, const char*>>{{GL_VERTEX_SHADER, kVertex},
                                                         {GL_GEOMETRY_SHADER, text.c_str()},
                                                         {GL_FRAGMENT_SHADER, kTintFragment}}) {
            const GLuint sh = g->shader(type, source);
            if (!sh) return 0;
            g->glAttachShader(p, sh);
        }
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char log[512] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        EXPECT_EQ(ok, 1) << log;
        return ok ? p : 0;
    }
    void drawWindow() const {
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
    }
    // Red and green of each pixel of the bound read framebuffer.
    std::vector<std::pair<int, int>> pixels() const {
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<std::pair<int, int>> out;
        for (size_t i = 0; i < size_t(kWidth * kHeight); ++i) out.push_back({rgba[4 * i], rgba[4 * i + 1]});
        return out;
    }
};

// Each invocation's primitive takes the viewport it names: viewport k is
// quadrant k of the window (its own transform), with a depth range of its
// own, and viewport 3's scissor keeps only its lower left pixel. The
// primitives of the other viewports' invocations fall outside each
// quadrant's scissor.
TEST_F(SelectionEgl, TheViewportIndexSelectsTransformScissorAndDepthRange) {
    const GLuint p = invocations("gl_ViewportIndex = k");
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const float half = kWidth / 2.0f;
    for (GLuint k = 0; k < 4; ++k) {
        const float x = (k & 1) * half, y = (k >> 1) * half;
        g->glViewportIndexedf(k, x, y, half, half);
        g->glScissorIndexed(k, GLint(x), GLint(y), k == 3 ? 1 : GLsizei(half), k == 3 ? 1 : GLsizei(half));
        // The range [k / 4, k / 4 + 0.25]: clip z 0.5 - k / 4 lands at
        // k / 4 + 0.25 x (0.75 - k / 8).
        g->glDepthRangeIndexed(k, k / 4.0, k / 4.0 + 0.25);
    }
    g->glEnable(GL_SCISSOR_TEST);
    g->glClear(GL_COLOR_BUFFER_BIT);
    drawWindow();
    g->glDisable(GL_SCISSOR_TEST);
    const std::vector<std::pair<int, int>> got = pixels();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const int x0 = (k & 1) * kWidth / 2, y0 = (k >> 1) * kHeight / 2;
        const double depth = k / 4.0 + 0.25 * (0.75 - k / 8.0);
        const std::pair<int, int> want{int((k + 1) / 8.0 * 255 + 0.5), int(depth * 255 + 0.5)};
        EXPECT_EQ(got[size_t(y0 * kWidth + x0)].first, want.first);
        EXPECT_NEAR(got[size_t(y0 * kWidth + x0)].second, want.second, 1);
        // Inside the quadrant: drawn unless viewport 3's scissor leaves it.
        const std::pair<int, int> inner = got[size_t((y0 + 3) * kWidth + x0 + 3)];
        EXPECT_EQ(inner.first, k == 3 ? 0 : want.first);
    }
}

// A layered framebuffer (a 2D array of four layers, colour and depth, each
// attached whole): each invocation's primitive lands in the layer it
// names, depth tested against that layer's depth alone; with the viewport
// index written too, each takes its own viewport as well. A layer past
// the array's draws into its first. Attached as one layer, the array takes
// every primitive, whatever layer it names.
TEST_F(SelectionEgl, TheLayerSelectsTheLayerOfALayeredFramebuffer) {
    struct Case {
        const char* write;
        bool layered;
        // Red of layer l's lower left pixel and of its upper right one.
        std::vector<std::pair<int, int>> want;
    };
    auto red = [](int k) { return int((k + 1) / 8.0 * 255 + 0.5); };
    const Case kCases[] = {
        {"gl_Layer = k", true, {{red(0), red(0)}, {red(1), red(1)}, {red(2), red(2)}, {red(3), red(3)}}},
        // Viewport 0 the window, viewport 1 its right half, where the
        // odd invocation's nearer primitive wins.
        {"gl_Layer = k / 2; gl_ViewportIndex = k % 2", true, {{red(0), red(1)}, {red(2), red(3)}, {0, 0}, {0, 0}}},
        {"gl_Layer = k == 3 ? 9 : k", true, {{red(3), red(3)}, {red(1), red(1)}, {red(2), red(2)}, {0, 0}}},
        // One layer attached: every primitive there, the nearest (the
        // last) one kept.
        {"gl_Layer = k", false, {{0, 0}, {red(3), red(3)}, {0, 0}, {0, 0}}},
    };
    g->glViewportIndexedf(1, kWidth / 2.0f, 0.0f, kWidth / 2.0f, float(kHeight));
    GLuint textures[2] = {};
    g->glGenTextures(2, textures);
    const GLenum formats[2][3] = {{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
                                  {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT}};
    for (int t = 0; t < 2; ++t) {
        g->glBindTexture(GL_TEXTURE_2D_ARRAY, textures[t]);
        g->glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GLint(formats[t][0]), kWidth, kHeight, 4, 0, formats[t][1],
                        formats[t][2], nullptr);
        g->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    GLuint fb = 0;
    g->glGenFramebuffers(1, &fb);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g->glEnable(GL_DEPTH_TEST);
    g->glDepthFunc(GL_LESS);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.write);
        const GLuint p = invocations(c.write);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        for (GLint layer = 0; layer < 4; ++layer) {
            g->glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textures[0], 0, layer);
            g->glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, textures[1], 0, layer);
            g->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        if (c.layered) {
            g->glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textures[0], 0);
            g->glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, textures[1], 0);
        } else {
            g->glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textures[0], 0, 1);
            g->glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, textures[1], 0, 1);
        }
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        drawWindow();
        for (GLint layer = 0; layer < 4; ++layer) {
            SCOPED_TRACE(layer);
            g->glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textures[0], 0, layer);
            g->glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, textures[1], 0, layer);
            const std::vector<std::pair<int, int>> got = pixels();
            EXPECT_EQ(got[0].first, c.want[size_t(layer)].first);
            EXPECT_EQ(got[size_t(kWidth * kHeight - 1)].first, c.want[size_t(layer)].second);
        }
    }
    g->glDisable(GL_DEPTH_TEST);
    g->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g->glDeleteFramebuffers(1, &fb);
    g->glDeleteTextures(2, textures);
}

// GL ES: GL_OES_viewport_array's gl_ViewportIndex, written by a geometry
// shader and read by a fragment shader that enable the extension; the
// directives after its own keep their lines. Viewport 1 is the left half of
// the window: the right half keeps the clear colour.
class EsViewportIndexEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglEs32, kWidth, kHeight, 1);
    }
};

TEST_F(EsViewportIndexEgl, TheGeometryStageSelectsTheViewportAndTheFragmentStageReadsIt) {
    const char* const kEsVertex =
        "#version 310 es\nin vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    const char* const kEsGeometry =
        "#version 310 es\n"
        "#extension GL_OES_viewport_array : require\n"
        "#extension GL_EXT_geometry_shader : require\n"
        "#define INDEX 1\n"
        "layout(triangles) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "void main() {\n"
        "    for (int k = 0; k < 3; ++k) {\n"
        "        gl_Position = gl_in[k].gl_Position;\n"
        "        gl_ViewportIndex = INDEX;\n"
        "        EmitVertex();\n"
        "    }\n"
        "}\n";
    const char* const kEsFragment =
        "#version 310 es\n"
        "#extension GL_OES_viewport_array : require\n"
        "precision mediump float;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(0.0, float(200 + gl_ViewportIndex) / 255.0, 0.0, 1.0); }\n";
    const GLuint p = g->glCreateProgram();
    for (const auto& [type, text] : std::vector<std::pair<GLenum, const char*>>{
             {GL_VERTEX_SHADER, kEsVertex}, {GL_GEOMETRY_SHADER, kEsGeometry}, {GL_FRAGMENT_SHADER, kEsFragment}}) {
        const GLuint s = g->shader(type, text);
        ASSERT_NE(s, 0u) << text;
        g->glAttachShader(p, s);
    }
    g->glLinkProgram(p);
    GLint ok = 0;
    g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
    char log[512] = {};
    g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
    ASSERT_EQ(ok, 1) << log;
    g->glUseProgram(p);
    g->glViewportIndexedf(1, 0.0f, 0.0f, float(kWidth / 2), float(kHeight));
    const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    g->glFinish();
    uint8_t left[4] = {}, right[4] = {};
    g->glReadPixels(kWidth / 4, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    g->glReadPixels(3 * kWidth / 4, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    EXPECT_EQ(left[1], 201);
    EXPECT_EQ(right[1], 0);
}

}  // namespace
