// The state queries whose answer is made rather than read: the rows that
// follow the request kind (polygon offset clamp, advanced-blend coherence,
// the uniform-buffer binding, the timestamp), the raster position of a
// y-flipped window, the window's sRGB capability, the debug log and
// group depth, the implementation's colour-read format and type per API,
// and the texture coordinates of a unit past the eight that keep them.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "gl/api/core/framebuffer_entries_core.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/image_units.h"
#include "gl/objects/query_object.h"
#include "gl/objects/texture_object.h"
#include "gl/state/state_queries.h"
#include "tests/gl/dri/egl_surface_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;
using dritest::SurfaceKind;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGETBOOLEANVPROC, glGetBooleanv);
    GL_PROC(PFNGLGETINTEGERVPROC, glGetIntegerv);
    GL_PROC(PFNGLGETINTEGER64VPROC, glGetInteger64v);
    GL_PROC(PFNGLGETFLOATVPROC, glGetFloatv);
    GL_PROC(PFNGLGETDOUBLEVPROC, glGetDoublev);
    GL_PROC(PFNGLPOLYGONOFFSETCLAMPEXTPROC, glPolygonOffsetClampEXT);
    GL_PROC(PFNGLENABLEPROC, glEnable);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLPUSHDEBUGGROUPPROC, glPushDebugGroup);
    GL_PROC(PFNGLPOPDEBUGGROUPPROC, glPopDebugGroup);
    GL_PROC(PFNGLDEBUGMESSAGEINSERTPROC, glDebugMessageInsert);
    GL_PROC(PFNGLGETINTEGERI_VPROC, glGetIntegeri_v);
    GL_PROC(PFNGLGETBOOLEANI_VPROC, glGetBooleani_v);
    GL_PROC(PFNGLGETINTEGER64I_VPROC, glGetInteger64i_v);
};

constexpr GLenum kGlCurrentRasterPosition = 0x0B07;
constexpr GLenum kGlCurrentRasterTextureCoords = 0x0B06;
constexpr GLenum kGlCurrentTextureCoords = 0x0B03;

// Every request kind of one query; a kind the row does not serve leaves
// its destination at the marker.
struct Kinds {
    GLboolean b = 0x77;
    GLint i = 0x77;
    GLint64 l = 0x77;
    GLfloat f = 0x77;
    GLdouble d = 0x77;
    GLint x = 0x77;  // fixed point
};

class SpecialStateQueries : public dritest::EglMachine {
protected:
    GLContext* start(SurfaceKind kind, const dritest::EglApi& api) {
        session.reset();
        session = std::make_unique<dritest::EglSurfaceSession>(fd, kind, api);
        if (!session->ok()) return nullptr;
        gl = std::make_unique<Gl>();
        return EglSession::current();
    }
    Kinds all(GLContext* context, GLenum pname) {
        Kinds k;
        gl->glGetBooleanv(pname, &k.b);
        gl->glGetIntegerv(pname, &k.i);
        gl->glGetInteger64v(pname, &k.l);
        gl->glGetFloatv(pname, &k.f);
        gl->glGetDoublev(pname, &k.d);
        implGetFixedv(context, pname, &k.x);
        return k;
    }
    void TearDown() override {
        session.reset();
        dritest::EglMachine::TearDown();
    }
    std::unique_ptr<dritest::EglSurfaceSession> session;
    std::unique_ptr<Gl> gl;
};

void expectKinds(const Kinds& got, const Kinds& want) {
    EXPECT_EQ(got.b, want.b);
    EXPECT_EQ(got.i, want.i);
    EXPECT_EQ(got.l, want.l);
    EXPECT_EQ(got.f, want.f);
    EXPECT_EQ(got.d, want.d);
    EXPECT_EQ(got.x, want.x);
}

TEST_F(SpecialStateQueries, RowsThatFollowTheRequestKind) {
    struct Case {
        const char* what;
        const dritest::EglApi* api;
        std::function<void(Gl&)> set;
        GLenum pname;
        Kinds want;
    };
    const std::vector<Case> cases = {
        // Truncated toward zero for integers; the boolean is the low byte of
        // the unsigned value (256 has none); doubles only in a core profile.
        {"offset clamp, core", &dritest::kEglCore45, [](Gl& g) { g.glPolygonOffsetClampEXT(0, 0, 256.75f); },
         GL_POLYGON_OFFSET_CLAMP_EXT, Kinds{0, 256, 256, 256.75f, 256.75, 0x77}},
        {"offset clamp, compatibility", &dritest::kEglCompat, [](Gl& g) { g.glPolygonOffsetClampEXT(0, 0, -2.5f); },
         GL_POLYGON_OFFSET_CLAMP_EXT, Kinds{1, -2, -2, -2.5f, 0.0, 0x77}},
        {"offset clamp past the integers", &dritest::kEglCore45, [](Gl& g) { g.glPolygonOffsetClampEXT(0, 0, 1e20f); },
         GL_POLYGON_OFFSET_CLAMP_EXT, Kinds{1, 2147483647, 9223372036854775807, 1e20f, double(1e20f), 0x77}},
        {"advanced blend coherence", &dritest::kEglCore45, [](Gl& g) { g.glEnable(GL_BLEND_ADVANCED_COHERENT_KHR); },
         GL_BLEND_ADVANCED_COHERENT_KHR, Kinds{1, 1, 1, 1.0f, 1.0, 0x77}},
        {"uniform buffer binding", &dritest::kEglCore45,
         [](Gl& g) {
             GLuint name = 0;
             g.glGenBuffers(1, &name);
             g.glBindBuffer(GL_UNIFORM_BUFFER, name);
         },
         GL_UNIFORM_BUFFER_BINDING, Kinds{1, 1, 1, 1.0f, 0x77, 0x77}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLContext* context = start(SurfaceKind::None, *c.api);
        ASSERT_NE(context, nullptr);
        c.set(*gl);
        ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
        expectKinds(all(context, c.pname), c.want);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Each query records a new time through the context's own timestamp query.
TEST_F(SpecialStateQueries, TimestampsGoForward) {
    GLContext* context = start(SurfaceKind::None, dritest::kEglCore45);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->modules.queries->timestamp, nullptr);
    GLint64 first = -1, second = -1;
    gl->glGetInteger64v(GL_TIMESTAMP, &first);
    const QueryObject* own = context->modules.queries->timestamp;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->head.name, 0u);
    gl->glGetInteger64v(GL_TIMESTAMP, &second);
    EXPECT_EQ(context->modules.queries->timestamp, own) << "made once";
    EXPECT_GE(first, 0);
    EXPECT_GE(second, first);
    GLboolean any = 0x77;
    gl->glGetBooleanv(GL_TIMESTAMP, &any);
    EXPECT_TRUE(any == GL_TRUE || any == GL_FALSE);
    GLint fixed = 0x77;
    implGetFixedv(context, GL_TIMESTAMP, &fixed);
    EXPECT_EQ(fixed, 0x77);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// The raster position is kept bottom up; a y-flipped window reports
// it counted from the other edge (height - y), a framebuffer object never.
TEST_F(SpecialStateQueries, RasterPositionOfAYFlippedWindow) {
    GLContext* context = start(SurfaceKind::Window, dritest::kEglCompat);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->drawDrawable, nullptr);
    const float position[4] = {3.0f, 5.0f, 0.5f, 1.0f};
    memcpy(context->state.current.rasterPos, position, sizeof position);
    const int32_t height = context->drawDrawable->height;
    const uint32_t flags = context->drawDrawable->flags;
    for (int flip = 0; flip < 2; ++flip) {
        SCOPED_TRACE(flip ? "y-flipped" : "not flipped");
        context->drawDrawable->flags = flip ? flags | kDrawableYFlipped : flags & ~uint32_t(kDrawableYFlipped);
        GLfloat got[4] = {};
        gl->glGetFloatv(kGlCurrentRasterPosition, got);
        EXPECT_EQ(got[0], 3.0f);
        EXPECT_EQ(got[1], flip ? float(height) - 5.0f : 5.0f);
        EXPECT_EQ(got[2], 0.5f);
    }
    // The compatibility set's framebuffer entries are not there yet: the
    // core entries bind it.
    GLuint framebuffer = 0;
    glGenFramebuffers_core_body(context, 1, &framebuffer);
    glBindFramebuffer_core_body(context, GL_FRAMEBUFFER, framebuffer);
    GLfloat got[4] = {};
    gl->glGetFloatv(kGlCurrentRasterPosition, got);
    EXPECT_EQ(got[1], 5.0f);
    // A framebuffer object answers from its first colour attachment: with
    // none, it is not capable; the window reports its visual's.
    GLint capable = 0x77;
    gl->glGetIntegerv(GL_FRAMEBUFFER_SRGB_CAPABLE_EXT, &capable);
    EXPECT_EQ(capable, GL_FALSE);
    glBindFramebuffer_core_body(context, GL_FRAMEBUFFER, 0);
    gl->glGetIntegerv(GL_FRAMEBUFFER_SRGB_CAPABLE_EXT, &capable);
    EXPECT_EQ(capable, context->visual.srgbCapable);
    context->drawDrawable->flags = flags;
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SpecialStateQueries, TextureCoordinatesOfUnitsPastEight) {
    GLContext* context = start(SurfaceKind::None, dritest::kEglCompat);
    ASSERT_NE(context, nullptr);
    context->state.current.rasterTexCoords[7] = {0.25f, 0.5f, 0.75f, 1.0f};
    context->state.texture.activeUnit = 7;
    GLfloat got[4] = {};
    gl->glGetFloatv(kGlCurrentRasterTextureCoords, got);
    EXPECT_EQ(got[2], 0.75f);
    context->state.texture.activeUnit = 8;
    for (GLenum pname : {kGlCurrentRasterTextureCoords, kGlCurrentTextureCoords}) {
        GLfloat left[4] = {9, 9, 9, 9};
        gl->glGetFloatv(pname, left);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION)) << std::hex << pname;
        EXPECT_EQ(left[0], 9.0f);
    }
}

// The group depth counts the bottom group; the next message's length
// counts its terminating zero.
TEST_F(SpecialStateQueries, DebugLogAndGroupDepth) {
    GLContext* context = start(SurfaceKind::None, dritest::kEglCompat);
    ASSERT_NE(context, nullptr);
    auto integer = [&](GLenum pname) {
        GLint v = -1;
        gl->glGetIntegerv(pname, &v);
        return v;
    };
    EXPECT_EQ(integer(GL_DEBUG_GROUP_STACK_DEPTH), 1);
    EXPECT_EQ(integer(GL_DEBUG_NEXT_LOGGED_MESSAGE_LENGTH), 0);
    EXPECT_EQ(integer(GL_DEBUG_LOGGED_MESSAGES), 0);
    gl->glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 1, -1, "outer");
    gl->glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 2, -1, "inner");
    EXPECT_EQ(integer(GL_DEBUG_GROUP_STACK_DEPTH), 3);
    gl->glPopDebugGroup();
    gl->glPopDebugGroup();
    EXPECT_EQ(integer(GL_DEBUG_GROUP_STACK_DEPTH), 1);
    // Messages are logged only in a debug context with the output on.
    context->contextFlags |= kCtxFlagDebug;
    gl->glEnable(GL_DEBUG_OUTPUT);
    gl->glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 7, GL_DEBUG_SEVERITY_HIGH, -1,
                             "first one");
    gl->glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 8, GL_DEBUG_SEVERITY_HIGH, -1, "2nd");
    EXPECT_EQ(integer(GL_DEBUG_LOGGED_MESSAGES), 2);
    EXPECT_EQ(integer(GL_DEBUG_NEXT_LOGGED_MESSAGE_LENGTH), 10) << "the oldest message";
    // Display lists are not compiled yet: no list open.
    EXPECT_EQ(integer(GL_LIST_MODE), 0);
    EXPECT_EQ(integer(GL_LIST_INDEX), 0);
    EXPECT_EQ(integer(GL_RESET_NOTIFICATION_STRATEGY), GL_NO_RESET_NOTIFICATION);
    EXPECT_EQ(integer(GL_CONTEXT_RELEASE_BEHAVIOR), GL_CONTEXT_RELEASE_BEHAVIOR_FLUSH);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// Desktop contexts always read RGBA bytes; GL ES reads what the read
// attachment holds, and refuses when there is nothing to read.
TEST_F(SpecialStateQueries, ColorReadFormatAndTypePerApi) {
    auto pair = [&](GLint* format, GLint* type) {
        *format = *type = 0x77;
        gl->glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, format);
        gl->glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, type);
    };
    GLint format, type;
    ASSERT_NE(start(SurfaceKind::None, dritest::kEglCore45), nullptr);
    pair(&format, &type);
    EXPECT_EQ(format, GL_RGBA);
    EXPECT_EQ(type, GL_UNSIGNED_BYTE);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));

    GLContext* context = start(SurfaceKind::Window, dritest::kEglEs32);
    ASSERT_NE(context, nullptr);
    pair(&format, &type);
    EXPECT_EQ(format, GL_RGBA);
    EXPECT_EQ(type, GL_UNSIGNED_BYTE);
    // Without drawables, or reading from no buffer, the window has nothing
    // to read.
    void* buffers = context->drawBuffers;
    context->drawBuffers = nullptr;
    pair(&format, &type);
    context->drawBuffers = buffers;
    EXPECT_EQ(format, 0x77);
    EXPECT_EQ(type, 0x77);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
    context->state.defaultBuffers.readBuffer = GL_NONE;
    pair(&format, &type);
    context->state.defaultBuffers.readBuffer = GL_BACK;
    EXPECT_EQ(format, 0x77);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));

    // A framebuffer object: the read attachment's components and kind.
    struct Case {
        GLenum internalFormat;
        GLint format, type;
    };
    const Case cases[] = {
        {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT},
        {GL_R8I, GL_RED_INTEGER, GL_INT},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    };
    // The GL ES set's framebuffer entries are not there yet: the core
    // entries make the objects.
    GLuint framebuffer = 0, renderbuffer = 0;
    glGenFramebuffers_core_body(context, 1, &framebuffer);
    glBindFramebuffer_core_body(context, GL_FRAMEBUFFER, framebuffer);
    // Incomplete (nothing attached): both refused.
    pair(&format, &type);
    EXPECT_EQ(format, 0x77);
    EXPECT_EQ(type, 0x77);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.internalFormat);
        glGenRenderbuffers_core_body(context, 1, &renderbuffer);
        glBindRenderbuffer_core_body(context, GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage_core_body(context, GL_RENDERBUFFER, c.internalFormat, 8, 8);
        glFramebufferRenderbuffer_core_body(context, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                            renderbuffer);
        ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
        pair(&format, &type);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    }
    // Reading from no buffer: nothing to read.
    glReadBuffer_core_body(context, GL_NONE);
    pair(&format, &type);
    EXPECT_EQ(format, 0x77);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
}

// The image units' rows: integer requests read the field, boolean ones ask
// whether it is set (the format: whether glBindImageTexture takes it).
TEST_F(SpecialStateQueries, ImageUnitRows) {
    GLContext* context = start(SurfaceKind::None, dritest::kEglCore45);
    ASSERT_NE(context, nullptr);
    // No texture entries yet: the object layer makes and binds one.
    const GLuint name = 5;
    bindTextureToUnit(context, 0, kTexture2D, name);
    auto* texture = static_cast<TextureObject*>(context->modules.textures->bindings[0].slots[kTexture2D]);
    ASSERT_NE(texture, nullptr);
    ImageUnitBinding& bound = context->imageUnits[2];
    bound.texture = texture;
    bound.level = 3;
    bound.layered = GL_TRUE;
    bound.layer = 0;
    bound.access = GL_WRITE_ONLY;
    bound.format = GL_RGBA8;
    context->imageUnits[4].format = GL_RGB8;  // no image format
    struct Case {
        GLenum pname;
        GLuint unit;
        GLint integer;
        GLboolean boolean;
    };
    const Case cases[] = {
        {GL_IMAGE_BINDING_NAME, 2, GLint(name), 1},
        {GL_IMAGE_BINDING_LEVEL, 2, 3, 1},
        {GL_IMAGE_BINDING_LAYER, 2, 0, 0},
        {GL_IMAGE_BINDING_LAYERED, 2, 1, 1},
        {GL_IMAGE_BINDING_ACCESS, 2, GL_WRITE_ONLY, 1},
        {GL_IMAGE_BINDING_FORMAT, 2, GL_RGBA8, 1},
        // An unbound unit as context creation leaves it.
        {GL_IMAGE_BINDING_NAME, 3, 0, 0},
        {GL_IMAGE_BINDING_LEVEL, 3, 0, 0},
        {GL_IMAGE_BINDING_ACCESS, 3, GL_READ_ONLY, 1},
        {GL_IMAGE_BINDING_FORMAT, 3, GL_R8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.pname << " unit " << c.unit);
        GLint integer = 0x77;
        GLboolean boolean = 0x77;
        GLint64 wide = 0x77;
        gl->glGetIntegeri_v(c.pname, c.unit, &integer);
        gl->glGetBooleani_v(c.pname, c.unit, &boolean);
        gl->glGetInteger64i_v(c.pname, c.unit, &wide);
        EXPECT_EQ(integer, c.integer);
        EXPECT_EQ(boolean, c.boolean);
        EXPECT_EQ(wide, GLint64(c.integer));
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    }
    // A format glBindImageTexture refuses: false, and the check's error.
    GLboolean boolean = 0x77;
    gl->glGetBooleani_v(GL_IMAGE_BINDING_FORMAT, 4, &boolean);
    EXPECT_EQ(boolean, GL_FALSE);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_VALUE));
    // Past the units: refused when checked, nothing read when not.
    GLint integer = 0x77;
    gl->glGetIntegeri_v(GL_IMAGE_BINDING_NAME, context->limits.maxImageUnits, &integer);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_VALUE));
    context->validateArguments = 0;
    gl->glGetIntegeri_v(GL_IMAGE_BINDING_NAME, kImageUnitCount + 4, &integer);
    context->validateArguments = 1;
    EXPECT_EQ(integer, 0x77);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    bound = context->imageUnits[3];
    bound.unit = 2;
}

}  // namespace
