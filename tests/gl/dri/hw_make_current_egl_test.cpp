// What eglMakeCurrent leaves in the hardware layer, through EGL on the
// simulated machine, on a window surface, a pbuffer and without a surface:
// the draw and read framebuffer records built and current on the buffers
// the surface has (a double-buffered config's context on a single-buffered
// pbuffer draws and reads its front buffer), the unusable-framebuffer
// status following whether the context has a drawable's buffers, and the
// context's own textures made at the first make-current and gone with
// eglDestroyContext, and a context destroyed after recording work leaving no
// memory behind (the fixture's leak check ends each test).
#include <GL/glcorearb.h>

#include <memory>
#include <vector>

#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/services/mm.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/context/make_current.h"
#include "gl/hw/hw_context_textures.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texture_parameters.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_surface_session.h"

namespace {

using dritest::SurfaceKind;

class HwMakeCurrentEglTest : public dritest::EglMachine {};

TEST_F(HwMakeCurrentEglTest, FramebufferRecordsStatusAndContextTexturesFollowTheSurface) {
    const struct {
        SurfaceKind kind;
        bool buffers;  // the context draws into a drawable's buffers
        uint32_t width, height;
        GLenum selected;  // the window-system draw and read buffer
    } cases[] = {
        {SurfaceKind::Window, true, 64, 32, GL_BACK},
        {SurfaceKind::Pbuffer, true, 64, 32, GL_FRONT},
        {SurfaceKind::None, false, 0, 0, GL_BACK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dritest::surfaceKindName(c.kind));
        auto session = std::make_unique<dritest::EglSurfaceSession>(fd, c.kind);
        ASSERT_TRUE(session->ok());
        GLContext* gl = dritest::EglSession::current();
        ASSERT_NE(gl, nullptr);
        HwContext* hw = hwctxOf(gl);
        ASSERT_NE(hw, nullptr);
        EXPECT_EQ(hw->initialised, 1);

        auto* draw = static_cast<FramebufferObject*>(gl->drawFramebuffer);
        auto* read = static_cast<FramebufferObject*>(gl->readFramebuffer);
        ASSERT_NE(hw->drawFramebuffer, nullptr);
        ASSERT_NE(hw->readFramebuffer, nullptr);
        EXPECT_EQ(hw->drawFramebuffer, hwfboRecordOf(hw, draw));
        EXPECT_EQ(hw->readFramebuffer, hwfboRecordOf(hw, read));
        EXPECT_EQ((gl->status & kCtxStatusFramebufferUnusable) != 0, !c.buffers);
        GL_PROC(PFNGLGETINTEGERVPROC, glGetIntegerv);
        GL_PROC(PFNGLCLEARPROC, glClear);
        GL_PROC(PFNGLGETERRORPROC, glGetError);
        GLint drawBuffer = 0, readBuffer = 0;
        glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
        glGetIntegerv(GL_READ_BUFFER, &readBuffer);
        EXPECT_EQ(GLenum(drawBuffer), c.selected);
        EXPECT_EQ(GLenum(readBuffer), c.selected);
        if (c.buffers) {
            glClear(GL_COLOR_BUFFER_BIT);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(gl->state.colorBuffer.drawBuffers[0], c.selected) << "what the clear writes";
            EXPECT_NE(hw->drawFramebuffer->targets[0], nullptr);
            EXPECT_NE(hw->readFramebuffer->readView, nullptr);
            if (c.selected == GL_FRONT) {
                EXPECT_EQ(hw->drawFramebuffer->targets[0], hw->readFramebuffer->readView) << "one front buffer";
            }
            EXPECT_EQ(hw->drawFramebuffer->width, c.width);
            EXPECT_EQ(hw->drawFramebuffer->height, c.height);
            // Nothing changed, so the next clear finds the drawables as
            // they were: no revalidation waits for it, the buffers stay.
            EXPECT_EQ(gl->pendingEvent.load() & kEventBuffersChanged, 0u);
            RM_VIEW_V7Q* target = hw->drawFramebuffer->targets[0];
            glClear(GL_COLOR_BUFFER_BIT);
            EXPECT_EQ(gl->pendingEvent.load() & kEventBuffersChanged, 0u);
            EXPECT_EQ(hw->drawFramebuffer->targets[0], target);
        } else {
            EXPECT_EQ(hw->drawFramebuffer->targets[0], nullptr);
        }

        // The stipple texture of the context, and the memory it holds.
        ASSERT_NE(hw->textures, nullptr);
        HwResourceBlock* stipple = hw->textures->stippleBlock;
        ASSERT_NE(stipple, nullptr);
        EXPECT_NE(hw->textures->stippleView, nullptr);
        EXPECT_EQ(hw->textures->depthFunction, 0x201u);
        const uint32_t handle = mmGetKMHandle(stipple->resource->pAllocation[0].hAllocation);
        EXPECT_NE(simGpuAllocationMemory(handle, nullptr), nullptr);
        session.reset();
        EXPECT_EQ(simGpuAllocationMemory(handle, nullptr), nullptr) << "the stipple texture went with the context";
    }
}

// A context that recorded work, was made current on no thread and was then
// destroyed gives back all the memory it took: what its commands still named
// when it stopped being current (a texture deleted right after its upload
// waits for them), and what its teardown frees.
TEST_F(HwMakeCurrentEglTest, AContextDestroyedAfterLosingTheThreadLeavesNothing) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "texture deleted while current" : "texture left to the teardown");
        dritest::EglSession session(fd);
        ASSERT_TRUE(session.ok());
        const uint32_t before = simGpuLiveAllocations();
        ASSERT_TRUE(session.makeCurrent(dritest::kEglCore45));
        GLContext* gl = dritest::EglSession::current();
        ASSERT_NE(gl, nullptr);
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        bindTextureToUnit(gl, 0, kTexture2D, name);
        implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        TextureObject* texture = boundTexture(gl, 0, kTexture2D);
        ASSERT_NE(texture, nullptr);
        const std::vector<uint32_t> texels(64 * 64, 0x80402010u);
        implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data(), texture, 0,
                       0, 0);
        ASSERT_NE(hwTextureOf(texture)->storage, nullptr);
        if (deleted) implDeleteTextures(gl, 1, &name);
        session.release();
        EXPECT_EQ(simGpuLiveAllocations(), before) << "every allocation of the context was given back";
    }
}

}  // namespace
