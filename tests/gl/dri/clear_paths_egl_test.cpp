// The clears of a core context made current through libgbm and EGL, into a
// framebuffer object with two colour buffers and a packed depth-stencil
// buffer: each combination of buffers, write masks, glClearBuffer forms and
// scissor boxes reaches the simulated GPU as the clears it asks for (a
// rectangle drawn per colour target that takes it, depth and stencil each
// in a clear of its own, nothing for a buffer whose write mask is off) with
// the values packed for the targets and the rectangle the scissor box cuts.
#include <array>
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>
#include <utility>
#include <functional>
#include <iterator>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/gl/clear_words.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"

namespace {

using dritest::EglSession;
using namespace clrw;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLDRAWBUFFERSPROC, glDrawBuffers);
    GL_PROC(PFNGLCLEARPROC, glClear);
    GL_PROC(PFNGLCLEARCOLORPROC, glClearColor);
    GL_PROC(PFNGLCLEARDEPTHPROC, glClearDepth);
    GL_PROC(PFNGLCLEARSTENCILPROC, glClearStencil);
    GL_PROC(PFNGLCLEARBUFFERFVPROC, glClearBufferfv);
    GL_PROC(PFNGLCLEARBUFFERIVPROC, glClearBufferiv);
    GL_PROC(PFNGLCLEARBUFFERFIPROC, glClearBufferfi);
    GL_PROC(PFNGLCOLORMASKIPROC, glColorMaski);
    GL_PROC(PFNGLDEPTHMASKPROC, glDepthMask);
    GL_PROC(PFNGLSTENCILMASKPROC, glStencilMask);
    GL_PROC(PFNGLENABLEPROC, glEnable);
    GL_PROC(PFNGLDISABLEPROC, glDisable);
    GL_PROC(PFNGLSCISSORPROC, glScissor);
    GL_PROC(PFNGLFINISHPROC, glFinish);
    GL_PROC(PFNGLGENTEXTURESPROC, glGenTextures);
    GL_PROC(PFNGLBINDTEXTUREPROC, glBindTexture);
    GL_PROC(PFNGLTEXIMAGE2DPROC, glTexImage2D);
    GL_PROC(PFNGLTEXIMAGE3DPROC, glTexImage3D);
    GL_PROC(PFNGLTEXPARAMETERIPROC, glTexParameteri);
    GL_PROC(PFNGLFRAMEBUFFERTEXTUREPROC, glFramebufferTexture);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURELAYERPROC, glFramebufferTextureLayer);
    GL_PROC(PFNGLREADPIXELSPROC, glReadPixels);
    GL_PROC(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer);
    GL_PROC(PFNGLDELETETEXTURESPROC, glDeleteTextures);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLCLAMPCOLORPROC, glClampColor);
    GL_PROC(PFNGLDEPTHFUNCPROC, glDepthFunc);
    GL_PROC(PFNGLVIEWPORTPROC, glViewport);
    GL_PROC(PFNGLGETTEXIMAGEPROC, glGetTexImage);
    GL_PROC(PFNGLCOPYTEXSUBIMAGE2DPROC, glCopyTexSubImage2D);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange);
    GL_PROC(PFNGLUNMAPBUFFERPROC, glUnmapBuffer);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
};

// The fixed-function quad of a compatibility context.
using BeginProc = void (*)(GLenum);
using EndProc = void (*)();
using Vertex3fProc = void (*)(GLfloat, GLfloat, GLfloat);
using Color4fProc = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
using TexCoord2fProc = void (*)(GLfloat, GLfloat);
struct ImmediateGl {
    GL_PROC(BeginProc, glBegin);
    GL_PROC(EndProc, glEnd);
    GL_PROC(Vertex3fProc, glVertex3f);
    GL_PROC(Color4fProc, glColor4f);
    GL_PROC(TexCoord2fProc, glTexCoord2f);
};

// What the submissions of one clear hold.
struct Path {
    int colourRects = 0;                            // colour clear rectangles drawn
    int depthRects = 0;                             // depth clear rectangles drawn
    int stencilRects = 0;                           // stencil clear rectangles drawn
    int ranges = 0;                                 // compression-state range fills
    std::set<uint32_t> values;                      // the first word of each clear value written
    std::set<std::pair<uint32_t, uint32_t>> rects;  // each rectangle's two words
    bool operator==(const Path& o) const {
        return colourRects == o.colourRects && depthRects == o.depthRects && stencilRects == o.stencilRects &&
               ranges == o.ranges && values == o.values && rects == o.rects;
    }
};

std::ostream& operator<<(std::ostream& os, const Path& p) {
    os << "{colour " << p.colourRects << ", depth " << p.depthRects << ", stencil " << p.stencilRects << ", ranges "
       << p.ranges << ", values";
    for (uint32_t v : p.values) os << " " << std::hex << v << std::dec;
    os << ", rects";
    for (const auto& r : p.rects) os << " " << std::hex << r.first << ":" << r.second << std::dec;
    return os << "}";
}

Path pathSince(uint32_t first) {
    Path p;
    constexpr uint32_t kVariant = 1u << kRectVariantShift;
    const dritest::Words words = dritest::sentSince(first).words();
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t w = words[i], rect = w & ~kVariant;
        const bool isRect =
            rect == kRectColorLinear || rect == kRectColorTiled || rect == kRectDepth || rect == kRectStencil;
        if (rect == kRectColorLinear || rect == kRectColorTiled) ++p.colourRects;
        if (rect == kRectDepth) ++p.depthRects;
        if (rect == kRectStencil) ++p.stencilRects;
        if (isRect && i + 2 < words.size()) p.rects.insert({words[i + 1], words[i + 2]});
        if ((w & ~(kRangeMaxBlocks << 3)) == kRange) ++p.ranges;
        if (w == kClearValueBlock && i + 1 < words.size()) p.values.insert(words[i + 1]);
    }
    return p;
}

Path drawn(int colourRects, int depthRects, int stencilRects, std::set<uint32_t> values, const CIL2_RECT& rect) {
    Path p;
    p.colourRects = colourRects;
    p.depthRects = depthRects;
    p.stencilRects = stencilRects;
    p.values = std::move(values);
    p.rects.insert({rectR1(rect), rectR2(rect)});
    return p;
}

class ClearPathsEgl : public dritest::EglSessionTest {};

TEST_F(ClearPathsEgl, EachClearTakesItsPath) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    ASSERT_NE(EglSession::current(), nullptr);
    const Gl g;
    GLuint fb = 0, rb[3] = {};
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glGenRenderbuffers(3, rb);
    const GLenum formats[] = {GL_RGBA8, GL_RGBA8, GL_DEPTH24_STENCIL8};
    const GLenum points[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_DEPTH_STENCIL_ATTACHMENT};
    for (int i = 0; i < 3; ++i) {
        g.glBindRenderbuffer(GL_RENDERBUFFER, rb[i]);
        g.glRenderbufferStorage(GL_RENDERBUFFER, formats[i], 64, 32);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, points[i], GL_RENDERBUFFER, rb[i]);
    }
    const GLenum drawBuffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    g.glDrawBuffers(2, drawBuffers);
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g.glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    g.glClearDepth(0.5);
    g.glClearStencil(3);

    const GLfloat colour[] = {1, 0, 0, 1}, depth = 0.25f;
    const GLint stencil = 7;
    // The packed values: the clear colour in RGBA8, red, depths 0.5 and 0.25
    // in 24 bits, the stencil values.
    constexpr uint32_t kColour = 0xFFBF7F40, kRed = 0xFF0000FF, kDepth = 0x800000, kDepth2 = 0x400000;
    constexpr uint32_t kStencil = 3, kStencil2 = 7;
    const CIL2_RECT whole{0, 0, 64, 32}, box{8, 4, 24, 12};
    const struct {
        const char* what;
        std::function<void()> clear, undo;
        Path path;
    } cases[] = {
        {"colour", [&] { g.glClear(GL_COLOR_BUFFER_BIT); }, [] {}, drawn(2, 0, 0, {kColour}, whole)},
        {"depth", [&] { g.glClear(GL_DEPTH_BUFFER_BIT); }, [] {}, drawn(0, 1, 0, {kDepth}, whole)},
        {"stencil", [&] { g.glClear(GL_STENCIL_BUFFER_BIT); }, [] {}, drawn(0, 0, 1, {kStencil}, whole)},
        {"all three", [&] { g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }, [] {},
         drawn(2, 1, 1, {kColour, kDepth, kStencil}, whole)},
        {"colour, second buffer masked off",
         [&] {
             g.glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
             g.glClear(GL_COLOR_BUFFER_BIT);
         },
         [&] { g.glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }, drawn(1, 0, 0, {kColour}, whole)},
        {"glClearBufferfv of the second buffer", [&] { g.glClearBufferfv(GL_COLOR, 1, colour); }, [] {},
         drawn(1, 0, 0, {kRed}, whole)},
        {"glClearBufferfv of the depth", [&] { g.glClearBufferfv(GL_DEPTH, 0, &depth); }, [] {},
         drawn(0, 1, 0, {kDepth2}, whole)},
        {"glClearBufferiv of the stencil", [&] { g.glClearBufferiv(GL_STENCIL, 0, &stencil); }, [] {},
         drawn(0, 0, 1, {kStencil2}, whole)},
        {"glClearBufferfi", [&] { g.glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil); }, [] {},
         drawn(0, 1, 1, {kDepth2, kStencil2}, whole)},
        {"colour in a scissor box",
         [&] {
             g.glEnable(GL_SCISSOR_TEST);
             g.glScissor(8, 4, 16, 8);
             g.glClear(GL_COLOR_BUFFER_BIT);
         },
         [&] { g.glDisable(GL_SCISSOR_TEST); }, drawn(2, 0, 0, {kColour}, box)},
        {"colour in a scissor box over the whole surface",
         [&] {
             g.glEnable(GL_SCISSOR_TEST);
             g.glScissor(0, 0, 64, 32);
             g.glClear(GL_COLOR_BUFFER_BIT);
         },
         [&] { g.glDisable(GL_SCISSOR_TEST); }, drawn(2, 0, 0, {kColour}, whole)},
        {"depth with its write mask off",
         [&] {
             g.glDepthMask(GL_FALSE);
             g.glClear(GL_DEPTH_BUFFER_BIT);
         },
         [&] { g.glDepthMask(GL_TRUE); }, Path{}},
        {"stencil with its write mask 0",
         [&] {
             g.glStencilMask(0);
             g.glClear(GL_STENCIL_BUFFER_BIT);
         },
         [&] { g.glStencilMask(~0u); }, Path{}},
    };
    for (const auto& c : cases) {
        g.glFinish();
        const uint32_t before = simGpuSubmissionCount();
        c.clear();
        g.glFinish();
        const Path got = pathSince(before);
        c.undo();
        EXPECT_EQ(got, c.path) << c.what;
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << c.what;
    }
}

// A clear of a whole surface to a value its compression state can stand
// for (colour zero, all ones or opaque black, depth 0 or 1) reaches the
// simulated GPU as range fills and no rectangles, and leaves that value,
// read back after a quad drawn in the same submission: the quad's state,
// written after the fills, is its own (it is drawn where the depth clear
// lets it, in a colour of its own, in the left half).
TEST_F(ClearPathsEgl, FastClearsLeaveTheirValuesAndTheDrawsAfterThem) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    ASSERT_NE(EglSession::current(), nullptr);
    const Gl g;
    const ImmediateGl im;
    constexpr int kWidth = 128, kHeight = 128;
    GLuint fb = 0, rb[2] = {};
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glGenRenderbuffers(2, rb);
    const GLenum formats[] = {GL_RGBA8, GL_DEPTH_COMPONENT24};
    const GLenum points[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
    for (int i = 0; i < 2; ++i) {
        g.glBindRenderbuffer(GL_RENDERBUFFER, rb[i]);
        g.glRenderbufferStorage(GL_RENDERBUFFER, formats[i], kWidth, kHeight);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, points[i], GL_RENDERBUFFER, rb[i]);
    }
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g.glViewport(0, 0, kWidth, kHeight);
    g.glEnable(GL_DEPTH_TEST);
    g.glDepthFunc(GL_LESS);
    const struct {
        const char* what;
        float colour[4];
        double depth;
        uint32_t cleared;  // the pixel as RGBA8 bytes, red lowest
        float quad[3];     // the quad's colour, a new one each time
        bool quadDrawn;    // its depth 0.5 passes the cleared depth
    } cases[] = {
        {"zero, depth 1", {0, 0, 0, 0}, 1.0, 0x00000000, {0, 1, 0}, true},
        {"all ones, depth 1", {1, 1, 1, 1}, 1.0, 0xFFFFFFFF, {0, 0, 1}, true},
        {"opaque black, depth 1", {0, 0, 0, 1}, 1.0, 0xFF000000, {1, 0, 0}, true},
        {"all ones, depth 0", {1, 1, 1, 1}, 0.0, 0xFFFFFFFF, {0, 1, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g.glClearColor(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
        g.glClearDepth(c.depth);
        g.glFinish();
        const uint32_t before = simGpuSubmissionCount();
        g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        im.glColor4f(c.quad[0], c.quad[1], c.quad[2], 1);
        im.glBegin(GL_TRIANGLE_STRIP);
        im.glVertex3f(-1, -1, 0), im.glVertex3f(0, -1, 0), im.glVertex3f(-1, 1, 0), im.glVertex3f(0, 1, 0);
        im.glEnd();
        g.glFinish();
        const Path got = pathSince(before);
        EXPECT_EQ(got.ranges, 2);  // the colour buffer's and the depth buffer's
        EXPECT_EQ(got.colourRects + got.depthRects, 0);
        uint32_t left = 0, right = 0;
        g.glReadPixels(kWidth / 4, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &left);
        g.glReadPixels(3 * kWidth / 4, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &right);
        const uint32_t quad =
            0xFF000000u | uint32_t(c.quad[2] * 255) << 16 | uint32_t(c.quad[1] * 255) << 8 | uint32_t(c.quad[0] * 255);
        EXPECT_EQ(right, c.cleared);
        EXPECT_EQ(left, c.quadDrawn ? quad : c.cleared);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    g.glDeleteRenderbuffers(2, rb);
}

// What a fast clear leaves, read back by every road after a quad drawn over
// the left half of it: the drawn colour there, the cleared value beside it.
// The bookkeeping follows: the clear marks the target's subresource (and the
// server remembers the bound target), the draw ends both, whether the
// target stayed bound across the clear or was bound again after it.
TEST_F(ClearPathsEgl, AFastClearAndADrawOverItReadBackByEveryRoad) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    const ImmediateGl im;
    // Large enough for a level of a texture's chain to be kept compressed.
    constexpr int kSize = 512;
    constexpr uint32_t kGreen = 0xFF00FF00, kGrey = 0x80808080;
    const auto quad = [&](float x0, float x1, const float* rgb) {
        im.glColor4f(rgb[0], rgb[1], rgb[2], 1);
        im.glBegin(GL_TRIANGLE_STRIP);
        im.glTexCoord2f(0, 0), im.glVertex3f(x0, -1, 0);
        im.glTexCoord2f(1, 0), im.glVertex3f(x1, -1, 0);
        im.glTexCoord2f(0, 1), im.glVertex3f(x0, 1, 0);
        im.glTexCoord2f(1, 1), im.glVertex3f(x1, 1, 0);
        im.glEnd();
    };
    const auto newTexture = [&] {
        GLuint t = 0;
        g.glGenTextures(1, &t);
        g.glBindTexture(GL_TEXTURE_2D, t);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        return t;
    };
    const auto attach = [&](GLuint fb, GLuint texture) {
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    };
    // The subresource of the bound target 0 and what the server remembers.
    const auto target = [&]() -> RM_RESOURCE_V7Q* {
        const HwFramebuffer* fb = hwctxOf(gl)->drawFramebuffer;
        return fb && fb->targets[0] ? fb->targets[0]->pResource : nullptr;
    };
    const auto marked = [](const RM_RESOURCE_V7Q* r) {
        return (r->pSubResourceInfo[0].SubFlags & RM_SUB_FAST_CLEARED) != 0 &&
               (r->pSubResourceInfo[0].pSliceInfo[0].ClearState & RM_SLICE_FAST_CLEARED) != 0;
    };
    const auto remembered = [&] { return (hwctxOf(gl)->part.server.clear.fastClearedTargets & 1) != 0; };

    GLuint source = newTexture(), other = newTexture(), fbs[2] = {};
    g.glGenFramebuffers(2, fbs);
    g.glViewport(0, 0, kSize, kSize);
    const float green[3] = {0, 1, 0}, white[3] = {1, 1, 1};
    struct Case {
        const char* what;
        float clear[4];
        uint32_t cleared;
        bool rebound;  // the target is bound again between the clear and the draw
    } cases[] = {
        {"opaque black, the target stays bound", {0, 0, 0, 1}, 0xFF000000, false},
        {"all ones, the target bound again", {1, 1, 1, 1}, 0xFFFFFFFF, true},
        {"zero, the target stays bound", {0, 0, 0, 0}, 0x00000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(attach(fbs[0], source));
        // A draw binds the target before the clear.
        quad(-1, -1, green);
        g.glFinish();
        RM_RESOURCE_V7Q* r = target();
        ASSERT_NE(r, nullptr);
        g.glClearColor(c.clear[0], c.clear[1], c.clear[2], c.clear[3]);
        const uint32_t before = simGpuSubmissionCount();
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glFinish();
        const Path cleared = pathSince(before);
        ASSERT_EQ(cleared.ranges, 1) << "a fast clear: " << cleared;
        EXPECT_EQ(cleared.colourRects, 0);
        EXPECT_TRUE(marked(r));
        if (c.rebound) {
            ASSERT_NO_FATAL_FAILURE(attach(fbs[1], other));
            g.glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
            g.glClear(GL_COLOR_BUFFER_BIT);
            quad(-1, 1, white);
            g.glFinish();
            ASSERT_NO_FATAL_FAILURE(attach(fbs[0], source));
        }
        EXPECT_NE(remembered(), c.rebound) << "remembered by the clear while bound, forgotten when unbound";
        quad(-1, 0, green);
        g.glFinish();
        EXPECT_FALSE(marked(r)) << "the draw ended the fast-cleared content";
        EXPECT_FALSE(remembered());

        // Left (drawn) and right (cleared) pixel of a row, as each road reads it.
        const int left = kSize / 4, right = 3 * kSize / 4, row = kSize / 2;
        std::vector<uint32_t> pixels(kSize * kSize);
        const auto pair = [&](const std::vector<uint32_t>& p) {
            return std::make_pair(p[row * kSize + left], p[row * kSize + right]);
        };
        const auto readFramebuffer = [&](GLuint fb) {
            g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
            g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            return pair(pixels);
        };
        const auto texImage = [&](GLuint texture) {
            g.glBindTexture(GL_TEXTURE_2D, texture);
            g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            return pair(pixels);
        };
        // The other texture starts grey each time, so a road that wrote
        // nothing shows.
        const auto greyOther = [&] {
            ASSERT_NO_FATAL_FAILURE(attach(fbs[1], other));
            g.glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
            g.glClear(GL_COLOR_BUFFER_BIT);
        };
        const struct Road {
            const char* what;
            std::function<std::pair<uint32_t, uint32_t>()> read;
        } roads[] = {
            {"glReadPixels", [&] { return readFramebuffer(fbs[0]); }},
            {"glGetTexImage", [&] { return texImage(source); }},
            {"a CPU map of a pixel pack buffer",
             [&] {
                 GLuint pbo = 0;
                 g.glGenBuffers(1, &pbo);
                 g.glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
                 g.glBufferData(GL_PIXEL_PACK_BUFFER, kSize * kSize * 4, nullptr, GL_STREAM_READ);
                 g.glBindFramebuffer(GL_FRAMEBUFFER, fbs[0]);
                 g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                 const void* mapped = g.glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, kSize * kSize * 4, GL_MAP_READ_BIT);
                 if (mapped) std::memcpy(pixels.data(), mapped, pixels.size() * 4);
                 g.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
                 g.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
                 g.glDeleteBuffers(1, &pbo);
                 return mapped ? pair(pixels) : std::make_pair(0u, 0u);
             }},
            {"sampling the texture",
             [&] {
                 greyOther();
                 g.glBindTexture(GL_TEXTURE_2D, source);
                 g.glEnable(GL_TEXTURE_2D);
                 quad(-1, 1, white);
                 g.glDisable(GL_TEXTURE_2D);
                 return readFramebuffer(fbs[1]);
             }},
            {"glCopyTexSubImage2D",
             [&] {
                 greyOther();
                 g.glBindFramebuffer(GL_FRAMEBUFFER, fbs[0]);
                 g.glBindTexture(GL_TEXTURE_2D, other);
                 g.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kSize, kSize);
                 return texImage(other);
             }},
            {"glBlitFramebuffer",
             [&] {
                 greyOther();
                 g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbs[0]);
                 g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbs[1]);
                 g.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                 return readFramebuffer(fbs[1]);
             }},
        };
        for (const Road& road : roads) {
            SCOPED_TRACE(road.what);
            std::fill(pixels.begin(), pixels.end(), kGrey ^ 1);
            const auto got = road.read();
            EXPECT_EQ(got.first, kGreen) << std::hex << got.first;
            EXPECT_EQ(got.second, c.cleared) << std::hex << got.second;
            EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        }
    }
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(2, fbs);
    g.glDeleteTextures(1, &source);
    g.glDeleteTextures(1, &other);
}

// A multisampled window's draws reach the single-sample copy that reads
// and swaps take: a swap resolves the back buffer, and the draws of the
// frames after it, with no clear between, end that resolved copy, so each
// read-back and each swap sees the frame as drawn last.
TEST_F(ClearPathsEgl, AMultisampledWindowReadsBackEveryFrameDrawnWithoutAClear) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat, 0, 0, 4));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    const ImmediateGl im;
    g.glClearColor(1, 0, 0, 1);
    g.glClear(GL_COLOR_BUFFER_BIT);
    const HwFramebuffer* fb = hwctxOf(gl)->drawFramebuffer;
    ASSERT_TRUE(fb && fb->targets[0] && fb->targets[0]->pResource);
    ASSERT_EQ(fb->targets[0]->pResource->SampleCount, 4u);
    const struct {
        float colour[3];
        uint32_t pixel;
    } frames[] = {
        {{0, 1, 0}, 0xFF00FF00}, {{0, 0, 1}, 0xFFFF0000}, {{1, 1, 1}, 0xFFFFFFFF},
        {{0, 1, 1}, 0xFFFFFF00}, {{1, 0, 1}, 0xFFFF00FF},
    };
    for (size_t f = 0; f < std::size(frames); ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const float* c = frames[f].colour;
        // Two reads a frame: the first resolves, the second follows a draw
        // made after that resolve.
        for (float shade : {0.0f, 1.0f}) {
            im.glColor4f(c[0] * shade, c[1] * shade, c[2] * shade, 1);
            im.glBegin(GL_TRIANGLE_STRIP);
            im.glVertex3f(-1, -1, 0), im.glVertex3f(1, -1, 0), im.glVertex3f(-1, 1, 0), im.glVertex3f(1, 1, 0);
            im.glEnd();
            uint32_t pixel = 0;
            g.glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
            EXPECT_EQ(pixel, shade ? frames[f].pixel : 0xFF000000u) << std::hex << pixel;
        }
        EXPECT_TRUE(window.swapAndRelease());
    }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// A texture attached with its layers is cleared in every layer of the level
// (the six faces of a cube map, each layer of an array, each slice of a
// volume); one attached by a single layer in that layer alone.
TEST_F(ClearPathsEgl, ALayeredAttachmentIsClearedInEveryLayer) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    ASSERT_NE(EglSession::current(), nullptr);
    const Gl g;
    const struct {
        const char* what;
        GLenum target;
        bool layered;
        int rects;
    } cases[] = {
        {"array, layered", GL_TEXTURE_2D_ARRAY, true, 3},
        {"array, layer 2", GL_TEXTURE_2D_ARRAY, false, 1},
        {"cube map, layered", GL_TEXTURE_CUBE_MAP, true, 6},
        {"volume, layered", GL_TEXTURE_3D, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint texture = 0, fb = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(c.target, texture);
        g.glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        if (c.target == GL_TEXTURE_CUBE_MAP) {
            for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
                g.glTexImage2D(face, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        } else {
            g.glTexImage3D(c.target, 0, GL_RGBA8, 16, 16, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        if (c.layered)
            g.glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0);
        else
            g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, 2);
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g.glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        g.glFinish();
        const uint32_t before = simGpuSubmissionCount();
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glFinish();
        const Path got = pathSince(before);
        EXPECT_EQ(got.colourRects, c.rects);
        EXPECT_EQ(got.values, std::set<uint32_t>{0xFFBF7F40});
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}

// Each layer of an array holds what its own clear wrote, read back through
// a framebuffer attached to that layer and through a blit of that layer
// into a renderbuffer, for a texture of one level and one of a level chain:
// the layers lie one after the other in the texture's memory.
TEST_F(ClearPathsEgl, EachLayerReadsBackItsOwnClear) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    ASSERT_NE(EglSession::current(), nullptr);
    const Gl g;
    constexpr int kSize = 40, kLayers = 3;
    const float colours[kLayers][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const uint32_t packed[kLayers] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    for (const GLenum format : {GLenum(GL_RGBA8), GLenum(GL_RGBA32F)}) {
        for (const bool chain : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (format == GL_RGBA8 ? "RGBA8" : "RGBA32F") << (chain ? ", level chain" : ", one level"));
            GLuint texture = 0, fbs[2] = {}, rb = 0;
            g.glGenTextures(1, &texture);
            g.glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
            g.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            g.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            for (int level = 0; level < (chain ? 6 : 1); ++level)
                g.glTexImage3D(GL_TEXTURE_2D_ARRAY, level, GLint(format), std::max(kSize >> level, 1),
                               std::max(kSize >> level, 1), kLayers, 0, GL_RGBA, GL_FLOAT, nullptr);
            if (!chain) g.glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
            g.glGenFramebuffers(2, fbs);
            g.glBindFramebuffer(GL_FRAMEBUFFER, fbs[0]);
            g.glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0);
            ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
            g.glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
            g.glClear(GL_COLOR_BUFFER_BIT);  // every layer first
            for (int layer = 0; layer < kLayers; ++layer) {
                g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, layer);
                g.glClearColor(colours[layer][0], colours[layer][1], colours[layer][2], colours[layer][3]);
                g.glClear(GL_COLOR_BUFFER_BIT);
            }
            g.glGenRenderbuffers(1, &rb);
            g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
            g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
            g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbs[1]);
            g.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
            for (int layer = 0; layer < kLayers; ++layer) {
                SCOPED_TRACE(testing::Message() << "layer " << layer);
                g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbs[0]);
                g.glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, layer);
                uint32_t read[2] = {};
                g.glReadPixels(kSize - 1, kSize - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &read[0]);
                g.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbs[1]);
                g.glReadPixels(kSize - 1, kSize - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &read[1]);
                EXPECT_EQ(read[0], packed[layer]) << "read from the layer";
                EXPECT_EQ(read[1], packed[layer]) << "blitted from the layer";
            }
            EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
            g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
            g.glDeleteFramebuffers(2, fbs);
            g.glDeleteRenderbuffers(1, &rb);
            g.glDeleteTextures(1, &texture);
        }
    }
}

// Each slice of each level of a volume holds what its own clear wrote, read
// back through a framebuffer attached to that slice: a level's slices lie
// after all slices of the levels before it, the depth halving by level.
TEST_F(ClearPathsEgl, EachSliceOfAVolumeLevelReadsBackItsOwnClear) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    ASSERT_NE(EglSession::current(), nullptr);
    const Gl g;
    constexpr int kSize = 16, kDepth = 6, kLevels = 3;
    GLuint texture = 0, fb = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_3D, texture);
    for (int level = 0; level < 5; ++level)
        g.glTexImage3D(GL_TEXTURE_3D, level, GL_RGBA8, kSize >> level, kSize >> level, std::max(kDepth >> level, 1), 0,
                       GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    auto colourOf = [](int level, int slice) {
        return std::array<float, 4>{float(level) / 4, float(slice) / 8, 1.0f, 1.0f};
    };
    for (int level = 0; level < kLevels; ++level)
        for (int slice = 0; slice < (kDepth >> level); ++slice) {
            g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, level, slice);
            ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
            const std::array<float, 4> c = colourOf(level, slice);
            g.glClearColor(c[0], c[1], c[2], c[3]);
            g.glClear(GL_COLOR_BUFFER_BIT);
        }
    for (int level = 0; level < kLevels; ++level)
        for (int slice = 0; slice < (kDepth >> level); ++slice) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", slice " << slice);
            g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, level, slice);
            uint8_t read[4] = {};
            const int last = (kSize >> level) - 1;
            g.glReadPixels(last, last, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, read);
            const std::array<float, 4> c = colourOf(level, slice);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(read[k], c[k] * 255, 1) << "channel " << k;
        }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    g.glDeleteTextures(1, &texture);
}

// A clear of a colour buffer of each of the GL's alpha, luminance and 3-3-2
// formats reaches the simulated GPU with the clear colour stored as the
// format's base asks: alpha from alpha (also where the chip keeps alpha in a
// red field), luminance from red, in the field layout of the chip format.
TEST_F(ClearPathsEgl, LegacyColourFormatsStoreTheirClearColour) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    ASSERT_NE(EglSession::current(), nullptr);
    const Gl g;
    constexpr GLenum kLuminanceAlpha = 0x190A, kAlpha8 = 0x803C, kAlpha16 = 0x803E, kAlpha32F = 0x8816,
                     kLuminance4Alpha4 = 0x8043, kLuminance8Alpha8 = 0x8045, kLuminance16Alpha16 = 0x8048;
    // Clear colour (0.25, 0.5, 0.75, 0.6): unorm4 4, 7, 11, 9; unorm5 8, 15,
    // 23; unorm8 0x40, 0x99; unorm16 0x4000, 0x9999.
    struct Case {
        const char* name;
        GLenum internalFormat;
        uint32_t stored[2];  // the first two words of the clear value (a 32-bit value repeated)
    };
    const Case cases[] = {
        {"ALPHA8", kAlpha8, {0x99, 0}},
        {"ALPHA16", kAlpha16, {0x9999, 0}},
        {"ALPHA32F", kAlpha32F, {0x3F19999A, 0x3F19999A}},
        {"LUMINANCE4_ALPHA4", kLuminance4Alpha4, {0x94, 0}},
        {"LUMINANCE8_ALPHA8", kLuminance8Alpha8, {0x9940, 0}},
        {"LUMINANCE16_ALPHA16", kLuminance16Alpha16, {0x99994000, 0x99994000}},
        {"R3_G3_B2 (a padding bit, then 5-bit blue, green, red from bit 0)", GL_R3_G3_B2, {0x43EF, 0}},
        {"LUMINANCE_ALPHA of floats (luminance, alpha as f32)", kLuminanceAlpha, {0x3E800000, 0x3F19999A}},
    };
    constexpr int kSize = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLuint texture = 0, fb = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), kSize, kSize, 0, GL_RGBA, GL_FLOAT, nullptr);
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0);
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g.glClearColor(0.25f, 0.5f, 0.75f, 0.6f);
        g.glFinish();
        const uint32_t first = simGpuSubmissionCount();
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glFinish();
        const Path p = pathSince(first);
        EXPECT_EQ(p.colourRects, 1) << p;
        EXPECT_EQ(p.values, std::set<uint32_t>{c.stored[0]}) << p;
        const dritest::Words words = dritest::sentSince(first).words();
        const auto block = std::find(words.begin(), words.end(), kClearValueBlock);
        ASSERT_GE(words.end() - block, 3);
        EXPECT_EQ(block[2], c.stored[1]) << "second word";
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        g.glDeleteTextures(1, &texture);
    }
}

// A clear under a partial colour write mask changes only the channels the
// mask lets through: the others keep the colour cleared before it, in
// formats of 8, 10 and 16 bits a channel and of half floats.
TEST_F(ClearPathsEgl, AMaskedClearKeepsTheOtherChannels) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    ASSERT_NE(EglSession::current(), nullptr);
    const Gl g;
    const struct {
        GLenum internalFormat;
        bool mask[4];
    } cases[] = {
        {GL_RGBA8, {false, true, false, false}},   {GL_RGBA8, {true, false, true, true}},
        {GL_RGB10_A2, {false, false, true, true}}, {GL_RGBA16, {true, false, false, false}},
        {GL_RGBA16F, {false, true, true, false}},  {GL_RG8, {false, true, false, false}},
    };
    const float before[4] = {0.25f, 0.5f, 0.75f, 1.0f}, after[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    constexpr int kSize = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << c.internalFormat << " mask " << c.mask[0]
                                        << c.mask[1] << c.mask[2] << c.mask[3]);
        GLuint texture = 0, fb = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), kSize, kSize, 0, GL_RGBA, GL_FLOAT, nullptr);
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0);
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g.glClearColor(before[0], before[1], before[2], before[3]);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glColorMaski(0, c.mask[0], c.mask[1], c.mask[2], c.mask[3]);
        g.glClearColor(after[0], after[1], after[2], after[3]);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        float px[4] = {};
        g.glReadPixels(3, 5, 1, 1, GL_RGBA, GL_FLOAT, px);
        const bool rg = c.internalFormat == GL_RG8;
        for (int k = 0; k < 4; ++k) {
            const float want = rg && k >= 2 ? (k == 3 ? 1.0f : 0.0f) : c.mask[k] ? after[k] : before[k];
            EXPECT_NEAR(px[k], want, 1.0 / 255) << "channel " << k;
        }
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        g.glDeleteTextures(1, &texture);
    }
}

// GL_EXT_texture_integer's integer clear colours reach glClear: an integer
// colour buffer reads back the words given (they set nothing before).
TEST_F(ClearPathsEgl, TheIntegerClearColoursOfTheExtensionClearIntegerBuffers) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    auto clearColorIi = dritest::glProcOf<void (*)(GLint, GLint, GLint, GLint)>("glClearColorIiEXT");
    auto clearColorIui = dritest::glProcOf<void (*)(GLuint, GLuint, GLuint, GLuint)>("glClearColorIuiEXT");
    ASSERT_TRUE(clearColorIi && clearColorIui);
    struct Case {
        const char* name;
        GLenum internalFormat, format, type;
        bool signedWords;
    };
    const Case cases[] = {
        {"RGBA8I", GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, true},
        {"RGBA16UI", GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, false},
    };
    constexpr int kSize = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLuint texture = 0, fb = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.internalFormat), kSize, kSize, 0, c.format, c.type, nullptr);
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0);
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        if (c.signedWords)
            clearColorIi(8, -7, 6, 5);
        else
            clearColorIui(800, 7, 60000, 5);
        g.glClear(GL_COLOR_BUFFER_BIT);
        GLint px[4] = {-1, -1, -1, -1};
        g.glReadPixels(3, 3, 1, 1, GL_RGBA_INTEGER, GL_INT, px);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const GLint want[2][4] = {{800, 7, 60000, 5}, {8, -7, 6, 5}};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(px[k], want[c.signedWords][k]) << "channel " << k;
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        g.glDeleteTextures(1, &texture);
    }
}

// GL_CLAMP_FRAGMENT_COLOR clamps fragments, not clears: a float colour
// buffer reads back the clear colour as given under every setting, a
// fixed-point one the colour taken into its range.
TEST_F(ClearPathsEgl, FragmentClampingLeavesTheClearOfAFloatBufferAlone) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    ASSERT_NE(EglSession::current(), nullptr);
    const Gl g;
    struct Case {
        const char* what;
        GLenum format;
        GLenum clamp;
        float expected[4];
    } cases[] = {
        {"RGBA32F, clamp on", GL_RGBA32F, GL_TRUE, {7.0f, -2.75f, 0.5f, 1.0f}},
        {"RGBA32F, fixed only", GL_RGBA32F, GL_FIXED_ONLY, {7.0f, -2.75f, 0.5f, 1.0f}},
        {"RGBA16F, clamp on", GL_RGBA16F, GL_TRUE, {7.0f, -2.75f, 0.5f, 1.0f}},
        {"RGBA8, clamp off", GL_RGBA8, GL_FALSE, {1.0f, 0.0f, 127 / 255.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint renderbuffer = 0, fb = 0;
        g.glGenRenderbuffers(1, &renderbuffer);
        g.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        g.glRenderbufferStorage(GL_RENDERBUFFER, c.format, 4, 4);
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g.glClampColor(0x891B, c.clamp);  // GL_CLAMP_FRAGMENT_COLOR, outside the core header
        g.glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);
        g.glClearColor(7.0f, -2.75f, 0.5f, 1.0f);
        g.glClear(GL_COLOR_BUFFER_BIT);
        float pixel[4] = {};
        g.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, pixel);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(pixel[i], c.expected[i], 1e-3f) << i;
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        g.glDeleteRenderbuffers(1, &renderbuffer);
    }
}

}  // namespace

// A chain built by blitting each level of a texture into the next (the
// levels past the first given later, without data): every level holds the
// four quadrants of the first, at its own size.
TEST_F(ClearPathsEgl, BlitsBetweenTheLevelsOfOneTextureBuildItsChain) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    ASSERT_NE(EglSession::current(), nullptr);
    const Gl g;
    constexpr int kSize = 16, kLevels = 5;
    const uint32_t quadrant[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};  // red, green, blue, white
    std::vector<uint32_t> pixels(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) pixels[y * kSize + x] = quadrant[(y >= kSize / 2) * 2 + (x >= kSize / 2)];
    GLuint texture = 0, fbs[2] = {};
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (int level = 1; level < kLevels; ++level)
        g.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, kSize >> level, kSize >> level, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       nullptr);
    g.glGenFramebuffers(2, fbs);
    g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbs[0]);
    g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbs[1]);
    for (int level = 1; level < kLevels; ++level) {
        g.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level - 1);
        g.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
        const int from = kSize >> (level - 1), to = kSize >> level;
        g.glBlitFramebuffer(0, 0, from, from, 0, 0, to, to, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    for (int level = 0; level < kLevels; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        g.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
        const int size = kSize >> level;
        std::vector<uint32_t> read(size * size);
        g.glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_EQ(read[y * size + x], quadrant[(y >= size / 2) * 2 + (x >= size / 2)]) << x << ", " << y;
    }
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(2, fbs);
    g.glDeleteTextures(1, &texture);
}

// Four scissored clears of a window's quadrants read back as cleared,
// whatever the window's width: rows of the window's buffers are padded to
// the buffer's pitch, which widths that are not a multiple of 64 pixels
// leave wider than the row.
TEST_F(ClearPathsEgl, ScissoredQuadrantsOfAWindowOfAnyWidthReadBack) {
    for (uint32_t width : {64u, 100u, 300u, 513u, 801u}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        constexpr uint32_t kHeight = 40;
        dritest::EglWindow window(*session, width, kHeight);
        ASSERT_TRUE(window.open(dritest::kEglCore45));
        const Gl g;
        const float colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
        const uint32_t expected[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
        const int w = int(width), h = int(kHeight);
        g.glEnable(GL_SCISSOR_TEST);
        for (int q = 0; q < 4; ++q) {
            const int x = (q & 1) ? w / 2 : 0, y = (q & 2) ? h / 2 : 0;
            g.glScissor(x, y, (q & 1) ? w - w / 2 : w / 2, (q & 2) ? h - h / 2 : h / 2);
            g.glClearColor(colours[q][0], colours[q][1], colours[q][2], colours[q][3]);
            g.glClear(GL_COLOR_BUFFER_BIT);
        }
        g.glDisable(GL_SCISSOR_TEST);
        std::vector<uint32_t> read(size_t(w) * h);
        g.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t want = expected[(y >= h / 2) * 2 + (x >= w / 2)];
                if (read[size_t(y) * w + x] != want && wrong++ < 4)
                    ADD_FAILURE() << x << ", " << y << ": " << std::hex << read[size_t(y) * w + x] << " for " << want;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(window.swap());
    }
}
