// Blending with a second source colour, through libgbm and EGL with the
// GLSL front end, the shader back end and the simulated GPU drawing: the
// fragment output of index 1 is the colour the second-source factors read,
// on either side of the blend; a draw into more draw buffers than the
// dual-source ones is refused, and so is a binding or an output past them.
// In GL ES the second colours are the built-ins of GL_EXT_blend_func_extended
// (or outputs of index 1), taken by every blend factor.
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
    GL_PROC1(glBlendFuncSeparate);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glGetFragDataIndex);
    GL_PROC1(glDeleteProgram);
    GL_PROC1(glGetFragDataLocation);
    GL_PROC1(glBindFragDataLocationIndexed);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glDrawBuffers);
    GL_PROC1(glGetIntegerv);
};

const char* const kVertex =
    "#version 330 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

// The first colour (0.25, 0.5, 1, 0.5) and the second (0.5, 0.25, 0, 0.75).
const char* const kFragment =
    "#version 330 core\n"
    "layout(location = 0, index = 0) out vec4 first;\n"
    "layout(location = 0, index = 1) out vec4 second;\n"
    "void main() {\n"
    "    first = vec4(0.25, 0.5, 1.0, 0.5);\n"
    "    second = vec4(0.5, 0.25, 0.0, 0.75);\n"
    "}\n";

class DualSourceBlendEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    }
    // The program's link status and log.
    std::pair<GLint, std::string> link(const char* fragment) const {
        const GLuint vs = g->shader(GL_VERTEX_SHADER, kVertex), fs = g->shader(GL_FRAGMENT_SHADER, fragment);
        EXPECT_TRUE(vs && fs);
        const GLuint p = g->glCreateProgram();
        g->glAttachShader(p, vs);
        g->glAttachShader(p, fs);
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char log[1024] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (ok) g->glUseProgram(p);
        return {ok, log};
    }
    // An RGBA8 framebuffer object of the window's size bound for drawing and
    // reading (the window keeps no alpha); the names of its two objects.
    void bindColourFramebuffer(GLuint names[2]) {
        g->glGenFramebuffers(1, &names[0]);
        g->glBindFramebuffer(GL_FRAMEBUFFER, names[0]);
        g->glGenRenderbuffers(1, &names[1]);
        g->glBindRenderbuffer(GL_RENDERBUFFER, names[1]);
        g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, names[1]);
    }
    // The centre pixel after a draw over the target cleared to `clear`.
    std::vector<int> draw(const float clear[4]) {
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glClearColor(clear[0], clear[1], clear[2], clear[3]);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        uint8_t rgba[4] = {};
        g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
};

TEST_F(DualSourceBlendEgl, TheSecondColourFeedsTheSecondSourceFactors) {
    const auto [linked, log] = link(kFragment);
    ASSERT_EQ(linked, 1) << log;
    GLint program = 0;
    g->glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(g->glGetFragDataIndex(GLuint(program), "second"), 1);
    EXPECT_EQ(g->glGetFragDataLocation(GLuint(program), "second"), 0);
    // A built-in output's name is no user-defined output's: -1 without an
    // error. A program never linked is still refused.
    EXPECT_EQ(g->glGetFragDataIndex(GLuint(program), "gl_FragColor"), -1);
    EXPECT_EQ(g->glGetFragDataLocation(GLuint(program), "gl_FragColor"), -1);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    const GLuint unlinked = g->glCreateProgram();
    EXPECT_EQ(g->glGetFragDataIndex(unlinked, "gl_FragColor"), -1);
    EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_OPERATION));
    g->glDeleteProgram(unlinked);
    GLuint framebuffer[2] = {};
    bindColourFramebuffer(framebuffer);
    g->glEnable(GL_BLEND);
    const float clear[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    struct Case {
        const char* what;
        GLenum srcRgb, dstRgb, srcAlpha, dstAlpha;
        std::vector<int> pixel;
    };
    // With source s = (0.25, 0.5, 1, 0.5), second colour t = (0.5, 0.25,
    // 0, 0.75) and destination d = 1: s * t + d * (1 - t), and others.
    const Case kCases[] = {
        {"second colour, both sides",
         GL_SRC1_COLOR,
         GL_ONE_MINUS_SRC1_COLOR,
         GL_SRC1_ALPHA,
         GL_ONE_MINUS_SRC1_ALPHA,
         {159, 223, 255, 159}},
        {"second alpha as the destination's factor",
         GL_ONE,
         GL_SRC1_ALPHA,
         GL_ZERO,
         GL_SRC1_ALPHA,
         {255, 255, 255, 191}},
        {"the first colour's factors leave the second unread",
         GL_SRC_ALPHA,
         GL_ZERO,
         GL_ONE,
         GL_ZERO,
         {32, 64, 128, 128}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        g->glBlendFuncSeparate(c.srcRgb, c.dstRgb, c.srcAlpha, c.dstAlpha);
        const std::vector<int> pixel = draw(clear);
        ASSERT_EQ(pixel.size(), c.pixel.size());
        for (size_t k = 0; k < pixel.size(); ++k) EXPECT_NEAR(pixel[k], c.pixel[k], 1) << "channel " << k;
    }
    // glBlendFunc takes the second-source factors on its destination side.
    g->glBlendFunc(GL_ZERO, GL_SRC1_COLOR);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<int> pixel = draw(clear);
    for (size_t k = 0; k < pixel.size(); ++k)
        EXPECT_NEAR(pixel[k], (std::vector<int>{128, 64, 0, 191})[k], 1) << "channel " << k;
}

// Two draw buffers with a second-source factor: the draw is refused (one
// dual-source draw buffer); with blending off, or with one buffer, it runs.
TEST_F(DualSourceBlendEgl, MoreDrawBuffersThanTheDualSourceOnesRefuseTheDraw) {
    const auto [linked, log] = link(kFragment);
    ASSERT_EQ(linked, 1) << log;
    GLint dual = 0;
    g->glGetIntegerv(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS, &dual);
    ASSERT_EQ(dual, 1);
    GLuint fbo = 0, rb[2] = {};
    g->glGenFramebuffers(1, &fbo);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g->glGenRenderbuffers(2, rb);
    for (int k = 0; k < 2; ++k) {
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb[k]);
        g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + k), GL_RENDERBUFFER, rb[k]);
    }
    const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const GLenum two[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1}, oneOfTwo[] = {GL_COLOR_ATTACHMENT0, GL_NONE};
    g->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC1_COLOR);
    struct Case {
        const char* what;
        const GLenum* buffers;
        bool blend;
        GLenum error;
    };
    const Case kCases[] = {
        {"two buffers, blended", two, true, GL_INVALID_OPERATION},
        {"two buffers, not blended", two, false, GL_NO_ERROR},
        {"the second buffer none", oneOfTwo, true, GL_NO_ERROR},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        g->glDrawBuffers(2, c.buffers);
        c.blend ? g->glEnable(GL_BLEND) : g->glDisable(GL_BLEND);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), c.error);
    }
}

// Outputs and bindings past the dual-source draw buffers, or sharing the
// second colour output, are refused.
TEST_F(DualSourceBlendEgl, SecondColoursPastTheDualSourceBuffersAreRefused) {
    struct Case {
        const char* what;
        const char* outputs;
        const char* error;  // a part of the link log, null where it links
    };
    const Case kCases[] = {
        {"index 1 at location 1", "layout(location = 0) out vec4 a;\nlayout(location = 1, index = 1) out vec4 b;\n",
         "past the 1 dual-source draw buffers"},
        {"index 1 beside location 1", "layout(location = 0, index = 1) out vec4 a;\nlayout(location = 1) out vec4 b;\n",
         "share a location"},
        {"two outputs at one location", "layout(location = 2) out vec4 a;\nlayout(location = 2) out vec4 b;\n", ""},
        {"an unplaced output beside a second colour", "out vec4 a;\nlayout(location = 0, index = 1) out vec4 b;\n",
         nullptr},
        // Components of one location are not shared.
        {"two halves of one location",
         "#extension GL_ARB_enhanced_layouts : require\n#define vec4 vec2\n"
         "layout(location = 1, component = 0) out vec2 a;\nlayout(location = 1, component = 2) out vec2 b;\n",
         nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            std::string("#version 330 core\n") + c.outputs + "void main() { a = vec4(1.0); b = vec4(0.5); }\n";
        const GLuint vs = g->shader(GL_VERTEX_SHADER, kVertex), fs = g->shader(GL_FRAGMENT_SHADER, text.c_str());
        if (!fs) {
            // glslang refuses overlapping locations of one index itself.
            EXPECT_NE(c.error, nullptr);
            continue;
        }
        const auto [linked, log] = link(text.c_str());
        (void)vs;
        if (!c.error) {
            EXPECT_EQ(linked, 1) << log;
            continue;
        }
        EXPECT_EQ(linked, 0);
        EXPECT_NE(log.find(c.error), std::string::npos) << log;
    }
    const GLuint p = g->glCreateProgram();
    g->glBindFragDataLocationIndexed(p, 1, 1, "b");
    EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_VALUE));
    g->glBindFragDataLocationIndexed(p, 0, 1, "b");
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
}

const char* const kEsVertex =
    "#version 100\n"
    "attribute vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

class DualSourceBlendEs : public DualSourceBlendEgl {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglEs32, kWidth, kHeight, 1);
    }
    // The program of the two shaders, current when it links; 0 otherwise.
    GLuint linkEs(const char* vertex, const char* fragment, std::string* log) const {
        const GLuint vs = g->shader(GL_VERTEX_SHADER, vertex), fs = g->shader(GL_FRAGMENT_SHADER, fragment);
        if (!vs || !fs) return *log = "compile", 0;
        const GLuint p = g->glCreateProgram();
        g->glAttachShader(p, vs);
        g->glAttachShader(p, fs);
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char text[1024] = {};
        g->glGetProgramInfoLog(p, sizeof text, nullptr, text);
        *log = text;
        if (!ok) return 0;
        g->glUseProgram(p);
        return p;
    }
};

// gl_SecondaryFragColorEXT and gl_SecondaryFragDataEXT are the second colour
// of draw buffer 0; the second-source factors are taken on both sides of
// glBlendFunc and glBlendFuncSeparate.
TEST_F(DualSourceBlendEs, TheSecondaryBuiltInsFeedTheSecondSourceFactors) {
    const char* const kColourForms =
        "#version 100\n#extension GL_EXT_blend_func_extended : require\nprecision mediump float;\n"
        "void main() {\n"
        "    gl_FragColor = vec4(0.25, 0.5, 1.0, 0.5);\n"
        "    gl_SecondaryFragColorEXT = vec4(0.5, 0.25, 0.0, 0.75);\n"
        "}\n";
    const char* const kArrayForms =
        "#version 100\n#extension GL_EXT_blend_func_extended : require\nprecision mediump float;\n"
        "void main() {\n"
        "    gl_FragData[0] = vec4(0.25, 0.5, 1.0, 0.5);\n"
        "    gl_SecondaryFragDataEXT[0] = vec4(0.5, 0.25, 0.0, 0.75);\n"
        "}\n";
    GLuint framebuffer[2] = {};
    bindColourFramebuffer(framebuffer);
    g->glEnable(GL_BLEND);
    const float clear[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (const char* fragment : {kColourForms, kArrayForms}) {
        SCOPED_TRACE(fragment);
        std::string log;
        ASSERT_NE(linkEs(kEsVertex, fragment, &log), 0u) << log;
        // s * t + d * (1 - t), as in the desktop case.
        g->glBlendFuncSeparate(GL_SRC1_COLOR, GL_ONE_MINUS_SRC1_COLOR, GL_SRC1_ALPHA, GL_ONE_MINUS_SRC1_ALPHA);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        std::vector<int> pixel = draw(clear);
        for (size_t k = 0; k < pixel.size(); ++k)
            EXPECT_NEAR(pixel[k], (std::vector<int>{159, 223, 255, 159})[k], 1) << "channel " << k;
        g->glBlendFunc(GL_ZERO, GL_SRC1_COLOR);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        pixel = draw(clear);
        for (size_t k = 0; k < pixel.size(); ++k)
            EXPECT_NEAR(pixel[k], (std::vector<int>{128, 64, 0, 191})[k], 1) << "channel " << k;
    }
    GLint dst = 0;
    g->glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(dst, GL_SRC1_COLOR);
}

// A shader writes the colour forms or the array forms, not both; a GL ES
// 3.00 shader may leave several outputs to the link, with the extension or
// without it (as llvmpipe links ext_color_buffer_float-draw_gles3's).
TEST_F(DualSourceBlendEs, OutputFormsAndLocationsFollowTheExtension) {
    const char* const kEs3Vertex =
        "#version 300 es\nin vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    struct Case {
        const char* what;
        const char* vertex;
        const char* fragment;
        bool links;
    };
    const Case kCases[] = {
        {"gl_FragColor beside gl_SecondaryFragDataEXT", kEsVertex,
         "#version 100\n#extension GL_EXT_blend_func_extended : require\nprecision mediump float;\n"
         "void main() { gl_FragColor = vec4(0.0); gl_SecondaryFragDataEXT[0] = vec4(0.0); }\n",
         false},
        {"gl_FragData beside gl_SecondaryFragColorEXT", kEsVertex,
         "#version 100\n#extension GL_EXT_blend_func_extended : require\nprecision mediump float;\n"
         "void main() { gl_FragData[0] = vec4(0.0); gl_SecondaryFragColorEXT = vec4(0.0); }\n",
         false},
        {"two unplaced outputs with the extension", kEs3Vertex,
         "#version 300 es\n#extension GL_EXT_blend_func_extended : require\nprecision mediump float;\n"
         "out vec4 a;\nout vec4 b;\nvoid main() { a = vec4(1.0); b = vec4(0.5); }\n",
         true},
        {"two unplaced outputs without it", kEs3Vertex,
         "#version 300 es\nprecision mediump float;\n"
         "out vec4 a;\nout vec4 b;\nvoid main() { a = vec4(1.0); b = vec4(0.5); }\n",
         true},
        {"an output of index 1", kEs3Vertex,
         "#version 300 es\n#extension GL_EXT_blend_func_extended : require\nprecision mediump float;\n"
         "layout(location = 0) out vec4 a;\nlayout(location = 0, index = 1) out vec4 b;\n"
         "void main() { a = vec4(1.0); b = vec4(0.5); }\n",
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string log;
        EXPECT_EQ(linkEs(c.vertex, c.fragment, &log) != 0, c.links) << log;
    }
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
