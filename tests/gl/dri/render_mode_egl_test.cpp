// Render modes, selection and feedback through libgbm and EGL in a
// compatibility context: the hit records glRenderMode counts and the words
// they leave in the application's buffer, the name-stack errors, feedback
// values from glPassThrough, and buffers never written past their size.
// Hits are reported the way the rasterizer reports them. Draws in
// selection and feedback go the capture path and leave the mode's count.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/context/gl_context.h"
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
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GL_PROC(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
    GL_PROC(decltype(&::glDrawArrays), glDrawArrays);
    GL_PROC(decltype(&::glDrawElements), glDrawElements);
    GL_PROC(PFNGLMULTIDRAWARRAYSPROC, glMultiDrawArrays);
    GL_PROC(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced);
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

// Draws of every kind in GL_FEEDBACK and GL_SELECT, the first draws of the
// window: each goes the capture path without an error, and leaving the
// mode answers a count, not an overflow. Back in GL_RENDER a draw still
// works.
class RenderModeDraws : public dritest::EglSessionTest {
protected:
    void TearDown() override {
        window.reset();
        dritest::EglSessionTest::TearDown();
    }
    std::unique_ptr<dritest::EglWindow> window;
};

TEST_F(RenderModeDraws, DrawsInFeedbackAndSelectionLeaveTheModeCount) {
    window = std::make_unique<dritest::EglWindow>(*session);
    ASSERT_TRUE(window->open(dritest::kEglCompat));
    Gl gl;
    const float vertices[12] = {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f};
    const GLushort indices[4] = {0, 1, 2, 3};
    const GLint firsts[2] = {0, 2};
    const GLsizei counts[2] = {2, 2};
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, vertices);
    gl.glEnableVertexAttribArray(0);
    ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));

    struct Draw {
        const char* what;
        std::function<void()> call;
    };
    const Draw draws[] = {
        {"points", [&] { gl.glDrawArrays(GL_POINTS, 0, 4); }},
        {"triangles", [&] { gl.glDrawArrays(GL_TRIANGLES, 0, 3); }},
        {"elements", [&] { gl.glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, indices); }},
        {"multi-draw", [&] { gl.glMultiDrawArrays(GL_LINES, firsts, counts, 2); }},
        {"instanced", [&] { gl.glDrawArraysInstanced(GL_POINTS, 0, 4, 3); }},
    };
    std::vector<GLfloat> values(64, -1.0f);
    std::vector<GLuint> words(64, kUnwritten);
    gl.glFeedbackBuffer(GLsizei(values.size()), GL_3D, values.data());
    gl.glSelectBuffer(GLsizei(words.size()), words.data());
    for (const GLenum mode : {GLenum(GL_FEEDBACK), GLenum(GL_SELECT)}) {
        for (const Draw& draw : draws) {
            SCOPED_TRACE(std::string(draw.what) + (mode == GL_FEEDBACK ? " in feedback" : " in selection"));
            EXPECT_EQ(gl.glRenderMode(mode), 0);
            draw.call();
            EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_GE(gl.glRenderMode(GL_RENDER), 0);
        }
    }
    gl.glDrawArrays(GL_POINTS, 0, 4);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
