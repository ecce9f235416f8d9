// An EGL image made by the application, as the driver's services find it
// through the loader: the DRI image behind it, described.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <vector>

#include <unistd.h>

#include "core/chip/rm_resource.h"
#include "core/services/mm.h"
#include "gl/context/dri_services.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"
#include "tests/gl/dri/textured_rect.h"

namespace {

using dritest::EglSession;

using EglImageLookup = dritest::EglSessionTest;

constexpr GLenum kTextureExternalOes = 0x8D65;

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

// glEGLImageTargetTexture2DOES in a GL ES context: the bound texture's
// level 0 takes the image's size, and the texture's resource is made over
// the image's memory; a texture of another context given the same image
// samples the same memory. Null images and other targets are refused.
TEST_F(EglImageLookup, ATextureTakesTheImageAsItsStorage) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    gbm_bo* bo = gbm_bo_create(session->gbm(), 64, 32, GBM_FORMAT_XRGB8888, GBM_BO_USE_RENDERING);
    ASSERT_NE(bo, nullptr);
    auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    auto destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    auto target = dritest::glProcOf<void (*)(GLenum, void*)>("glEGLImageTargetTexture2DOES");
    auto genTextures = dritest::glProcOf<decltype(&::glGenTextures)>("glGenTextures");
    auto bindTexture = dritest::glProcOf<decltype(&::glBindTexture)>("glBindTexture");
    auto parameter = dritest::glProcOf<decltype(&::glTexParameteri)>("glTexParameteri");
    auto getError = dritest::glProcOf<decltype(&::glGetError)>("glGetError");
    auto deleteTextures = dritest::glProcOf<decltype(&::glDeleteTextures)>("glDeleteTextures");
    ASSERT_TRUE(createImage && destroyImage && target && genTextures && bindTexture && parameter && getError);
    EGLImageKHR image = createImage(session->display(), EGL_NO_CONTEXT, EGL_NATIVE_PIXMAP_KHR, bo, nullptr);
    ASSERT_NE(image, EGL_NO_IMAGE_KHR) << std::hex << eglGetError();
    EglImageDesc desc{};
    ASSERT_EQ(context->services.lookupEglImage(context, image, &desc), 1);

    target(GL_TEXTURE_2D, nullptr);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_VALUE));
    target(kTextureExternalOes, nullptr);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION));
    target(GL_TEXTURE_3D, image);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_ENUM));

    GLuint texture = 0;
    genTextures(1, &texture);
    bindTexture(GL_TEXTURE_2D, texture);
    parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    target(GL_TEXTURE_2D, image);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    const TextureObject* t = boundTexture(context, context->state.texture.activeUnit, kTexture2D);
    ASSERT_NE(t, nullptr);
    const TextureImage* level = textureImage(t, 0, 0);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->width, 64);
    EXPECT_EQ(level->height, 32);
    EXPECT_EQ(level->importedFromEglImage, 1);
    EXPECT_TRUE(t->eglImageBacked);
    const auto* record = static_cast<const HwTexture*>(t->hwTexture);
    ASSERT_TRUE(record && record->storage && record->storage->resource) << "made over the image";
    const RM_RESOURCE_V7Q* resource = record->storage->resource;
    EXPECT_EQ(resource->Width, 64u);
    ASSERT_TRUE(resource->pAllocation);
    EXPECT_EQ(mmGetKMHandle(resource->pAllocation[0].hAllocation), desc.kernelHandle);

    deleteTextures(1, &texture);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    destroyImage(session->display(), image);
    gbm_bo_destroy(bo);
}

// glEGLImageTargetRenderbufferStorageOES: the bound renderbuffer takes the
// image's size and its resource is made over the image's memory, again for
// a second image of the same size; plain storage afterwards is memory of
// its own. Wrong targets, null images and no bound renderbuffer are refused.
TEST_F(EglImageLookup, ARenderbufferTakesTheImageAsItsStorage) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    auto destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    auto target = dritest::glProcOf<void (*)(GLenum, void*)>("glEGLImageTargetRenderbufferStorageOES");
    auto genRenderbuffers = dritest::glProcOf<void (*)(GLsizei, GLuint*)>("glGenRenderbuffers");
    auto bindRenderbuffer = dritest::glProcOf<void (*)(GLenum, GLuint)>("glBindRenderbuffer");
    auto storage = dritest::glProcOf<void (*)(GLenum, GLenum, GLsizei, GLsizei)>("glRenderbufferStorage");
    auto parameter = dritest::glProcOf<void (*)(GLenum, GLenum, GLint*)>("glGetRenderbufferParameteriv");
    auto deleteRenderbuffers = dritest::glProcOf<void (*)(GLsizei, const GLuint*)>("glDeleteRenderbuffers");
    auto getError = dritest::glProcOf<decltype(&::glGetError)>("glGetError");
    ASSERT_TRUE(createImage && destroyImage && target && genRenderbuffers && bindRenderbuffer && storage && parameter &&
                deleteRenderbuffers && getError);
    gbm_bo* bos[2] = {gbm_bo_create(session->gbm(), 64, 32, GBM_FORMAT_XRGB8888, GBM_BO_USE_RENDERING),
                      gbm_bo_create(session->gbm(), 64, 32, GBM_FORMAT_XRGB8888, GBM_BO_USE_RENDERING)};
    ASSERT_TRUE(bos[0] && bos[1]);
    EGLImageKHR images[2] = {};
    for (int i = 0; i < 2; ++i) {
        images[i] = createImage(session->display(), EGL_NO_CONTEXT, EGL_NATIVE_PIXMAP_KHR, bos[i], nullptr);
        ASSERT_NE(images[i], EGL_NO_IMAGE_KHR) << std::hex << eglGetError();
    }

    target(GL_RENDERBUFFER, images[0]);  // none bound
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION));
    GLuint renderbuffer = 0;
    genRenderbuffers(1, &renderbuffer);
    bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    target(GL_TEXTURE_2D, images[0]);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_ENUM));
    target(GL_RENDERBUFFER, nullptr);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_VALUE));

    const RenderbufferObject* rb = context->modules.framebuffers->boundRenderbuffer;
    ASSERT_TRUE(rb && rb->head.name == renderbuffer);
    auto allocationOf = [&]() -> uint32_t {
        const auto* hw = static_cast<const HwRenderbuffer*>(rb->hw);
        if (!hw || !hw->block || !hw->block->resource || !hw->block->resource->pAllocation) return 0;
        return mmGetKMHandle(hw->block->resource->pAllocation[0].hAllocation);
    };
    for (EGLImageKHR image : images) {
        EglImageDesc desc{};
        ASSERT_EQ(context->services.lookupEglImage(context, image, &desc), 1);
        target(GL_RENDERBUFFER, image);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        GLint width = 0, height = 0;
        parameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
        parameter(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
        EXPECT_EQ(width, 64);
        EXPECT_EQ(height, 32);
        EXPECT_EQ(allocationOf(), desc.kernelHandle) << "made over the image";
    }
    EglImageDesc first{};
    ASSERT_EQ(context->services.lookupEglImage(context, images[0], &first), 1);
    storage(GL_RENDERBUFFER, GL_RGBA8, 64, 32);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    EXPECT_NE(allocationOf(), 0u);
    EXPECT_NE(allocationOf(), first.kernelHandle);

    deleteRenderbuffers(1, &renderbuffer);
    for (int i = 0; i < 2; ++i) {
        destroyImage(session->display(), images[i]);
        gbm_bo_destroy(bos[i]);
    }
}

// The commands of a compatibility context the sampling test calls.
struct CompatGl {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glEnable);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glVertex2f);
    GL_PROC1(glReadPixels);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glGetTexImage);
};

// An EGL image made from a texture level of one context and given to a
// texture of another, unshared, context: the second texture's resource is
// made over the first's memory, and a draw of the second context that
// samples it lists that memory and reads the first context's texels.
// Levels that do not exist and names that are no texture make no image.
TEST_F(EglImageLookup, ATextureImageIsSampledInAnotherContext) {
    auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    auto destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    ASSERT_TRUE(createImage && destroyImage);
    const CompatGl g;
    const EGLDisplay dpy = session->display();
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglGetConfigs(dpy, &config, 1, &count));
    const EGLint attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    const EGLContext owner = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
    const EGLContext user = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
    ASSERT_TRUE(owner != EGL_NO_CONTEXT && user != EGL_NO_CONTEXT);

    // The owner's texture: 8 x 8 texels, each of its own value.
    constexpr int kSize = 8;
    uint32_t texels[kSize * kSize];
    for (int i = 0; i < kSize * kSize; ++i)
        texels[i] = 0xFF000000u | (uint32_t(i * 3) << 16) | (uint32_t(i) << 8) | (255u - uint32_t(i));
    ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, owner));
    GLuint source = 0;
    g.glGenTextures(1, &source);
    g.glBindTexture(GL_TEXTURE_2D, source);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const auto* ownerTexture = boundTexture(EglSession::current(), 0, kTexture2D);
    ASSERT_NE(ownerTexture, nullptr);
    auto name = [](GLuint n) { return reinterpret_cast<EGLClientBuffer>(uintptr_t(n)); };
    const EGLint level1[] = {EGL_GL_TEXTURE_LEVEL_KHR, 1, EGL_NONE};
    EXPECT_EQ(createImage(dpy, owner, EGL_GL_TEXTURE_2D_KHR, name(source), level1), EGL_NO_IMAGE_KHR);
    EXPECT_EQ(createImage(dpy, owner, EGL_GL_TEXTURE_2D_KHR, name(source + 100), nullptr), EGL_NO_IMAGE_KHR);
    const EGLImageKHR image = createImage(dpy, owner, EGL_GL_TEXTURE_2D_KHR, name(source), nullptr);
    ASSERT_NE(image, EGL_NO_IMAGE_KHR) << std::hex << eglGetError();
    const auto* ownerRecord = static_cast<const HwTexture*>(ownerTexture->hwTexture);
    ASSERT_TRUE(ownerRecord && ownerRecord->storage && ownerRecord->storage->resource);
    const uint32_t memory = mmGetKMHandle(ownerRecord->storage->resource->pAllocation[0].hAllocation);
    ASSERT_NE(memory, 0u);

    // The user's texture takes the image and is drawn texel for texel into
    // a framebuffer of its own.
    ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, user));
    GLContext* context = EglSession::current();
    auto target = dritest::glProcOf<void (*)(GLenum, void*)>("glEGLImageTargetTexture2DOES");
    auto genFramebuffers = dritest::glProcOf<void (*)(GLsizei, GLuint*)>("glGenFramebuffers");
    auto bindFramebuffer = dritest::glProcOf<void (*)(GLenum, GLuint)>("glBindFramebuffer");
    auto genRenderbuffers = dritest::glProcOf<void (*)(GLsizei, GLuint*)>("glGenRenderbuffers");
    auto bindRenderbuffer = dritest::glProcOf<void (*)(GLenum, GLuint)>("glBindRenderbuffer");
    auto storage = dritest::glProcOf<void (*)(GLenum, GLenum, GLsizei, GLsizei)>("glRenderbufferStorage");
    auto attach = dritest::glProcOf<void (*)(GLenum, GLenum, GLenum, GLuint)>("glFramebufferRenderbuffer");
    ASSERT_TRUE(target && genFramebuffers && bindFramebuffer && genRenderbuffers && bindRenderbuffer && storage &&
                attach);
    GLuint texture = 0, framebuffer = 0, colour = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    target(GL_TEXTURE_2D, image);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const auto* userTexture = boundTexture(context, 0, kTexture2D);
    ASSERT_NE(userTexture, nullptr);
    const auto* userRecord = static_cast<const HwTexture*>(userTexture->hwTexture);
    ASSERT_TRUE(userRecord && userRecord->storage && userRecord->storage->resource);
    EXPECT_EQ(mmGetKMHandle(userRecord->storage->resource->pAllocation[0].hAllocation), memory)
        << "made over the owner's memory";

    genRenderbuffers(1, &colour);
    bindRenderbuffer(GL_RENDERBUFFER, colour);
    storage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    g.glViewport(0, 0, kSize, kSize);
    g.glEnable(GL_TEXTURE_2D);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const uint32_t first = simGpuSubmissionCount();
    dritest::texturedRect(g, -1, -1, 1, 1);
    uint32_t drawn[kSize * kSize] = {};
    g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, drawn);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(dritest::sentSince(first).allocations().count(memory)) << "the draw reads the owner's memory";
    for (int i = 0; i < kSize * kSize; ++i) EXPECT_EQ(drawn[i], texels[i]) << "texel " << i;

    g.glDeleteTextures(1, &texture);
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    destroyImage(dpy, image);
    eglDestroyContext(dpy, user);
    eglDestroyContext(dpy, owner);
}

// An EGL image of level 1 of a tiled texture: the level lies inside the
// texture's chain of tiled levels, with a pitch and a start of its own; a
// texture given the image is made over that part of the memory, laid out
// as the level is, and reads the level's texels, each in its place (it
// was refused with EGL_BAD_MATCH before).
TEST_F(EglImageLookup, ALevelOfATiledTextureIsSampledAsThatLevel) {
    auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    auto destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    ASSERT_TRUE(createImage && destroyImage);
    const CompatGl g;
    const EGLDisplay dpy = session->display();
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglGetConfigs(dpy, &config, 1, &count));
    const EGLint attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    const EGLContext owner = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
    ASSERT_NE(owner, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, owner));
    constexpr int kBase = 64, kLevel = kBase / 2;
    const std::vector<uint32_t> base(size_t(kBase * kBase), 0xFF102030u);
    std::vector<uint32_t> texels(size_t(kLevel * kLevel));
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = 0xFF000000u | uint32_t(i % 251) << 16 | uint32_t(i / 7 % 253) << 8 | uint32_t(i * 5 % 255);
    GLuint source = 0;
    g.glGenTextures(1, &source);
    g.glBindTexture(GL_TEXTURE_2D, source);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kBase, kBase, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.data());
    g.glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kLevel, kLevel, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // The whole chain: the resource holds every level.
    for (int level = 2; (kBase >> level) > 0; ++level)
        g.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, kBase >> level, kBase >> level, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       base.data());
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const auto buffer = reinterpret_cast<EGLClientBuffer>(uintptr_t(source));
    const EGLImageKHR whole = createImage(dpy, owner, EGL_GL_TEXTURE_2D_KHR, buffer, nullptr);
    ASSERT_NE(whole, EGL_NO_IMAGE_KHR) << std::hex << eglGetError();
    const auto* texture = boundTexture(EglSession::current(), 0, kTexture2D);
    const auto* record = texture ? static_cast<const HwTexture*>(texture->hwTexture) : nullptr;
    ASSERT_TRUE(record && record->storage && record->storage->resource);
    ASSERT_TRUE(rmIsTiled(record->storage->resource)) << "the case needs a tiled texture";
    const EGLint level1[] = {EGL_GL_TEXTURE_LEVEL_KHR, 1, EGL_NONE};
    const EGLImageKHR image = createImage(dpy, owner, EGL_GL_TEXTURE_2D_KHR, buffer, level1);
    ASSERT_NE(image, EGL_NO_IMAGE_KHR) << std::hex << eglGetError();

    auto target = dritest::glProcOf<void (*)(GLenum, void*)>("glEGLImageTargetTexture2DOES");
    auto genFramebuffers = dritest::glProcOf<void (*)(GLsizei, GLuint*)>("glGenFramebuffers");
    auto bindFramebuffer = dritest::glProcOf<void (*)(GLenum, GLuint)>("glBindFramebuffer");
    auto genRenderbuffers = dritest::glProcOf<void (*)(GLsizei, GLuint*)>("glGenRenderbuffers");
    auto bindRenderbuffer = dritest::glProcOf<void (*)(GLenum, GLuint)>("glBindRenderbuffer");
    auto storage = dritest::glProcOf<void (*)(GLenum, GLenum, GLsizei, GLsizei)>("glRenderbufferStorage");
    auto attach = dritest::glProcOf<void (*)(GLenum, GLenum, GLenum, GLuint)>("glFramebufferRenderbuffer");
    ASSERT_TRUE(target && genFramebuffers && bindFramebuffer && genRenderbuffers && bindRenderbuffer && storage &&
                attach);
    GLuint user = 0, framebuffer = 0, colour = 0;
    g.glGenTextures(1, &user);
    g.glBindTexture(GL_TEXTURE_2D, user);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    target(GL_TEXTURE_2D, image);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    genRenderbuffers(1, &colour);
    bindRenderbuffer(GL_RENDERBUFFER, colour);
    storage(GL_RENDERBUFFER, GL_RGBA8, kLevel, kLevel);
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    g.glViewport(0, 0, kLevel, kLevel);
    g.glEnable(GL_TEXTURE_2D);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    dritest::texturedRect(g, -1, -1, 1, 1);
    std::vector<uint32_t> drawn(texels.size());
    g.glReadPixels(0, 0, kLevel, kLevel, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    int wrong = 0;
    for (size_t i = 0; i < texels.size(); ++i)
        if (drawn[i] != texels[i] && ++wrong <= 8) ADD_FAILURE() << "texel " << i << ": " << std::hex << drawn[i];
    EXPECT_EQ(wrong, 0);
    // Read back, the texture gives the level's texels too.
    std::vector<uint32_t> back(texels.size());
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(back, texels);
    g.glDeleteTextures(1, &user);
    g.glDeleteTextures(1, &source);
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    destroyImage(dpy, image);
    destroyImage(dpy, whole);
    eglDestroyContext(dpy, owner);
}

// A linear dma-buf imported at an offset into its memory: a texture over it
// starts its level there when the texture units can address that start
// (256-byte units), and is refused (no storage made) when they cannot.
TEST_F(EglImageLookup, AnImportedPlaneStartsWhereTheTextureUnitsCanAddressIt) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    auto destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    auto target = dritest::glProcOf<void (*)(GLenum, void*)>("glEGLImageTargetTexture2DOES");
    auto genTextures = dritest::glProcOf<decltype(&::glGenTextures)>("glGenTextures");
    auto bindTexture = dritest::glProcOf<decltype(&::glBindTexture)>("glBindTexture");
    auto deleteTextures = dritest::glProcOf<decltype(&::glDeleteTextures)>("glDeleteTextures");
    auto parameter = dritest::glProcOf<decltype(&::glTexParameteri)>("glTexParameteri");
    auto getError = dritest::glProcOf<decltype(&::glGetError)>("glGetError");
    ASSERT_TRUE(createImage && destroyImage && target && genTextures && bindTexture && parameter && deleteTextures &&
                getError);
    gbm_bo* bo = gbm_bo_create(session->gbm(), 64, 32, GBM_FORMAT_XRGB8888, GBM_BO_USE_RENDERING | GBM_BO_USE_LINEAR);
    ASSERT_NE(bo, nullptr);
    const int fd = gbm_bo_get_fd(bo);
    ASSERT_GE(fd, 0);
    const EGLint stride = EGLint(gbm_bo_get_stride(bo));
    struct Case {
        EGLint offset;
        bool made;
    } const cases[] = {{8 * stride, true}, {16, false}};
    for (const Case& c : cases) {
        const EGLint attribs[] = {EGL_WIDTH,
                                  64,
                                  EGL_HEIGHT,
                                  16,
                                  EGL_LINUX_DRM_FOURCC_EXT,
                                  EGLint(GBM_FORMAT_XRGB8888),
                                  EGL_DMA_BUF_PLANE0_FD_EXT,
                                  fd,
                                  EGL_DMA_BUF_PLANE0_OFFSET_EXT,
                                  c.offset,
                                  EGL_DMA_BUF_PLANE0_PITCH_EXT,
                                  stride,
                                  EGL_NONE};
        const EGLImageKHR image =
            createImage(session->display(), EGL_NO_CONTEXT, EGL_LINUX_DMA_BUF_EXT, nullptr, attribs);
        ASSERT_NE(image, EGL_NO_IMAGE_KHR) << std::hex << eglGetError();
        GLuint texture = 0;
        genTextures(1, &texture);
        bindTexture(GL_TEXTURE_2D, texture);
        parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        target(GL_TEXTURE_2D, image);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        const TextureObject* t = boundTexture(context, context->state.texture.activeUnit, kTexture2D);
        ASSERT_NE(t, nullptr);
        const auto* record = static_cast<const HwTexture*>(t->hwTexture);
        const RM_RESOURCE_V7Q* r = record && record->storage ? record->storage->resource : nullptr;
        EXPECT_EQ(r != nullptr, c.made) << "offset " << c.offset;
        if (r && r->pSubResourceInfo && r->pSubResourceInfo[0].pSliceInfo) {
            EXPECT_EQ(r->pSubResourceInfo[0].pSliceInfo[0].SliceOffset, uint32_t(c.offset));
            EXPECT_EQ(hwResourceBaseOffset(r), uint64_t(c.offset));
        }
        deleteTextures(1, &texture);
        destroyImage(session->display(), image);
    }
    close(fd);
    gbm_bo_destroy(bo);
}

}  // namespace
