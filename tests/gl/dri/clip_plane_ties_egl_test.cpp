// User clip planes of the fixed-function pipeline on the simulated machine
// through EGL: a pixel whose centre lies on a plane is kept or clipped as a
// quad whose edge lies on the plane's line draws it or not, so that the
// clipped window-wide quad and the quad ending on the line cover the same
// pixels: along a column and along a row of pixel centres, keeping either
// side, in the window and in a framebuffer object (whose rows run the
// other way).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kSize = 32;
constexpr GLenum kGlQuads = 0x0007, kGlClipPlane0 = 0x3000;

using BeginProc = void (*)(GLenum);
using EndProc = void (*)();
using Vertex2fProc = void (*)(GLfloat, GLfloat);
using Color3fProc = void (*)(GLfloat, GLfloat, GLfloat);
using ClipPlaneProc = void (*)(GLenum, const GLdouble*);

struct Gl : dritest::GlslDrawProcs {
    GL_PROC(BeginProc, glBegin);
    GL_PROC(EndProc, glEnd);
    GL_PROC(Vertex2fProc, glVertex2f);
    GL_PROC(Color3fProc, glColor3f);
    GL_PROC(ClipPlaneProc, glClipPlane);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glFramebufferRenderbuffer);
};

class ClipPlaneTiesEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kSize, kSize, 1);
    }
    // Pixels drawn by the window-wide quad the plane clips (green) or by
    // the quad that ends on the plane's line (blue), but not by both.
    // The plane keeps x >= 1/32 or y >= 1/32 (side 1) or the opposite
    // (side -1): the line runs through the centres of column or row 16.
    int mismatches(bool column, double side) {
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glEnable(GL_BLEND);
        g->glBlendFunc(GL_ONE, GL_ONE);
        const double line = 1.0 / 32;
        const GLdouble plane[4] = {column ? side : 0, column ? 0 : side, 0, -side * line};
        g->glClipPlane(kGlClipPlane0, plane);
        g->glEnable(kGlClipPlane0);
        g->glColor3f(0, 1, 0);
        quad(-1, -1, 1, 1);
        g->glDisable(kGlClipPlane0);
        g->glColor3f(0, 0, 1);
        const float l = float(line), from = side > 0 ? l : -1, to = side > 0 ? 1 : l;
        if (column)
            quad(from, -1, to, 1);
        else
            quad(-1, from, 1, to);
        g->glDisable(GL_BLEND);
        std::vector<uint8_t> rgba(kSize * kSize * 4);
        g->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        int n = 0;
        for (int i = 0; i < kSize * kSize; ++i) n += (rgba[size_t(i) * 4 + 1] > 128) != (rgba[size_t(i) * 4 + 2] > 128);
        return n;
    }
    void quad(float x0, float y0, float x1, float y1) {
        g->glBegin(kGlQuads);
        g->glVertex2f(x0, y0), g->glVertex2f(x1, y0), g->glVertex2f(x1, y1), g->glVertex2f(x0, y1);
        g->glEnd();
    }
    void expectPlanesMatchEdges(const char* target) {
        for (const bool column : {true, false})
            for (const double side : {1.0, -1.0}) {
                SCOPED_TRACE(std::string(target) + (column ? ", a column" : ", a row") +
                             (side > 0 ? ", kept above" : ", kept below"));
                EXPECT_EQ(mismatches(column, side), 0);
            }
    }
};

TEST_F(ClipPlaneTiesEgl, APlaneKeepsThePixelsAnEdgeOnItsLineDraws) {
    expectPlanesMatchEdges("the window");
    GLuint fb = 0, rb = 0;
    g->glGenFramebuffers(1, &fb);
    g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g->glGenRenderbuffers(1, &rb);
    g->glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    expectPlanesMatchEdges("a framebuffer object");
}

}  // namespace
