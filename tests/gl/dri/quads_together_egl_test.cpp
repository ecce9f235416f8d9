// The simulated GPU runs the pixel code of several quads of a triangle side
// by side: what a GL 4.5 core application draws with pixel code that samples
// a texture, then loops a different number of times in neighbouring quads
// and pixels (so that the quads part), discards, takes derivatives and
// samples again is, bit for bit, what running every quad alone draws, with
// the same instructions counted and the same samples passed; so is what
// pixel code that reads and writes a storage buffer without atomics leaves
// there (each pixel takes the next place of a count, which shows any pixel
// run out of the quads' order).
#include <GL/glcorearb.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kinterface/sim_compute.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/vertex_array_procs.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

constexpr int kWidth = 64, kHeight = 32;

constexpr const char* kVertex =
    "#version 450 core\n"
    "layout(location = 0) in vec4 position;\n"
    "out vec2 at;\n"
    "void main() {\n"
    "  gl_Position = position;\n"
    "  at = position.xy * 3.5 + vec2(0.25, -0.125);\n"
    "}\n";
// The value's 32 bits go into the colour's four bytes whole.
constexpr const char* kParting =
    "#version 450 core\n"
    "in vec2 at;\n"
    "layout(binding = 0) uniform sampler2D picture;\n"
    "layout(location = 0) out vec4 colour;\n"
    "void main() {\n"
    "  vec4 t = texture(picture, vec2(at.x * at.x, at.x * at.y) * 0.75);\n"
    "  float a = at.x * 0.37 + at.y * 0.11 + t.x * 0.5 + t.y;\n"
    "  int steps = int(gl_FragCoord.x) % 7 + int(gl_FragCoord.y) % 3;\n"
    "  for (int i = 0; i < steps; ++i) a = a * 0.75 + float(i) * 0.125 - at.y * 0.0625;\n"
    "  if (gl_FragCoord.x > 50.0 + gl_FragCoord.y * 0.25) discard;\n"
    "  vec4 u = texture(picture, vec2(a * 0.01, at.y));\n"
    "  float mixed = a + dFdx(a) * 3.0 - dFdy(at.x) * 5.0 + u.z;\n"
    "  colour = unpackUnorm4x8(floatBitsToUint(mixed));\n"
    "}\n";
constexpr const char* kCounting =
    "#version 450 core\n"
    "in vec2 at;\n"
    "layout(std430, binding = 0) buffer Trail { uint count; uint place[]; };\n"
    "layout(location = 0) out vec4 colour;\n"
    "void main() {\n"
    "  float a = at.x * 0.5;\n"
    "  for (int i = 0; i < int(gl_FragCoord.x) % 3; ++i) a = a * 0.5 + 0.25;\n"
    "  uint n = count;\n"
    "  count = n + 1u;\n"
    "  place[n % 4096u] = uint(gl_FragCoord.x) + 1000u * uint(gl_FragCoord.y);\n"
    "  colour = unpackUnorm4x8(floatBitsToUint(a));\n"
    "}\n";

struct Gl : dritest::VertexArrayProcs {
    PFNGLCREATESHADERPROC createShader = glProcOf<PFNGLCREATESHADERPROC>("glCreateShader");
    PFNGLSHADERSOURCEPROC shaderSource = glProcOf<PFNGLSHADERSOURCEPROC>("glShaderSource");
    PFNGLCOMPILESHADERPROC compileShader = glProcOf<PFNGLCOMPILESHADERPROC>("glCompileShader");
    PFNGLCREATEPROGRAMPROC createProgram = glProcOf<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    PFNGLATTACHSHADERPROC attachShader = glProcOf<PFNGLATTACHSHADERPROC>("glAttachShader");
    PFNGLLINKPROGRAMPROC linkProgram = glProcOf<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    PFNGLGETPROGRAMIVPROC getProgramiv = glProcOf<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    PFNGLUSEPROGRAMPROC useProgram = glProcOf<PFNGLUSEPROGRAMPROC>("glUseProgram");
    PFNGLBINDBUFFERBASEPROC bindBufferBase = glProcOf<PFNGLBINDBUFFERBASEPROC>("glBindBufferBase");
    PFNGLFINISHPROC finish = glProcOf<PFNGLFINISHPROC>("glFinish");
    PFNGLGETBUFFERSUBDATAPROC getBufferSubData = glProcOf<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
    PFNGLBUFFERSUBDATAPROC bufferSubData = glProcOf<PFNGLBUFFERSUBDATAPROC>("glBufferSubData");
    PFNGLREADPIXELSPROC readPixels = glProcOf<PFNGLREADPIXELSPROC>("glReadPixels");
    PFNGLCLEARCOLORPROC clearColor = glProcOf<PFNGLCLEARCOLORPROC>("glClearColor");
    PFNGLCLEARPROC clear = glProcOf<PFNGLCLEARPROC>("glClear");
    PFNGLGENTEXTURESPROC genTextures = glProcOf<PFNGLGENTEXTURESPROC>("glGenTextures");
    PFNGLBINDTEXTUREPROC bindTexture = glProcOf<PFNGLBINDTEXTUREPROC>("glBindTexture");
    PFNGLTEXIMAGE2DPROC texImage2D = glProcOf<PFNGLTEXIMAGE2DPROC>("glTexImage2D");
    PFNGLTEXPARAMETERIPROC texParameteri = glProcOf<PFNGLTEXPARAMETERIPROC>("glTexParameteri");
    PFNGLGENERATEMIPMAPPROC generateMipmap = glProcOf<PFNGLGENERATEMIPMAPPROC>("glGenerateMipmap");
    PFNGLGENQUERIESPROC genQueries = glProcOf<PFNGLGENQUERIESPROC>("glGenQueries");
    PFNGLBEGINQUERYPROC beginQuery = glProcOf<PFNGLBEGINQUERYPROC>("glBeginQuery");
    PFNGLENDQUERYPROC endQuery = glProcOf<PFNGLENDQUERYPROC>("glEndQuery");
    PFNGLGETQUERYOBJECTUIVPROC getQueryObjectuiv = glProcOf<PFNGLGETQUERYOBJECTUIVPROC>("glGetQueryObjectuiv");

    GLuint shader(GLenum type, const char* text) const {
        const GLuint s = createShader(type);
        shaderSource(s, 1, &text, nullptr);
        compileShader(s);
        return s;
    }
    GLuint program(const char* fragment) const {
        const GLuint p = createProgram();
        attachShader(p, shader(GL_VERTEX_SHADER, kVertex));
        attachShader(p, shader(GL_FRAGMENT_SHADER, fragment));
        linkProgram(p);
        GLint ok = 0;
        getProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }
};

class QuadsTogetherEgl : public dritest::EglSessionTest {
protected:
    void TearDown() override {
        simGpuSetQuadsApart(0);
        EglSessionTest::TearDown();
    }
};

struct Drawn {
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> trail;
    uint64_t instructions = 0;
    GLuint passed = 0;  // samples past the depth and stencil tests
};

TEST_F(QuadsTogetherEgl, QuadsSideBySideDrawWhatQuadsAloneDraw) {
    dritest::EglWindow window(*session, kWidth, kHeight);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    // Two triangles of a fan that leave parts of the window uncovered, so
    // that edge quads carry helpers.
    const float positions[] = {-0.9f, -0.95f, 0.0f, 1.0f, 0.97f, -0.6f, 0.0f, 1.0f,
                               0.6f,  0.93f,  0.0f, 1.0f, -0.7f, 0.8f,  0.0f, 1.0f};
    g.buffer(GL_ARRAY_BUFFER, positions, sizeof positions);
    GLuint vao = 0;
    g.genVertexArrays(1, &vao);
    g.bindVertexArray(vao);
    g.attribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    g.enableAttrib(0);
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 37 + i / 64 * 11);
    GLuint texture = 0;
    g.genTextures(1, &texture);
    g.bindTexture(GL_TEXTURE_2D, texture);
    g.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    g.generateMipmap(GL_TEXTURE_2D);
    g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    g.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    constexpr size_t kTrail = 4097;
    const GLuint storage = g.buffer(GL_SHADER_STORAGE_BUFFER, nullptr, GLsizeiptr(4 * kTrail));
    g.bindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, storage);
    GLuint query = 0;
    g.genQueries(1, &query);
    auto draw = [&](GLuint program, bool apart) {
        simGpuSetQuadsApart(apart ? 1 : 0);
        const std::vector<uint32_t> zeros(kTrail, 0);
        g.bufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(4 * kTrail), zeros.data());
        g.clearColor(0.2f, 0.4f, 0.6f, 1.0f);
        g.clear(GL_COLOR_BUFFER_BIT);
        g.useProgram(program);
        const uint64_t instructions = simGpuExecutedInstructions();
        g.beginQuery(GL_SAMPLES_PASSED, query);
        g.drawArrays(GL_TRIANGLE_FAN, 0, 4);
        g.endQuery(GL_SAMPLES_PASSED);
        g.finish();
        Drawn d;
        d.instructions = simGpuExecutedInstructions() - instructions;
        g.getQueryObjectuiv(query, GL_QUERY_RESULT, &d.passed);
        d.pixels.assign(size_t(4) * kWidth * kHeight, 0);
        g.readPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, d.pixels.data());
        d.trail.assign(kTrail, 0);
        g.getBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(4 * kTrail), d.trail.data());
        return d;
    };
    struct Case {
        const char* name;
        const char* fragment;
    } cases[] = {{"parting quads that sample and discard", kParting},
                 {"a count each pixel takes a place of", kCounting}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GLuint program = g.program(c.fragment);
        ASSERT_NE(program, 0u);
        const Drawn alone = draw(program, true);
        const Drawn together = draw(program, false);
        ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
        EXPECT_GT(alone.instructions, 20ull * kWidth * kHeight / 2);
        EXPECT_EQ(together.instructions, alone.instructions);
        EXPECT_GT(alone.passed, 100u);
        EXPECT_EQ(together.passed, alone.passed);
        size_t differing = 0, background = 0;
        for (size_t i = 0; i < alone.pixels.size(); i += 4) {
            differing += std::memcmp(&alone.pixels[i], &together.pixels[i], 4) != 0;
            background += alone.pixels[i] == 51 && alone.pixels[i + 1] == 102 && alone.pixels[i + 2] == 153;
        }
        EXPECT_EQ(differing, 0u) << "pixels that differ between the quads alone and side by side";
        EXPECT_GT(background, 50u) << "the triangles leave pixels uncovered";
        EXPECT_LT(background, size_t(kWidth) * kHeight / 2);
        EXPECT_EQ(together.trail, alone.trail);
        if (c.fragment == kCounting) {
            EXPECT_GT(alone.trail[0], 500u) << "pixels counted";
        }
    }
}

}  // namespace
