// glClearColor and glGetError by name in each kind of context: the entry
// points do the core and GL ES entries' work in place, and every other
// set's entry (the compatibility one that mirrors its mark to the software
// set, a display list's compile entry) is still the one that runs.
#include <GL/glcorearb.h>

#include <cstring>

#include "gl/context/state_dirty.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

using NewListFn = void (*)(GLuint, GLenum);
using EndListFn = void (*)();
using CallListFn = void (*)(GLuint);

struct Gl {
    GL_PROC(PFNGLCLEARCOLORPROC, glClearColor);
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLENABLEPROC, glEnable);
};

class InPlaceEntriesEgl : public dritest::EglSessionTest {
protected:
    static void clearMarks(GLContext* context) {
        context->hwDirty.groups &= ~uint32_t(DIRTY_CLEAR_VALUES);
        context->hwDirty.clearBits = 0;
        context->swDirty.groups &= ~uint32_t(DIRTY_CLEAR_VALUES);
        context->swDirty.clearBits = 0;
    }
    static void expectColour(const GLContext* context, const float (&colour)[4], const char* what) {
        EXPECT_EQ(memcmp(context->state.colorBuffer.clearColor, colour, sizeof colour), 0) << what;
    }
};

TEST_F(InPlaceEntriesEgl, TheClearColourAndTheErrorInEveryKindOfContext) {
    struct Kind {
        const dritest::EglApi* api;
        bool mirrors;  // the mark goes to the software set too
    };
    const Kind kinds[] = {
        {&dritest::kEglCore45, false},
        {&dritest::kEglEs32, false},
        {&dritest::kEglEs11, false},
        {&dritest::kEglCompat, true},
    };
    for (const Kind& k : kinds) {
        ASSERT_TRUE(session->makeCurrent(*k.api)) << k.api->what;
        GLContext* context = EglSession::current();
        ASSERT_NE(context, nullptr) << k.api->what;
        Gl gl;
        clearMarks(context);
        const uint64_t serial = context->callSerial;
        gl.glClearColor(0.25f, 0.5f, -0.75f, 2.0f);
        expectColour(context, {0.25f, 0.5f, -0.75f, 2.0f}, k.api->what);
        // Work done in place changes nothing a draw reads, so it leaves the
        // serial the clean-draw test reads; a jump to an entry counts.
        EXPECT_EQ(context->callSerial, serial + (k.mirrors ? 1 : 0)) << k.api->what << ": the call's count";
        EXPECT_TRUE(context->hwDirty.groups & DIRTY_CLEAR_VALUES) << k.api->what;
        EXPECT_EQ(context->hwDirty.clearBits, uint8_t(CLEAR_COLOR)) << k.api->what;
        EXPECT_EQ(bool(context->swDirty.groups & DIRTY_CLEAR_VALUES), k.mirrors) << k.api->what;
        EXPECT_EQ(context->swDirty.clearBits, k.mirrors ? uint8_t(CLEAR_COLOR) : uint8_t(0)) << k.api->what;

        gl.glEnable(0xFFFF);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM)) << k.api->what;
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR)) << k.api->what;
    }
}

TEST_F(InPlaceEntriesEgl, AListBeingCompiledKeepsTheClearColourForItsCall) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    GLContext* context = EglSession::current();
    ASSERT_NE(context, nullptr);
    Gl gl;
    auto newList = dritest::glProcOf<NewListFn>("glNewList");
    auto endList = dritest::glProcOf<EndListFn>("glEndList");
    auto callList = dritest::glProcOf<CallListFn>("glCallList");
    ASSERT_TRUE(newList && endList && callList);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    newList(1, 0x1300);  // GL_COMPILE
    gl.glClearColor(0.5f, 0.25f, 0.125f, 1.0f);
    expectColour(context, {0.0f, 0.0f, 0.0f, 0.0f}, "compiled, not run");
    endList();
    callList(1);
    expectColour(context, {0.5f, 0.25f, 0.125f, 1.0f}, "run by the list");
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
