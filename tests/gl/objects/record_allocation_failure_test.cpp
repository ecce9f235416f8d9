// Records that cannot be allocated: binding a framebuffer, renderbuffer or
// transform-feedback name whose record cannot be made, and a capture list
// whose copies cannot be made, record GL_OUT_OF_MEMORY and leave the
// bindings and the program as they were; the same step with memory works.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>

#include "gl/dri/gl_error.h"
#include "gl/objects/query_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_object.h"
#include "gl/state/state_queries.h"
#include "platform/heapfault/calloc_fault.h"
#include "tests/gl/objects/framebuffer_fixture.h"

namespace {

using fbtest::FramebufferObjectTest;

class RecordAllocationFailure : public FramebufferObjectTest {
protected:
    void TearDown() override {
        vantaCallocFailAt(0);
        FramebufferObjectTest::TearDown();
    }
};

TEST_F(RecordAllocationFailure, BindingKeepsTheOldRecord) {
    struct Case {
        const char* what;
        std::function<uint32_t(GLContext*)> name;  // a name without a record
        std::function<void(GLContext*, uint32_t)> bind;
        std::function<uint32_t(GLContext*)> bound;  // the name bound now
    } cases[] = {
        {"framebuffer", genFramebuffer, [](GLContext* gl, uint32_t n) { implBindFramebuffer(gl, GL_FRAMEBUFFER, n); },
         [](GLContext* gl) { return draw(gl)->head.name + read(gl)->head.name; }},
        {"renderbuffer",
         [](GLContext* gl) {
             uint32_t n = 0;
             implGenRenderbuffers(gl, 1, &n);
             return n;
         },
         [](GLContext* gl, uint32_t n) { implBindRenderbuffer(gl, GL_RENDERBUFFER, n); },
         [](GLContext* gl) { return gl->modules.framebuffers->boundRenderbuffer->head.name; }},
        {"transform feedback",
         [](GLContext* gl) {
             uint32_t n = 0;
             implGenTransformFeedbacks(gl, 1, &n);
             return n;
         },
         [](GLContext* gl, uint32_t n) {
             TransformFeedbackObject* current = gl->modules.transformFeedback->bound;
             implBindTransformFeedback(gl, GL_TRANSFORM_FEEDBACK, n, current, nullptr);
         },
         [](GLContext* gl) { return gl->modules.transformFeedback->bound->head.name; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLContext* gl = make();
        ASSERT_NE(gl, nullptr);
        const uint32_t name = c.name(gl);
        calls.clear();
        vantaCallocFailAt(1);
        c.bind(gl, name);
        EXPECT_TRUE(vantaCallocFailed());
        EXPECT_EQ(glTakeError(gl), kGLOutOfMemory);
        EXPECT_EQ(c.bound(gl), 0u) << "the binding stays";
        EXPECT_TRUE(calls.empty()) << "no hook hears of a record that was not made";
        vantaCallocFailAt(0);
        c.bind(gl, name);
        EXPECT_EQ(glTakeError(gl), kGLNoError);
        EXPECT_NE(c.bound(gl), 0u) << "with memory the name binds";
    }
}

TEST_F(RecordAllocationFailure, ACaptureListThatCannotBeCopiedKeepsTheOldOne) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    ProgramObject* program = programLookup(gl, implCreateProgram(gl));
    ASSERT_NE(program, nullptr);
    const char* kept[] = {"kept"};
    implTransformFeedbackVaryings(gl, 0, 1, kept, GL_INTERLEAVED_ATTRIBS, program);
    const char* wanted[] = {"a", "b"};
    // The skip array, then the array of copies.
    for (uint32_t nth : {1u, 2u}) {
        vantaCallocFailAt(nth);
        implTransformFeedbackVaryings(gl, 0, 2, wanted, GL_SEPARATE_ATTRIBS, program);
        EXPECT_TRUE(vantaCallocFailed()) << nth;
        EXPECT_EQ(glTakeError(gl), kGLOutOfMemory) << nth;
        ASSERT_EQ(program->linkInfo->xfbVaryingCount, 1u);
        EXPECT_STREQ(program->linkInfo->xfbVaryingNames[0], "kept");
        EXPECT_EQ(program->linkInfo->xfbBufferMode, GLenum(GL_INTERLEAVED_ATTRIBS));
    }
}

// The timestamp query's own query object is made at the first GL_TIMESTAMP
// query: without memory for it nothing is read or written.
TEST_F(RecordAllocationFailure, TimestampWithoutItsQueryObject) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    int64_t time = -7;
    vantaCallocFailAt(1);
    implGetInteger64v(gl, GL_TIMESTAMP, &time);
    EXPECT_TRUE(vantaCallocFailed());
    EXPECT_EQ(glTakeError(gl), kGLOutOfMemory);
    EXPECT_EQ(time, -7);
    EXPECT_EQ(gl->modules.queries->timestamp, nullptr);
    vantaCallocFailAt(0);
    implGetInteger64v(gl, GL_TIMESTAMP, &time);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    EXPECT_NE(gl->modules.queries->timestamp, nullptr);
    EXPECT_GE(time, 0);
}

}  // namespace
