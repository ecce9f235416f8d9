// Scaled blits out of a multisampled framebuffer (the scaled-resolve filters)
// through libgbm and EGL on the simulated GPU against Mesa's llvmpipe in the
// same run: the errors of the filters' rules, and what a scaled resolve
// leaves, read back at pixels whose filtered source lies inside one block of
// the source's pattern (so that every filter gives the block's colour).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGetString);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glScissor);
    GL_PROC1(glColor4f);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glReadPixels);
    GL_PROC(PFNGLGETSTRINGIPROC, glGetStringi);
    GL_PROC1(glGetIntegerv);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer);
};

constexpr int kSource = 8;

// A framebuffer of one RGBA8 colour buffer and a depth buffer (rb[0], rb[1]).
GLuint framebufferOf(const Gl& g, GLsizei samples, GLsizei size, GLuint* rb) {
    GLuint fb = 0;
    g.glGenRenderbuffers(2, rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size, size);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size, size);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    return fb;
}

bool listed(const Gl& g, const char* name) {
    GLint count = 0;
    g.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (strcmp(reinterpret_cast<const char*>(g.glGetStringi(GL_EXTENSIONS, GLuint(i))), name) == 0) return true;
    return false;
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    rec.value(listed(g, "GL_EXT_framebuffer_multisample_blit_scaled") ? 1 : 0);
    GLuint msRb[2] = {}, msRb2[2] = {}, ssRb[2] = {}, bigRb[2] = {}, smallRb[2] = {};
    const GLuint ms = framebufferOf(g, 4, kSource, msRb);
    const GLuint ms2 = framebufferOf(g, 4, kSource, msRb2);
    const GLuint ss = framebufferOf(g, 0, kSource, ssRb);
    const GLuint big = framebufferOf(g, 0, 2 * kSource, bigRb);
    const GLuint small = framebufferOf(g, 0, kSource / 2, smallRb);
    rec.error();

    // The source: 2 x 2 blocks of their own colours (whole bytes), and a
    // triangle whose edge splits the samples of the pixels it crosses.
    g.glBindFramebuffer(GL_FRAMEBUFFER, ms);
    g.glViewport(0, 0, kSource, kSource);
    g.glEnable(GL_SCISSOR_TEST);
    for (int by = 0; by < kSource / 2; ++by)
        for (int bx = 0; bx < kSource / 2; ++bx) {
            g.glScissor(2 * bx, 2 * by, 2, 2);
            g.glClearColor(float(0x40 * bx) / 255.0f, float(0x40 * by) / 255.0f, float(0x80) / 255.0f, 1.0f);
            g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
    g.glDisable(GL_SCISSOR_TEST);
    g.glColor4f(1, 1, 1, 1);
    g.glBegin(GL_TRIANGLES);
    g.glVertex2f(-1, 0.5f);
    g.glVertex2f(0.3f, 1);
    g.glVertex2f(-1, 1);
    g.glEnd();
    rec.error();

    struct Blit {
        GLuint read, draw;
        GLint dstSize;
        GLbitfield mask;
        GLenum filter;
    } const rules[] = {
        {ms, big, 2 * kSource, GL_COLOR_BUFFER_BIT, GL_SCALED_RESOLVE_NICEST_EXT},      // resolved and scaled
        {ms, small, kSource / 2, GL_COLOR_BUFFER_BIT, GL_SCALED_RESOLVE_FASTEST_EXT},   // the same, smaller
        {ms, ss, kSource, GL_COLOR_BUFFER_BIT, GL_SCALED_RESOLVE_NICEST_EXT},           // unscaled: a resolve
        {ms, big, 2 * kSource, GL_COLOR_BUFFER_BIT, GL_LINEAR},                         // scaled, a plain filter
        {ms, big, 2 * kSource, GL_COLOR_BUFFER_BIT, GL_NEAREST},                        // the same
        {ss, big, 2 * kSource, GL_COLOR_BUFFER_BIT, GL_SCALED_RESOLVE_FASTEST_EXT},     // no samples to resolve
        {ms, ms2, kSource, GL_COLOR_BUFFER_BIT, GL_SCALED_RESOLVE_NICEST_EXT},          // into samples
        {ms, big, 2 * kSource, GL_DEPTH_BUFFER_BIT, GL_SCALED_RESOLVE_NICEST_EXT},      // depth takes NEAREST only
        {ms, big, 2 * kSource, GL_COLOR_BUFFER_BIT, GL_SCALED_RESOLVE_NICEST_EXT + 1},  // no such filter
    };
    for (const Blit& b : rules) {
        g.glBindFramebuffer(GL_READ_FRAMEBUFFER, b.read);
        g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, b.draw);
        g.glBlitFramebuffer(0, 0, kSource, kSource, 0, 0, b.dstSize, b.dstSize, b.mask, b.filter);
        rec.error();
    }

    // What the first three blits left (the refused ones wrote nothing):
    // pixels whose filtered source lies inside one block, away from the
    // triangle's edge, and one the triangle covers whole.
    const struct {
        GLuint fb;
        int x, y;
    } points[] = {{big, 1, 1},   {big, 6, 1},   {big, 9, 2}, {big, 14, 6}, {big, 1, 9}, {small, 0, 0},
                  {small, 3, 1}, {small, 2, 2}, {ss, 0, 0},  {ss, 5, 2},   {ss, 7, 3},  {ss, 0, 7}};
    for (const auto& p : points) {
        g.glBindFramebuffer(GL_READ_FRAMEBUFFER, p.fb);
        GLubyte rgba[4] = {};
        g.glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        for (const GLubyte c : rgba) rec.value(c);
    }
    rec.error();

    // A scaled resolve is the resolve, then the scale: the resolved image
    // (left in ss above) scaled with GL_LINEAR gives every pixel the scaled
    // resolve gave, the triangle's edge too (checked here only: the samples
    // lie elsewhere on llvmpipe, whose own rule may round otherwise).
    GLuint twiceRb[2] = {};
    const GLuint twice = framebufferOf(g, 0, 2 * kSource, twiceRb);
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, ss);
    g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, twice);
    g.glBlitFramebuffer(0, 0, kSource, kSource, 0, 0, 2 * kSource, 2 * kSource, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    rec.error();
    std::vector<GLubyte> scaled(size_t(4 * kSource * kSource * 4)), resolvedThenScaled(scaled.size());
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, big);
    g.glReadPixels(0, 0, 2 * kSource, 2 * kSource, GL_RGBA, GL_UNSIGNED_BYTE, scaled.data());
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, twice);
    g.glReadPixels(0, 0, 2 * kSource, 2 * kSource, GL_RGBA, GL_UNSIGNED_BYTE, resolvedThenScaled.data());
    int differing = 0;
    for (size_t i = 0; i < scaled.size(); ++i) differing += std::abs(int(scaled[i]) - int(resolvedThenScaled[i])) > 1;
    rec.ruleValue(differing, 0);
    rec.error();

    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLuint fb : {ms, ms2, ss, big, small, twice}) g.glDeleteFramebuffers(1, &fb);
    for (GLuint* rb : {msRb, msRb2, ssRb, bigRb, smallRb, twiceRb}) g.glDeleteRenderbuffers(2, rb);
    rec.error();
}

class ScaledResolveBlitsPeer : public dritest::PeerSequenceTest {};

TEST_F(ScaledResolveBlitsPeer, ErrorsAndResolvedScaledPixelsAsOnLlvmpipe) { compareWithLlvmpipe(sequence); }

}  // namespace
