// An EGL image made by the application, as the driver's services find it
// through the loader: the DRI image behind it, described.
#include <gtest/gtest.h>

#include <memory>

#include "gl/dri/dri_services.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

using EglImageLookup = dritest::EglSessionTest;

TEST_F(EglImageLookup, AnImageOfAGbmBufferIsDescribed) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->services.lookupEglImage, nullptr);
    gbm_bo* bo = gbm_bo_create(session->gbm(), 64, 32, GBM_FORMAT_XRGB8888, GBM_BO_USE_RENDERING);
    ASSERT_NE(bo, nullptr);
    auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    auto destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    ASSERT_TRUE(createImage && destroyImage);
    EGLImageKHR image = createImage(session->display(), EGL_NO_CONTEXT, EGL_NATIVE_PIXMAP_KHR, bo, nullptr);
    ASSERT_NE(image, EGL_NO_IMAGE_KHR) << std::hex << eglGetError();

    EglImageDesc desc{};
    EXPECT_EQ(context->services.lookupEglImage(context, image, &desc), 1);
    EXPECT_EQ(desc.width, 64);
    EXPECT_EQ(desc.height, 32);
    EXPECT_EQ(desc.pitch, int32_t(gbm_bo_get_stride(bo)));
    EXPECT_EQ(desc.bitsPerPixel, 32);
    EXPECT_NE(desc.kernelHandle, 0u);
    EXPECT_EQ(desc.offset, 0);
    // The description is optional; a handle that names no image finds none.
    EXPECT_EQ(context->services.lookupEglImage(context, image, nullptr), 1);
    EXPECT_EQ(context->services.lookupEglImage(context, nullptr, &desc), 0);

    destroyImage(session->display(), image);
    gbm_bo_destroy(bo);
}

}  // namespace
