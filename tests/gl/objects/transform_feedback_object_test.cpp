// Transform-feedback objects with recording hooks: the objects every
// context makes, binding and deletion of the current object in hook order,
// the capture state and its queries, the program's capture list and the
// draw of what an object captured.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/gl_error.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_object.h"
#include "gl/state/draw_submit.h"
#include "tests/gl/objects/framebuffer_fixture.h"
#include "gl/shader/transform_feedback_object.h"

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
        // The objects' records here are stand-ins the chip side cannot read.
        gl->hooks.BeginTransformFeedback = nullptr;
        gl->hooks.EndTransformFeedback = nullptr;
        gl->hooks.ResumeTransformFeedback = nullptr;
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
    // The draw checks see the capture: points drawn into a triangle capture
    // are refused until it pauses.
    gl->drawPrimitive = GL_POINTS;
    EXPECT_EQ(checkTransformFeedbackMode(gl), 0);
    EXPECT_EQ(glTakeError(gl), kGLInvalidOperation);
    implPauseTransformFeedback(gl, xfb);
    EXPECT_EQ(checkTransformFeedbackMode(gl), 1);
    implGetTransformFeedbackiv(gl, 0, GL_TRANSFORM_FEEDBACK_ACTIVE, &active, xfb);
    implGetTransformFeedbackiv(gl, 0, GL_TRANSFORM_FEEDBACK_PAUSED, &paused, xfb);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(paused, 1);
    implResumeTransformFeedback(gl, xfb);
    implEndTransformFeedback(gl, xfb);
    EXPECT_EQ(xfb->head.state, kXfbEnded);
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

TEST_F(TransformFeedbackObjectTest, BeginAndEndCountTheProgramsUses) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    ProgramObject* program = programLookup(gl, implCreateProgram(gl));
    ASSERT_NE(program, nullptr);
    TransformFeedbackObject* xfb = current(gl);
    implBeginTransformFeedback(gl, GL_POINTS, xfb, program);
    EXPECT_EQ(xfb->program, program);
    EXPECT_EQ(program->linkInfo->xfbActiveCount, 1u);
    implEndTransformFeedback(gl, xfb);
    EXPECT_EQ(xfb->program, nullptr);
    EXPECT_EQ(program->linkInfo->xfbActiveCount, 0u);
}

TEST_F(TransformFeedbackObjectTest, VaryingsRecordTrailingSkipsPerBuffer) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    ProgramObject* program = programLookup(gl, implCreateProgram(gl));
    ASSERT_NE(program, nullptr);
    ProgramLinkInfo* info = program->linkInfo;
    ASSERT_EQ(gl->limits.maxTransformFeedbackBuffers, 4u);
    const std::vector<const char*> kept = {"kept", "gl_SkipComponents1"};
    implTransformFeedbackVaryings(gl, 0, int32_t(kept.size()), kept.data(), GL_INTERLEAVED_ATTRIBS, program);
    ASSERT_EQ(glTakeError(gl), kGLNoError);

    struct Case {
        const char* what;
        std::vector<const char*> names;
        uint32_t mode;
        uint32_t error;
        std::vector<int32_t> skips;  // of a stored list
    } cases[] = {
        {"skip, next buffer",
         {"a", "gl_SkipComponents2", "gl_NextBuffer", "b"},
         GL_INTERLEAVED_ATTRIBS,
         kGLNoError,
         {8, 0, 0, 0}},
        {"skips add up at the end",
         {"a", "gl_SkipComponents3", "gl_SkipComponents1"},
         GL_INTERLEAVED_ATTRIBS,
         kGLNoError,
         {16, 0, 0, 0}},
        {"a varying after a skip ends it",
         {"gl_SkipComponents4", "a", "gl_NextBuffer", "gl_SkipComponents1"},
         GL_INTERLEAVED_ATTRIBS,
         kGLNoError,
         {0, 4, 0, 0}},
        {"the last buffer",
         {"a", "gl_NextBuffer", "b", "gl_NextBuffer", "c", "gl_NextBuffer", "gl_SkipComponents2"},
         GL_INTERLEAVED_ATTRIBS,
         kGLNoError,
         {0, 0, 0, 8}},
        {"a fifth buffer",
         {"a", "gl_NextBuffer", "b", "gl_NextBuffer", "c", "gl_NextBuffer", "d", "gl_NextBuffer"},
         GL_INTERLEAVED_ATTRIBS,
         kGLInvalidOperation,
         {}},
        {"a skip in separate mode", {"a", "gl_SkipComponents2"}, GL_SEPARATE_ATTRIBS, kGLInvalidOperation, {}},
        {"a buffer marker in separate mode", {"a", "gl_NextBuffer"}, GL_SEPARATE_ATTRIBS, kGLInvalidOperation, {}},
        {"separate varyings", {"a", "b"}, GL_SEPARATE_ATTRIBS, kGLNoError, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        implTransformFeedbackVaryings(gl, 0, int32_t(kept.size()), kept.data(), GL_INTERLEAVED_ATTRIBS, program);
        implTransformFeedbackVaryings(gl, 0, int32_t(c.names.size()), c.names.data(), c.mode, program);
        EXPECT_EQ(glTakeError(gl), c.error);
        const std::vector<const char*>& stored = c.error == kGLNoError ? c.names : kept;
        ASSERT_EQ(info->xfbVaryingCount, stored.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            EXPECT_STREQ(info->xfbVaryingNames[i], stored[i]);
            EXPECT_NE(info->xfbVaryingNames[i], stored[i]) << "a copy";
        }
        EXPECT_EQ(info->xfbBufferMode, c.error == kGLNoError ? c.mode : GLenum(GL_INTERLEAVED_ATTRIBS));
        if (c.error == kGLNoError)
            EXPECT_EQ(std::vector<int32_t>(info->xfbSkipSizes, info->xfbSkipSizes + 4), c.skips);
        else
            EXPECT_EQ(info->xfbSkipSizes[0], 4) << "the kept list's skips";
    }
}

struct DrawCall {
    GLenum mode;
    GLint first;
    GLsizei count, instances;
    TransformFeedbackObject* source;
    uint32_t stream;
};
GLContext* g_drawContext = nullptr;
std::vector<DrawCall>* g_draws = nullptr;

void GLAPIENTRY recordInstancedDraw(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    const TransformFeedbackState* state = g_drawContext->modules.transformFeedback;
    g_draws->push_back({mode, first, count, instances, state->drawSource, state->drawSourceStream});
}

TEST_F(TransformFeedbackObjectTest, DrawingWhatWasCapturedChecksTheObjectAndNamesTheSource) {
    GLContext* gl = makeRecording();
    ASSERT_NE(gl, nullptr);
    std::vector<DrawCall> draws;
    g_drawContext = gl;
    g_draws = &draws;
    gl->dispatch.dispatchCore.slots[glslot::glDrawArraysInstancedARB] =
        reinterpret_cast<DispatchEntry>(&recordInstancedDraw);

    uint32_t ids[2] = {};
    implGenTransformFeedbacks(gl, 2, ids);
    const uint32_t unbound = ids[0], begun = ids[1];
    implBindTransformFeedback(gl, GL_TRANSFORM_FEEDBACK, begun, current(gl), nullptr);
    implBeginTransformFeedback(gl, GL_POINTS, current(gl), nullptr);
    struct Case {
        const char* what;
        uint32_t id, stream;
        uint32_t error;
    } refused[] = {
        {"a stream past the limit", 0, gl->limits.maxVertexStreams, kGLInvalidValue},
        {"a name never generated", 77, 0, kGLInvalidValue},
        // A generated name is no object to draw from until it is bound.
        {"a name without an object", unbound, 0, kGLInvalidValue},
        {"an object never ended", begun, 0, kGLInvalidOperation},
        {"the default object, never ended", 0, 0, kGLInvalidOperation},
    };
    for (const Case& c : refused) {
        drawTransformFeedback(gl, GL_TRIANGLES, c.id, c.stream, 1);
        EXPECT_EQ(glTakeError(gl), c.error) << c.what;
    }
    EXPECT_TRUE(draws.empty());

    TransformFeedbackObject* object = current(gl);
    implEndTransformFeedback(gl, object);
    // Without the hardware record there is no count to draw: refused, with
    // GL_INVALID_OPERATION while arguments are checked.
    void* record = object->hardware;
    object->hardware = nullptr;
    for (uint8_t checking : {1, 0}) {
        gl->validateArguments = checking;
        drawTransformFeedback(gl, GL_TRIANGLES, begun, 0, 1);
        EXPECT_EQ(glTakeError(gl), checking ? kGLInvalidOperation : kGLNoError) << int(checking);
    }
    gl->validateArguments = 1;
    EXPECT_TRUE(draws.empty());
    object->hardware = record;
    drawTransformFeedback(gl, GL_TRIANGLES, begun, 2, 3);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].mode, GLenum(GL_TRIANGLES));
    EXPECT_EQ(draws[0].first, 0);
    EXPECT_EQ(draws[0].count, 4);
    EXPECT_EQ(draws[0].instances, 3);
    EXPECT_EQ(draws[0].source, object);
    EXPECT_EQ(draws[0].stream, 2u);
    EXPECT_EQ(gl->modules.transformFeedback->drawSource, nullptr) << "only for the length of the draw";

    // Without argument checks an id without an object draws nothing.
    gl->validateArguments = 0;
    drawTransformFeedback(gl, GL_TRIANGLES, 77, 0, 1);
    gl->validateArguments = 1;
    EXPECT_EQ(draws.size(), 1u);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
    g_draws = nullptr;
    g_drawContext = nullptr;
    // The context goes with the named object still current: its teardown
    // must free it (the leak check sees one that is only marked).
}

}  // namespace
