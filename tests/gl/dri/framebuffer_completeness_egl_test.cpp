// Framebuffer completeness as an application meets it through libgbm and
// EGL on the simulated machine: one table of attachment sets with the
// status glCheckFramebufferStatus answers in a GL 4.5 core context, the GL
// ES 3.2 rows (through the objects' operations until the GL ES framebuffer
// entries exist), the window-system framebuffer with and without a
// surface, a clear into an incomplete framebuffer, the cached verdict and
// the renderbuffer storage hook. Textures are made through the objects' own
// operations until the texture entries exist.
#include <GL/glcorearb.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/renderbuffer_storage.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texture_parameters.h"
#include "tests/gl/dri/egl_surface_session.h"

namespace {

using dritest::EglSession;
using dritest::EglSurfaceSession;
using dritest::SurfaceKind;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLCLEARPROC, glClear);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLFRAMEBUFFERTEXTUREPROC, glFramebufferTexture);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample);
};

// The hardware layer does not answer sample counts on the simulated GPU
// yet: the chip's answer for every format is 4.
void fourSamples(GLContext*, uint32_t, uint32_t, uint32_t pname, int32_t count, int64_t* results) {
    if (pname == GL_SAMPLES && count > 0) results[0] = 4;
}

// The hardware layer's status and storage hooks, counted on the way.
int g_statusCalls = 0;
int g_storageCalls = 0;
HookFramebufferStatus g_hardwareStatus = nullptr;
int countStatus(GLContext* context, FramebufferObject* framebuffer) {
    ++g_statusCalls;
    return g_hardwareStatus ? g_hardwareStatus(context, framebuffer) : 1;
}
HookRenderbufferStorage g_hardwareStorage = nullptr;
int countStorage(GLContext* context, RenderbufferObject* renderbuffer) {
    ++g_storageCalls;
    return g_hardwareStorage ? g_hardwareStorage(context, renderbuffer) : 1;
}

class CompletenessEgl : public dritest::EglMachine {
protected:
    void TearDown() override {
        session.reset();
        dritest::EglMachine::TearDown();
    }
    GLContext* open(SurfaceKind kind, const dritest::EglApi& api = dritest::kEglCore45) {
        session = std::make_unique<EglSurfaceSession>(fd, kind, api);
        if (!session->ok()) return nullptr;
        GLContext* context = EglSession::current();
        if (!context) return nullptr;
        context->hooks.GetInternalformat = fourSamples;
        g_statusCalls = g_storageCalls = 0;
        g_hardwareStatus = context->hooks.CheckFramebufferStatus;
        context->hooks.CheckFramebufferStatus = countStatus;
        g_hardwareStorage = context->hooks.RenderbufferStorage;
        context->hooks.RenderbufferStorage = countStorage;
        return context;
    }
    // A texture with its first levels defined (each half the size of the
    // one before), as glTexImage would define them.
    static TextureObject* texture(GLContext* context, GLenum target, GLenum internalFormat, int32_t width,
                                  int32_t height, int32_t depth = 1, uint32_t levels = 1) {
        GLuint name = 0;
        implCreateTextures(context, target, 1, &name, textureTargetToIndex(target));
        TextureObject* t = implIsTexture(context, name);
        uint8_t sized = 0;
        const FormatIndex format = formatIndexFromFormatType(internalFormat, 0, &sized);
        for (uint32_t level = 0; t && level < levels; ++level)
            defineTextureImageLevel(context, t, 0, level, internalFormat, format, format, std::max(1, width >> level),
                                    std::max(1, height >> level), depth, 0, 0);
        return t;
    }
    static FramebufferObject* draw(GLContext* context) {
        return static_cast<FramebufferObject*>(context->drawFramebuffer);
    }

    std::unique_ptr<EglSurfaceSession> session;
};

TEST_F(CompletenessEgl, AttachmentSetsAnswerTheirStatus) {
    GLContext* context = open(SurfaceKind::Window);
    ASSERT_NE(context, nullptr);
    Gl gl;
    struct Case {
        const char* what;
        std::function<void(Gl&, GLContext*)> attach;
        GLenum status;
        int32_t width, height;  // of a complete framebuffer
    } cases[] = {
        {"an RGBA8 texture",
         [](Gl& gl, GLContext* c) {
             gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                       texture(c, GL_TEXTURE_2D, GL_RGBA8, 64, 32)->head.name, 0);
         },
         GL_FRAMEBUFFER_COMPLETE, 64, 32},
        {"and a depth-stencil renderbuffer of another size",
         [](Gl& gl, GLContext* c) {
             gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                       texture(c, GL_TEXTURE_2D, GL_RGBA8, 64, 32)->head.name, 0);
             GLuint rb = 0;
             gl.glGenRenderbuffers(1, &rb);
             gl.glBindRenderbuffer(GL_RENDERBUFFER, rb);
             gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 48, 40);
             gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
         },
         GL_FRAMEBUFFER_COMPLETE, 48, 32},
        {"a depth renderbuffer at a colour point",
         [](Gl& gl, GLContext*) {
             GLuint rb = 0;
             gl.glGenRenderbuffers(1, &rb);
             gl.glBindRenderbuffer(GL_RENDERBUFFER, rb);
             gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 16, 16);
             gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, 0, 0},
        {"a depth-stencil renderbuffer at a colour point",
         [](Gl& gl, GLContext*) {
             GLuint rb = 0;
             gl.glGenRenderbuffers(1, &rb);
             gl.glBindRenderbuffer(GL_RENDERBUFFER, rb);
             gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 16, 16);
             gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, rb);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, 0, 0},
        {"a 4-sample renderbuffer beside a single-sample texture",
         [](Gl& gl, GLContext* c) {
             gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                       texture(c, GL_TEXTURE_2D, GL_RGBA8, 16, 16)->head.name, 0);
             GLuint rb = 0;
             gl.glGenRenderbuffers(1, &rb);
             gl.glBindRenderbuffer(GL_RENDERBUFFER, rb);
             gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 16, 16);
             gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, rb);
         },
         GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, 0, 0},
        {"a level of zero size",
         [](Gl& gl, GLContext* c) {
             gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                       texture(c, GL_TEXTURE_2D, GL_RGBA8, 16, 16)->head.name, 3);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, 0, 0},
        {"a level below the base level",
         [](Gl& gl, GLContext* c) {
             TextureObject* t = texture(c, GL_TEXTURE_2D, GL_RGBA8, 16, 16, 1, 2);
             // The level range is kept per unit holding the texture.
             implBindTexture(c, GL_TEXTURE_2D, t->head.name);
             implTexParameteri(c, GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 1);
             gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->head.name, 0);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, 0, 0},
        {"a layered 2D array beside a single image",
         [](Gl& gl, GLContext* c) {
             gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                       texture(c, GL_TEXTURE_2D, GL_RGBA8, 16, 16)->head.name, 0);
             gl.glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1,
                                     texture(c, GL_TEXTURE_2D_ARRAY, GL_RGBA8, 16, 16, 4)->head.name, 0);
         },
         GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS, 0, 0},
        {"no attachments", [](Gl&, GLContext*) {}, GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, 0, 0},
        {"an RGB9_E5 colour texture",
         [](Gl& gl, GLContext* c) {
             gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                       texture(c, GL_TEXTURE_2D, GL_RGB9_E5, 16, 16)->head.name, 0);
         },
         GL_FRAMEBUFFER_UNSUPPORTED, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint framebuffer = 0;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        c.attach(gl, context);
        ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR)) << "the attach commands";
        EXPECT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), c.status);
        EXPECT_EQ(draw(context)->width, c.width);
        EXPECT_EQ(draw(context)->height, c.height);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &framebuffer);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(CompletenessEgl, GlEsRowsFollowTheGlEsRules) {
    GLContext* context = open(SurfaceKind::Window, dritest::kEglEs32);
    ASSERT_NE(context, nullptr);
    auto renderbuffer = [&](GLenum internalFormat) {
        GLuint name = 0;
        implGenRenderbuffers(context, 1, &name);
        implBindRenderbuffer(context, GL_RENDERBUFFER, name);
        uint8_t sized = 0;
        const FormatIndex format = formatIndexFromFormatType(internalFormat, 0, &sized);
        renderbufferStorage(context, GL_RENDERBUFFER, 0, 0, internalFormat, format, format, 16, 16);
        return implIsRenderbuffer(context, name);
    };
    struct Case {
        const char* what;
        std::function<void(FramebufferObject*)> attach;
        GLenum status;
    } cases[] = {
        {"depth and stencil from two renderbuffers",
         [&](FramebufferObject* fb) {
             framebufferRenderbufferCommon(context, fb, framebufferAttachmentIndex(GL_DEPTH_ATTACHMENT),
                                           renderbuffer(GL_DEPTH_COMPONENT24));
             framebufferRenderbufferCommon(context, fb, framebufferAttachmentIndex(GL_STENCIL_ATTACHMENT),
                                           renderbuffer(GL_STENCIL_INDEX8));
         },
         GL_FRAMEBUFFER_UNSUPPORTED},
        {"an RGB32F colour texture",
         [&](FramebufferObject* fb) {
             framebufferTextureCommon(context, fb, 0, texture(context, GL_TEXTURE_2D, GL_RGB32F, 16, 16), 0, 0, 0,
                                      false);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint framebuffer = 0;
        implGenFramebuffers(context, 1, &framebuffer);
        implBindFramebuffer(context, GL_FRAMEBUFFER, framebuffer);
        c.attach(draw(context));
        EXPECT_EQ(implCheckFramebufferStatus(context, GL_FRAMEBUFFER, draw(context)), c.status);
        implBindFramebuffer(context, GL_FRAMEBUFFER, 0);
        implDeleteFramebuffers(context, 1, &framebuffer);
        EXPECT_EQ(glTakeError(context), kGLNoError);
    }
}

TEST_F(CompletenessEgl, TheWindowFramebufferNeedsASurface) {
    for (SurfaceKind kind : {SurfaceKind::Window, SurfaceKind::None}) {
        SCOPED_TRACE(dritest::surfaceKindName(kind));
        ASSERT_NE(open(kind), nullptr);
        Gl gl;
        EXPECT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  GLenum(kind == SurfaceKind::Window ? GL_FRAMEBUFFER_COMPLETE : GL_FRAMEBUFFER_UNDEFINED));
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        session.reset();
    }
}

TEST_F(CompletenessEgl, ClearsRefuseAnIncompleteFramebufferAndVerdictsAreCached) {
    GLContext* context = open(SurfaceKind::Window);
    ASSERT_NE(context, nullptr);
    Gl gl;
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION)) << "no attachments";

    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              texture(context, GL_TEXTURE_2D, GL_RGBA8, 16, 16)->head.name, 0);
    EXPECT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(g_statusCalls, 1) << "the hardware layer is asked about a complete set";
    EXPECT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(g_statusCalls, 1) << "the second answer comes from the cache";
    gl.glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(g_statusCalls, 1);
}

TEST_F(CompletenessEgl, OnlyNewRenderbufferStorageReachesTheHardwareLayer) {
    ASSERT_NE(open(SurfaceKind::Window), nullptr);
    Gl gl;
    GLuint rb = 0;
    gl.glGenRenderbuffers(1, &rb);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 32, 16);
    EXPECT_EQ(g_storageCalls, 1);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 32, 16);
    EXPECT_EQ(g_storageCalls, 1) << "the same storage again";
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 32, 8);
    EXPECT_EQ(g_storageCalls, 2);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
