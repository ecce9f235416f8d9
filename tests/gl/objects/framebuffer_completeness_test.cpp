// Framebuffer completeness, renderbuffer storage and the internal-format
// query with recording hooks: one table of attachment sets with their
// status, the defaults-only rules by version, the cached verdict, the
// window-system framebuffer, the storage checks and the invalidate checks.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>

#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_queries.h"
#include "gl/objects/renderbuffer_storage.h"
#include "tests/gl/objects/framebuffer_fixture.h"

namespace {

using fbtest::FramebufferObjectTest;

constexpr FormatIndex kRgba8 = 146;
constexpr FormatIndex kDepth24Stencil8 = 92;
constexpr FormatIndex kDepth24 = 80;
constexpr FormatIndex kStencil8 = 83;

void switchNoAttachmentsExtension(GLContext* gl, uint8_t on) {
    const ExtensionRecord* record = extFindByName("GL_ARB_framebuffer_no_attachments");
    ASSERT_NE(record, nullptr);
    gl->extensions.enabled[record->index] = on;
}
void withoutNoAttachmentsExtension(GLContext* gl) { switchNoAttachmentsExtension(gl, 0); }
void withNoAttachmentsExtension(GLContext* gl) { switchNoAttachmentsExtension(gl, 1); }

class CompletenessTest : public FramebufferObjectTest {
public:
    // A bound framebuffer object with fresh attachments.
    FramebufferObject* freshFramebuffer(GLContext* gl) {
        implBindFramebuffer(gl, GL_FRAMEBUFFER, genFramebuffer(gl));
        return draw(gl);
    }
    RenderbufferObject* storage(GLContext* gl, uint32_t internalFormat, FormatIndex format, int32_t width,
                                int32_t height, int32_t samples = 0, FormatIndex stored = kFormatEmpty + 1) {
        uint32_t name = 0;
        implGenRenderbuffers(gl, 1, &name);
        implBindRenderbuffer(gl, GL_RENDERBUFFER, name);
        if (stored > kFormatEmpty) stored = format;
        renderbufferStorage(gl, GL_RENDERBUFFER, samples, samples > 0, internalFormat, format, stored, width, height);
        return implIsRenderbuffer(gl, name);
    }
};

TEST_F(CompletenessTest, AttachmentSetsGiveTheirStatus) {
    struct Case {
        const char* what;
        int api;
        unsigned major, minor;
        std::function<void(CompletenessTest*, GLContext*, FramebufferObject*)> attach;
        uint32_t status;
        int32_t width, height;  // of a complete framebuffer
    } cases[] = {
        {"RGBA8 texture", __DRI_API_OPENGL_CORE, 4, 5,
         [](CompletenessTest* t, GLContext* gl, FramebufferObject* fb) {
             framebufferTextureCommon(
                 gl, fb, 0, t->makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 64, 32), 0, 0, 0, false);
         },
         GL_FRAMEBUFFER_COMPLETE, 64, 32},
        {"texture and a smaller depth-stencil renderbuffer", __DRI_API_OPENGL_CORE, 4, 5,
         [](CompletenessTest* t, GLContext* gl, FramebufferObject* fb) {
             framebufferTextureCommon(
                 gl, fb, 0, t->makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 64, 32), 0, 0, 0, false);
             framebufferRenderbufferCommon(gl, fb, kFramebufferDepthStencil,
                                           t->storage(gl, GL_DEPTH24_STENCIL8, kDepth24Stencil8, 48, 40));
         },
         GL_FRAMEBUFFER_COMPLETE, 48, 32},
        {"4-sample renderbuffer beside a single-sample texture", __DRI_API_OPENGL_CORE, 4, 5,
         [](CompletenessTest* t, GLContext* gl, FramebufferObject* fb) {
             framebufferTextureCommon(
                 gl, fb, 0, t->makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 16, 16), 0, 0, 0, false);
             framebufferRenderbufferCommon(gl, fb, 1, t->storage(gl, GL_RGBA8, kRgba8, 16, 16, 4));
         },
         GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, 0, 0},
        {"a level of zero size", __DRI_API_OPENGL_CORE, 4, 5,
         [](CompletenessTest* t, GLContext* gl, FramebufferObject* fb) {
             framebufferTextureCommon(
                 gl, fb, 0, t->makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 16, 16), 3, 0, 0, false);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, 0, 0},
        {"a level below the base level", __DRI_API_OPENGL_CORE, 4, 5,
         [](CompletenessTest* t, GLContext* gl, FramebufferObject* fb) {
             TextureObject* tex = t->makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 16, 16, 1, 3);
             tex->params.effectiveBaseLevel = 1;
             framebufferTextureCommon(gl, fb, 0, tex, 0, 0, 0, false);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, 0, 0},
        {"a layered 2D array beside a single image", __DRI_API_OPENGL_CORE, 4, 5,
         [](CompletenessTest* t, GLContext* gl, FramebufferObject* fb) {
             framebufferTextureCommon(
                 gl, fb, 0, t->makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 16, 16), 0, 0, 0, false);
             framebufferTextureCommon(
                 gl, fb, 1, t->makeTexture(gl, GL_TEXTURE_2D_ARRAY, kTexture2DArray, GL_RGBA8, kRgba8, 16, 16, 4), 0, 0,
                 0, true);
         },
         GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS, 0, 0},
        {"a layered 2D array, then one layer of another 2D array", __DRI_API_OPENGL_CORE, 4, 5,
         [](CompletenessTest* t, GLContext* gl, FramebufferObject* fb) {
             framebufferTextureCommon(
                 gl, fb, 0, t->makeTexture(gl, GL_TEXTURE_2D_ARRAY, kTexture2DArray, GL_RGBA8, kRgba8, 16, 16, 4), 0, 0,
                 0, true);
             framebufferTextureCommon(
                 gl, fb, 1, t->makeTexture(gl, GL_TEXTURE_2D_ARRAY, kTexture2DArray, GL_RGBA8, kRgba8, 16, 16, 4), 0, 1,
                 0, false);
         },
         GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS, 0, 0},
        {"a layered 2D array and a depth renderbuffer", __DRI_API_OPENGL_CORE, 4, 5,
         [](CompletenessTest* t, GLContext* gl, FramebufferObject* fb) {
             framebufferTextureCommon(
                 gl, fb, 0, t->makeTexture(gl, GL_TEXTURE_2D_ARRAY, kTexture2DArray, GL_RGBA8, kRgba8, 16, 16, 4), 0, 0,
                 0, true);
             framebufferRenderbufferCommon(gl, fb, kFramebufferDepthAttachment,
                                           t->storage(gl, GL_DEPTH_COMPONENT24, kDepth24, 16, 16));
         },
         GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS, 0, 0},
        {"two layered 2D arrays", __DRI_API_OPENGL_CORE, 4, 5,
         [](CompletenessTest* t, GLContext* gl, FramebufferObject* fb) {
             for (uint32_t i = 0; i < 2; ++i)
                 framebufferTextureCommon(
                     gl, fb, i, t->makeTexture(gl, GL_TEXTURE_2D_ARRAY, kTexture2DArray, GL_RGBA8, kRgba8, 16, 16, 4),
                     0, 0, 0, true);
         },
         GL_FRAMEBUFFER_COMPLETE, 16, 16},
        {"no attachments", __DRI_API_OPENGL_CORE, 4, 5, [](CompletenessTest*, GLContext*, FramebufferObject*) {},
         GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, 0, 0},
        {"no attachments, default size, 4.3", __DRI_API_OPENGL_CORE, 4, 3,
         [](CompletenessTest*, GLContext* gl, FramebufferObject* fb) {
             implFramebufferParameteri(gl, GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 20, fb);
             implFramebufferParameteri(gl, GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_HEIGHT, 10, fb);
         },
         GL_FRAMEBUFFER_COMPLETE, 20, 10},
        {"no attachments, default size, 3.3", __DRI_API_OPENGL_CORE, 3, 3,
         [](CompletenessTest*, GLContext* gl, FramebufferObject* fb) {
             withoutNoAttachmentsExtension(gl);
             implFramebufferParameteri(gl, GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 20, fb);
             implFramebufferParameteri(gl, GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_HEIGHT, 10, fb);
         },
         GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, 0, 0},
        {"no attachments in 3.0: the draw buffer decides", __DRI_API_OPENGL, 3, 0,
         [](CompletenessTest*, GLContext* gl, FramebufferObject*) { withoutNoAttachmentsExtension(gl); },
         GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, 0, 0},
        // A context that names the extension of framebuffers without
        // attachments takes the default size whatever its version.
        {"no attachments, default size, 3.0 naming the extension", __DRI_API_OPENGL, 3, 0,
         [](CompletenessTest*, GLContext* gl, FramebufferObject* fb) {
             withNoAttachmentsExtension(gl);
             implFramebufferParameteri(gl, GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 20, fb);
             implFramebufferParameteri(gl, GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_HEIGHT, 10, fb);
         },
         GL_FRAMEBUFFER_COMPLETE, 20, 10},
        {"no attachments, no default size, 3.0 naming the extension", __DRI_API_OPENGL, 3, 0,
         [](CompletenessTest*, GLContext* gl, FramebufferObject*) { withNoAttachmentsExtension(gl); },
         GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, 0, 0},
        {"ES 3.2: depth and stencil from two renderbuffers", __DRI_API_GLES3, 3, 2,
         [](CompletenessTest* t, GLContext* gl, FramebufferObject* fb) {
             framebufferRenderbufferCommon(gl, fb, 8, t->storage(gl, GL_DEPTH_COMPONENT24, kDepth24, 16, 16));
             framebufferRenderbufferCommon(gl, fb, 9, t->storage(gl, GL_STENCIL_INDEX8, kStencil8, 16, 16));
         },
         GL_FRAMEBUFFER_UNSUPPORTED, 0, 0},
        {"ES 3.2: an RGB32F colour texture", __DRI_API_GLES3, 3, 2,
         [](CompletenessTest* t, GLContext* gl, FramebufferObject* fb) {
             framebufferTextureCommon(gl, fb, 0,
                                      t->makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGB32F, kFormatRgb32f, 16, 16),
                                      0, 0, 0, false);
         },
         GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, 0, 0},
        {"ES 3.2: one depth-stencil renderbuffer at both points", __DRI_API_GLES3, 3, 2,
         [](CompletenessTest* t, GLContext* gl, FramebufferObject* fb) {
             framebufferRenderbufferCommon(gl, fb, kFramebufferDepthStencil,
                                           t->storage(gl, GL_DEPTH24_STENCIL8, kDepth24Stencil8, 16, 8));
         },
         GL_FRAMEBUFFER_COMPLETE, 16, 8},
    };
    for (const Case& c : cases) {
        GLContext* gl = make(c.api, c.major, c.minor);
        ASSERT_NE(gl, nullptr) << c.what;
        FramebufferObject* fb = freshFramebuffer(gl);
        c.attach(this, gl, fb);
        EXPECT_EQ(implCheckFramebufferStatus(gl, GL_FRAMEBUFFER, fb), c.status) << c.what;
        EXPECT_EQ(fb->width, c.width) << c.what;
        EXPECT_EQ(fb->height, c.height) << c.what;
        EXPECT_EQ(glTakeError(gl), kGLNoError) << c.what;
    }
}

TEST_F(CompletenessTest, TheVerdictIsCachedUntilAnAttachmentChanges) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    FramebufferObject* fb = freshFramebuffer(gl);
    framebufferTextureCommon(gl, fb, 0, makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 8, 8), 0, 0, 0,
                             false);
    calls.clear();
    EXPECT_TRUE(checkFramebufferCompleteness(gl, fb));
    EXPECT_EQ(count("GetInternalformat"), 1);
    EXPECT_EQ(count("CheckFramebufferStatus"), 1);
    EXPECT_EQ(implCheckFramebufferStatus(gl, GL_DRAW_FRAMEBUFFER, fb), uint32_t(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(count("GetInternalformat"), 1);  // answered from the cache
    implFramebufferParameteri(gl, GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 4, fb);
    EXPECT_TRUE(checkFramebufferCompleteness(gl, fb));
    EXPECT_EQ(count("GetInternalformat"), 2);

    // A bad target records GL_INVALID_ENUM and answers 0.
    EXPECT_EQ(implCheckFramebufferStatus(gl, GL_TEXTURE_2D, fb), 0u);
    EXPECT_EQ(glTakeError(gl), kGLInvalidEnum);
}

TEST_F(CompletenessTest, DrawingIntoAnIncompleteFramebufferIsRefused) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    freshFramebuffer(gl);
    calls.clear();
    validateFramebuffersComplete(gl);
    EXPECT_EQ(glTakeError(gl), kGLInvalidFramebufferOperation);
    EXPECT_TRUE(gl->status & kCtxStatusIncompleteDefaultFramebuffer);
    EXPECT_EQ(count("BindRead"), 0);  // an incomplete read framebuffer is not passed on
    // Back on the window-system framebuffer the status bit goes.
    implBindFramebuffer(gl, GL_FRAMEBUFFER, 0);
    EXPECT_FALSE(gl->status & kCtxStatusIncompleteDefaultFramebuffer);

    // A change to a complete bound framebuffer reaches the hardware layer once.
    FramebufferObject* fb = freshFramebuffer(gl);
    framebufferTextureCommon(gl, fb, 0, makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 8, 8), 0, 0, 0,
                             false);
    calls.clear();
    validateFramebuffersComplete(gl);
    validateFramebuffersComplete(gl);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    EXPECT_EQ(count("BindDraw"), 1);
    EXPECT_EQ(count("BindRead"), 1);
}

TEST_F(CompletenessTest, RenderbufferStorageReachesTheHookOnlyForNewStorage) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    FramebufferObject* fb = freshFramebuffer(gl);
    calls.clear();
    RenderbufferObject* rb = storage(gl, GL_RGBA8, kRgba8, 32, 16);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(count("RenderbufferStorage"), 1);
    framebufferRenderbufferCommon(gl, fb, 0, rb);
    EXPECT_TRUE(checkFramebufferCompleteness(gl, fb));

    // The same storage again: no hook, the bound framebuffer keeps its verdict.
    renderbufferStorage(gl, GL_RENDERBUFFER, 0, 0, GL_RGBA8, kRgba8, kRgba8, 32, 16);
    EXPECT_EQ(count("RenderbufferStorage"), 1);
    EXPECT_TRUE(fb->head.flags & kFramebufferCompletenessKnown);
    // New storage invalidates it; a hook failure records GL_OUT_OF_MEMORY
    // with the new values kept.
    fbtest::g_storageResult = 0;
    renderbufferStorage(gl, GL_RENDERBUFFER, 0, 0, GL_RGBA8, kRgba8, kRgba8, 64, 16);
    EXPECT_EQ(glTakeError(gl), kGLOutOfMemory);
    EXPECT_EQ(rb->width, 64);
    fbtest::g_storageResult = 1;
    renderbufferStorage(gl, GL_RENDERBUFFER, 0, 0, GL_RGBA8, kRgba8, kRgba8, 64, 32);
    EXPECT_FALSE(fb->head.flags & kFramebufferCompletenessKnown);

    // The named form resolves unsized formats to their float format and
    // keeps the storage for a zero width.
    implNamedRenderbufferStorage(gl, rb->head.name, 0, 0, GL_RGBA, 8, 8);
    EXPECT_EQ(rb->requestedFormat, kFormatRgba32f);
    implNamedRenderbufferStorage(gl, rb->head.name, 0, 0, GL_RGBA8, 0, 8);
    EXPECT_EQ(rb->width, 8);
    EXPECT_EQ(rb->requestedFormat, kFormatRgba32f);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    // An unknown name is refused with checks on, left alone with them off.
    implNamedRenderbufferStorage(gl, 4321, 0, 0, GL_RGBA8, 8, 8);
    EXPECT_EQ(glTakeError(gl), kGLInvalidOperation);
    gl->validateArguments = 0;
    implNamedRenderbufferStorage(gl, 4321, 0, 0, GL_RGBA8, 8, 8);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
}

TEST_F(CompletenessTest, StorageFormatChecks) {
    struct Case {
        const char* what;
        int api;
        unsigned major, minor;
        uint32_t internalFormat;
        FormatIndex format;
        int32_t samples, width;
        uint32_t error;
    } cases[] = {
        {"3.0: multisample integer", __DRI_API_OPENGL, 3, 0, GL_RGBA8UI, 148, 2, 8, kGLInvalidOperation},
        {"3.1: multisample integer within the limit", __DRI_API_OPENGL_CORE, 3, 1, GL_RGBA8UI, 148, 2, 8, kGLNoError},
        {"3.1: beyond the format's samples", __DRI_API_OPENGL_CORE, 3, 1, GL_RGBA32F, kFormatRgba32f, 8, 8,
         kGLInvalidOperation},
        {"too wide", __DRI_API_GLES3, 3, 0, GL_RGBA8, kRgba8, 0, 1 << 20, kGLInvalidValue},
        {"negative samples", __DRI_API_GLES3, 3, 0, GL_RGBA8, kRgba8, -1, 8, kGLInvalidValue},
        {"ES: DEPTH_COMPONENT32", __DRI_API_GLES3, 3, 0, GL_DEPTH_COMPONENT32, kFormatDepth32, 0, 8, kGLInvalidEnum},
        {"ES: RGB16F", __DRI_API_GLES3, 3, 0, GL_RGB16F, kFormatRgb16f, 0, 8, kGLInvalidEnum},
        {"ES: RGBA8", __DRI_API_GLES3, 3, 0, GL_RGBA8, kRgba8, 0, 8, kGLNoError},
    };
    for (const Case& c : cases) {
        GLContext* gl = make(c.api, c.major, c.minor);
        ASSERT_NE(gl, nullptr) << c.what;
        extSetEnabled(&gl->extensions, "GL_OES_depth32", false);
        const bool ok =
            validateRenderbufferFormat(gl, GL_RENDERBUFFER, c.samples, c.internalFormat, c.format, true, c.width, 8);
        EXPECT_EQ(ok, c.error == kGLNoError) << c.what;
        EXPECT_EQ(glTakeError(gl), c.error) << c.what;
    }
}

TEST_F(CompletenessTest, InternalFormatAnswers) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    int64_t results[6] = {-1, -1, -1, -1, -1, -1};
    getInternalformat(gl, GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 6, results);
    // Five counts answered; the sixth cell is the caller's.
    const int64_t samples[] = {16, 8, 4, 2, 1, -1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(results[i], samples[i]) << i;
    int64_t zeros[3] = {};
    getInternalformat(gl, GL_RENDERBUFFER, GL_RGBA8, GL_INTERNALFORMAT_SUPPORTED, 3, zeros);
    EXPECT_EQ(zeros[0] | zeros[1] | zeros[2], 0);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    struct Case {
        uint32_t target, pname;
        int32_t count;
        uint32_t error;
    } cases[] = {
        {GL_ARRAY_BUFFER, GL_SAMPLES, 1, kGLInvalidEnum},
        {GL_RENDERBUFFER, GL_SAMPLES, -1, kGLInvalidValue},
        // A value between the query's pnames; GL_TEXTURE_SHADOW is one of
        // them, GL_SRGB_DECODE_ARB too where the context lists the
        // decode's extension (this one does).
        {GL_RENDERBUFFER, 0x82AB, 1, kGLInvalidEnum},
        {GL_RENDERBUFFER, GL_TEXTURE_SHADOW, 1, kGLNoError},
        {GL_RENDERBUFFER, GL_SRGB_DECODE_ARB, 1, kGLNoError},
        {GL_TEXTURE_2D, GL_NUM_SAMPLE_COUNTS, 0, kGLNoError},
    };
    for (const Case& c : cases) {
        getInternalformat(gl, c.target, GL_RGBA8, c.pname, c.count, results);
        EXPECT_EQ(glTakeError(gl), c.error) << std::hex << c.target << " " << c.pname;
    }
    extSetEnabled(&gl->extensions, "GL_EXT_texture_sRGB_decode", false);
    getInternalformat(gl, GL_RENDERBUFFER, GL_RGBA8, GL_SRGB_DECODE_ARB, 1, results);
    EXPECT_EQ(glTakeError(gl), kGLInvalidEnum);
}

TEST_F(CompletenessTest, InvalidateChecksTheAttachmentList) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    FramebufferObject* object = freshFramebuffer(gl);
    struct Case {
        bool window;
        int32_t count;
        uint32_t attachment;
        uint32_t error;
    } cases[] = {
        {false, -1, GL_COLOR_ATTACHMENT0, kGLInvalidValue},
        {false, 1, GL_DEPTH_STENCIL_ATTACHMENT, kGLNoError},
        {false, 1, GL_COLOR_ATTACHMENT8, kGLInvalidOperation},
        {false, 1, GL_BACK, kGLInvalidEnum},
        {true, 1, GL_BACK_LEFT, kGLNoError},
        {true, 1, GL_DEPTH, kGLNoError},
        {true, 1, GL_DEPTH_ATTACHMENT, kGLInvalidEnum},
        {true, 1, GL_COLOR_ATTACHMENT0, kGLInvalidEnum},
        {true, 1, GL_COLOR_ATTACHMENT9, kGLInvalidOperation},
    };
    for (const Case& c : cases) {
        invalidateFramebuffer(gl, c.window ? window(gl) : object, c.count, &c.attachment);
        EXPECT_EQ(glTakeError(gl), c.error) << c.window << " " << std::hex << c.attachment;
    }
}

TEST_F(CompletenessTest, ChannelBitsComeFromLiveAttachments) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    FramebufferObject* fb = freshFramebuffer(gl);
    RenderbufferObject* ds = storage(gl, GL_DEPTH24_STENCIL8, kDepth24Stencil8, 8, 8);
    framebufferTextureCommon(gl, fb, 2, makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 8, 8), 0, 0, 0,
                             false);
    framebufferRenderbufferCommon(gl, fb, kFramebufferDepthStencil, ds);
    EXPECT_EQ(getFramebufferChannelBits(gl, GL_RED_BITS), 8);
    EXPECT_EQ(getFramebufferChannelBits(gl, GL_DEPTH_BITS), 24);
    EXPECT_EQ(getFramebufferChannelBits(gl, GL_STENCIL_BITS), 8);
    // A deleted renderbuffer's name is gone: its points count as absent.
    implBindRenderbuffer(gl, GL_RENDERBUFFER, 0);
    const uint32_t name = ds->head.name;
    implBindFramebuffer(gl, GL_FRAMEBUFFER, 0);
    implDeleteRenderbuffers(gl, 1, &name);
    implBindFramebuffer(gl, GL_FRAMEBUFFER, fb->head.name);
    EXPECT_EQ(getFramebufferChannelBits(gl, GL_DEPTH_BITS), 0);
}

// GL_DEPTH_BITS counts the bits the depth buffer keeps: 32-bit fixed-point
// depth the chip stores as 24 bits reads back with 24 bits of precision, and
// a reader that trusts a count of 32 expects values the buffer cannot hold.
TEST_F(CompletenessTest, DepthBitsAreThoseOfTheStoredFormat) {
    constexpr FormatIndex kDepth16 = 78, kDepth32f = 82;
    struct Case {
        const char* what;
        bool texture;
        uint32_t internalFormat;
        FormatIndex requested, stored;
        int32_t bits;
    } cases[] = {
        {"DEPTH_COMPONENT32 renderbuffer kept as 24", false, GL_DEPTH_COMPONENT32, kFormatDepth32, kDepth24, 24},
        {"DEPTH_COMPONENT32 texture kept as 24", true, GL_DEPTH_COMPONENT32, kFormatDepth32, kDepth24, 24},
        {"DEPTH_COMPONENT16 renderbuffer", false, GL_DEPTH_COMPONENT16, kDepth16, kDepth16, 16},
        {"DEPTH_COMPONENT32F texture", true, GL_DEPTH_COMPONENT32F, kDepth32f, kDepth32f, 32},
        {"DEPTH_COMPONENT24 renderbuffer", false, GL_DEPTH_COMPONENT24, kDepth24, kDepth24, 24},
    };
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    for (const Case& c : cases) {
        FramebufferObject* fb = freshFramebuffer(gl);
        if (c.texture) {
            uint32_t name = 0;
            implCreateTextures(gl, GL_TEXTURE_2D, 1, &name, kTexture2D);
            TextureObject* t = implIsTexture(gl, name);
            ASSERT_NE(t, nullptr);
            defineTextureImageLevel(gl, t, 0, 0, c.internalFormat, c.requested, c.stored, 8, 8, 1, 0, 0);
            framebufferTextureCommon(gl, fb, kFramebufferDepthAttachment, t, 0, 0, 0, false);
        } else {
            framebufferRenderbufferCommon(gl, fb, kFramebufferDepthAttachment,
                                          storage(gl, c.internalFormat, c.requested, 8, 8, 0, c.stored));
        }
        EXPECT_EQ(getFramebufferChannelBits(gl, GL_DEPTH_BITS), c.bits) << c.what;
        // The completeness check keeps the count.
        checkFramebufferCompleteness(gl, fb);
        EXPECT_EQ(getFramebufferChannelBits(gl, GL_DEPTH_BITS), c.bits) << c.what << " after the check";
    }
}

}  // namespace
