// glBitmap on the chip, through libgbm and EGL on the simulated GPU: each
// sequence draws bitmaps into a 32 x 32 RGBA8 framebuffer object in a
// compatibility context, reads every pixel back and
// must agree with Mesa's llvmpipe within one unit per channel: raster
// colours, origins, rows padded, skipped and LSB first, bitmaps from an
// unpack buffer, bitmaps partly off the target, ones too large for the
// cache, and the depth test a bitmap's fragments meet. The cache
// of small bitmaps fills to its limit and is then searched; glBitmap in
// GL_SELECT goes to the software rasterizer. On the board that defers
// bitmaps, they are gathered and drawn by glFlush.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_bitmap.h"
#include "gl/hw/hw_context_textures.h"
#include "platform/kinterface/sim_exec.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::EglSession;
using dritest::PeerValues;

constexpr int kSize = 32;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glColor4f);
    GL_PROC1(glRasterPos2f);
    GL_PROC1(glRasterPos3f);
    GL_PROC1(glBitmap);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClear);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glScissor);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glReadPixels);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glOrtho);
    GL_PROC1(glRenderMode);
    GL_PROC1(glSelectBuffer);
    GL_PROC1(glFinish);
    GL_PROC1(glFlush);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glPushMatrix);
    GL_PROC1(glPopMatrix);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
};

// Window coordinates: the raster position is the pixel position.
void windowProjection(const Gl& g) {
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    g.glOrtho(0, kSize, 0, kSize, -1, 1);
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
}

// An uneven pattern of w x h bits, rows of stride bytes (padding zero).
std::vector<uint8_t> pattern(int w, int h, int stride) {
    std::vector<uint8_t> bits(size_t(stride) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x * 7 + y * 3) % 5 < 2 || x == y) bits[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    return bits;
}

struct BitmapCase {
    const char* what;
    std::function<void(const Gl&)> draw;
};

const std::vector<BitmapCase>& cases() {
    static const std::vector<BitmapCase> table = {
        {"8 x 8 in the raster colour",
         [](const Gl& g) {
             g.glColor4f(1, .5f, 0, 1);
             g.glRasterPos2f(3, 4);
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             g.glBitmap(8, 8, 0, 0, 0, 0, pattern(8, 8, 1).data());
         }},
        {"origins, a fractional raster position and the advance",
         [](const Gl& g) {
             g.glColor4f(0, 1, .25f, 1);
             g.glRasterPos2f(10.5f, 12.25f);
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             const std::vector<uint8_t> bits = pattern(13, 5, 2);
             g.glBitmap(13, 5, 2.5f, -1.5f, 6, 7, bits.data());
             g.glColor4f(0, 0, 1, 1);  // the raster colour stays
             g.glBitmap(13, 5, 0, 0, 0, 0, bits.data());
         }},
        {"rows padded to the default alignment",
         [](const Gl& g) {
             g.glColor4f(.75f, .25f, .5f, 1);
             g.glRasterPos2f(2, 20);
             g.glBitmap(11, 9, 0, 0, 0, 0, pattern(11, 9, 4).data());
         }},
        {"row length, skips and LSB first",
         [](const Gl& g) {
             g.glColor4f(1, 1, 1, 1);
             g.glRasterPos2f(5, 5);
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
             g.glPixelStorei(GL_UNPACK_ROW_LENGTH, 24);
             g.glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
             g.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
             g.glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
             g.glBitmap(14, 10, 0, 0, 0, 0, pattern(24, 12, 4).data());
             g.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
             g.glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
             g.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
             g.glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
         }},
        {"from an unpack buffer at an offset",
         [](const Gl& g) {
             std::vector<uint8_t> data(8, 0xAA);
             const std::vector<uint8_t> bits = pattern(16, 16, 2);
             data.insert(data.end(), bits.begin(), bits.end());
             GLuint buffer = 0;
             g.glGenBuffers(1, &buffer);
             g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
             g.glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(data.size()), data.data(), GL_STATIC_DRAW);
             g.glColor4f(.5f, 0, 1, 1);
             g.glRasterPos2f(8, 1);
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             g.glBitmap(16, 16, 0, 0, 0, 0, reinterpret_cast<const GLubyte*>(8));
             g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
             g.glDeleteBuffers(1, &buffer);
         }},
        {"partly past the left and top edges",
         [](const Gl& g) {
             g.glColor4f(1, 0, 1, 1);
             g.glRasterPos2f(2, 26);
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             g.glBitmap(16, 12, 6, 0, 0, 0, pattern(16, 12, 2).data());
         }},
        {"larger than the cache takes",
         [](const Gl& g) {
             g.glColor4f(.25f, .75f, 1, 1);
             g.glRasterPos2f(0, 0);
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             g.glBitmap(33, 30, 0, 0, 0, 0, pattern(33, 30, 5).data());
         }},
        {"scissored, the bitmaps straddling the box",
         [](const Gl& g) {
             g.glEnable(GL_SCISSOR_TEST);
             g.glScissor(6, 6, 14, 12);
             g.glColor4f(0, 1, 0, 1);
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             const std::vector<uint8_t> full(4 * 16, 0xFF);
             for (int k = 0; k < 4; ++k) {
                 g.glRasterPos2f(float(k * 7), float(k * 5));
                 g.glBitmap(32, 16, 0, 0, 0, 0, full.data());
             }
             g.glDisable(GL_SCISSOR_TEST);
         }},
        {"a raster position the transform leaves just short of a pixel",
         [](const Gl& g) {
             // Through a 100-pixel projection 15 and 20 arrive a few
             // millionths of a pixel short: the bitmaps still start there.
             g.glViewport(0, 0, 100, 100);
             g.glMatrixMode(GL_PROJECTION);
             g.glLoadIdentity();
             g.glOrtho(0, 100, 0, 100, -1, 1);
             g.glMatrixMode(GL_MODELVIEW);
             g.glColor4f(1, .25f, .5f, 1);
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             g.glRasterPos2f(15, 20);
             g.glBitmap(13, 5, 0, 0, 0, 0, pattern(13, 5, 2).data());
             g.glRasterPos2f(3, 15);
             g.glBitmap(8, 8, 0, 0, 0, 0, pattern(8, 8, 1).data());
         }},
        {"depth test against the raster depth",
         [](const Gl& g) {
             g.glEnable(GL_DEPTH_TEST);
             g.glDepthFunc(GL_LESS);
             g.glColor4f(1, 1, 0, 1);
             g.glRasterPos3f(4, 4, .5f);
             g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             g.glBitmap(16, 16, 0, 0, 0, 0, pattern(16, 16, 2).data());
             g.glColor4f(0, 1, 1, 1);
             g.glRasterPos3f(8, 8, .75f);  // behind the first where they meet
             g.glBitmap(16, 16, 0, 0, 0, 0, pattern(16, 16, 2).data());
             g.glDisable(GL_DEPTH_TEST);
         }},
    };
    return table;
}

void runCase(const Gl& g, const BitmapCase& c, PeerValues& out) {
    dritest::runPixelCase(
        g, kSize,
        [&] {
            windowProjection(g);
            c.draw(g);
            g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        },
        out);
}

void runTable(PeerValues& out) {
    const Gl g;
    for (const BitmapCase& c : cases()) runCase(g, c, out);
}

class BitmapPeer : public dritest::EglSessionTest {};

TEST_F(BitmapPeer, BitmapsLeaveTheirPixelsAsLlvmpipe) {
    for (const std::string& problem : dritest::pixelTableAgainstLlvmpipe(
             runTable, cases(), kSize, [&] { return session->makeCurrent(dritest::kEglCompat); }))
        ADD_FAILURE() << problem;
}

// Small bitmaps fill the cache to its limit, each draw making an entry,
// and are looked up from then on; a 32 x 32 one is looked up but never
// kept, a 33 x 8 one neither.
TEST_F(BitmapPeer, TheCacheFillsToItsLimitAndIsThenSearched) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    HwContext* hw = hwctxOf(EglSession::current());
    ASSERT_NE(hw, nullptr);
    ASSERT_NE(hw->textures, nullptr);
    const HwBitmapCache& cache = hw->textures->bitmaps;
    GLuint fbo = 0, colour = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glGenRenderbuffers(1, &colour);
    g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    windowProjection(g);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const std::vector<uint8_t> bits = pattern(16, 16, 2);
    const uint32_t before = cache.count;
    g.glRasterPos2f(1, 1);
    for (uint32_t i = before; i < kHwBitmapCacheLimit; ++i) g.glBitmap(16, 16, 0, 0, 0, 0, bits.data());
    EXPECT_EQ(cache.count, kHwBitmapCacheLimit);
    const BitmapCacheEntry* head = cache.head;
    for (int i = 0; i < 88; ++i) g.glBitmap(16, 16, 0, 0, 0, 0, bits.data());
    EXPECT_EQ(cache.count, kHwBitmapCacheLimit);
    EXPECT_EQ(cache.head, head);
    g.glBitmap(32, 32, 0, 0, 0, 0, pattern(32, 32, 4).data());
    g.glBitmap(33, 8, 0, 0, 0, 0, pattern(33, 8, 5).data());
    EXPECT_EQ(cache.count, kHwBitmapCacheLimit);
    EXPECT_EQ(cache.head, head);
    g.glFinish();
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    // A bitmap too large for the cache has its texture filled by a copy of
    // the 2D engine at every draw.
    const std::vector<uint8_t> large = pattern(40, 8, 5);
    const uint32_t copies = simGpuExecuted2DCopies();
    g.glBitmap(40, 8, 0, 0, 1, 0, large.data());
    EXPECT_EQ(simGpuExecuted2DCopies(), copies + 1);

    // The hook table's entry takes a bitmap in GL_RENDER only; in GL_SELECT
    // the software table's does.
    GLContext* context = EglSession::current();
    const HookBitmap chip = context->hooks.Bitmap;
    ASSERT_NE(chip, nullptr);
    static int calls;
    calls = 0;
    context->hooks.Bitmap = [](GLContext*, int32_t, int32_t, const uint8_t*, BufferObject*, float, float, float,
                               float) -> intptr_t { return ++calls; };
    GLuint names[16] = {};
    g.glSelectBuffer(16, names);
    g.glRenderMode(GL_SELECT);
    g.glBitmap(8, 8, 0, 0, 1, 0, pattern(8, 8, 1).data());
    EXPECT_EQ(calls, 0);
    g.glRenderMode(GL_RENDER);
    g.glBitmap(8, 8, 0, 0, 1, 0, pattern(8, 8, 1).data());
    EXPECT_EQ(calls, 1);
    context->hooks.Bitmap = chip;
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteRenderbuffers(1, &colour);
    g.glDeleteFramebuffers(1, &fbo);
}

// On the board that defers bitmaps, glBitmap only gathers the bits; glFlush
// draws them all at once, leaving the pixels the bitmaps drawn one by one
// leave (in the raster colour at the flush), and gives back the raster
// position, both matrices and the application's unpack state. A target
// larger than 1920 x 1080 draws at once.
TEST_F(BitmapPeer, TheDeferringBoardDrawsBitmapsAtTheFlush) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLContext* context = EglSession::current();
    HwContext* hw = hwctxOf(context);
    ASSERT_NE(hw, nullptr);
    auto& board = hw->part.device->hw->adapter.deviceId;
    const auto savedBoard = board;
    const std::vector<uint8_t> small = pattern(8, 8, 1), wide = pattern(13, 5, 2);
    auto run = [&](uint32_t id, PeerValues& out) {
        board = std::remove_reference_t<decltype(board)>(id);
        dritest::runPixelCase(
            g, kSize,
            [&] {
                windowProjection(g);
                g.glColor4f(1, .5f, 0, 1);
                g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                g.glRasterPos2f(3, 4);
                g.glBitmap(8, 8, 0, 0, 6, 7, small.data());
                g.glBitmap(13, 5, 2.5f, -1.5f, 0, 0, wide.data());
                g.glRasterPos2f(28, 29);  // partly off the target
                g.glBitmap(8, 8, 0, 0, 1.5f, 0, small.data());
                // The application's unpack state does not reach the flush.
                g.glPixelStorei(GL_UNPACK_ROW_LENGTH, 24);
                g.glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
                g.glMatrixMode(GL_TEXTURE);  // the mode stays current
                float before[3][16] = {}, after[3][16] = {};
                g.glGetFloatv(GL_CURRENT_RASTER_POSITION, before[0]);
                g.glGetFloatv(GL_PROJECTION_MATRIX, before[1]);
                g.glGetFloatv(GL_MODELVIEW_MATRIX, before[2]);
                if (id == kHwBitmapOverlayBoard) {
                    const BitmapOverlay* o = context->bitmapOverlay;
                    EXPECT_EQ(context->deferredBitmap, 1);
                    ASSERT_NE(o, nullptr);
                    EXPECT_EQ(o->pending, 1);
                    EXPECT_EQ(o->width, kSize);
                    EXPECT_EQ(o->rowPitch, 4u);
                    EXPECT_EQ(o->data[4 * 4] & 0x10, 0x10);  // (3, 4): the first bit of the 8 x 8 one
                    // A full projection stack: the overlay waits, no error.
                    GLint depth = 0, max = 0;
                    g.glMatrixMode(GL_PROJECTION);
                    g.glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
                    g.glGetIntegerv(GL_MAX_PROJECTION_STACK_DEPTH, &max);
                    for (GLint i = depth; i < max; ++i) g.glPushMatrix();
                    g.glFlush();
                    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
                    EXPECT_EQ(o->pending, 1);
                    for (GLint i = depth; i < max; ++i) g.glPopMatrix();
                    g.glMatrixMode(GL_TEXTURE);
                }
                g.glFlush();
                g.glGetFloatv(GL_CURRENT_RASTER_POSITION, after[0]);
                g.glGetFloatv(GL_PROJECTION_MATRIX, after[1]);
                g.glGetFloatv(GL_MODELVIEW_MATRIX, after[2]);
                for (int i = 0; i < 3; ++i)
                    for (int k = 0; k < (i ? 16 : 3); ++k) EXPECT_EQ(after[i][k], before[i][k]) << i << " " << k;
                float mode = 0;
                g.glGetFloatv(GL_MATRIX_MODE, &mode);
                EXPECT_EQ(mode, float(GL_TEXTURE));
                g.glMatrixMode(GL_MODELVIEW);
                if (id == kHwBitmapOverlayBoard) {
                    const BitmapOverlay* o = context->bitmapOverlay;
                    EXPECT_EQ(o->pending, 0);
                    EXPECT_EQ(o->drawing, 0);
                    EXPECT_EQ(std::count(o->data, o->data + size_t(o->height) * o->rowPitch, 0),
                              ptrdiff_t(o->height) * o->rowPitch);
                }
                g.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                g.glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
                g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            },
            out);
    };
    PeerValues direct, deferred;
    run(0, direct);
    run(kHwBitmapOverlayBoard, deferred);
    EXPECT_EQ(deferred, direct);
    EXPECT_NE(std::count(direct.begin(), direct.end(), 255), 0);

    // A target wider than 1280 pixels, its viewport a corner of it: the
    // deferred bitmaps land where the direct ones do.
    auto wideRun = [&](uint32_t id) {
        board = std::remove_reference_t<decltype(board)>(id);
        constexpr int kWide = 1600, kHigh = 8;
        GLuint target = 0, storage = 0;
        g.glGenFramebuffers(1, &target);
        g.glBindFramebuffer(GL_FRAMEBUFFER, target);
        g.glGenRenderbuffers(1, &storage);
        g.glBindRenderbuffer(GL_RENDERBUFFER, storage);
        g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWide, kHigh);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, storage);
        g.glViewport(0, 0, kWide, kHigh);
        g.glClearColor(0, 0, 0, 0);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glMatrixMode(GL_PROJECTION);
        g.glLoadIdentity();
        g.glOrtho(0, kWide, 0, kHigh, -1, 1);
        g.glMatrixMode(GL_MODELVIEW);
        g.glLoadIdentity();
        g.glColor4f(1, 1, 1, 1);
        g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (float x : {0.0f, 700.0f, 1590.0f}) {
            g.glRasterPos2f(x, 0);
            g.glBitmap(8, 8, 0, 0, 0, 0, small.data());
        }
        g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        g.glViewport(100, 2, 64, 4);
        if (id == kHwBitmapOverlayBoard) {
            EXPECT_EQ(context->bitmapOverlay->pending, 1);
        }
        g.glFlush();
        std::vector<uint8_t> pixels(size_t(kWide) * kHigh * 4);
        g.glReadPixels(0, 0, kWide, kHigh, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteRenderbuffers(1, &storage);
        g.glDeleteFramebuffers(1, &target);
        return pixels;
    };
    const std::vector<uint8_t> wideDirect = wideRun(0), wideDeferred = wideRun(kHwBitmapOverlayBoard);
    EXPECT_TRUE(wideDeferred == wideDirect);
    EXPECT_NE(std::count(wideDirect.begin(), wideDirect.end(), 255), 0);

    // A target wider than the overlay may be: the bitmap is drawn at once.
    GLuint fbo = 0, colour = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glGenRenderbuffers(1, &colour);
    g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1921, 8);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    g.glViewport(0, 0, 1921, 8);
    g.glClearColor(0, 0, 0, 0);
    g.glClear(GL_COLOR_BUFFER_BIT);
    windowProjection(g);
    g.glColor4f(1, 1, 1, 1);
    g.glRasterPos2f(0, 0);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g.glBitmap(8, 8, 0, 0, 0, 0, small.data());
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    EXPECT_EQ(context->deferredBitmap, 0);
    uint8_t pixel[4] = {};
    g.glReadPixels(0, 7, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);  // the pattern's (0, 7) is set
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    board = savedBoard;
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteRenderbuffers(1, &colour);
    g.glDeleteFramebuffers(1, &fbo);
}

}  // namespace
