// Render modes, selection and feedback through libgbm and EGL in a
// compatibility context: the hit records glRenderMode counts and the words
// they leave in the application's buffer, the name-stack errors, feedback
// values from glPassThrough, and buffers never written past their size.
// Hits are reported the way the rasterizer reports them.
#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "gl/dri/gl_context.h"
#include "gl/fixedfunc/selection_feedback.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

// Legacy commands have no function-pointer types in the headers.
struct Gl {
    using GetPointerv = void (*)(GLenum, void**);
    using RenderModeFn = GLint (*)(GLenum);
    using SelectBuffer = void (*)(GLsizei, GLuint*);
    using FeedbackBuffer = void (*)(GLsizei, GLenum, GLfloat*);
    using PassThrough = void (*)(GLfloat);
    using NoArgument = void (*)();
    using NameArgument = void (*)(GLuint);
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGETINTEGERVPROC, glGetIntegerv);
    GL_PROC(GetPointerv, glGetPointerv);
    GL_PROC(RenderModeFn, glRenderMode);
    GL_PROC(SelectBuffer, glSelectBuffer);
    GL_PROC(FeedbackBuffer, glFeedbackBuffer);
    GL_PROC(PassThrough, glPassThrough);
    GL_PROC(NoArgument, glInitNames);
    GL_PROC(NameArgument, glLoadName);
    GL_PROC(NameArgument, glPushName);
    GL_PROC(NoArgument, glPopName);
};

constexpr uint32_t kUnwritten = 0xDEADBEEF;

class RenderMode : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        gl = Gl();
    }
    GLint integer(GLenum pname) {
        GLint value = -1;
        gl.glGetIntegerv(pname, &value);
        return value;
    }
    GLContext* context = nullptr;
    Gl gl;
};

TEST_F(RenderMode, HitRecordsFillTheSelectionBuffer) {
    std::vector<GLuint> words(16, kUnwritten);
    gl.glSelectBuffer(12, words.data());
    EXPECT_EQ(gl.glRenderMode(GL_SELECT), 0);
    EXPECT_EQ(integer(GL_RENDER_MODE), GL_SELECT);
    gl.glInitNames();
    gl.glPushName(7);
    gl.glPushName(9);
    selectRecordHitDepth(context, 0.5f);
    selectRecordHitDepth(context, 1.0f);
    gl.glLoadName(11);  // writes the pending hit first: names 7, 9
    selectRecordHitDepth(context, 0.0f);
    EXPECT_EQ(integer(GL_NAME_STACK_DEPTH), 2);
    EXPECT_EQ(gl.glRenderMode(GL_RENDER), 2);  // the pending hit is written on the way out
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<GLuint> expected = {2, 0x80000000u, 0xFFFFFFFFu, 7, 9, 2, 0, 0, 7, 11, kUnwritten, kUnwritten};
    EXPECT_EQ(std::vector<GLuint>(words.begin(), words.begin() + 12), expected);

    // A record that does not fit: the words that fit, overflow, -1.
    std::vector<GLuint> small(8, kUnwritten);
    gl.glSelectBuffer(4, small.data());
    gl.glRenderMode(GL_SELECT);
    gl.glInitNames();
    gl.glPushName(1);
    gl.glPushName(2);
    selectRecordHitDepth(context, 0.0f);
    EXPECT_EQ(gl.glRenderMode(GL_RENDER), -1);
    EXPECT_EQ(small, (std::vector<GLuint>{2, 0, 0, 1, kUnwritten, kUnwritten, kUnwritten, kUnwritten}));
    void* pointer = nullptr;
    gl.glGetPointerv(GL_SELECTION_BUFFER_POINTER, &pointer);
    EXPECT_EQ(pointer, small.data());
    EXPECT_EQ(integer(GL_SELECTION_BUFFER_SIZE), 4);
}

TEST_F(RenderMode, FeedbackValuesStopAtTheBufferSize) {
    std::vector<GLfloat> values(6, -1.0f);
    gl.glFeedbackBuffer(3, GL_3D, values.data());
    EXPECT_EQ(integer(GL_FEEDBACK_BUFFER_SIZE), 3);
    EXPECT_EQ(integer(GL_FEEDBACK_BUFFER_TYPE), GL_3D);
    gl.glPassThrough(5.0f);  // not in feedback mode: nothing
    EXPECT_EQ(gl.glRenderMode(GL_FEEDBACK), 0);
    gl.glPassThrough(5.0f);
    EXPECT_EQ(gl.glRenderMode(GL_RENDER), 2);
    EXPECT_EQ(values, (std::vector<GLfloat>{1792.0f, 5.0f, -1.0f, -1.0f, -1.0f, -1.0f}));
    gl.glRenderMode(GL_FEEDBACK);
    gl.glPassThrough(6.0f);
    gl.glPassThrough(7.0f);  // the token fits, its value does not
    EXPECT_EQ(gl.glRenderMode(GL_RENDER), -1);
    EXPECT_EQ(values, (std::vector<GLfloat>{1792.0f, 6.0f, 1792.0f, -1.0f, -1.0f, -1.0f}));
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderMode, RefusedCommandsChangeNothing) {
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    GLuint words[4];
    GLfloat values[4];
    const Case cases[] = {
        {"feedback mode without a buffer", [&] { EXPECT_EQ(gl.glRenderMode(GL_FEEDBACK), 0); }, GL_INVALID_OPERATION},
        {"select mode without a buffer", [&] { EXPECT_EQ(gl.glRenderMode(GL_SELECT), 0); }, GL_INVALID_OPERATION},
        {"no render mode", [&] { EXPECT_EQ(gl.glRenderMode(GL_POINT), 0); }, GL_INVALID_ENUM},
        {"pop of an empty stack", [&] { gl.glPopName(); }, GL_STACK_UNDERFLOW},
        {"load into an empty stack", [&] { gl.glLoadName(3); }, GL_INVALID_OPERATION},
        {"negative selection size", [&] { gl.glSelectBuffer(-1, words); }, GL_INVALID_VALUE},
        {"feedback type", [&] { gl.glFeedbackBuffer(4, 0x605, values); }, GL_INVALID_ENUM},
        {"negative feedback size", [&] { gl.glFeedbackBuffer(-1, GL_2D, values); }, GL_INVALID_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(gl.glGetError(), c.error);
        EXPECT_EQ(integer(GL_RENDER_MODE), GL_RENDER);
        EXPECT_EQ(integer(GL_SELECTION_BUFFER_SIZE), 0);
        EXPECT_EQ(integer(GL_FEEDBACK_BUFFER_SIZE), 0);
    }
    // After a refused switch the mode left is still rendering: 0.
    EXPECT_EQ(gl.glRenderMode(GL_RENDER), 0);

    // In selection mode the buffer cannot change; a full name stack
    // overflows the selection.
    gl.glSelectBuffer(4, words);
    gl.glRenderMode(GL_SELECT);
    gl.glSelectBuffer(2, words);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(integer(GL_SELECTION_BUFFER_SIZE), 4);
    for (uint32_t i = 0; i < context->limits.maxNameStackDepth; ++i) gl.glPushName(i);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    gl.glPushName(99);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_STACK_OVERFLOW));
    EXPECT_EQ(integer(GL_NAME_STACK_DEPTH), GLint(context->limits.maxNameStackDepth));
    EXPECT_EQ(gl.glRenderMode(GL_RENDER), -1);

    // Unchecked, the stack is never left below its base.
    context->validateArguments = 0;
    gl.glRenderMode(GL_SELECT);
    gl.glInitNames();
    gl.glPopName();
    gl.glLoadName(5);
    EXPECT_EQ(integer(GL_NAME_STACK_DEPTH), 0);
    gl.glRenderMode(GL_POINT);
    EXPECT_EQ(integer(GL_RENDER_MODE), GL_SELECT);
    gl.glRenderMode(GL_RENDER);
    context->validateArguments = 1;
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
