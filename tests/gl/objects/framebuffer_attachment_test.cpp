// Texture attachments of framebuffer objects with recording hooks: the
// references and user lists they keep, the images the hardware layer is
// told about, the forms that reach the read binding too (never the
// window-system framebuffer), glFramebufferTexture2DMultisampleEXT's
// checks, the deletion of an attached texture, and the renderability rule.
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "tests/gl/objects/framebuffer_fixture.h"

namespace {

using fbtest::FramebufferObjectTest;

constexpr FormatIndex kRgba8 = 146;
constexpr FormatIndex kDepth24Stencil8 = 92;

bool listed(const BufferUserNode* list, const void* item) {
    for (; list; list = list->next)
        if (list->item == item) return true;
    return false;
}

TEST_F(FramebufferObjectTest, TextureAttachmentsHoldTheirTexturesOncePerPoint) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    implBindFramebuffer(gl, GL_FRAMEBUFFER, genFramebuffer(gl));
    FramebufferObject* fb = draw(gl);
    TextureObject* colour = makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 64, 32);
    ASSERT_NE(colour, nullptr);
    const uint32_t refs = colour->refCount;

    calls.clear();
    implFramebufferTexture2D(gl, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour->head.name, 0, colour, 0);
    const FramebufferAttachment& a = fb->attachments[0];
    EXPECT_EQ(a.type, uint32_t(GL_TEXTURE));
    EXPECT_EQ(a.name, colour->head.name);
    EXPECT_EQ(a.width, 64);
    EXPECT_EQ(a.height, 32);
    EXPECT_EQ(a.formatIndex, kRgba8);
    EXPECT_EQ(colour->refCount, refs + 1);
    EXPECT_TRUE(listed(colour->framebufferUsers, fb));
    ASSERT_EQ(count("FramebufferTexture"), 1);
    EXPECT_EQ(calls[0].b, colour);

    // The same image again: no hook, the verdict and change count stay.
    fb->head.flags |= kFramebufferCompletenessKnown | kFramebufferComplete;
    const uint32_t changes = fb->changeCount;
    implFramebufferTexture2D(gl, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour->head.name, 0, colour, 0);
    EXPECT_EQ(count("FramebufferTexture"), 1);
    EXPECT_EQ(fb->changeCount, changes);
    EXPECT_TRUE(fb->head.flags & kFramebufferComplete);

    // Held at two points: the first detach keeps the framebuffer a user.
    implFramebufferTexture2D(gl, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, colour->head.name, 0, colour, 0);
    EXPECT_EQ(colour->refCount, refs + 2);
    implFramebufferTexture2D(gl, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0, nullptr, 0);
    EXPECT_EQ(colour->refCount, refs + 1);
    EXPECT_TRUE(listed(colour->framebufferUsers, fb));
    implFramebufferTexture2D(gl, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0, nullptr, 0);
    EXPECT_EQ(colour->refCount, refs);
    EXPECT_FALSE(listed(colour->framebufferUsers, fb));

    // Depth-stencil: both points, two references, both dropped on detach.
    TextureObject* ds = makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_DEPTH24_STENCIL8, kDepth24Stencil8, 16, 16);
    ASSERT_NE(ds, nullptr);
    const uint32_t dsRefs = ds->refCount;
    implFramebufferTexture2D(gl, GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, ds->head.name, 0, ds, 0);
    EXPECT_EQ(fb->attachments[kFramebufferDepthAttachment].object, ds);
    EXPECT_EQ(fb->attachments[kFramebufferStencilAttachment].object, ds);
    EXPECT_EQ(ds->refCount, dsRefs + 2);
    implFramebufferTexture2D(gl, GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0, nullptr, 0);
    EXPECT_EQ(ds->refCount, dsRefs);
    EXPECT_EQ(fb->attachments[kFramebufferStencilAttachment].type, 0u);
}

TEST_F(FramebufferObjectTest, LayersOutsideTheTextureAreRecordedButNotPassedOn) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    implBindFramebuffer(gl, GL_FRAMEBUFFER, genFramebuffer(gl));
    FramebufferObject* fb = draw(gl);
    TextureObject* volume = makeTexture(gl, GL_TEXTURE_3D, kTexture3D, GL_RGBA8, kRgba8, 8, 8, 4);
    TextureObject* array = makeTexture(gl, GL_TEXTURE_2D_ARRAY, kTexture2DArray, GL_RGBA8, kRgba8, 8, 8, 3);
    ASSERT_TRUE(volume && array);
    struct Case {
        TextureObject* texture;
        int32_t layer;
        uint32_t face, slice;  // where the layer is recorded
        int hookCalls;
    } cases[] = {
        {volume, 3, 0, 3, 1},  // the last slice
        {volume, 4, 0, 4, 0},  // beyond the depth
        {array, 2, 2, 0, 1},   // an array layer is kept in the face field
        {array, 3, 3, 0, 0},
    };
    for (const Case& c : cases) {
        calls.clear();
        implFramebufferTextureLayer(gl, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, c.texture->head.name, 0, c.layer,
                                    c.texture);
        const FramebufferAttachment& a = fb->attachments[0];
        EXPECT_EQ(a.object, c.texture) << c.layer;
        EXPECT_EQ(a.face, c.face) << c.layer;
        EXPECT_EQ(a.layer, c.slice) << c.layer;
        EXPECT_EQ(count("FramebufferTexture"), c.hookCalls) << c.layer;
    }
}

TEST_F(FramebufferObjectTest, FormsThatReachTheReadBindingNeverAttachToTheWindowFramebuffer) {
    GLContext* gl = make(__DRI_API_GLES3, 3, 2);
    ASSERT_NE(gl, nullptr);
    uint32_t names[2] = {};
    implCreateFramebuffers(gl, 2, names);
    TextureObject* cube = makeTexture(gl, GL_TEXTURE_CUBE_MAP, kTextureCubeMap, GL_RGBA8, kRgba8, 16, 16);
    TextureObject* flat = makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 16, 16);
    ASSERT_TRUE(cube && flat);
    FramebufferObject* first = implIsFramebuffer(gl, names[0]);
    FramebufferObject* second = implIsFramebuffer(gl, names[1]);

    struct Case {
        uint32_t readName;
        bool multisample;
        bool readAttached;
    } cases[] = {
        {0, false, false},  // read binding is the window-system framebuffer
        {0, true, false},
        {names[1], false, true},
        {names[1], true, true},
    };
    for (const Case& c : cases) {
        implBindFramebuffer(gl, GL_DRAW_FRAMEBUFFER, names[0]);
        implBindFramebuffer(gl, GL_READ_FRAMEBUFFER, c.readName);
        framebufferTextureCommon(gl, first, 0, nullptr, 0, 0, 0, false);
        framebufferTextureCommon(gl, second, 0, nullptr, 0, 0, 0, false);
        if (c.multisample)
            implFramebufferTexture2DMultisample(gl, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                                flat->head.name, 0, 4);
        else
            implFramebufferTextureFace(gl, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, cube->head.name, 0, 2, cube);
        EXPECT_EQ(glTakeError(gl), kGLNoError);
        EXPECT_EQ(first->attachments[0].type, uint32_t(GL_TEXTURE)) << c.readName << c.multisample;
        EXPECT_EQ(second->attachments[0].type, c.readAttached ? uint32_t(GL_TEXTURE) : 0u);
        EXPECT_EQ(window(gl)->attachments[0].type, 0u);
    }
    EXPECT_EQ(first->attachments[0].face, 0u);
    EXPECT_EQ(flat->params.samples, 4);
    EXPECT_EQ(flat->params.multisampleStorage, 1);

    // Texture name 0 detaches colour attachment 0.
    implFramebufferTexture2DMultisample(gl, GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0, 4);
    EXPECT_EQ(first->attachments[0].type, 0u);
}

TEST_F(FramebufferObjectTest, MultisampleRenderToTextureChecksInOrder) {
    GLContext* gl = make(__DRI_API_GLES3, 3, 2);
    ASSERT_NE(gl, nullptr);
    implBindFramebuffer(gl, GL_FRAMEBUFFER, genFramebuffer(gl));
    TextureObject* flat = makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 16, 16);
    TextureObject* cube = makeTexture(gl, GL_TEXTURE_CUBE_MAP, kTextureCubeMap, GL_RGBA8, kRgba8, 16, 16);
    ASSERT_TRUE(flat && cube);
    const int32_t tooMany = int32_t(gl->limits.maxSamples) + 1;
    struct Case {
        uint32_t target, attachment, textarget, texture;
        int32_t level, samples;
        uint32_t error;
    } cases[] = {
        {GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, flat->head.name, 0, 2, kGLInvalidEnum},
        {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT8, GL_TEXTURE_2D, flat->head.name, 0, 2, kGLInvalidOperation},
        {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, flat->head.name, 0, tooMany, kGLInvalidValue},
        {GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, flat->head.name, 0, 2, kGLInvalidEnum},
        {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 999, 0, 2, kGLInvalidOperation},
        {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_3D, flat->head.name, 0, 2, kGLInvalidEnum},
        {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, flat->head.name, 0, 2,
         kGLInvalidOperation},
        {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, flat->head.name, -1, 2, kGLInvalidValue},
        {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, flat->head.name, int32_t(kMaxTextureLevels), 2,
         kGLInvalidValue},
        {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, cube->head.name, 0, 2, kGLNoError},
    };
    for (const Case& c : cases) {
        implFramebufferTexture2DMultisample(gl, c.target, c.attachment, c.textarget, c.texture, c.level, c.samples);
        EXPECT_EQ(glTakeError(gl), c.error) << std::hex << c.target << " " << c.attachment << " " << c.textarget;
    }
    EXPECT_EQ(draw(gl)->attachments[0].object, cube);
    EXPECT_EQ(draw(gl)->attachments[0].face, 5u);
    // On the window-system framebuffer nothing is attached.
    implBindFramebuffer(gl, GL_FRAMEBUFFER, 0);
    implFramebufferTexture2DMultisample(gl, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, flat->head.name, 0, 2);
    EXPECT_EQ(glTakeError(gl), kGLInvalidOperation);
}

TEST_F(FramebufferObjectTest, DeletingAnAttachedTextureDetachesItEverywhere) {
    // Under the sanitizers: the texture goes once the framebuffers let go.
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    uint32_t names[2] = {};
    implCreateFramebuffers(gl, 2, names);
    implBindFramebuffer(gl, GL_FRAMEBUFFER, names[0]);
    FramebufferObject* bound = implIsFramebuffer(gl, names[0]);
    FramebufferObject* other = implIsFramebuffer(gl, names[1]);
    TextureObject* texture = makeTexture(gl, GL_TEXTURE_2D, kTexture2D, GL_RGBA8, kRgba8, 8, 8);
    ASSERT_NE(texture, nullptr);
    const uint32_t name = texture->head.name;
    framebufferTextureCommon(gl, bound, 0, texture, 0, 0, 0, false);
    framebufferTextureCommon(gl, bound, 3, texture, 0, 0, 0, false);
    framebufferTextureCommon(gl, other, 1, texture, 0, 0, 0, false);

    calls.clear();
    implDeleteTextures(gl, 1, &name);
    EXPECT_EQ(implIsTexture(gl, name), nullptr);
    for (const FramebufferObject* fb : {bound, other})
        for (const FramebufferAttachment& a : fb->attachments) EXPECT_EQ(a.type, 0u);
    EXPECT_EQ(count("FramebufferTexture"), 3);  // each point told with no texture
}

TEST_F(FramebufferObjectTest, RenderabilityOfFormatsByApi) {
    GLContext* desktop = make();
    GLContext* es = make(__DRI_API_GLES3, 3, 2);
    ASSERT_TRUE(desktop && es);
    struct Case {
        FormatIndex format;
        bool colour;
        bool desktopAnswer, esAnswer;
        const char* what;
    } cases[] = {
        {kRgba8, true, true, true, "RGBA8"},
        {kFormatA8, true, true, false, "A8: not colour-renderable in ES"},
        {kFormatA16, true, true, false, "A16"},
        {kFormatSrgb8, true, true, false, "SRGB8"},
        {1, true, true, false, "RGB8 SNORM: signed normalised, three channels"},
        {23, true, true, true, "R8 SNORM with GL_EXT_render_snorm"},
        {105, true, true, true, "RG8 SNORM"},
        {147, true, true, true, "RGBA8 SNORM"},
        {kFormatRgb16f, true, true, false, "RGB16F: three-channel float"},
        {kFormatRgb32f, true, true, false, "RGB32F"},
        {4, true, true, false, "RGB8UI: three-channel integer"},
        {kFormatR11fG11fB10f, true, true, true, "R11F_G11F_B10F stays"},
        {kFormatRgba32f, true, true, true, "RGBA32F"},
        {kDepth24Stencil8, false, true, true, "D24S8 as depth-stencil"},
        {kRgba8, false, false, false, "RGBA8 as depth-stencil"},
        {kFormatNone, true, false, false, "no format"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isFormatRenderable(desktop, c.format, c.colour), c.desktopAnswer) << c.what;
        EXPECT_EQ(isFormatRenderable(es, c.format, c.colour), c.esAnswer) << c.what;
    }
    // Without the extension no signed normalised format renders in ES.
    extSetEnabled(&es->extensions, "GL_EXT_render_snorm", false);
    EXPECT_FALSE(isFormatRenderable(es, 147, true));
    // RGB9_E5 renders on desktop once the shared-exponent extension is on.
    extSetEnabled(&desktop->extensions, "GL_EXT_texture_shared_exponent", true);
    EXPECT_TRUE(isFormatRenderable(desktop, kFormatRgb9E5, true));
}

}  // namespace
