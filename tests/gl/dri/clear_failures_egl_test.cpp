// Clears the chip cannot make: with the CPU clear ways chosen, a surface
// lock the kernel refuses (its map fails) leaves that buffer's pixels as
// they were. The command answers GL_OUT_OF_MEMORY once, however many of its
// buffers failed, the other buffers of the same clear are still cleared,
// and the hardware layer marks written only the buffers that were.
#include <GL/glcorearb.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/clear_window_fixture.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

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
    GL_PROC(PFNGLREADBUFFERPROC, glReadBuffer);
    GL_PROC(PFNGLCLEARPROC, glClear);
    GL_PROC(PFNGLCLEARCOLORPROC, glClearColor);
    GL_PROC(PFNGLCLEARDEPTHPROC, glClearDepth);
    GL_PROC(PFNGLCLEARSTENCILPROC, glClearStencil);
    GL_PROC(PFNGLCLEARBUFFERFVPROC, glClearBufferfv);
    GL_PROC(PFNGLCLEARBUFFERFIPROC, glClearBufferfi);
    GL_PROC(PFNGLREADPIXELSPROC, glReadPixels);
    GL_PROC(PFNGLFINISHPROC, glFinish);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLBUFFERSUBDATAPROC, glBufferSubData);
    GL_PROC(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData);
    GL_PROC(PFNGLCLEARBUFFERSUBDATAPROC, glClearBufferSubData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
};

constexpr int kWidth = 16, kHeight = 8;
constexpr int kInjected = -5;
enum : uint32_t { kColour0 = 1, kColour1 = 2, kDepth = 4, kStencil = 8 };

// What the four buffers of the framebuffer hold at one pixel.
struct Contents {
    uint32_t colour[2];
    float depth;
    uint8_t stencil;
    bool operator==(const Contents& o) const {
        // The depths read back through 24 bits.
        return colour[0] == o.colour[0] && colour[1] == o.colour[1] && std::fabs(depth - o.depth) < 1e-4f &&
               stencil == o.stencil;
    }
};

std::ostream& operator<<(std::ostream& os, const Contents& c) {
    return os << std::hex << "{" << c.colour[0] << ", " << c.colour[1] << std::dec << ", depth " << c.depth
              << ", stencil " << int(c.stencil) << "}";
}

class ClearFailuresEgl : public dritest::ClearWindowTest {
protected:
    // Two RGBA8 colour buffers and a packed depth-stencil buffer, all drawn.
    void makeFramebuffer() {
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glGenRenderbuffers(3, rb);
        const GLenum formats[] = {GL_RGBA8, GL_RGBA8, GL_DEPTH24_STENCIL8};
        const GLenum points[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_DEPTH_STENCIL_ATTACHMENT};
        for (int i = 0; i < 3; ++i) {
            g.glBindRenderbuffer(GL_RENDERBUFFER, rb[i]);
            g.glRenderbufferStorage(GL_RENDERBUFFER, formats[i], kWidth, kHeight);
            g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, points[i], GL_RENDERBUFFER, rb[i]);
        }
        const GLenum drawBuffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        g.glDrawBuffers(2, drawBuffers);
        ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
    void releaseFramebuffer() {
        g.glDeleteFramebuffers(1, &fb);
        g.glDeleteRenderbuffers(3, rb);
    }

    Contents read(int x, int y) {
        Contents c{};
        for (int i = 0; i < 2; ++i) {
            g.glReadBuffer(GL_COLOR_ATTACHMENT0 + i);
            g.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &c.colour[i]);
        }
        g.glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &c.depth);
        g.glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &c.stencil);
        return c;
    }

    const Gl g;
    GLuint fb = 0, rb[3] = {};
};

// Each clear with the lock of its first buffer refused: that buffer keeps
// what the clear before left, the others take the new values, and the
// error is recorded once. Refusing every lock of a clear leaves all of it.
TEST_F(ClearFailuresEgl, ARefusedBufferKeepsItsPixelsAndTheCommandAnswersOutOfMemoryOnce) {
    makeFramebuffer();
    const Contents old{{0xFF0000FF, 0xFF0000FF}, 0.25f, 3};
    const GLfloat green[] = {0, 1, 0, 1};
    const struct {
        const char* what;
        uint32_t refused;  // locks refused, from the clear's first one; 0: all of them
        std::function<void()> clear;
        uint32_t kept;            // kColour0 | kColour1 | kDepth | kStencil: the buffers the refusals leave
        uint32_t writtenTargets;  // colour targets marked written
        bool depthWritten, stencilWritten;
    } cases[] = {
        {"glClear of all three, the first colour buffer refused", 1,
         [&] { g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }, kColour0, 0x2, true,
         true},
        {"glClear of depth and stencil, the depth refused", 1,
         [&] { g.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }, kDepth, 0, false, true},
        {"glClearBufferfv of the second colour buffer, refused", 1, [&] { g.glClearBufferfv(GL_COLOR, 1, green); },
         kColour1, 0, false, false},
        {"glClearBufferfi, the depth refused", 1, [&] { g.glClearBufferfi(GL_DEPTH_STENCIL, 0, 0.75f, 9); }, kDepth, 0,
         false, true},
        {"glClear of all three, every lock refused", 0,
         [&] { g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); },
         kColour0 | kColour1 | kDepth | kStencil, 0, false, false},
    };
    // The old contents on the chip's own road, then the CPU clear ways for
    // the clear under test, with the GPU idle so that the next surface map
    // the driver makes is that clear's first lock.
    const auto fillOld = [&] {
        hw->part.server.options.UseCPUClearViews = 0;
        g.glClearColor(1, 0, 0, 1);
        g.glClearDepth(0.25);
        g.glClearStencil(3);
        g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        EXPECT_EQ(read(1, 1), old);
        g.glClearColor(0, 0, 1, 1);
        g.glClearDepth(0.75);
        g.glClearStencil(9);
        g.glFinish();
        hw->part.server.options.UseCPUClearViews = 1;
    };
    simGpuSetRecording(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What the clear gives with nothing refused, and the locks it makes.
        fillOld();
        const uint32_t first = simGpuCallsOf("qvBoMap");
        c.clear();
        const uint32_t locks = simGpuCallsOf("qvBoMap") - first;
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        hw->part.server.options.UseCPUClearViews = 0;
        Contents after = read(1, 1);
        const Contents given = after;
        if (c.kept & kColour0) after.colour[0] = old.colour[0];
        if (c.kept & kColour1) after.colour[1] = old.colour[1];
        if (c.kept & kDepth) after.depth = old.depth;
        if (c.kept & kStencil) after.stencil = old.stencil;
        ASSERT_FALSE(after == given) << "the refused buffers are cleared to values they held already";

        const uint32_t refused = c.refused ? c.refused : locks;
        ASSERT_GE(locks, refused);
        fillOld();
        hw->writtenTargets = 0;
        hw->depthWritten = hw->stencilWritten = 0;
        for (uint32_t n = 1; n <= refused; ++n) simGpuFailCall("qvBoMap", n, kInjected);
        c.clear();
        EXPECT_EQ(g.glGetError(), GLenum(GL_OUT_OF_MEMORY));
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(hw->writtenTargets, c.writtenTargets);
        EXPECT_EQ(hw->depthWritten != 0, c.depthWritten);
        EXPECT_EQ(hw->stencilWritten != 0, c.stencilWritten);
        hw->part.server.options.UseCPUClearViews = 0;
        EXPECT_EQ(read(1, 1), after);
        EXPECT_EQ(read(kWidth - 1, kHeight - 1), after);
    }
    releaseFramebuffer();
}

// glClearBufferSubData whose fill the chip refuses: GL_OUT_OF_MEMORY, the
// bytes as they were; the same fill afterwards writes them, on the CPU
// clear way as on the GPU's, from the range's offset.
TEST_F(ClearFailuresEgl, ARefusedBufferFillAnswersOutOfMemory) {
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const std::vector<uint8_t> before(256, 0x5A);
    g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(before.size()), before.data(), GL_STATIC_DRAW);
    const uint8_t element[4] = {1, 2, 3, 4};
    std::vector<uint8_t> filled = before;
    for (size_t i = 64; i < 192; i += 4) memcpy(&filled[i], element, 4);
    const auto contents = [&] {
        std::vector<uint8_t> got(before.size());
        g.glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(got.size()), got.data());
        return got;
    };
    g.glFinish();
    hw->part.server.options.UseCPUClearViews = 1;
    simGpuFailCall("qvBoMap", 1, kInjected);
    g.glClearBufferSubData(GL_ARRAY_BUFFER, GL_RGBA8, 64, 128, GL_RGBA, GL_UNSIGNED_BYTE, element);
    EXPECT_EQ(g.glGetError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(contents(), before);
    // Filled on either way, the range and only the range changes.
    for (const uint32_t cpu : {1u, 0u}) {
        SCOPED_TRACE(cpu ? "CPU clear way" : "GPU clear way");
        g.glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(before.size()), before.data());
        hw->part.server.options.UseCPUClearViews = cpu;
        g.glClearBufferSubData(GL_ARRAY_BUFFER, GL_RGBA8, 64, 128, GL_RGBA, GL_UNSIGNED_BYTE, element);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(contents(), filled);
    }
    g.glDeleteBuffers(1, &buffer);
}

}  // namespace
