// The CPU clear ways (the UseCPUClearViews setting) give what the chip's
// clears give: every depth and depth-stencil format of a framebuffer reads
// back the same depth and stencil cleared either way, whole and under a
// scissor, with the stencil write mask.
#include <GL/glcorearb.h>

#include <memory>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "tests/gl/dri/clear_window_fixture.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLENABLEPROC, glEnable);
    GL_PROC(PFNGLDISABLEPROC, glDisable);
    GL_PROC(PFNGLSCISSORPROC, glScissor);
    GL_PROC(PFNGLSTENCILMASKPROC, glStencilMask);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLGENTEXTURESPROC, glGenTextures);
    GL_PROC(PFNGLBINDTEXTUREPROC, glBindTexture);
    GL_PROC(PFNGLDELETETEXTURESPROC, glDeleteTextures);
    GL_PROC(PFNGLTEXSTORAGE2DPROC, glTexStorage2D);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLCLEARPROC, glClear);
    GL_PROC(PFNGLCLEARDEPTHPROC, glClearDepth);
    GL_PROC(PFNGLCLEARSTENCILPROC, glClearStencil);
    GL_PROC(PFNGLCLEARBUFFERFIPROC, glClearBufferfi);
    GL_PROC(PFNGLREADPIXELSPROC, glReadPixels);
    GL_PROC(PFNGLFINISHPROC, glFinish);
};

constexpr int kWidth = 16, kHeight = 8;

class CpuClearWaysEgl : public dritest::ClearWindowTest {
protected:
    const Gl g;
};

struct Buffers {
    std::vector<float> depth;
    std::vector<uint8_t> stencil;
    bool operator==(const Buffers& o) const { return depth == o.depth && stencil == o.stencil; }
};

// Every depth format, as a renderbuffer and as a texture; the stencil is
// read where the format has one.
struct DepthFormat {
    const char* name;
    GLenum format;
    bool stencil;
    bool texture;
};
constexpr DepthFormat kFormats[] = {
    {"GL_DEPTH24_STENCIL8", GL_DEPTH24_STENCIL8, true, false},
    {"GL_DEPTH24_STENCIL8 texture", GL_DEPTH24_STENCIL8, true, true},
    {"GL_DEPTH_COMPONENT24", GL_DEPTH_COMPONENT24, false, false},
    {"GL_DEPTH_COMPONENT16", GL_DEPTH_COMPONENT16, false, false},
    {"GL_DEPTH_COMPONENT32F", GL_DEPTH_COMPONENT32F, false, false},
    {"GL_DEPTH32F_STENCIL8", GL_DEPTH32F_STENCIL8, true, false},
    {"GL_DEPTH32F_STENCIL8 texture", GL_DEPTH32F_STENCIL8, true, true},
};

// The same clears, made on the chip's way and then on the CPU's, read back
// the same depths and stencils at every pixel; each step's values differ
// from the step before, so that a clear that wrote nothing shows.
TEST_F(CpuClearWaysEgl, DepthAndStencilClearsReadBackAsTheChipsDo) {
    for (const DepthFormat& f : kFormats) {
        SCOPED_TRACE(f.name);
        GLuint fb = 0, storage = 0;
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        const GLenum point = f.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        if (f.texture) {
            g.glGenTextures(1, &storage);
            g.glBindTexture(GL_TEXTURE_2D, storage);
            g.glTexStorage2D(GL_TEXTURE_2D, 1, f.format, kWidth, kHeight);
            g.glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, storage, 0);
        } else {
            g.glGenRenderbuffers(1, &storage);
            g.glBindRenderbuffer(GL_RENDERBUFFER, storage);
            g.glRenderbufferStorage(GL_RENDERBUFFER, f.format, kWidth, kHeight);
            g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, storage);
        }
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        const GLbitfield bits = GL_DEPTH_BUFFER_BIT | (f.stencil ? GL_STENCIL_BUFFER_BIT : 0);
        const auto read = [&] {
            g.glFinish();
            Buffers b{std::vector<float>(kWidth * kHeight), std::vector<uint8_t>(kWidth * kHeight)};
            g.glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, b.depth.data());
            if (f.stencil) g.glReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, b.stencil.data());
            return b;
        };
        // Whole, then a scissored part with a stencil write mask, then
        // glClearBufferfi.
        const auto steps = [&] {
            std::vector<Buffers> got;
            g.glClearDepth(0.25);
            g.glClearStencil(0x35);
            g.glClear(bits);
            got.push_back(read());
            g.glEnable(GL_SCISSOR_TEST);
            g.glScissor(3, 2, 7, 5);
            g.glStencilMask(0x0F);
            g.glClearDepth(0.6);
            g.glClearStencil(0xCA);
            g.glClear(bits);
            g.glStencilMask(0xFF);
            g.glDisable(GL_SCISSOR_TEST);
            got.push_back(read());
            if (f.stencil) {
                g.glClearBufferfi(GL_DEPTH_STENCIL, 0, 0.875f, 0x5C);
                got.push_back(read());
            }
            return got;
        };
        hw->part.server.options.UseCPUClearViews = 0;
        const std::vector<Buffers> chip = steps();
        hw->part.server.options.UseCPUClearViews = 1;
        const std::vector<Buffers> cpu = steps();
        hw->part.server.options.UseCPUClearViews = 0;
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        ASSERT_EQ(chip.size(), cpu.size());
        // The chip's own clears, as the values asked for: depth 0.25 and
        // stencil 0x35 everywhere at first.
        EXPECT_NEAR(chip[0].depth[0], 0.25f, 1e-4f);
        if (f.stencil) {
            EXPECT_EQ(chip[0].stencil[0], 0x35);
        }
        for (size_t step = 0; step < chip.size(); ++step) {
            SCOPED_TRACE(step);
            // The first pixel that differs, if any.
            for (size_t at = 0; at < chip[step].depth.size(); ++at) {
                if (cpu[step].depth[at] == chip[step].depth[at] && cpu[step].stencil[at] == chip[step].stencil[at])
                    continue;
                EXPECT_EQ(cpu[step].depth[at], chip[step].depth[at]) << "pixel " << at;
                EXPECT_EQ(int(cpu[step].stencil[at]), int(chip[step].stencil[at])) << "pixel " << at;
                break;
            }
        }
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        if (f.texture)
            g.glDeleteTextures(1, &storage);
        else
            g.glDeleteRenderbuffers(1, &storage);
    }
}

}  // namespace
