// What eglMakeCurrent leaves in the hardware layer, through EGL on the
// simulated machine, on a window surface, a pbuffer and without a surface:
// the draw and read framebuffer records built and current on the buffers
// the surface has (a double-buffered config's context on a single-buffered
// pbuffer draws and reads its front buffer), the unusable-framebuffer
// status following whether the context has a drawable's buffers, and the
// context's own textures made at the first make-current and gone with
// eglDestroyContext (the fixture's leak check ends the test).
#include <GL/glcorearb.h>

#include <memory>

#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/services/mm.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/hw_context.h"
#include "gl/hw/hw_context_textures.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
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

}  // namespace
