// Transform-feedback objects with recording hooks: the objects every
// context makes, binding and deletion of the current object in hook order,
// the capture state and its queries.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "gl/dri/gl_error.h"
#include "gl/objects/transform_feedback_object.h"
#include "tests/gl/objects/framebuffer_fixture.h"

namespace {

using fbtest::FramebufferObjectTest;

std::vector<std::string>* g_xfbCalls = nullptr;

void recBindXfb(GLContext*, TransformFeedbackObject* object) {
    object->hardware = object;  // any record, made at the first bind
    if (g_xfbCalls) g_xfbCalls->push_back("Bind " + std::to_string(object->head.name));
}
void recDeleteXfb(GLContext*, TransformFeedbackObject* object) {
    if (g_xfbCalls) g_xfbCalls->push_back("Delete " + std::to_string(object->head.name));
}
intptr_t recPause(GLContext*) {
    if (g_xfbCalls) g_xfbCalls->push_back("Pause");
    return 0;
}

class TransformFeedbackObjectTest : public FramebufferObjectTest {
protected:
    void SetUp() override {
        FramebufferObjectTest::SetUp();
        g_xfbCalls = &log;
    }
    void TearDown() override {
        FramebufferObjectTest::TearDown();
        g_xfbCalls = nullptr;
    }
    GLContext* makeRecording() {
        GLContext* gl = make();
        if (!gl) return nullptr;
        gl->hooks.BindTransformFeedback = recBindXfb;
        gl->hooks.DeleteTransformFeedback = recDeleteXfb;
        gl->hooks.PauseTransformFeedback = recPause;
        return gl;
    }
    static TransformFeedbackObject* current(GLContext* gl) { return gl->modules.transformFeedback->bound; }
    std::vector<std::string> log;
};

TEST_F(TransformFeedbackObjectTest, EveryContextHasObjectsOneAndTwo) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    EXPECT_TRUE(implIsTransformFeedback(gl, 1));
    EXPECT_TRUE(implIsTransformFeedback(gl, 2));
    EXPECT_FALSE(implIsTransformFeedback(gl, 0));
    uint32_t id = 0;
    implGenTransformFeedbacks(gl, 1, &id);
    EXPECT_EQ(id, 3u);
    EXPECT_FALSE(implIsTransformFeedback(gl, 3));  // a name only until bound
    EXPECT_EQ(current(gl)->head.name, 0u);
}

TEST_F(TransformFeedbackObjectTest, DeletingTheCurrentObjectRebindsTheDefaultFirst) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    uint32_t id = 0;
    implGenTransformFeedbacks(gl, 1, &id);
    implBindTransformFeedback(gl, GL_TRANSFORM_FEEDBACK, id, current(gl), nullptr);
    ASSERT_EQ(current(gl)->head.name, id);
    EXPECT_EQ(current(gl)->referenceCount, 1u);
    implBindTransformFeedback(gl, GL_TRANSFORM_FEEDBACK, id, current(gl), nullptr);  // again: nothing
    implDeleteTransformFeedbacks(gl, 1, &id);
    const std::vector<std::string> expected = {"Bind " + std::to_string(id), "Bind 0", "Delete " + std::to_string(id)};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(current(gl)->head.name, 0u);
    EXPECT_FALSE(implIsTransformFeedback(gl, id));
    uint32_t again = 0;
    implGenTransformFeedbacks(gl, 1, &again);
    EXPECT_EQ(again, id);  // the name is free again
}

TEST_F(TransformFeedbackObjectTest, CaptureStateAndQueries) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    TransformFeedbackObject* xfb = current(gl);
    int32_t active = -1, paused = -1;
    implBeginTransformFeedback(gl, GL_TRIANGLES, xfb, nullptr);
    implPauseTransformFeedback(gl, xfb);
    implGetTransformFeedbackiv(gl, 0, GL_TRANSFORM_FEEDBACK_ACTIVE, &active, xfb);
    implGetTransformFeedbackiv(gl, 0, GL_TRANSFORM_FEEDBACK_PAUSED, &paused, xfb);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(paused, 1);
    implResumeTransformFeedback(gl, xfb);
    implEndTransformFeedback(gl, xfb);
    EXPECT_EQ(xfb->state, kXfbEnded);
    implGetTransformFeedbackiv(gl, 0, GL_TRANSFORM_FEEDBACK_ACTIVE, &active, xfb);
    EXPECT_EQ(active, 0);

    // A whole-buffer binding reports size 0.
    xfb->bindings[1].name = 9;
    xfb->bindings[1].offset = 16;
    xfb->bindings[1].size = -1;
    struct Case {
        uint32_t pname;
        int64_t value;
    } cases[] = {
        {GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 9},
        {GL_TRANSFORM_FEEDBACK_BUFFER_START, 16},
        {GL_TRANSFORM_FEEDBACK_BUFFER_SIZE, 0},
    };
    for (const Case& c : cases) {
        int64_t value = -5;
        implGetTransformFeedbacki64_v(gl, 0, c.pname, 1, &value, xfb);
        EXPECT_EQ(value, c.value) << std::hex << c.pname;
    }
    int64_t untouched = -5;
    implGetTransformFeedbacki64_v(gl, 0, GL_TRANSFORM_FEEDBACK_BUFFER_SIZE, kTransformFeedbackBufferSlots, &untouched,
                                  xfb);
    EXPECT_EQ(untouched, -5);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
}

}  // namespace
