// Blits between DRI images and CPU access to the buffers a context draws
// into: a compatibility context of the driver bound through its DRI
// interface to a harness window. The images are filled and read through
// the interface's own map; the copies run on the simulated GPU.
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstring>
#include <vector>

#include "gl/api/clear_entries.h"
#include "gl/api/compat/shared_entries_compat.h"
#include "gl/api/flush_entries.h"
#include "core/chip/rm_resource.h"
#include "gl/context/dri_image.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_image_blit.h"
#include "gl/hw/hw_resource_views.h"
#include "core/chip/rm_view.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "tests/gl/dri/bound_window_fixture.h"

namespace {

struct Gl {
    glsig::glGetError* glGetError = glGetError_core;
    glsig::glClearColor* glClearColor = glClearColor_core;
    glsig::glClear* glClear = glClear_compat;
    glsig::glFinish* glFinish = glFinish_all;
};

// The pixel every test image holds at (x, y) before a blit: BGRX bytes.
uint32_t pattern(int x, int y) { return 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x5Au; }

class ImageBlit : public dritest::BoundWindow {
protected:
    void SetUp() override {
        dritest::BoundWindow::SetUp();
        gl_ = bind(__DRI_API_OPENGL, 2, 1);
        ASSERT_NE(gl_, nullptr);
    }
    __DRIimage* image(int width, int height) {
        __DRIimage* made =
            session.image->createImage(session.screen, width, height, __DRI_IMAGE_FORMAT_XRGB8888, 0, nullptr);
        if (made) images_.push_back(made);
        return made;
    }
    // Writes (or with a null `fill`, reads into `out`) every pixel.
    void access(__DRIimage* img, int width, int height, uint32_t (*fill)(int, int), std::vector<uint32_t>* out) {
        int stride = 0;
        void* data = nullptr;
        auto* base = static_cast<uint8_t*>(session.image->mapImage(context_, img, 0, 0, width, height,
                                                                   __DRI_IMAGE_TRANSFER_READ_WRITE, &stride, &data));
        ASSERT_NE(base, nullptr);
        if (out) out->assign(size_t(width * height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                auto* p = reinterpret_cast<uint32_t*>(base + size_t(y) * size_t(stride)) + x;
                if (fill) *p = fill(x, y);
                if (out) (*out)[size_t(y * width + x)] = *p;
            }
        session.image->unmapImage(context_, img, data);
    }
    HwResourceBlock* importImage(uint32_t handle) {
        return hwHookAs<HwImportImageHook>(gl_->hooks.CreateImageBlitResource)(gl_, handle);
    }
    GLContext* gl_ = nullptr;
};

// The blit copies the rectangles as the DRI layer cuts them: each to its
// image, the smaller width and height for both, origins below 0 moved to
// 0 (without moving the other rectangle); pixels outside stay.
TEST_F(ImageBlit, RectanglesAreCutToTheImages) {
    const Gl g;
    struct Case {
        const char* what;
        std::array<int, 4> dst, src;  // x, y, width, height as given
        std::array<int, 4> copied;    // destination x, y, width, height copied
        std::array<int, 2> from;      // source origin copied from
    };
    const Case cases[] = {
        {"inside both", {2, 3, 5, 4}, {1, 1, 5, 4}, {2, 3, 5, 4}, {1, 1}},
        {"past the far edges", {50, 20, 100, 100}, {20, 8, 100, 100}, {50, 20, 12, 8}, {20, 8}},
        {"origin below 0", {-4, -2, 10, 6}, {3, 2, 10, 6}, {0, 0, 6, 4}, {3, 2}},
        {"smaller source", {0, 0, 30, 20}, {28, 14, 9, 9}, {0, 0, 4, 2}, {28, 14}},
        {"source outside its image", {0, 0, 5, 5}, {40, 0, 5, 5}, {0, 0, 0, 0}, {0, 0}},
        {"empty destination", {3, 3, 0, 5}, {0, 0, 5, 5}, {0, 0, 0, 0}, {0, 0}},
    };
    constexpr int kSrcW = 32, kSrcH = 16, kDstW = 64, kDstH = 32;
    for (const Case& c : cases) {
        __DRIimage* src = image(kSrcW, kSrcH);
        __DRIimage* dst = image(kDstW, kDstH);
        ASSERT_TRUE(src && dst);
        access(src, kSrcW, kSrcH, pattern, nullptr);
        access(
            dst, kDstW, kDstH, [](int, int) { return 0u; }, nullptr);
        session.image->blitImage(context_, dst, src, c.dst[0], c.dst[1], c.dst[2], c.dst[3], c.src[0], c.src[1],
                                 c.src[2], c.src[3], __BLIT_FLAG_FLUSH);
        g.glFinish();
        std::vector<uint32_t> got;
        access(dst, kDstW, kDstH, nullptr, &got);
        int wrong = 0;
        for (int y = 0; y < kDstH; ++y)
            for (int x = 0; x < kDstW; ++x) {
                const bool inside = x >= c.copied[0] && x < c.copied[0] + c.copied[2] && y >= c.copied[1] &&
                                    y < c.copied[1] + c.copied[3];
                const uint32_t want = inside ? pattern(x - c.copied[0] + c.from[0], y - c.copied[1] + c.from[1]) : 0u;
                if ((got[size_t(y * kDstW + x)] & 0xFFFFFFu) != (want & 0xFFFFFFu) && wrong++ < 3)
                    ADD_FAILURE() << c.what << ": (" << x << ", " << y << ") holds " << std::hex
                                  << got[size_t(y * kDstW + x)] << ", not " << want;
            }
        EXPECT_EQ(wrong, 0) << c.what;
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << c.what;
    }
}

// A handle that names no buffer gives no blit resource; a blit with an
// image without a buffer object does nothing.
TEST_F(ImageBlit, UnknownHandlesAndEmptyImagesAreSkipped) {
    EXPECT_EQ(importImage(0x7FFF0000u), nullptr);
    EXPECT_EQ(importImage(0), nullptr);
    __DRIimage* src = image(8, 8);
    ASSERT_NE(src, nullptr);
    HwResourceBlock* made = importImage(src->bo->handle);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->resource->Width, 8u);
    EXPECT_EQ(made->resource->Height, 8u);
    EXPECT_EQ(made->resource->MipLevels, 1u);
    hwHookAs<HwDestroyImageHook>(gl_->hooks.DestroyImageBlitResource)(gl_, made);
    __DRIimage hollow{};
    session.image->blitImage(context_, &hollow, src, 0, 0, 4, 4, 0, 0, 4, 4, 0);
    session.image->blitImage(context_, src, nullptr, 0, 0, 4, 4, 0, 0, 4, 4, 0);
}

// The CPU map of the buffer the context draws into: the window's colour
// buffer, at the draw framebuffer's colour view, holds the clear colour in
// its rows; a kind other than colour, depth and stencil maps nothing.
TEST_F(ImageBlit, MapForCpuOfTheDrawnColourBuffer) {
    const Gl g;
    g.glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glFinish();
    HwContext* hw = hwctxOf(gl_);
    ASSERT_TRUE(hw && hw->drawFramebuffer && hw->drawFramebuffer->targets[0]);
    // The hook names the buffer by its resource block; the window's buffer
    // is a bare resource, shown here through a block of its own.
    HwResourceBlock window{};
    window.resource = hw->drawFramebuffer->targets[0]->pResource;
    ASSERT_NE(window.resource, nullptr);
    void* address = nullptr;
    uint32_t pitch = 0;
    hwMapRenderbufferForCpu(gl_, &window, GL_COLOR, &address, &pitch);
    ASSERT_NE(address, nullptr);
    EXPECT_GE(pitch, 64u * 4);
    const auto* row = static_cast<const uint8_t*>(address) + size_t(pitch) * 5;
    EXPECT_EQ(row[4 * 7 + 0], 0);    // blue
    EXPECT_EQ(row[4 * 7 + 1], 255);  // green
    EXPECT_EQ(row[4 * 7 + 2], 0);    // red
    hwUnmapRenderbufferForCpu(gl_, &window);

    void* untouched = &pitch;
    uint32_t pitchUntouched = 7;
    hwMapRenderbufferForCpu(gl_, &window, GL_COLOR + 3, &untouched, &pitchUntouched);
    EXPECT_EQ(untouched, static_cast<void*>(&pitch));
    EXPECT_EQ(pitchUntouched, 7u);
}

}  // namespace
