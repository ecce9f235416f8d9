// Transform feedback on the chip, as a GL 4.5 core application drives it
// through libgbm and EGL: a program capturing its outputs into bound
// buffers, glBeginTransformFeedback, a draw, pause and resume, and the end.
// The GPU receives the stream-out block, the buffers' addresses with their
// allocations, write limits from the fullest buffer, the counter stores
// after the capture pass, and a resumed capture loads its write offsets from
// the counters. The program names its captured outputs with
// glTransformFeedbackVaryings before it links: "copy" (x y z w) in buffer
// 0 and "pair" (x y) in buffer 1.
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/services/mm.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"
#include "tests/gl/dri/vertex_array_procs.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;
using dritest::Words;

constexpr const char* kVertex =
    "#version 450 core\n"
    "layout(location = 0) in vec4 position;\n"
    "out vec4 copy;\n"
    "out vec2 pair;\n"
    "void main() { gl_Position = position; copy = position; pair = position.xy; }\n";
constexpr const char* kFragment =
    "#version 450 core\n"
    "layout(location = 0) out vec4 colour;\n"
    "void main() { colour = vec4(1.0); }\n";

struct Gl : dritest::VertexArrayProcs {
    PFNGLCREATESHADERPROC createShader = glProcOf<PFNGLCREATESHADERPROC>("glCreateShader");
    PFNGLSHADERSOURCEPROC shaderSource = glProcOf<PFNGLSHADERSOURCEPROC>("glShaderSource");
    PFNGLCOMPILESHADERPROC compileShader = glProcOf<PFNGLCOMPILESHADERPROC>("glCompileShader");
    PFNGLCREATEPROGRAMPROC createProgram = glProcOf<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    PFNGLATTACHSHADERPROC attachShader = glProcOf<PFNGLATTACHSHADERPROC>("glAttachShader");
    PFNGLLINKPROGRAMPROC linkProgram = glProcOf<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    PFNGLGETPROGRAMIVPROC getProgramiv = glProcOf<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    PFNGLUSEPROGRAMPROC useProgram = glProcOf<PFNGLUSEPROGRAMPROC>("glUseProgram");
    PFNGLTRANSFORMFEEDBACKVARYINGSPROC transformFeedbackVaryings =
        glProcOf<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>("glTransformFeedbackVaryings");
    PFNGLBINDBUFFERBASEPROC bindBufferBase = glProcOf<PFNGLBINDBUFFERBASEPROC>("glBindBufferBase");
    PFNGLBINDBUFFERRANGEPROC bindBufferRange = glProcOf<PFNGLBINDBUFFERRANGEPROC>("glBindBufferRange");
    PFNGLBEGINTRANSFORMFEEDBACKPROC begin = glProcOf<PFNGLBEGINTRANSFORMFEEDBACKPROC>("glBeginTransformFeedback");
    PFNGLENDTRANSFORMFEEDBACKPROC end = glProcOf<PFNGLENDTRANSFORMFEEDBACKPROC>("glEndTransformFeedback");
    PFNGLPAUSETRANSFORMFEEDBACKPROC pause = glProcOf<PFNGLPAUSETRANSFORMFEEDBACKPROC>("glPauseTransformFeedback");
    PFNGLRESUMETRANSFORMFEEDBACKPROC resume = glProcOf<PFNGLRESUMETRANSFORMFEEDBACKPROC>("glResumeTransformFeedback");
    PFNGLFINISHPROC finish = glProcOf<PFNGLFINISHPROC>("glFinish");
    PFNGLENABLEPROC enable = glProcOf<PFNGLENABLEPROC>("glEnable");
    PFNGLDISABLEPROC disable = glProcOf<PFNGLDISABLEPROC>("glDisable");
    PFNGLGETBUFFERSUBDATAPROC getBufferSubData = glProcOf<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
    PFNGLDRAWELEMENTSPROC drawElements = glProcOf<PFNGLDRAWELEMENTSPROC>("glDrawElements");
    PFNGLPROVOKINGVERTEXPROC provokingVertex = glProcOf<PFNGLPROVOKINGVERTEXPROC>("glProvokingVertex");

    GLuint shader(GLenum type, const char* text) const {
        const GLuint s = createShader(type);
        shaderSource(s, 1, &text, nullptr);
        compileShader(s);
        return s;
    }
    // The pair linked, capturing "copy" and "pair" in separate buffers.
    GLuint program() const {
        const GLuint p = createProgram();
        attachShader(p, shader(GL_VERTEX_SHADER, kVertex));
        attachShader(p, shader(GL_FRAGMENT_SHADER, kFragment));
        const char* const captured[] = {"copy", "pair"};
        transformFeedbackVaryings(p, 2, captured, GL_SEPARATE_ATTRIBS);
        linkProgram(p);
        GLint ok = 0;
        getProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }
};

uint32_t handleOfBuffer(GLContext* gl, GLuint name) {
    const BufferObject* b = bufferLookup(gl, name);
    const auto* hw = b ? static_cast<const HwBuffer*>(b->hardware) : nullptr;
    const RM_RESOURCE_V7Q* r = hw && hw->resource ? hw->resource->resource : nullptr;
    return r && r->pAllocation ? mmGetKMHandle(r->pAllocation->hAllocation) : 0;
}
uint32_t handleOf(const RM_RESOURCE_V7Q* r) {
    return r && r->pAllocation ? mmGetKMHandle(r->pAllocation->hAllocation) : 0;
}

HwTransformFeedback* boundRecord(GLContext* gl) {
    return static_cast<HwTransformFeedback*>(gl->modules.transformFeedback->bound->hardware);
}

class TransformFeedbackChipEgl : public dritest::EglSessionTest {};

TEST_F(TransformFeedbackChipEgl, CaptureBlockBuffersLimitsCountersAndResume) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    g.triangle();
    const GLuint program = g.program();
    ASSERT_NE(program, 0u);
    g.useProgram(program);
    // 160 bytes hold ten 16-byte vertices; 40 bytes five 8-byte ones.
    const GLuint wide = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, 160);
    const GLuint narrow = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, 64);
    g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, wide);
    g.bindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 1, narrow, 0, 40);
    ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));

    const uint32_t start = simGpuSubmissionCount();
    g.begin(GL_TRIANGLES);
    ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    HwTransformFeedback* x = boundRecord(gl);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(hwctxOf(gl)->draw.boundFeedback, x);
    EXPECT_EQ(x->capture, 1);
    EXPECT_EQ(x->beginPending, 1);
    // Capacities 10 and 5 vertices: buffer 1 keeps its 40 bytes, buffer 0
    // stops after five vertices (80 bytes).
    EXPECT_EQ(x->buffers[0].size, 80u);
    EXPECT_EQ(x->buffers[1].size, 40u);
    EXPECT_EQ(x->buffers[0].offset, 0u);
    EXPECT_EQ(x->streamOut.count, 2u);
    EXPECT_EQ(x->components[0][3], 3u);  // "copy" w at word 3 of buffer 0's record
    EXPECT_EQ(x->components[1][1], 1u);  // "pair" y at word 1 of buffer 1's record

    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(x->beginPending, 0);
    EXPECT_EQ(x->buffers[0].written, 1);
    EXPECT_EQ(gl->drawCount, 1u);
    g.pause();
    g.resume();
    EXPECT_EQ(x->buffers[0].offset, kHwFeedbackOffsetFromCounter);
    EXPECT_EQ(x->buffers[1].offset, kHwFeedbackOffsetFromCounter);
    g.drawArrays(GL_TRIANGLES, 0, 3);
    g.end();
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(x->capture, 0);
    ASSERT_NE(x->results, nullptr);
    g.finish();

    const dritest::Sent sent = dritest::sentSince(start);
    const auto listed = sent.allocations();
    EXPECT_EQ(listed.count(handleOfBuffer(gl, wide)), 1u);
    EXPECT_EQ(listed.count(handleOfBuffer(gl, narrow)), 1u);
    EXPECT_EQ(listed.count(handleOf(x->counterBuffer)), 1u);
    EXPECT_EQ(listed.count(handleOf(x->results)), 1u);
    const Words all = sent.words();
    // The block's first words: stream 0 into buffers 0 and 1, and buffer
    // 0's stride.
    const Words blockHead = {0x4A800001, 0x62, 0x4A802C01, 16};
    EXPECT_NE(dritest::holding(sent, blockHead), nullptr);
    // The write limits as the size words of buffers 0 and 1.
    EXPECT_NE(dritest::holding(sent, {0x4A802801, 80}), nullptr);
    EXPECT_NE(dritest::holding(sent, {0x4A805801, 40}), nullptr);
    // Four counter stores after each of the two capture passes.
    EXPECT_EQ(std::count(all.begin(), all.end(), 0x3A800082u), 8);
    // The resumed capture loads buffer 0's and 1's write offsets from the
    // counters.
    EXPECT_GE(std::count(all.begin(), all.end(), 0x4A803102u), 1);
    EXPECT_GE(std::count(all.begin(), all.end(), 0x4A806102u), 1);
}

// A pause before any capture pass clears the counters (a resume would
// continue from what an earlier capture left); after a draw it does not.
TEST_F(TransformFeedbackChipEgl, PauseClearsTheCountersOnlyBeforeTheFirstCapture) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    const Gl g;
    g.triangle();
    const GLuint program = g.program();
    ASSERT_NE(program, 0u);
    g.useProgram(program);
    g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, 160));
    g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 1, g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, 160));
    for (const bool drawFirst : {false, true}) {
        SCOPED_TRACE(drawFirst);
        g.begin(GL_TRIANGLES);
        HwTransformFeedback* x = boundRecord(gl);
        ASSERT_NE(x, nullptr);
        if (drawFirst) g.drawArrays(GL_TRIANGLES, 0, 3);
        g.finish();
        const uint32_t mark = simGpuSubmissionCount();
        g.pause();
        g.finish();
        const dritest::Sent sent = dritest::sentSince(mark);
        EXPECT_EQ(sent.allocations().count(handleOf(x->counterBuffer)), drawFirst ? 0u : 1u);
        EXPECT_EQ(x->beginPending, 0);
        g.resume();
        g.end();
        EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    }
}

// A pause whose clear of the counters the chip layer refuses (the CPU clear
// way cannot map them) answers GL_OUT_OF_MEMORY and keeps the begin
// pending; the next pause clears them.
TEST_F(TransformFeedbackChipEgl, ARefusedCounterClearAnswersOutOfMemory) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    HwContext* hw = hwctxOf(gl);
    ASSERT_NE(hw, nullptr);
    const Gl g;
    g.triangle();
    const GLuint program = g.program();
    ASSERT_NE(program, 0u);
    g.useProgram(program);
    g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, 160));
    g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 1, g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, 160));
    hw->part.server.options.UseCPUClearViews = 1;
    // A pause that goes through counts the maps the clear makes; the last
    // of them is the counters'.
    g.begin(GL_TRIANGLES);
    g.finish();
    const uint32_t before = simGpuCallsOf("qvBoMap");
    g.pause();
    const uint32_t maps = simGpuCallsOf("qvBoMap") - before;
    g.resume();
    g.end();
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_GE(maps, 1u);

    g.begin(GL_TRIANGLES);
    HwTransformFeedback* x = boundRecord(gl);
    ASSERT_NE(x, nullptr);
    g.finish();
    simGpuFailCall("qvBoMap", maps, -5);
    g.pause();
    EXPECT_EQ(g.getError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(x->beginPending, 1);
    g.resume();
    g.pause();
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(x->beginPending, 0);
    g.resume();
    g.end();
    hw->part.server.options.UseCPUClearViews = 0;
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
}

// A counter buffer that cannot be made answers GL_OUT_OF_MEMORY where it
// is wanted: at the bind that makes the record, then at a begin that still
// cannot make it, at a resume, which then starts again at the range's
// start (no offsets to load, and counters made now would hold none), and at
// the end, which has no counts to copy. A begin that can make it goes on as
// usual.
TEST_F(TransformFeedbackChipEgl, ACounterBufferThatCannotBeMadeAnswersOutOfMemory) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    const Gl g;
    auto gen = glProcOf<PFNGLGENTRANSFORMFEEDBACKSPROC>("glGenTransformFeedbacks");
    auto bind = glProcOf<PFNGLBINDTRANSFORMFEEDBACKPROC>("glBindTransformFeedback");
    g.triangle();
    const GLuint program = g.program();
    ASSERT_NE(program, 0u);
    g.useProgram(program);
    const GLuint wide = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, 160);
    const GLuint narrow = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, 160);
    GLuint names[3] = {};
    gen(3, names);
    // A bind that makes the record counts the allocations it takes; the
    // last of them is the counter buffer's.
    const uint32_t before = simGpuCallsOf("qvCreateAllocation");
    bind(GL_TRANSFORM_FEEDBACK, names[0]);
    const uint32_t allocations = simGpuCallsOf("qvCreateAllocation") - before;
    ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_GE(allocations, 1u);
    ASSERT_NE(boundRecord(gl)->counterBuffer, nullptr);

    for (const bool refusedAgain : {false, true}) {
        SCOPED_TRACE(refusedAgain);
        simGpuFailCall("qvCreateAllocation", allocations, -12);
        bind(GL_TRANSFORM_FEEDBACK, names[refusedAgain ? 2 : 1]);
        EXPECT_EQ(g.getError(), GLenum(GL_OUT_OF_MEMORY));
        HwTransformFeedback* x = boundRecord(gl);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->counterBuffer, nullptr);
        g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, wide);
        g.bindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 1, narrow, 16, 80);
        ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));

        if (refusedAgain) simGpuFailCall("qvCreateAllocation", 1, -12);
        g.begin(GL_TRIANGLES);
        EXPECT_EQ(g.getError(), GLenum(refusedAgain ? GL_OUT_OF_MEMORY : GL_NO_ERROR));
        EXPECT_EQ(x->counterBuffer != nullptr, !refusedAgain);
        g.drawArrays(GL_TRIANGLES, 0, 3);
        g.pause();
        g.resume();
        EXPECT_EQ(g.getError(), GLenum(refusedAgain ? GL_OUT_OF_MEMORY : GL_NO_ERROR));
        EXPECT_EQ(x->counterBuffer != nullptr, !refusedAgain);
        EXPECT_EQ(x->buffers[0].offset, refusedAgain ? 0u : kHwFeedbackOffsetFromCounter);
        EXPECT_EQ(x->buffers[1].offset, refusedAgain ? 16u : kHwFeedbackOffsetFromCounter);
        g.drawArrays(GL_TRIANGLES, 0, 3);
        g.end();
        EXPECT_EQ(g.getError(), GLenum(refusedAgain ? GL_OUT_OF_MEMORY : GL_NO_ERROR));
        EXPECT_EQ(x->resultsCurrent, refusedAgain ? 0 : 1);
        g.finish();
        EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    }
    bind(GL_TRANSFORM_FEEDBACK, 0);
}

// An end whose copy of the counters the chip layer refuses (the CPU copy
// way cannot map them) answers GL_OUT_OF_MEMORY, and a draw from that
// capture does not take the count an earlier end left in the copy: the
// chip loads it from the counters themselves.
TEST_F(TransformFeedbackChipEgl, ARefusedCounterCopyAnswersOutOfMemory) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    HwContext* hw = hwctxOf(gl);
    ASSERT_NE(hw, nullptr);
    const Gl g;
    auto gen = glProcOf<PFNGLGENTRANSFORMFEEDBACKSPROC>("glGenTransformFeedbacks");
    auto bind = glProcOf<PFNGLBINDTRANSFORMFEEDBACKPROC>("glBindTransformFeedback");
    auto drawFeedback = glProcOf<PFNGLDRAWTRANSFORMFEEDBACKPROC>("glDrawTransformFeedback");
    g.triangle();
    const GLuint program = g.program();
    ASSERT_NE(program, 0u);
    g.useProgram(program);
    GLuint name = 0;
    gen(1, &name);
    bind(GL_TRANSFORM_FEEDBACK, name);
    g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, 160));
    g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 1, g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, 160));
    HwTransformFeedback* x = boundRecord(gl);
    ASSERT_NE(x, nullptr);
    hw->part.server.options.UseCPUBlt = 1;
    g.begin(GL_TRIANGLES);
    g.drawArrays(GL_TRIANGLES, 0, 3);
    g.end();
    ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(x->resultsCurrent, 1);
    // Three vertices of 16 bytes in buffer 0, read from the copy.
    drawFeedback(GL_TRIANGLES, name);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(x->knownFilledSize, 48);

    g.begin(GL_TRIANGLES);
    g.drawArrays(GL_TRIANGLES, 0, 3);
    g.drawArrays(GL_TRIANGLES, 0, 3);
    g.finish();
    // The counters are not in memory the CPU reaches: the copy first makes
    // a substitute of them (its map refused here), and without it locks
    // them in place (refused too).
    const uint32_t maps = simGpuCallsOf("qvBoMap");
    simGpuFailCall("qvBoMap", 1, -5);
    simGpuFailCall("qvBoMap", 2, -5);
    g.end();
    ASSERT_EQ(simGpuCallsOf("qvBoMap") - maps, 2u) << "a refusal left pending";
    EXPECT_EQ(g.getError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(x->resultsCurrent, 0);
    drawFeedback(GL_TRIANGLES, name);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(x->knownFilledSize, kHwFeedbackSizeUnknown);
    g.finish();
    hw->part.server.options.UseCPUBlt = 0;
    bind(GL_TRANSFORM_FEEDBACK, 0);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
}

// The simulated GPU runs the capture pass: the vertex stage's code per
// vertex over the fetched positions, and the stream output writes each
// primitive's vertices into the buffers at their places, which
// glGetBufferSubData reads back. A strip comes back as its triangles (odd
// ones with their first two vertices swapped, or their last two under the
// first-vertex convention, so that each keeps its winding and its provoking
// vertex where the convention looks for it), an indexed draw in index
// order, a second draw after the first, and a draw past the fullest buffer
// writes only the primitives that fit.
TEST_F(TransformFeedbackChipEgl, CapturedVerticesReadBackAsTheVertexStageComputedThem) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    // Five positions: vertex i is (i, 10 + i, -i, 1 + i / 4).
    std::vector<GLfloat> corners;
    for (int i = 0; i < 5; ++i) corners.insert(corners.end(), {GLfloat(i), GLfloat(10 + i), GLfloat(-i), 1 + i / 4.0f});
    g.buffer(GL_ARRAY_BUFFER, corners.data(), GLsizeiptr(corners.size() * sizeof(GLfloat)));
    GLuint vao = 0;
    g.genVertexArrays(1, &vao);
    g.bindVertexArray(vao);
    g.attribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    g.enableAttrib(0);
    const GLuint indices[] = {4, 0, 2};
    g.buffer(GL_ELEMENT_ARRAY_BUFFER, indices, sizeof indices);
    const GLuint program = g.program();
    ASSERT_NE(program, 0u);
    g.useProgram(program);
    // The front end reports no input bits either: the program reads generic
    // attribute 0 at its location, input 0, as a compiler would report.
    programLookup(gl, program)->activeInputMask |= 1u << 16;
    g.enable(GL_RASTERIZER_DISCARD);
    // The context's first draw captures too: the stream-out block's output
    // slots hold over the stage link's.
    struct Case {
        const char* name;
        std::vector<int> expected;  // captured vertices, in order
        int limitVertices;          // what buffer 1 holds
        bool firstVertex = false;   // the first-vertex convention
    };
    const Case cases[] = {
        {"strip", {0, 1, 2, 2, 1, 3, 2, 3, 4}, 16},
        {"strip with the first-vertex convention", {0, 1, 2, 1, 3, 2, 2, 3, 4}, 16, true},
        {"past the fullest buffer", {0, 1, 2}, 5},
        {"indexed and a second draw", {4, 0, 2, 0, 1, 2}, 16},
        {"paused and resumed", {0, 1, 2, 2, 3, 4}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the capture leaves unwritten keeps its -7.
        const std::vector<GLfloat> fill(16 * 4, -7);
        const GLuint wide = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, fill.data(), 16 * 16);
        const GLuint narrow = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, fill.data(), 8 * 16);
        g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, wide);
        g.bindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 1, narrow, 0, 8 * c.limitVertices);
        g.provokingVertex(c.firstVertex ? GL_FIRST_VERTEX_CONVENTION : GL_LAST_VERTEX_CONVENTION);
        g.begin(GL_TRIANGLES);
        if (c.expected.size() == 9) {
            g.drawArrays(GL_TRIANGLE_STRIP, 0, 5);
        } else if (c.expected.size() == 6 && c.expected[0] == 4) {
            g.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
            g.drawArrays(GL_TRIANGLES, 0, 3);
        } else if (c.expected.size() == 6) {
            // The resumed capture goes on where the counters say the first
            // one stopped.
            g.drawArrays(GL_TRIANGLES, 0, 3);
            g.pause();
            g.resume();
            g.drawArrays(GL_TRIANGLES, 2, 3);
        } else {
            g.drawArrays(GL_TRIANGLE_STRIP, 0, 5);
        }
        g.end();
        ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
        std::vector<GLfloat> copy(16 * 4), pair(16 * 2);
        g.bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, wide);
        g.getBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(copy.size() * 4), copy.data());
        g.bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, narrow);
        g.getBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(pair.size() * 4), pair.data());
        ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
        for (size_t v = 0; v < 16; ++v) {
            const bool written = v < c.expected.size();
            for (int k = 0; k < 4; ++k) {
                const GLfloat want = written ? corners[4 * c.expected[v] + k] : -7.0f;
                EXPECT_EQ(copy[4 * v + k], want) << "vertex " << v << " component " << k;
                if (k < 2) {
                    EXPECT_EQ(pair[2 * v + k], want) << "vertex " << v << " pair component " << k;
                }
            }
        }
    }
    g.disable(GL_RASTERIZER_DISCARD);
}

// Interleaved capture with gl_NextBuffer twice: "copy" goes to buffer 0,
// "pair" to buffer 2, and buffer 1, which nothing is captured into, limits
// neither (it used to count as a full buffer, so nothing was captured).
TEST_F(TransformFeedbackChipEgl, ABufferPassedOverByNextBufferLimitsNoOther) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    const std::vector<GLfloat> corners = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    g.buffer(GL_ARRAY_BUFFER, corners.data(), GLsizeiptr(corners.size() * sizeof(GLfloat)));
    GLuint vao = 0;
    g.genVertexArrays(1, &vao);
    g.bindVertexArray(vao);
    g.attribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    g.enableAttrib(0);
    const GLuint p = g.createProgram();
    g.attachShader(p, g.shader(GL_VERTEX_SHADER, kVertex));
    g.attachShader(p, g.shader(GL_FRAGMENT_SHADER, kFragment));
    const char* const captured[] = {"copy", "gl_NextBuffer", "gl_NextBuffer", "pair"};
    g.transformFeedbackVaryings(p, 4, captured, GL_INTERLEAVED_ATTRIBS);
    g.linkProgram(p);
    GLint ok = 0;
    g.getProgramiv(p, GL_LINK_STATUS, &ok);
    ASSERT_TRUE(ok);
    g.useProgram(p);
    const std::vector<GLfloat> fill(12, -7);
    GLuint buffers[3];
    for (GLuint k = 0; k < 3; ++k) {
        buffers[k] = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, fill.data(), GLsizeiptr(fill.size() * sizeof(GLfloat)));
        g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, k, buffers[k]);
    }
    g.enable(GL_RASTERIZER_DISCARD);
    g.begin(GL_POINTS);
    g.drawArrays(GL_POINTS, 0, 3);
    g.end();
    g.disable(GL_RASTERIZER_DISCARD);
    ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    std::vector<GLfloat> copy(12), untouched(12), pair(12);
    g.bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[0]);
    g.getBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 48, copy.data());
    g.bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[1]);
    g.getBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 48, untouched.data());
    g.bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[2]);
    g.getBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 48, pair.data());
    EXPECT_EQ(copy, corners);
    EXPECT_EQ(untouched, fill);
    const std::vector<GLfloat> pairs = {1, 2, 5, 6, 9, 10, -7, -7, -7, -7, -7, -7};
    EXPECT_EQ(pair, pairs);
}

// A vertex shader that declares its capture (xfb_offset, xfb_stride)
// needs no glTransformFeedbackVaryings: each output lands at its declared
// offset in the declared record, what lies between keeps its contents.
TEST_F(TransformFeedbackChipEgl, OutputsDeclaredForCaptureLandWhereTheyAreDeclared) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    std::vector<GLfloat> corners;
    for (int i = 0; i < 3; ++i) corners.insert(corners.end(), {GLfloat(i), GLfloat(10 + i), GLfloat(-i), 1 + i / 4.0f});
    g.buffer(GL_ARRAY_BUFFER, corners.data(), GLsizeiptr(corners.size() * sizeof(GLfloat)));
    GLuint vao = 0;
    g.genVertexArrays(1, &vao);
    g.bindVertexArray(vao);
    g.attribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    g.enableAttrib(0);
    static const char* const kDeclared =
        "#version 450 core\n"
        "layout(location = 0) in vec4 position;\n"
        "layout(xfb_buffer = 0, xfb_stride = 32) out;\n"
        "layout(xfb_offset = 16) out vec4 copy;\n"
        "layout(xfb_offset = 8) out vec2 pair;\n"
        "void main() { gl_Position = position; copy = position; pair = position.xy; }\n";
    const GLuint program = g.createProgram();
    g.attachShader(program, g.shader(GL_VERTEX_SHADER, kDeclared));
    g.attachShader(program, g.shader(GL_FRAGMENT_SHADER, kFragment));
    g.linkProgram(program);
    GLint linked = 0, varyings = 0, mode = 0;
    g.getProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    g.getProgramiv(program, GL_TRANSFORM_FEEDBACK_VARYINGS, &varyings);
    EXPECT_EQ(varyings, 2);
    g.getProgramiv(program, GL_TRANSFORM_FEEDBACK_BUFFER_MODE, &mode);
    EXPECT_EQ(mode, GL_INTERLEAVED_ATTRIBS);
    g.useProgram(program);
    programLookup(gl, program)->activeInputMask |= 1u << 16;
    g.enable(GL_RASTERIZER_DISCARD);
    const std::vector<GLfloat> fill(4 * 8, -7);
    const GLuint records = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, fill.data(), GLsizeiptr(fill.size() * 4));
    g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, records);
    g.begin(GL_TRIANGLES);
    g.drawArrays(GL_TRIANGLES, 0, 3);
    g.end();
    ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    std::vector<GLfloat> got(fill.size());
    g.bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, records);
    g.getBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(got.size() * 4), got.data());
    for (size_t v = 0; v < 4; ++v) {
        for (int k = 0; k < 8; ++k) {
            GLfloat want = -7.0f;
            if (v < 3 && k >= 4) want = corners[4 * v + size_t(k - 4)];
            if (v < 3 && (k == 2 || k == 3)) want = corners[4 * v + size_t(k - 2)];
            EXPECT_EQ(got[8 * v + size_t(k)], want) << "vertex " << v << " word " << k;
        }
    }
    g.disable(GL_RASTERIZER_DISCARD);
}

// A program restored from a binary captures as the saved one did: the
// names its outputs were captured by come with the binary (the program it is
// loaded into recorded none), its queries list them, and a draw fills both
// buffers. A binary whose list of names is damaged restores nothing.
TEST_F(TransformFeedbackChipEgl, ARestoredProgramCapturesByTheSavedNames) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    auto getBinary = glProcOf<PFNGLGETPROGRAMBINARYPROC>("glGetProgramBinary");
    auto putBinary = glProcOf<PFNGLPROGRAMBINARYPROC>("glProgramBinary");
    auto varying = glProcOf<PFNGLGETTRANSFORMFEEDBACKVARYINGPROC>("glGetTransformFeedbackVarying");
    const GLuint saved = g.program();
    ASSERT_NE(saved, 0u);
    // Names recorded after the link wait for the next one: the binary keeps
    // the linked ones.
    const char* const later[] = {"pair"};
    g.transformFeedbackVaryings(saved, 1, later, GL_INTERLEAVED_ATTRIBS);
    GLint size = 0;
    g.getProgramiv(saved, GL_PROGRAM_BINARY_LENGTH, &size);
    std::vector<uint8_t> blob(size_t(size > 0 ? size : 0));
    GLenum format = 0;
    getBinary(saved, GLsizei(blob.size()), nullptr, &format, blob.data());
    ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    // Names recorded on the program it is loaded into give way to the saved
    // ones.
    const GLuint program = g.createProgram();
    g.transformFeedbackVaryings(program, 1, later, GL_INTERLEAVED_ATTRIBS);
    putBinary(program, format, blob.data(), GLsizei(blob.size()));
    GLint linked = 0, count = 0, longest = 0;
    g.getProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    g.getProgramiv(program, GL_TRANSFORM_FEEDBACK_VARYINGS, &count);
    g.getProgramiv(program, GL_TRANSFORM_FEEDBACK_VARYING_MAX_LENGTH, &longest);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(longest, 5);
    const struct {
        const char* name;
        GLenum type;
    } listed[] = {{"copy", GL_FLOAT_VEC4}, {"pair", GL_FLOAT_VEC2}};
    for (GLuint k = 0; k < 2; ++k) {
        GLchar name[16] = {};
        GLsizei length = 0, elements = 0;
        GLenum type = 0;
        varying(program, k, sizeof name, &length, &elements, &type, name);
        EXPECT_STREQ(name, listed[k].name);
        EXPECT_EQ(type, listed[k].type);
    }

    std::vector<GLfloat> corners;
    for (int i = 0; i < 3; ++i) corners.insert(corners.end(), {GLfloat(i), GLfloat(10 + i), GLfloat(-i), 1 + i / 4.0f});
    g.buffer(GL_ARRAY_BUFFER, corners.data(), GLsizeiptr(corners.size() * sizeof(GLfloat)));
    GLuint vao = 0;
    g.genVertexArrays(1, &vao);
    g.bindVertexArray(vao);
    g.attribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    g.enableAttrib(0);
    g.useProgram(program);
    programLookup(gl, program)->activeInputMask |= 1u << 16;
    g.enable(GL_RASTERIZER_DISCARD);
    const std::vector<GLfloat> fill(4 * 4, -7);
    const GLuint wide = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, fill.data(), 4 * 16);
    const GLuint narrow = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, fill.data(), 4 * 8);
    g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, wide);
    g.bindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 1, narrow);
    g.begin(GL_TRIANGLES);
    g.drawArrays(GL_TRIANGLES, 0, 3);
    g.end();
    ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    std::vector<GLfloat> copy(4 * 4), pair(4 * 2);
    g.bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, wide);
    g.getBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(copy.size() * 4), copy.data());
    g.bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, narrow);
    g.getBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(pair.size() * 4), pair.data());
    for (size_t v = 0; v < 4; ++v)
        for (size_t k = 0; k < 4; ++k) {
            const GLfloat want = v < 3 ? corners[4 * v + k] : -7.0f;
            EXPECT_EQ(copy[4 * v + k], want) << "vertex " << v << " component " << k;
            if (k < 2) {
                EXPECT_EQ(pair[2 * v + k], want) << "vertex " << v << " pair component " << k;
            }
        }
    g.disable(GL_RASTERIZER_DISCARD);

    // The names part follows the library's part; its length is header word 2.
    uint32_t header[12];
    memcpy(header, blob.data(), sizeof header);
    const uint32_t namesAt = header[11] + header[10], namesLength = header[2];
    ASSERT_EQ(namesLength, 4u + 5u + 5u);
    ASSERT_EQ(size_t(namesAt) + namesLength, blob.size());
    const auto changed = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> b = blob;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    // The blob with another list of names in its part.
    const auto named = [&](const std::vector<std::string>& names) {
        std::vector<uint8_t> b(blob.begin(), blob.begin() + long(namesAt));
        const uint32_t n = uint32_t(names.size());
        b.insert(b.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
        for (const std::string& name : names) b.insert(b.end(), name.c_str(), name.c_str() + name.size() + 1);
        const uint32_t length = uint32_t(b.size() - namesAt), total = uint32_t(b.size());
        memcpy(b.data() + 8, &length, 4);
        memcpy(b.data() + 20, &total, 4);
        return b;
    };
    EXPECT_EQ(named({"copy", "pair"}), blob);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } damaged[] = {
        {"more names than the part holds", changed(namesAt, {3, 0, 0, 0})},
        {"a name without its zero byte", changed(blob.size() - 1, {'x'})},
        {"fewer names than the part holds", changed(namesAt, {1, 0, 0, 0})},
        {"a part past the end", changed(8, {0xFF, 0, 0, 0})},
        {"a marker in separate mode", named({"copy", "gl_NextBuffer", "pair"})},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        const GLuint p = g.createProgram();
        putBinary(p, format, d.bytes.data(), GLsizei(d.bytes.size()));
        EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
        g.getProgramiv(p, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_FALSE);
    }
}

}  // namespace
