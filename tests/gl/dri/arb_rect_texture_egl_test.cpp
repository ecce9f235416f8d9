// ARB fragment programs sampling rectangle textures, on the simulated
// machine through EGL with the ARB compiler and the shader back end: the
// texel coordinates are divided by the size of the texture bound to the
// unit, whichever unit it is, whether they come from a coordinate set or
// from the fragment position (which the compiler moves into a temporary
// before the sample).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

using ArbRectTextureEgl = dritest::EglSessionTest;

constexpr GLenum kGlQuads = 0x0007, kGlTextureRectangle = 0x84F5;
constexpr GLenum kGlFragmentProgram = 0x8804, kGlProgramFormatAscii = 0x8875, kGlProgramErrorPosition = 0x864B;
constexpr int kSize = 32, kTexels = 4;

// The compatibility commands the core header leaves out.
using BeginProc = void (*)(GLenum);
using EndProc = void (*)();
using Vertex2fProc = void (*)(GLfloat, GLfloat);
using GenProgramsProc = void (*)(GLsizei, GLuint*);
using BindProgramProc = void (*)(GLenum, GLuint);
using ProgramStringProc = void (*)(GLenum, GLenum, GLsizei, const void*);

struct Procs : dritest::GlslDrawProcs {
    GL_PROC(BeginProc, glBegin);
    GL_PROC(EndProc, glEnd);
    GL_PROC(Vertex2fProc, glVertex2f);
    GL_PROC(Vertex2fProc, glTexCoord2f);
    GL_PROC1(glEnable);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glActiveTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glGetIntegerv);
    GL_PROC(GenProgramsProc, glGenProgramsARB);
    GL_PROC(BindProgramProc, glBindProgramARB);
    GL_PROC(ProgramStringProc, glProgramStringARB);
};

// A 4 x 4 texture whose texel (x, y) is (64x, 64y, 128, 255).
void rectangleTexture(const Procs& g, GLenum unit) {
    uint8_t texels[kTexels * kTexels * 4];
    for (int i = 0; i < kTexels * kTexels; ++i) {
        texels[4 * i] = uint8_t(64 * (i % kTexels));
        texels[4 * i + 1] = uint8_t(64 * (i / kTexels));
        texels[4 * i + 2] = 128;
        texels[4 * i + 3] = 255;
    }
    GLuint t = 0;
    g.glActiveTexture(unit);
    g.glGenTextures(1, &t);
    g.glBindTexture(kGlTextureRectangle, t);
    g.glTexImage2D(kGlTextureRectangle, 0, GL_RGBA8, kTexels, kTexels, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    g.glTexParameteri(kGlTextureRectangle, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(kGlTextureRectangle, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

TEST_F(ArbRectTextureEgl, TexelCoordinatesReachTheirTexels) {
    // The window's 32 pixels span the texture's 4 texels: pixel p lies in
    // texel p / 8.
    const struct {
        const char* name;
        GLenum unit;
        const char* program;
    } cases[] = {
        {"a coordinate set, unit 0", GL_TEXTURE0,
         "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], RECT;\nEND\n"},
        {"a coordinate set, unit 2", GL_TEXTURE2,
         "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[2], RECT;\nEND\n"},
        {"the fragment position scaled", GL_TEXTURE1,
         "!!ARBfp1.0\nTEMP p;\nMUL p, fragment.position, 0.125;\nTEX result.color, p, texture[1], RECT;\nEND\n"},
        {"the fragment position itself", GL_TEXTURE1,
         "!!ARBfp1.0\nTEX result.color, fragment.position, texture[1], RECT;\nEND\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dritest::EglWindow window(*session, kSize, kSize);
        ASSERT_TRUE(window.open(dritest::kEglCompat));
        ASSERT_NE(EglSession::current(), nullptr);
        const Procs g;
        g.glViewport(0, 0, kSize, kSize);
        rectangleTexture(g, c.unit);
        GLuint program = 0;
        g.glGenProgramsARB(1, &program);
        g.glBindProgramARB(kGlFragmentProgram, program);
        g.glProgramStringARB(kGlFragmentProgram, kGlProgramFormatAscii, GLsizei(std::strlen(c.program)), c.program);
        GLint errorAt = 0;
        g.glGetIntegerv(kGlProgramErrorPosition, &errorAt);
        ASSERT_EQ(errorAt, -1);
        g.glEnable(kGlFragmentProgram);
        g.glClearColor(1, 0, 1, 1);
        g.glClear(GL_COLOR_BUFFER_BIT);
        // Texture coordinates in texels; the position, scaled, runs 0-4 as
        // well, and unscaled 0-32 (clamped to the last texel past 4).
        const bool position = std::strstr(c.program, "position") != nullptr;
        const bool scaled = std::strstr(c.program, "MUL") != nullptr;
        g.glBegin(kGlQuads);
        g.glTexCoord2f(0, 0), g.glVertex2f(-1, -1);
        g.glTexCoord2f(kTexels, 0), g.glVertex2f(1, -1);
        g.glTexCoord2f(kTexels, kTexels), g.glVertex2f(1, 1);
        g.glTexCoord2f(0, kTexels), g.glVertex2f(-1, 1);
        g.glEnd();
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        for (const int p : {1, 3, 13, 20, 30}) {
            uint8_t rgba[4] = {};
            g.glReadPixels(p, 31 - p, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            const int texelX = position && !scaled ? std::min(p, kTexels - 1) : p / 8;
            const int texelY = position && !scaled ? std::min(31 - p, kTexels - 1) : (31 - p) / 8;
            EXPECT_EQ(rgba[0], 64 * texelX) << "pixel " << p;
            EXPECT_EQ(rgba[1], 64 * texelY) << "pixel " << p;
            EXPECT_EQ(rgba[2], 128) << "pixel " << p;
        }
    }
}

}  // namespace
