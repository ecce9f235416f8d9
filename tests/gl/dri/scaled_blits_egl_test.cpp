// Scaled framebuffer blits on the simulated GPU: a linear blit reads the
// source's edge texels at its edges whatever levels the source has, a blit
// the scissor box cuts writes inside the box exactly what the whole blit
// writes there, a source past the read buffer leaves the pixels it would
// read from outside, and a copy the chip layer cannot run is reported.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/objects/framebuffer_object.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexStorage2D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glFramebufferTexture2D);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glBlitFramebuffer);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glScissor);
    GL_PROC1(glTexImage3D);
    GL_PROC1(glFramebufferTextureLayer);
};

using Pixels = std::vector<uint32_t>;

class ScaledBlits : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openWindow(dritest::kEglCore45, 16, 16, 1.0f));
    }
    // A framebuffer over a new RGBA8 renderbuffer of the size, cleared to
    // the colour.
    GLuint target(GLsizei w, GLsizei h, float r, float gr, float b) {
        GLuint rb = 0, fb = 0;
        g->glGenRenderbuffers(1, &rb);
        g->glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        EXPECT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g->glClearColor(r, gr, b, 1.0f);
        g->glClear(GL_COLOR_BUFFER_BIT);
        return fb;
    }
    // A framebuffer over level 0 of a texture of `levels` levels holding
    // the texels.
    GLuint textureSource(GLsizei w, GLsizei h, GLsizei levels, const Pixels& texels) {
        GLuint t = 0, fb = 0;
        g->glGenTextures(1, &t);
        g->glBindTexture(GL_TEXTURE_2D, t);
        g->glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, w, h);
        g->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        g->glGenFramebuffers(1, &fb);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
        EXPECT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        return fb;
    }
    Pixels read(GLuint fb, GLsizei w, GLsizei h) {
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        Pixels px(size_t(w * h));
        g->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
};

// Bytes R, G, B, A in memory order.
constexpr uint32_t rgba(uint32_t r, uint32_t gr, uint32_t b) { return r | gr << 8 | b << 16 | 0xFFu << 24; }

// An 8 x 8 source, its left half green and its right half blue, magnified
// 4 times with the linear filter: the outermost destination columns lie
// past the source's outermost texel centres, where the filter clamps to the
// edge texels (it never reads the opposite side of the surface, as the
// repeat a source with several levels took did).
TEST_F(ScaledBlits, LinearMagnificationReadsTheEdgeTexelsOfEverySource) {
    constexpr uint32_t kGreen = rgba(0, 255, 0), kBlue = rgba(0, 0, 255);
    Pixels texels(64);
    for (int k = 0; k < 64; ++k) texels[size_t(k)] = k % 8 < 4 ? kGreen : kBlue;
    for (GLsizei levels : {1, 4}) {
        SCOPED_TRACE(levels);
        const GLuint source = textureSource(8, 8, levels, texels);
        const GLuint dest = target(32, 32, 1, 0, 0);
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dest);
        g->glBlitFramebuffer(0, 0, 8, 8, 0, 0, 32, 32, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        const Pixels px = read(dest, 32, 32);
        for (int y : {0, 1, 16, 30, 31}) {
            EXPECT_EQ(px[size_t(32 * y)], kGreen) << "row " << y;
            EXPECT_EQ(px[size_t(32 * y + 1)], kGreen) << "row " << y;
            EXPECT_EQ(px[size_t(32 * y + 30)], kBlue) << "row " << y;
            EXPECT_EQ(px[size_t(32 * y + 31)], kBlue) << "row " << y;
        }
    }
}

// A 13 x 13 source of distinct texels blitted with a scale of 31 / 13 (and
// mirrored on one axis) with the scissor box cutting the destination at
// places between source texels: inside the box each pixel is the one the
// blit without the box writes, outside it the pixels keep their colour.
TEST_F(ScaledBlits, TheScissorBoxCutsAScaledBlitWithoutMovingItsPixels) {
    Pixels texels(13 * 13);
    for (uint32_t k = 0; k < texels.size(); ++k) texels[k] = rgba((k * 37) & 0xFF, (k * 11) & 0xFF, k & 0xFF);
    const GLuint source = textureSource(13, 13, 1, texels);
    struct Case {
        const char* what;
        GLenum filter;
        int dst[4];  // x0, y0, x1, y1
    };
    const Case kCases[] = {
        {"linear", GL_LINEAR, {1, 2, 32, 33}},
        {"nearest", GL_NEAREST, {1, 2, 32, 33}},
        {"linear, x mirrored", GL_LINEAR, {32, 2, 1, 33}},
        {"nearest, y mirrored", GL_NEAREST, {1, 33, 32, 2}},
    };
    const int box[4] = {5, 7, 17, 19};  // x, y, width, height
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const GLuint whole = target(40, 40, 1, 0, 0), cut = target(40, 40, 1, 0, 0);
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, whole);
        g->glBlitFramebuffer(0, 0, 13, 13, c.dst[0], c.dst[1], c.dst[2], c.dst[3], GL_COLOR_BUFFER_BIT, c.filter);
        g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, cut);
        g->glEnable(GL_SCISSOR_TEST);
        g->glScissor(box[0], box[1], box[2], box[3]);
        g->glBlitFramebuffer(0, 0, 13, 13, c.dst[0], c.dst[1], c.dst[2], c.dst[3], GL_COLOR_BUFFER_BIT, c.filter);
        g->glDisable(GL_SCISSOR_TEST);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        const Pixels a = read(whole, 40, 40), b = read(cut, 40, 40);
        int wrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= box[0] && x < box[0] + box[2] && y >= box[1] && y < box[1] + box[3];
                const uint32_t want = inside ? a[size_t(40 * y + x)] : rgba(255, 0, 0);
                if (b[size_t(40 * y + x)] != want && wrong++ < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside" : " outside") << ": " << std::hex
                                  << b[size_t(40 * y + x)] << ", not " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A source rectangle reaching past the read buffer on every side: the
// destination pixels whose source lies outside keep their colour, those
// inside are the buffer's (the part outside is never sampled, clamped or
// not).
TEST_F(ScaledBlits, PixelsWhoseSourceLiesOutsideTheReadBufferStayAsTheyWere) {
    constexpr uint32_t kGreen = rgba(0, 255, 0), kRed = rgba(255, 0, 0);
    const GLuint source = textureSource(8, 8, 1, Pixels(64, kGreen));
    for (GLenum filter : {GLenum(GL_NEAREST), GLenum(GL_LINEAR)}) {
        SCOPED_TRACE(filter == GL_NEAREST ? "nearest" : "linear");
        const GLuint dest = target(16, 16, 1, 0, 0);
        g->glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dest);
        g->glBlitFramebuffer(-4, -4, 12, 12, 0, 0, 16, 16, GL_COLOR_BUFFER_BIT, filter);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        const Pixels px = read(dest, 16, 16);
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
                if (px[size_t(16 * y + x)] != (inside ? kGreen : kRed) && wrong++ < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << px[size_t(16 * y + x)];
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A colour copy the chip layer refuses (here a source whose resource names
// no subresource) leaves the destination as it was and gives
// GL_OUT_OF_MEMORY, where the blit ended quietly before.
TEST_F(ScaledBlits, ACopyTheChipLayerRefusesIsReported) {
    Pixels texels(64, rgba(0, 255, 0));
    const GLuint source = textureSource(8, 8, 1, texels);
    const GLuint dest = target(16, 16, 1, 0, 0);
    g->glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dest);
    // The framebuffer's chip record is made when it is first used.
    g->glBlitFramebuffer(0, 0, 8, 8, 0, 0, 16, 16, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dest);
    g->glClearColor(1, 0, 0, 1);
    g->glClear(GL_COLOR_BUFFER_BIT);
    GLContext* gl = dritest::EglSession::current();
    ASSERT_NE(gl, nullptr);
    auto* readFb = static_cast<FramebufferObject*>(gl->readFramebuffer);
    ASSERT_TRUE(readFb && readFb->hw && readFb->hw->readView && readFb->hw->readView->pResource);
    RM_RESOURCE_V7Q* resource = readFb->hw->readView->pResource;
    const uint32_t count = resource->SubResourceCount;
    resource->SubResourceCount = 0;
    g->glBlitFramebuffer(0, 0, 8, 8, 0, 0, 16, 16, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    resource->SubResourceCount = count;
    EXPECT_EQ(g->glGetError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(read(dest, 16, 16)[0], rgba(255, 0, 0));
}

// A layer of a 3D texture is one of its slices: a blit from a read
// framebuffer of a layer of a volume reads that slice (it read slice 0).
TEST_F(ScaledBlits, ABlitReadsTheSliceOfA3DTextureLayer) {
    constexpr int kSide = 16, kSlices = 3;
    const uint32_t colours[kSlices] = {rgba(255, 0, 0), rgba(0, 255, 0), rgba(0, 0, 255)};
    Pixels texels;
    for (uint32_t c : colours) texels.insert(texels.end(), kSide * kSide, c);
    GLuint volume = 0;
    g->glGenTextures(1, &volume);
    g->glBindTexture(GL_TEXTURE_3D, volume);
    g->glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g->glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, kSide, kSide, kSlices, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const GLuint dest = target(kSide, kSide, 1, 1, 1);
    GLuint layer = 0;
    g->glGenFramebuffers(1, &layer);
    for (int slice = 0; slice < kSlices; ++slice) {
        g->glBindFramebuffer(GL_FRAMEBUFFER, layer);
        g->glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, volume, 0, slice);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dest);
        g->glBlitFramebuffer(0, 0, kSide, kSide, 0, 0, kSide, kSide, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        EXPECT_EQ(read(dest, kSide, kSide)[5], colours[slice]) << "slice " << slice;
    }
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
}

// GL 4.5 attaches a face of a cube map as its layer: layer 3 is the
// negative y face (it was refused with GL_INVALID_OPERATION), a layer past
// the sixth face is GL_INVALID_VALUE.
TEST_F(ScaledBlits, AFaceOfACubeMapAttachesAsItsLayer) {
    constexpr int kSide = 16;
    GLuint cube = 0;
    g->glGenTextures(1, &cube);
    g->glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    g->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    for (uint32_t face = 0; face < 6; ++face) {
        const Pixels texels(kSide * kSide, rgba(40 * face, 255 - 40 * face, 7 * face));
        g->glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        texels.data());
    }
    const GLuint dest = target(kSide, kSide, 1, 1, 1);
    GLuint layer = 0;
    g->glGenFramebuffers(1, &layer);
    g->glBindFramebuffer(GL_READ_FRAMEBUFFER, layer);
    g->glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, cube, 0, 3);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(g->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    g->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dest);
    g->glBlitFramebuffer(0, 0, kSide, kSide, 0, 0, kSide, kSide, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    EXPECT_EQ(read(dest, kSide, kSide)[5], rgba(120, 135, 21));
    g->glBindFramebuffer(GL_READ_FRAMEBUFFER, layer);
    g->glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, cube, 0, 6);
    EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_VALUE));
}

}  // namespace
