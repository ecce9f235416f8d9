// The transform-feedback entries as the GL ES 3.2 and GL 4.5 core
// applications call them through libgbm and EGL: the begin checks in their
// order (GL ES first refuses a mapped transform-feedback buffer), end,
// pause and resume by the object's state, binding and deleting names, the
// capture list's checks, the varying query of a missing program and the
// draws' mode rule.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>

#include "gl/context/gl_context.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

GLenum error() { return glProcOf<PFNGLGETERRORPROC>("glGetError")(); }
GLint binding() {
    GLint v = -1;
    glProcOf<PFNGLGETINTEGERVPROC>("glGetIntegerv")(GL_TRANSFORM_FEEDBACK_BINDING, &v);
    return v;
}

class TransformFeedbackEntries : public dritest::EglSessionTest {
protected:
    GLContext* use(const dritest::EglApi& api) {
        if (!session->makeCurrent(api)) return nullptr;
        return EglSession::current();
    }
    static TransformFeedbackObject* current(GLContext* context) { return context->modules.transformFeedback->bound; }
};

bool es(const dritest::EglApi* api) { return api == &dritest::kEglEs32; }

// One call on a fresh context after an optional set-up that may put the
// current object in a state; the error in each set.
TEST_F(TransformFeedbackEntries, StateChecks) {
    struct Case {
        const char* what;
        uint8_t state;  // the current object's state bits before the call
        bool mappedBuffer;
        std::function<void()> call;
        GLenum es2, core;
    };
    auto begin = [](GLenum mode) { glProcOf<PFNGLBEGINTRANSFORMFEEDBACKPROC>("glBeginTransformFeedback")(mode); };
    auto end = [] { glProcOf<PFNGLENDTRANSFORMFEEDBACKPROC>("glEndTransformFeedback")(); };
    auto pause = [] { glProcOf<PFNGLPAUSETRANSFORMFEEDBACKPROC>("glPauseTransformFeedback")(); };
    auto resume = [] { glProcOf<PFNGLRESUMETRANSFORMFEEDBACKPROC>("glResumeTransformFeedback")(); };
    const Case cases[] = {
        {"begin with a strip", 0, false, [&] { begin(GL_TRIANGLE_STRIP); }, GL_INVALID_ENUM, GL_INVALID_ENUM},
        {"begin without a program", 0, false, [&] { begin(GL_POINTS); }, GL_INVALID_OPERATION, GL_INVALID_OPERATION},
        {"begin while active", kXfbActive, false, [&] { begin(GL_LINES); }, GL_INVALID_OPERATION, GL_INVALID_OPERATION},
        {"begin with a mapped buffer", 0, true, [&] { begin(GL_TRIANGLE_STRIP); }, GL_INVALID_OPERATION,
         GL_INVALID_ENUM},
        {"end while inactive", 0, false, end, GL_INVALID_OPERATION, GL_INVALID_OPERATION},
        {"end with a mapped buffer", kXfbActive, true, end, GL_INVALID_OPERATION, GL_NO_ERROR},
        {"end while active", kXfbActive, false, end, GL_NO_ERROR, GL_NO_ERROR},
        {"pause while inactive", 0, false, pause, GL_INVALID_OPERATION, GL_INVALID_OPERATION},
        {"pause twice", kXfbActive | kXfbPaused, false, pause, GL_INVALID_OPERATION, GL_INVALID_OPERATION},
        {"pause while active", kXfbActive, false, pause, GL_NO_ERROR, GL_NO_ERROR},
        {"resume unpaused", kXfbActive, false, resume, GL_INVALID_OPERATION, GL_INVALID_OPERATION},
        {"resume paused, same program", kXfbActive | kXfbPaused, false, resume, GL_NO_ERROR, GL_NO_ERROR},
        {"resume with a mapped buffer", kXfbActive | kXfbPaused, true, resume, GL_INVALID_OPERATION, GL_NO_ERROR},
    };
    for (const dritest::EglApi* api : {&dritest::kEglEs32, &dritest::kEglCore45}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << api->what << ": " << c.what);
            GLContext* context = use(*api);
            ASSERT_NE(context, nullptr);
            TransformFeedbackObject* object = current(context);
            ASSERT_NE(object, nullptr);
            object->head.state = c.state;
            object->active = c.state & kXfbActive;
            BufferObject mapped{};
            mapped.mapped = 1;
            BufferBinding& point = context->modules.buffers->bindings[kBufferTransformFeedback];
            const BufferBinding saved = point;
            if (c.mappedBuffer) point = BufferBinding{9, &mapped};
            c.call();
            point = saved;
            const GLenum want = es(api) ? c.es2 : c.core;
            EXPECT_EQ(error(), want);
            if (want != GL_NO_ERROR) {
                EXPECT_EQ(object->head.state, c.state) << "a refused call changes nothing";
            }
            object->head.state = 0;
            object->active = 0;
        }
    }
}

// Names: generated names bind (the object made then), a name never
// generated is refused (the core set whatever the checks), and an active
// object cannot be left or deleted.
TEST_F(TransformFeedbackEntries, NamesAndBinding) {
    auto gen = glProcOf<PFNGLGENTRANSFORMFEEDBACKSPROC>("glGenTransformFeedbacks");
    auto del = glProcOf<PFNGLDELETETRANSFORMFEEDBACKSPROC>("glDeleteTransformFeedbacks");
    auto is = glProcOf<PFNGLISTRANSFORMFEEDBACKPROC>("glIsTransformFeedback");
    auto bind = glProcOf<PFNGLBINDTRANSFORMFEEDBACKPROC>("glBindTransformFeedback");
    for (const dritest::EglApi* api : {&dritest::kEglEs32, &dritest::kEglCore45}) {
        SCOPED_TRACE(api->what);
        GLContext* context = use(*api);
        ASSERT_NE(context, nullptr);
        GLuint ids[2] = {};
        gen(2, ids);
        gen(-1, ids);
        EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
        EXPECT_EQ(is(ids[0]), GLboolean(GL_FALSE)) << "no object before the first bind";
        bind(GL_TRANSFORM_FEEDBACK, ids[0]);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(binding(), GLint(ids[0]));
        EXPECT_EQ(is(ids[0]), GLboolean(GL_TRUE));
        bind(GL_TRANSFORM_FEEDBACK_BUFFER, ids[1]);
        EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
        bind(GL_TRANSFORM_FEEDBACK, ids[1] + 50);
        EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));

        // While recording, even the bound name is refused: the activity is
        // checked before the name.
        current(context)->head.state = kXfbActive;
        bind(GL_TRANSFORM_FEEDBACK, ids[0]);
        EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
        bind(GL_TRANSFORM_FEEDBACK, ids[1]);
        EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
        del(2, ids);
        EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(is(ids[0]), GLboolean(GL_TRUE));
        current(context)->head.state = kXfbActive | kXfbPaused;
        bind(GL_TRANSFORM_FEEDBACK, ids[1]);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR)) << "a paused object may be left";
        EXPECT_EQ(binding(), GLint(ids[1]));
        bind(GL_TRANSFORM_FEEDBACK, 0);
        del(1, ids + 1);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(is(ids[1]), GLboolean(GL_FALSE));
        del(-1, ids);
        EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
        del(1, nullptr);
        EXPECT_EQ(error(), GLenum(GL_NO_ERROR));

        // Unchecked, GL ES binds a name it never generated; the core set
        // refuses it all the same.
        context->validateArguments = 0;
        bind(GL_TRANSFORM_FEEDBACK, 900);
        context->validateArguments = 1;
        EXPECT_EQ(error(), es(api) ? GLenum(GL_NO_ERROR) : GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(binding(), es(api) ? 900 : 0);
        bind(GL_TRANSFORM_FEEDBACK, 0);
    }
}

// The capture list's checks, and the draws: the core set refuses the quad
// and polygon modes whatever the checks; GL ES leaves every check to the
// draw path.
TEST_F(TransformFeedbackEntries, VaryingsAndDraws) {
    auto varyings = glProcOf<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>("glTransformFeedbackVaryings");
    auto draw = glProcOf<PFNGLDRAWTRANSFORMFEEDBACKPROC>("glDrawTransformFeedback");
    const GLchar* names[5] = {"a", "b", "c", "d", "e"};
    for (const dritest::EglApi* api : {&dritest::kEglEs32, &dritest::kEglCore45}) {
        SCOPED_TRACE(api->what);
        GLContext* context = use(*api);
        ASSERT_NE(context, nullptr);
        varyings(1, -1, names, GL_INTERLEAVED_ATTRIBS);
        EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
        varyings(1, 1, names, GL_RGBA);
        EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
        varyings(1, GLsizei(context->limits.maxTransformFeedbackSeparateAttribs + 1), names, GL_SEPARATE_ATTRIBS);
        EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
        varyings(4321, 1, names, GL_INTERLEAVED_ATTRIBS);
        EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE)) << "no such program";
        GLsizei length = -1, size = -1;
        GLenum type = 0;
        GLchar name[8] = "x";
        glProcOf<PFNGLGETTRANSFORMFEEDBACKVARYINGPROC>("glGetTransformFeedbackVarying")(4321, 0, sizeof name, &length,
                                                                                        &size, &type, name);
        EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
        EXPECT_EQ(length, -1);
        EXPECT_STREQ(name, "x");

        context->validateArguments = 0;
        draw(GL_QUADS, 0);
        context->validateArguments = 1;
        EXPECT_EQ(error(), es(api) ? GLenum(GL_NO_ERROR) : GLenum(GL_INVALID_OPERATION));
        draw(GL_POINTS, 0);
        EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION)) << "nothing recorded yet";
    }
    ASSERT_NE(use(dritest::kEglCore45), nullptr);
    const GLuint shader = glProcOf<PFNGLCREATESHADERPROC>("glCreateShader")(GL_VERTEX_SHADER);
    varyings(shader, 1, names, GL_INTERLEAVED_ATTRIBS);
    EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION)) << "a shader is no program";
}

}  // namespace
