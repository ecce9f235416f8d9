// NV_vdpau_interop as an application uses it: a VDPAU device of this driver
// through the real libvdpau on Xvfb, a GL context of the GL driver through
// libgbm and EGL on the same simulated GPU, surfaces registered with GL,
// mapped as textures and read back.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/context/name_table.h"
#include "core/chip/rm_resource.h"
#include "core/chip/mm_chip.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/texture_object.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/build_paths.h"
#include "platform/testsupport/test_support.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gbm.h>

// Xlib last: its macros (None, Status, Bool) would reach the headers above.
#include <X11/Xlib.h>
#include <vdpau/vdpau.h>
#include <vdpau/vdpau_x11.h>

#include "tests/Linux/video/vdpau/vdpau_device_fixture.h"

namespace {

using vdpautest::kVendorSurfaceExt;

template <class F>
F glProc(const char* name) {
    return reinterpret_cast<F>(eglGetProcAddress(name));
}

struct Gl {
    PFNGLVDPAUINITNVPROC init = glProc<PFNGLVDPAUINITNVPROC>("glVDPAUInitNV");
    PFNGLVDPAUFININVPROC fini = glProc<PFNGLVDPAUFININVPROC>("glVDPAUFiniNV");
    PFNGLVDPAUREGISTERVIDEOSURFACENVPROC registerVideo =
        glProc<PFNGLVDPAUREGISTERVIDEOSURFACENVPROC>("glVDPAURegisterVideoSurfaceNV");
    PFNGLVDPAUREGISTEROUTPUTSURFACENVPROC registerOutput =
        glProc<PFNGLVDPAUREGISTEROUTPUTSURFACENVPROC>("glVDPAURegisterOutputSurfaceNV");
    PFNGLVDPAUISSURFACENVPROC isSurface = glProc<PFNGLVDPAUISSURFACENVPROC>("glVDPAUIsSurfaceNV");
    PFNGLVDPAUUNREGISTERSURFACENVPROC unregister =
        glProc<PFNGLVDPAUUNREGISTERSURFACENVPROC>("glVDPAUUnregisterSurfaceNV");
    PFNGLVDPAUGETSURFACEIVNVPROC getSurfaceiv = glProc<PFNGLVDPAUGETSURFACEIVNVPROC>("glVDPAUGetSurfaceivNV");
    PFNGLVDPAUSURFACEACCESSNVPROC access = glProc<PFNGLVDPAUSURFACEACCESSNVPROC>("glVDPAUSurfaceAccessNV");
    PFNGLVDPAUMAPSURFACESNVPROC map = glProc<PFNGLVDPAUMAPSURFACESNVPROC>("glVDPAUMapSurfacesNV");
    PFNGLVDPAUUNMAPSURFACESNVPROC unmap = glProc<PFNGLVDPAUUNMAPSURFACESNVPROC>("glVDPAUUnmapSurfacesNV");
    decltype(&::glGenTextures) genTextures = glProc<decltype(&::glGenTextures)>("glGenTextures");
    decltype(&::glBindTexture) bindTexture = glProc<decltype(&::glBindTexture)>("glBindTexture");
    decltype(&::glDeleteTextures) deleteTextures = glProc<decltype(&::glDeleteTextures)>("glDeleteTextures");
    decltype(&::glGetError) getError = glProc<decltype(&::glGetError)>("glGetError");
    decltype(&::glGetTexLevelParameteriv) levelParameter =
        glProc<decltype(&::glGetTexLevelParameteriv)>("glGetTexLevelParameteriv");
    decltype(&::glGetTexImage) getTexImage = glProc<decltype(&::glGetTexImage)>("glGetTexImage");
    decltype(&::glTexImage2D) texImage = glProc<decltype(&::glTexImage2D)>("glTexImage2D");
    decltype(&::glTexParameteri) parameter = glProc<decltype(&::glTexParameteri)>("glTexParameteri");
    decltype(&::glTexSubImage2D) texSubImage = glProc<decltype(&::glTexSubImage2D)>("glTexSubImage2D");
    decltype(&::glPixelStorei) pixelStore = glProc<decltype(&::glPixelStorei)>("glPixelStorei");
    decltype(&::glViewport) viewport = glProc<decltype(&::glViewport)>("glViewport");
    decltype(&::glEnable) enable = glProc<decltype(&::glEnable)>("glEnable");
    decltype(&::glDisable) disable = glProc<decltype(&::glDisable)>("glDisable");
    decltype(&::glTexEnvi) texEnvi = glProc<decltype(&::glTexEnvi)>("glTexEnvi");
    decltype(&::glBegin) begin = glProc<decltype(&::glBegin)>("glBegin");
    decltype(&::glEnd) end = glProc<decltype(&::glEnd)>("glEnd");
    decltype(&::glTexCoord2f) texCoord2f = glProc<decltype(&::glTexCoord2f)>("glTexCoord2f");
    decltype(&::glVertex2f) vertex2f = glProc<decltype(&::glVertex2f)>("glVertex2f");
    decltype(&::glReadPixels) readPixels = glProc<decltype(&::glReadPixels)>("glReadPixels");
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = glProc<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = glProc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = glProc<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = glProc<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers");
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = glProc<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = glProc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer =
        glProc<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = glProc<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");

    bool complete() const {
        return init && fini && registerVideo && registerOutput && isSurface && unregister && getSurfaceiv && access &&
               map && unmap && genTextures && bindTexture && deleteTextures && getError && levelParameter &&
               getTexImage && texImage && parameter && texSubImage && pixelStore && viewport && enable && disable &&
               texEnvi && begin && end && texCoord2f && vertex2f && readPixels && genRenderbuffers &&
               bindRenderbuffer && renderbufferStorage && deleteRenderbuffers && genFramebuffers && bindFramebuffer &&
               framebufferRenderbuffer && deleteFramebuffers;
    }
};

class VdpauGlInteropTest : public vdpautest::VdpauDeviceTest {
protected:
    void SetUp() override {
        VdpauDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        const std::pair<const char*, const char*> environment[] = {
            {"MESA_LOADER_DRIVER_OVERRIDE", "tovi"}, {"GBM_DRIVERS_PATH", VANTA_LIB_DIR},
            {"LIBGL_DRIVERS_PATH", VANTA_LIB_DIR},   {"LIBGL_ALWAYS_SOFTWARE", nullptr},
            {"MESA_SHADER_CACHE_DISABLE", "true"},
        };
        for (const auto& [name, value] : environment)
            glEnvironment.push_back(std::make_unique<vanta::test::ScopedEnv>(name, value));

        fd_ = open("/dev/dri/renderD128", O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
        gbm_ = gbm_create_device(fd_);
        ASSERT_NE(gbm_, nullptr);
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        ASSERT_NE(getDisplay, nullptr);
        egl_ = getDisplay(EGL_PLATFORM_GBM_KHR, gbm_, nullptr);
        ASSERT_NE(egl_, EGL_NO_DISPLAY);
        EGLint major = 0, minor = 0, count = 0;
        ASSERT_TRUE(eglInitialize(egl_, &major, &minor));
        EGLConfig config = nullptr;
        ASSERT_TRUE(eglGetConfigs(egl_, &config, 1, &count));
        ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
        const EGLint attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                  EGL_NONE};
        context_ = eglCreateContext(egl_, config, EGL_NO_CONTEXT, attribs);
        ASSERT_NE(context_, EGL_NO_CONTEXT);
        ASSERT_TRUE(eglMakeCurrent(egl_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_));
        const auto* extensions =
            reinterpret_cast<const char*>(glProc<decltype(&::glGetString)>("glGetString")(GL_EXTENSIONS));
        ASSERT_NE(extensions, nullptr);
        ASSERT_NE(strstr(extensions, "GL_NV_vdpau_interop"), nullptr);
        ASSERT_TRUE(gl.complete());
    }

    void TearDown() override {
        if (context_ != EGL_NO_CONTEXT) {
            eglMakeCurrent(egl_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(egl_, context_);
        }
        if (egl_ != EGL_NO_DISPLAY) eglTerminate(egl_);
        if (gbm_) gbm_device_destroy(gbm_);
        if (fd_ >= 0) close(fd_);
        // Both drivers let everything go.
        VdpauDeviceTest::TearDown();
    }

    void initGl() {
        gl.init(reinterpret_cast<const void*>(uintptr_t(device_)), reinterpret_cast<const void*>(gpa_));
        ASSERT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    }

    GLuint newTexture(GLenum target) {
        GLuint name = 0;
        gl.genTextures(1, &name);
        gl.bindTexture(target, name);
        return name;
    }

    // The GL driver's record of a texture of the current context.
    static const HwTexture* hwTextureOfName(GLuint name) {
        static void* glapi = dlopen("libglapi.so.0", RTLD_NOW);
        static auto getContext = reinterpret_cast<void* (*)()>(glapi ? dlsym(glapi, "_glapi_get_context") : nullptr);
        auto* context = getContext ? static_cast<GLContext*>(getContext()) : nullptr;
        const NameTable* table = context ? context->names.textures : nullptr;
        if (!table || !table->direct || name >= table->directLength) return nullptr;
        const auto* texture = static_cast<const TextureObject*>(table->direct[name]);
        return texture ? static_cast<const HwTexture*>(texture->hwTexture) : nullptr;
    }

    GLint level0(GLenum target, GLenum pname) {
        GLint value = -1;
        gl.levelParameter(target, 0, pname, &value);
        return value;
    }

    // The VDPAU device draws CPU data into output surfaces through the
    // video layer, not through a GLX context of its own; the loaders are
    // pointed at the built GL driver once the device exists.
    vanta::test::ScopedEnv videoLayerDrawing{"QV_VDPAU_GL_DRI", "1"};
    std::vector<std::unique_ptr<vanta::test::ScopedEnv>> glEnvironment;
    Gl gl;
    int fd_ = -1;
    gbm_device* gbm_ = nullptr;
    EGLDisplay egl_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};

// An output surface registered as one texture: mapped, the texture's level 0
// is the surface (its size and format) and its resource is made over the
// surface's exported memory; unmapped, the texture has no image; unregistered, it is the
// application's again.
TEST_F(VdpauGlInteropTest, AnOutputSurfaceIsShownAsATextureWhileMapped) {
    initGl();
    VdpOutputSurface surface = VDP_INVALID_HANDLE;
    ASSERT_EQ(get<VdpOutputSurfaceCreate>(VDP_FUNC_ID_OUTPUT_SURFACE_CREATE)(device_, VDP_RGBA_FORMAT_B8G8R8A8, 64, 32,
                                                                             &surface),
              VDP_STATUS_OK);
    const GLuint texture = newTexture(GL_TEXTURE_2D);
    gl.parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    const void* handle = reinterpret_cast<const void*>(uintptr_t(surface));
    const GLvdpauSurfaceNV registered = gl.registerOutput(handle, GL_TEXTURE_2D, 1, &texture);
    ASSERT_NE(registered, 0);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(gl.isSurface(registered), GL_TRUE);
    GLint state = 0;
    GLsizei length = 0;
    gl.getSurfaceiv(registered, GL_SURFACE_STATE_NV, 1, &length, &state);
    EXPECT_EQ(state, GL_SURFACE_REGISTERED_NV);
    EXPECT_EQ(length, 1);
    // The texture is the surface's now: no image of the application's.
    gl.texImage(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_OPERATION));
    // Registered twice: refused while the first registration holds it.
    EXPECT_EQ(gl.registerOutput(handle, GL_TEXTURE_2D, 1, &texture), 0);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_OPERATION));

    gl.access(registered, GL_READ_ONLY);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    gl.map(1, &registered);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    gl.getSurfaceiv(registered, GL_SURFACE_STATE_NV, 1, nullptr, &state);
    EXPECT_EQ(state, GL_SURFACE_MAPPED_NV);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 32);
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    const HwTexture* hw = hwTextureOfName(texture);
    ASSERT_NE(hw, nullptr);
    EXPECT_TRUE(hw->storage && hw->importedAllocation) << "made over the surface's memory";
    // Mapped: mapping again and changing the access are refused.
    gl.map(1, &registered);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_OPERATION));
    gl.access(registered, GL_READ_WRITE);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_OPERATION));

    gl.unmap(1, &registered);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 0);
    gl.unmap(1, &registered);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_OPERATION));

    // Unregistering a mapped surface unmaps it first; the texture takes
    // images of its own again.
    gl.map(1, &registered);
    gl.unregister(registered);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(gl.isSurface(registered), GL_FALSE);
    gl.texImage(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    gl.unregister(registered);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));

    gl.deleteTextures(1, &texture);
    gl.fini();
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(get<VdpOutputSurfaceDestroy>(VDP_FUNC_ID_OUTPUT_SURFACE_DESTROY)(surface), VDP_STATUS_OK);
}

// A video surface takes four textures, one per plane (two luma planes, two
// chroma planes) with the sizes the VDPAU driver exports; a texture deleted
// while registered stays until the registration goes; glVDPAUFiniNV
// unregisters what is left.
TEST_F(VdpauGlInteropTest, AVideoSurfaceIsShownAsFourPlanes) {
    initGl();
    VdpVideoSurface surface = VDP_INVALID_HANDLE;
    ASSERT_EQ(
        get<VdpVideoSurfaceCreate>(VDP_FUNC_ID_VIDEO_SURFACE_CREATE)(device_, VDP_CHROMA_TYPE_420, 64, 32, &surface),
        VDP_STATUS_OK);
    GLuint textures[4] = {};
    for (GLuint& t : textures) t = newTexture(GL_TEXTURE_RECTANGLE);
    const void* handle = reinterpret_cast<const void*>(uintptr_t(surface));
    // Three textures for a video surface, the wrong target, a texture of
    // another target: refused, and nothing stays registered.
    EXPECT_EQ(gl.registerVideo(handle, GL_TEXTURE_RECTANGLE, 3, textures), 0);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(gl.registerVideo(handle, GL_TEXTURE_3D, 4, textures), 0);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(gl.registerVideo(handle, GL_TEXTURE_2D, 4, textures), 0);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_OPERATION));

    const GLvdpauSurfaceNV registered = gl.registerVideo(handle, GL_TEXTURE_RECTANGLE, 4, textures);
    ASSERT_NE(registered, 0);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    // The application deletes a plane's texture: the registration keeps it.
    gl.deleteTextures(1, &textures[3]);
    gl.map(1, &registered);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));

    uint32_t info[25] = {uint32_t(surface)};
    void* ext = nullptr;
    ASSERT_EQ(gpa_(device_, kVendorSurfaceExt, &ext), VDP_STATUS_OK);
    ASSERT_EQ(reinterpret_cast<VdpStatus (*)(VdpDevice, uint32_t, void*)>(ext)(device_, 1, info), VDP_STATUS_OK);
    const GLint formats[] = {GL_R8, GL_R8, GL_RG8};
    for (int k = 0; k < 3; ++k) {
        gl.bindTexture(GL_TEXTURE_RECTANGLE, textures[k]);
        EXPECT_EQ(level0(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WIDTH), GLint(info[1 + k])) << k;
        EXPECT_EQ(level0(GL_TEXTURE_RECTANGLE, GL_TEXTURE_HEIGHT), GLint(info[5 + k])) << k;
        EXPECT_EQ(level0(GL_TEXTURE_RECTANGLE, GL_TEXTURE_INTERNAL_FORMAT), formats[k]) << k;
    }
    // Each plane's texture is made over the surface's exported memory, its
    // level 0 at the plane's offset with the plane's row pitch: the chroma
    // plane follows the luma and lies inside the memory.
    const uint32_t* offsets = &info[9];
    const uint32_t* pitches = &info[13];
    EXPECT_GT(offsets[2], 0u);
    for (int k = 0; k < 3; ++k) {
        const HwTexture* hw = hwTextureOfName(textures[k]);
        ASSERT_NE(hw, nullptr) << k;
        ASSERT_TRUE(hw->storage && hw->importedAllocation) << k;
        const RM_RESOURCE_V7Q* r = hw->storage->resource;
        ASSERT_TRUE(r && r->pSubResourceInfo && r->pSubResourceInfo[0].pSliceInfo && r->pAllocation) << k;
        const RM_SUBRESOURCEINFO_V7Q& level = r->pSubResourceInfo[0];
        EXPECT_EQ(level.pSliceInfo[0].SliceOffset, offsets[k]) << k;
        EXPECT_EQ(level.RowPitch, pitches[k]) << k;
        EXPECT_LE(uint64_t(offsets[k]) + uint64_t(level.Height - 1) * level.RowPitch + level.RowBytes,
                  uint64_t(r->pAllocation[0].desc.size))
            << k;
    }
    // Errors of the map and unmap lists: an unknown handle, a null list.
    const GLvdpauSurfaceNV unknown[] = {registered, registered + 100};
    gl.unmap(2, unknown);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
    gl.map(1, nullptr);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_OPERATION));
    GLint state = 0;
    gl.getSurfaceiv(registered, GL_TEXTURE_WIDTH, 1, nullptr, &state);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_ENUM));
    gl.getSurfaceiv(registered, GL_SURFACE_STATE_NV, 0, nullptr, &state);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));

    // Fini unregisters the mapped surface: the textures are mutable again.
    gl.fini();
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    gl.bindTexture(GL_TEXTURE_RECTANGLE, textures[0]);
    EXPECT_EQ(level0(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WIDTH), 0);
    gl.texImage(GL_TEXTURE_RECTANGLE, 0, GL_R8, 4, 4, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    // The device and function stay set: a second init is refused.
    gl.init(reinterpret_cast<const void*>(uintptr_t(device_)), reinterpret_cast<const void*>(gpa_));
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_OPERATION));
    gl.deleteTextures(3, textures);
    EXPECT_EQ(get<VdpVideoSurfaceDestroy>(VDP_FUNC_ID_VIDEO_SURFACE_DESTROY)(surface), VDP_STATUS_OK);
}

// Before glVDPAUInitNV every command is refused; init refuses null
// arguments; a surface left registered and mapped when the context goes is
// let go with it.
TEST_F(VdpauGlInteropTest, CommandsBeforeInitAndASurfaceLeftAtContextEnd) {
    const GLvdpauSurfaceNV one = 1;
    GLuint texture = newTexture(GL_TEXTURE_2D);
    EXPECT_EQ(gl.registerOutput(reinterpret_cast<const void*>(1), GL_TEXTURE_2D, 1, &texture), 0);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gl.isSurface(one), GL_FALSE);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_OPERATION));
    gl.map(1, &one);
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_OPERATION));
    gl.fini();
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_OPERATION));
    gl.init(nullptr, reinterpret_cast<const void*>(gpa_));
    EXPECT_EQ(gl.getError(), GLenum(GL_INVALID_VALUE));
    initGl();
    // A handle the VDPAU driver does not know imports nothing: 0, no error.
    EXPECT_EQ(gl.registerOutput(reinterpret_cast<const void*>(uintptr_t(0x7777)), GL_TEXTURE_2D, 1, &texture), 0);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));

    VdpOutputSurface surface = VDP_INVALID_HANDLE;
    ASSERT_EQ(get<VdpOutputSurfaceCreate>(VDP_FUNC_ID_OUTPUT_SURFACE_CREATE)(device_, VDP_RGBA_FORMAT_B8G8R8A8, 16, 16,
                                                                             &surface),
              VDP_STATUS_OK);
    const GLvdpauSurfaceNV registered =
        gl.registerOutput(reinterpret_cast<const void*>(uintptr_t(surface)), GL_TEXTURE_2D, 1, &texture);
    ASSERT_NE(registered, 0);
    gl.map(1, &registered);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    // The context goes first (TearDown), then the surface with the device.
}

// The planes of a mapped video surface as an application writes, reads and
// samples them: the luma texture (plane 0) and the chroma texture (plane 2,
// which lies after the luma in the surface's memory) each take a picture
// of their own; glGetTexImage reads each back unchanged, and a draw that
// samples the texture texel for texel writes it, chroma included.
TEST_F(VdpauGlInteropTest, TheMappedPlanesHoldThePictureAndAreSampled) {
    initGl();
    constexpr uint32_t kWidth = 64, kHeight = 32;
    VdpVideoSurface surface = VDP_INVALID_HANDLE;
    ASSERT_EQ(get<VdpVideoSurfaceCreate>(VDP_FUNC_ID_VIDEO_SURFACE_CREATE)(device_, VDP_CHROMA_TYPE_420, kWidth,
                                                                           kHeight, &surface),
              VDP_STATUS_OK);
    std::vector<uint8_t> luma(kWidth * kHeight), chroma(kWidth * kHeight / 2);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) luma[y * kWidth + x] = uint8_t(x * 3 + y * 5 + 1);
    for (uint32_t y = 0; y < kHeight / 2; ++y)
        for (uint32_t x = 0; x < kWidth / 2; ++x) {
            chroma[y * kWidth + 2 * x] = uint8_t(100 + x + y);
            chroma[y * kWidth + 2 * x + 1] = uint8_t(200 - 3 * y + x);
        }

    GLuint textures[4] = {};
    for (GLuint& t : textures) {
        t = newTexture(GL_TEXTURE_2D);
        gl.parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    const GLvdpauSurfaceNV registered =
        gl.registerVideo(reinterpret_cast<const void*>(uintptr_t(surface)), GL_TEXTURE_2D, 4, textures);
    ASSERT_NE(registered, 0);
    gl.map(1, &registered);
    ASSERT_EQ(gl.getError(), GLenum(GL_NO_ERROR));

    struct Plane {
        GLuint texture;
        uint32_t width, height, channels;
        GLenum format;
        const std::vector<uint8_t>& bytes;
    } const shown[] = {{textures[0], kWidth, kHeight, 1, GL_RED, luma},
                       {textures[2], kWidth / 2, kHeight / 2, 2, GL_RG, chroma}};
    gl.pixelStore(GL_UNPACK_ALIGNMENT, 1);
    gl.pixelStore(GL_PACK_ALIGNMENT, 1);
    for (const Plane& p : shown) {
        gl.bindTexture(GL_TEXTURE_2D, p.texture);
        ASSERT_EQ(level0(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), GLint(p.width));
        gl.texSubImage(GL_TEXTURE_2D, 0, 0, 0, GLsizei(p.width), GLsizei(p.height), p.format, GL_UNSIGNED_BYTE,
                       p.bytes.data());
        EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    }
    for (const Plane& p : shown) {
        gl.bindTexture(GL_TEXTURE_2D, p.texture);
        std::vector<uint8_t> read(p.bytes.size(), 0xEE);
        gl.getTexImage(GL_TEXTURE_2D, 0, p.format, GL_UNSIGNED_BYTE, read.data());
        EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(read, p.bytes) << "plane of " << p.channels << " channels, read back";

        // Drawn into a framebuffer of the plane's size, one pixel a texel.
        GLuint colour = 0, framebuffer = 0;
        gl.genRenderbuffers(1, &colour);
        gl.bindRenderbuffer(GL_RENDERBUFFER, colour);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(p.width), GLsizei(p.height));
        gl.genFramebuffers(1, &framebuffer);
        gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        gl.viewport(0, 0, GLsizei(p.width), GLsizei(p.height));
        gl.enable(GL_TEXTURE_2D);
        gl.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        gl.begin(GL_QUADS);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            gl.texCoord2f(c[0], c[1]);
            gl.vertex2f(2 * c[0] - 1, 2 * c[1] - 1);
        }
        gl.end();
        gl.disable(GL_TEXTURE_2D);
        std::vector<uint8_t> drawn(p.width * p.height * 4, 0xEE);
        gl.readPixels(0, 0, GLsizei(p.width), GLsizei(p.height), GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
        EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < p.width * p.height; ++i)
            for (uint32_t c = 0; c < p.channels; ++c)
                if (drawn[4 * i + c] != p.bytes[p.channels * i + c] && wrong++ < 4)
                    ADD_FAILURE() << "plane of " << p.channels << " channels, texel " << i << " channel " << c
                                  << ": drawn " << int(drawn[4 * i + c]) << ", put "
                                  << int(p.bytes[p.channels * i + c]);
        EXPECT_EQ(wrong, 0u) << "plane of " << p.channels << " channels, drawn";
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.deleteFramebuffers(1, &framebuffer);
        gl.deleteRenderbuffers(1, &colour);
    }

    gl.unregister(registered);
    gl.deleteTextures(4, textures);
    gl.fini();
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(get<VdpVideoSurfaceDestroy>(VDP_FUNC_ID_VIDEO_SURFACE_DESTROY)(surface), VDP_STATUS_OK);
}

// The picture a decode leaves in a video surface reaches GL when the
// surface is mapped: the video processor copies the surface into its
// linear export, and each plane's texture holds that plane. The simulated
// GPU decodes nothing, so the test writes each picture into the surface's
// memory as the decode engine lays it out (as the map's copy reads it),
// and a new picture written while the surface is unmapped is what the next
// map shows.
TEST_F(VdpauGlInteropTest, AMappedSurfaceShowsItsPictureInItsPlanes) {
    initGl();
    constexpr uint32_t kWidth = 64, kHeight = 32;
    VdpVideoSurface surface = VDP_INVALID_HANDLE;
    ASSERT_EQ(get<VdpVideoSurfaceCreate>(VDP_FUNC_ID_VIDEO_SURFACE_CREATE)(device_, VDP_CHROMA_TYPE_420, kWidth,
                                                                           kHeight, &surface),
              VDP_STATUS_OK);
    GLuint textures[4] = {};
    for (GLuint& t : textures) t = newTexture(GL_TEXTURE_2D);
    const GLvdpauSurfaceNV registered =
        gl.registerVideo(reinterpret_cast<const void*>(uintptr_t(surface)), GL_TEXTURE_2D, 4, textures);
    ASSERT_NE(registered, 0);

    // The first map's copy names the surface's memory and its layout: the
    // source of the video processor's pass (register 0, patched), its rows
    // (register 15 bits 7-20) a pitch apart (bits 21-31, in 32 bytes), in
    // the video tiles when tiled (bit 6) or compressed (register 19 bit 11).
    simGpuSetRecording(1);
    const uint32_t before = simGpuSubmissionCount();
    gl.map(1, &registered);
    simGpuSetRecording(0);
    ASSERT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    uint8_t* memory = nullptr;
    uint64_t size = 0;
    uint32_t rows = 0, pitch = 0;
    bool tiled = false;
    for (uint32_t k = before; k < simGpuSubmissionCount() && !memory; ++k) {
        SimGpuSubmission sub{};
        if (simGpuSubmissionAt(k, &sub) != 0 || sub.engine != 9) continue;
        for (uint32_t w = 0; w + 21 < sub.wordCount && !memory; ++w) {
            if (sub.words[w] != 0x4800007Fu) continue;
            const uint32_t geometry = sub.words[w + 16], mode = sub.words[w + 20];
            rows = geometry >> 7 & 0x3FFF;
            pitch = (geometry >> 21) * 32;
            tiled = (geometry >> 6 & 1) || (mode >> 11 & 1);
            for (uint32_t i = 0; i < sub.patchCount; ++i) {
                const QV_PATCH_ENTRY& patch = sub.patches[i];
                if (patch.location != (w + 1) * 4 || patch.kernelIndex >= sub.allocationCount) continue;
                memory = static_cast<uint8_t*>(
                             simGpuAllocationMemory(sub.allocations[patch.kernelIndex].hAllocation, &size)) +
                         patch.addressOffset;
                size -= patch.addressOffset;
            }
        }
    }
    ASSERT_NE(memory, nullptr) << "a video processor pass copies the surface when it is mapped";
    ASSERT_GE(rows, kHeight);
    gl.unmap(1, &registered);

    // An NV12 picture: the luma plane, then the interleaved chroma pairs;
    // written below the luma rows, or in the tiles with each 16-byte
    // group's eight U in front of its eight V.
    struct Picture {
        std::vector<uint8_t> luma, chroma;
    };
    auto picture = [&](uint32_t seed) {
        Picture p{std::vector<uint8_t>(kWidth * kHeight), std::vector<uint8_t>(kWidth * kHeight / 2)};
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) p.luma[y * kWidth + x] = uint8_t(x * 3 + y * 5 + seed);
        for (uint32_t y = 0; y < kHeight / 2; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) p.chroma[y * kWidth + x] = uint8_t(x * 7 + y * 11 + 2 * seed);
        return p;
    };
    auto decode = [&](const Picture& p) {
        auto store = [&](uint64_t at, uint8_t value) {
            ASSERT_LT(at, size);
            memory[at] = value;
        };
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                store(tiled ? VPPTiledOffset(x, y, 0, kWidth, rows, 0, true) : uint64_t(y) * pitch + x,
                      p.luma[y * kWidth + x]);
        for (uint32_t y = 0; y < kHeight / 2; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t pair = x / 2, element = (x & ~15u) + (pair & 7u) + (x & 1 ? 8 : 0);
                store(tiled ? VPPTiledOffset(element, rows + y, 0, kWidth, kHeight, 0, true)
                            : uint64_t(rows + y) * pitch + x,
                      p.chroma[y * kWidth + x]);
            }
    };
    // Plane 0's texture holds the luma, plane 2's the chroma pairs.
    gl.pixelStore(GL_PACK_ALIGNMENT, 1);
    auto expectShown = [&](const Picture& p, const char* when) {
        std::vector<uint8_t> read(p.luma.size(), 0xEE);
        gl.bindTexture(GL_TEXTURE_2D, textures[0]);
        gl.getTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, read.data());
        EXPECT_EQ(read, p.luma) << "luma texture, " << when;
        read.assign(p.chroma.size(), 0xEE);
        gl.bindTexture(GL_TEXTURE_2D, textures[2]);
        gl.getTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_UNSIGNED_BYTE, read.data());
        EXPECT_EQ(read, p.chroma) << "chroma texture, " << when;
        EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    };
    for (uint32_t seed : {1u, 40u}) {
        const Picture p = picture(seed);
        decode(p);
        gl.map(1, &registered);
        ASSERT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
        expectShown(p, seed == 1 ? "first picture" : "second picture");
        gl.unmap(1, &registered);
    }

    gl.unregister(registered);
    gl.deleteTextures(4, textures);
    gl.fini();
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(get<VdpVideoSurfaceDestroy>(VDP_FUNC_ID_VIDEO_SURFACE_DESTROY)(surface), VDP_STATUS_OK);
}

// A picture put into a video surface goes through a linear copy of the
// surface and the video processor's copy into the surface; reading it back
// copies it out again: the bytes come back unchanged (put as YV12, read as
// NV12 with its two pitches only).
TEST_F(VdpauGlInteropTest, APicturePutIntoAVideoSurfaceIsReadBack) {
    constexpr uint32_t kWidth = 48, kHeight = 24;
    VdpVideoSurface surface = VDP_INVALID_HANDLE;
    ASSERT_EQ(get<VdpVideoSurfaceCreate>(VDP_FUNC_ID_VIDEO_SURFACE_CREATE)(device_, VDP_CHROMA_TYPE_420, kWidth,
                                                                           kHeight, &surface),
              VDP_STATUS_OK);
    std::vector<uint8_t> luma(kWidth * kHeight), cr(kWidth * kHeight / 4), cb(kWidth * kHeight / 4);
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = uint8_t(i * 13 + 7);
    for (size_t i = 0; i < cr.size(); ++i) cr[i] = uint8_t(i * 5 + 100), cb[i] = uint8_t(i * 3 + 9);
    const void* planes[3] = {luma.data(), cr.data(), cb.data()};
    const uint32_t pitches[3] = {kWidth, kWidth / 2, kWidth / 2};
    ASSERT_EQ(get<VdpVideoSurfacePutBitsYCbCr>(VDP_FUNC_ID_VIDEO_SURFACE_PUT_BITS_Y_CB_CR)(
                  surface, VDP_YCBCR_FORMAT_YV12, planes, pitches),
              VDP_STATUS_OK);
    std::vector<uint8_t> lumaRead(luma.size()), chromaRead(kWidth * kHeight / 2);
    void* out[2] = {lumaRead.data(), chromaRead.data()};
    const uint32_t nv12Pitches[2] = {kWidth, kWidth};
    ASSERT_EQ(get<VdpVideoSurfaceGetBitsYCbCr>(VDP_FUNC_ID_VIDEO_SURFACE_GET_BITS_Y_CB_CR)(
                  surface, VDP_YCBCR_FORMAT_NV12, out, nv12Pitches),
              VDP_STATUS_OK);
    EXPECT_EQ(lumaRead, luma);
    std::vector<uint8_t> chroma(chromaRead.size());
    for (size_t i = 0; i < cb.size(); ++i) chroma[2 * i] = cb[i], chroma[2 * i + 1] = cr[i];
    EXPECT_EQ(chromaRead, chroma) << "U then V in each pair";
    EXPECT_EQ(get<VdpVideoSurfaceDestroy>(VDP_FUNC_ID_VIDEO_SURFACE_DESTROY)(surface), VDP_STATUS_OK);
}
}  // namespace
