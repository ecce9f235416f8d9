// Entries one API set has of its own, as its application calls them through
// libgbm and EGL: the GL ES 2.0-3.2 draws, pixel reads and pixel store, the
// EXT object label and the private performance-counter commands; the
// compatibility set's fog commands, glIsList and the swap hint.
#include <GL/gl.h>
#include <GL/glext.h>

#include <climits>
#include <functional>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/objects/buffer_object.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

template <typename Fn>
Fn proc(const char* name) {
    return glProcOf<Fn>(name);
}

GLenum error() { return proc<PFNGLGETERRORPROC>("glGetError")(); }
GLint integer(GLenum pname) {
    GLint v[4] = {};
    proc<PFNGLGETINTEGERVPROC>("glGetIntegerv")(pname, v);
    return v[0];
}
std::vector<float> floats(GLenum pname, int count) {
    GLfloat v[4] = {};
    proc<PFNGLGETFLOATVPROC>("glGetFloatv")(pname, v);
    return std::vector<float>(v, v + count);
}

class SetSpecificEntries : public dritest::EglSessionTest {
protected:
    GLContext* use(const dritest::EglApi& api) {
        if (!session->makeCurrent(api)) return nullptr;
        return EglSession::current();
    }
};

// GL ES 2.0-3.2 also refuses negative unpack skip images and image heights
// and a negative pack image height, and stores a negative pack skip images;
// the core set refuses none of them.
TEST_F(SetSpecificEntries, GlesPixelStoreRefusesNegativeImageValues) {
    struct Case {
        GLenum pname;
        GLint value;
        GLenum es2, core;  // the error in each set
    };
    const Case cases[] = {
        {GL_UNPACK_IMAGE_HEIGHT, -1, GL_INVALID_VALUE, GL_NO_ERROR},
        {GL_UNPACK_SKIP_IMAGES, -2, GL_INVALID_VALUE, GL_NO_ERROR},
        {GL_PACK_IMAGE_HEIGHT, -3, GL_INVALID_VALUE, GL_NO_ERROR},
        {GL_PACK_SKIP_IMAGES, -1, GL_NO_ERROR, GL_NO_ERROR},
        {GL_PACK_ROW_LENGTH, -1, GL_INVALID_VALUE, GL_INVALID_VALUE},
        {GL_UNPACK_ALIGNMENT, 3, GL_INVALID_VALUE, GL_INVALID_VALUE},
        {GL_UNPACK_ROW_LENGTH, 16, GL_NO_ERROR, GL_NO_ERROR},
        {GL_PACK_COMPRESSED_BLOCK_SIZE, 8, GL_NO_ERROR, GL_NO_ERROR},
    };
    for (const dritest::EglApi* api : {&dritest::kEglEs32, &dritest::kEglCore45}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << api->what << ": pname 0x" << std::hex << c.pname);
            ASSERT_NE(use(*api), nullptr);
            const GLint before = integer(c.pname);
            proc<decltype(&::glPixelStorei)>("glPixelStorei")(c.pname, c.value);
            const GLenum want = api == &dritest::kEglEs32 ? c.es2 : c.core;
            EXPECT_EQ(error(), want);
            EXPECT_EQ(integer(c.pname), want == GL_NO_ERROR ? c.value : before);
        }
    }
    GLContext* context = use(dritest::kEglEs32);
    ASSERT_NE(context, nullptr);
    proc<decltype(&::glPixelStorei)>("glPixelStorei")(GL_PIXEL_PACK_BUFFER, 1);
    EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
    // Unchecked, an alignment the pixel path cannot use is not stored; the
    // other values are.
    context->validateArguments = 0;
    proc<decltype(&::glPixelStorei)>("glPixelStorei")(GL_PACK_ALIGNMENT, 3);
    proc<decltype(&::glPixelStorei)>("glPixelStorei")(GL_UNPACK_IMAGE_HEIGHT, -1);
    context->validateArguments = 1;
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 4);
    EXPECT_EQ(integer(GL_UNPACK_IMAGE_HEIGHT), -1);
}

// A read into a mapped pixel-pack buffer is refused before any size check;
// the robust form shares the core set's checks.
TEST_F(SetSpecificEntries, GlesReadPixelsRefusesAMappedPackBuffer) {
    GLContext* context = use(dritest::kEglEs32);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->modules.buffers, nullptr);
    BufferObject pack{};
    pack.mapped = 1;
    BufferBinding& binding = context->modules.buffers->bindings[kBufferPixelPack];
    const BufferBinding saved = binding;
    binding = BufferBinding{7, &pack};
    GLubyte pixels[16] = {};
    auto readPixels = proc<decltype(&::glReadPixels)>("glReadPixels");
    readPixels(0, 0, -1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
    // Unmapped, the read checks run: without a surface there is nothing to
    // read from.
    pack.mapped = 0;
    readPixels(0, 0, -1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(error(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
    binding = saved;
    proc<PFNGLREADNPIXELSPROC>("glReadnPixels")(0, 0, 1, -1, GL_RGBA, GL_UNSIGNED_BYTE, sizeof pixels, pixels);
    EXPECT_EQ(error(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
}

// The GL ES 2.0-3.2 draws leave the mode to the draw path, which takes every
// mode up to GL_PATCHES (the core set's glDrawElements refuses the old quad
// and polygon modes itself).
TEST_F(SetSpecificEntries, GlesDrawsLeaveTheModeToTheDrawPath) {
    struct Case {
        const char* what;
        std::function<void(GLenum)> draw;
        GLenum coreQuads;  // the core set's error for GL_QUADS
    };
    const Case cases[] = {
        {"glDrawArrays", [](GLenum mode) { proc<decltype(&::glDrawArrays)>("glDrawArrays")(mode, 0, 0); }, GL_NO_ERROR},
        {"glDrawElements",
         [](GLenum mode) { proc<decltype(&::glDrawElements)>("glDrawElements")(mode, 0, GL_UNSIGNED_SHORT, nullptr); },
         GL_INVALID_OPERATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(use(dritest::kEglEs32), nullptr);
        c.draw(GL_QUADS);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        c.draw(GL_PATCHES + 1);
        EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
        ASSERT_NE(use(dritest::kEglCore45), nullptr);
        c.draw(GL_QUADS);
        EXPECT_EQ(error(), c.coreQuads);
    }
}

// The private commands of the GL ES 2.0-3.2 set do nothing and record
// nothing; the EXT label form refuses an object type it does not map.
TEST_F(SetSpecificEntries, GlesPrivateCommandsAndLabelTypes) {
    ASSERT_NE(use(dritest::kEglEs32), nullptr);
    GLuint ids[4] = {11, 12, 13, 14};
    using GenPerfCounters = void (*)(GLsizei, GLuint*);
    using DeletePerfCounters = void (*)(GLsizei, const GLuint*);
    using BeginPerfCounter = void (*)(GLuint, GLenum, GLuint, void*);
    using EndPerfCounter = void (*)(GLuint);
    using GetPerfCounter = void (*)(GLuint, GLenum, void*);
    proc<GenPerfCounters>("glGenPerfCounters")(4, ids);
    proc<BeginPerfCounter>("glBeginPerfCounter")(ids[0], 1, 2, ids);
    proc<EndPerfCounter>("glEndPerfCounter")(ids[0]);
    proc<GetPerfCounter>("glGetPerfCounter")(ids[0], 3, ids);
    proc<DeletePerfCounters>("glDeletePerfCounters")(4, ids);
    EXPECT_EQ(ids[0], 11u);
    EXPECT_EQ(ids[3], 14u);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    using LabelObject = void (*)(GLenum, GLuint, GLsizei, const GLchar*);
    proc<LabelObject>("glLabelObject")(GL_SAMPLER, 1, 0, "no");
    EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
}

// Each fog command reaches the fog state with its arguments as floats; the
// scalar forms take only the scalar names, and the state checks the values.
TEST_F(SetSpecificEntries, CompatibilityFogCommands) {
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum error;
        GLenum pname;
        std::vector<float> want;  // what the query reads after the call
    };
    const GLint color[4] = {INT_MAX, 0, INT_MIN, 1 << 30};
    const Case cases[] = {
        {"integer mode",
         [] { glProcOf<decltype(&::glFogi)>("glFogi")(GL_FOG_MODE, GL_LINEAR); },
         GL_NO_ERROR,
         GL_FOG_MODE,
         {float(GL_LINEAR)}},
        {"float mode",
         [] { glProcOf<decltype(&::glFogf)>("glFogf")(GL_FOG_MODE, 2049.0f); },
         GL_NO_ERROR,
         GL_FOG_MODE,
         {float(GL_EXP2)}},
        {"mode that is none",
         [] { glProcOf<decltype(&::glFogi)>("glFogi")(GL_FOG_MODE, GL_LINE); },
         GL_INVALID_ENUM,
         GL_FOG_MODE,
         {float(GL_EXP)}},
        {"integer colour",
         [&color] { glProcOf<decltype(&::glFogiv)>("glFogiv")(GL_FOG_COLOR, color); },
         GL_NO_ERROR,
         GL_FOG_COLOR,
         {1.0f, 0.0f, 0.0f, 0.5f}},
        {"float colour",
         [] {
             const GLfloat c[4] = {0.25f, 0.5f, 0.75f, 1.0f};
             glProcOf<decltype(&::glFogfv)>("glFogfv")(GL_FOG_COLOR, c);
         },
         GL_NO_ERROR,
         GL_FOG_COLOR,
         {0.25f, 0.5f, 0.75f, 1.0f}},
        {"colour through a scalar form",
         [] { glProcOf<decltype(&::glFogf)>("glFogf")(GL_FOG_COLOR, 1.0f); },
         GL_INVALID_ENUM,
         GL_FOG_COLOR,
         {0, 0, 0, 0}},
        {"negative density",
         [] { glProcOf<decltype(&::glFogf)>("glFogf")(GL_FOG_DENSITY, -0.5f); },
         GL_INVALID_VALUE,
         GL_FOG_DENSITY,
         {1.0f}},
        {"start", [] { glProcOf<decltype(&::glFogi)>("glFogi")(GL_FOG_START, 3); }, GL_NO_ERROR, GL_FOG_START, {3.0f}},
        {"end vector",
         [] {
             const GLint end = 7;
             glProcOf<decltype(&::glFogiv)>("glFogiv")(GL_FOG_END, &end);
         },
         GL_NO_ERROR,
         GL_FOG_END,
         {7.0f}},
        // No visual has colour-index bits: the index keeps none.
        {"index",
         [] { glProcOf<decltype(&::glFogf)>("glFogf")(GL_FOG_INDEX, 300.7f); },
         GL_NO_ERROR,
         GL_FOG_INDEX,
         {0.0f}},
        {"coordinate source",
         [] { glProcOf<decltype(&::glFogi)>("glFogi")(GL_FOG_COORD_SRC, GL_FOG_COORD); },
         GL_NO_ERROR,
         GL_FOG_COORD_SRC,
         {float(GL_FOG_COORD)}},
        {"coordinate source that is none",
         [] { glProcOf<decltype(&::glFogi)>("glFogi")(GL_FOG_COORD_SRC, GL_FOG_MODE); },
         GL_INVALID_ENUM,
         GL_FOG_COORD_SRC,
         {float(GL_FRAGMENT_DEPTH)}},
        {"unknown vector name",
         [] { glProcOf<decltype(&::glFogiv)>("glFogiv")(GL_FOG_HINT, nullptr); },
         GL_INVALID_ENUM,
         GL_FOG_HINT,
         {float(GL_DONT_CARE)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(use(dritest::kEglCompat), nullptr);
        c.call();
        EXPECT_EQ(error(), c.error);
        EXPECT_EQ(floats(c.pname, int(c.want.size())), c.want);
    }

    // The query clamps the colour it reads; the state keeps -1.0, where the
    // most negative integer stops.
    GLContext* context = use(dritest::kEglCompat);
    ASSERT_NE(context, nullptr);
    glProcOf<decltype(&::glFogiv)>("glFogiv")(GL_FOG_COLOR, color);
    EXPECT_EQ(context->state.fog.color[2], -1.0f);
    // Unchecked, a negative density is stored and a scalar form given the
    // colour name is dropped without an error.
    context->validateArguments = 0;
    glProcOf<decltype(&::glFogf)>("glFogf")(GL_FOG_DENSITY, -0.5f);
    glProcOf<decltype(&::glFogf)>("glFogf")(GL_FOG_COLOR, 1.0f);
    context->validateArguments = 1;
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(floats(GL_FOG_DENSITY, 1)[0], -0.5f);
    EXPECT_EQ(floats(GL_FOG_COLOR, 4), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.5f}));
    // Between glBegin and glEnd every form is refused whatever the checks.
    for (uint8_t checks : {1, 0}) {
        context->beginEnd = kBeginEndInside;
        context->validateArguments = checks;
        glProcOf<decltype(&::glFogi)>("glFogi")(GL_FOG_START, 5);
        context->validateArguments = 1;
        context->beginEnd = kBeginEndOutside;
        EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(floats(GL_FOG_START, 1)[0], 0.0f);
    }
}

// glIsList answers from the display-list names, GL_FALSE between glBegin and
// glEnd; the swap hint is refused there too; the text command is the core
// set's.
TEST_F(SetSpecificEntries, CompatibilityListQuerySwapHintAndTextCommand) {
    GLContext* context = use(dritest::kEglCompat);
    ASSERT_NE(context, nullptr);
    auto isList = proc<decltype(&::glIsList)>("glIsList");
    using SwapHint = void (*)(GLint, GLint, GLsizei, GLsizei);
    auto swapHint = proc<SwapHint>("glAddSwapHintRectWIN");
    EXPECT_EQ(isList(0), GLboolean(GL_FALSE));
    EXPECT_EQ(isList(5), GLboolean(GL_FALSE));
    swapHint(0, 0, 4, 4);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
    using PlayerCommandNew = GLint (*)(const GLchar*);
    EXPECT_EQ(proc<PlayerCommandNew>("glPlayerCommandNew")("not a command"), 0);
    EXPECT_EQ(error(), GLenum(GL_NO_ERROR));

    // Inside glBegin/glEnd (where glGetError is refused too: the errors are
    // read after leaving).
    context->beginEnd = kBeginEndInside;
    EXPECT_EQ(isList(0), GLboolean(GL_FALSE));
    context->beginEnd = kBeginEndOutside;
    EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
    context->beginEnd = kBeginEndInside;
    swapHint(0, 0, 4, 4);
    context->beginEnd = kBeginEndOutside;
    EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
}

}  // namespace
