// Draw submission on live contexts with recording hooks: primitive and
// instance marking, the validation mask per API and stage kinds, the
// drawable step, blocked draws, the draw-time program checks and the draw
// description of immediate batches and display-list blocks.
#include <GL/glcorearb.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/context/immediate_buffer.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/state/draw_submit.h"
#include "gl/context/state_dirty.h"
#include "tests/gl/dri/bound_window_fixture.h"

namespace {

struct Calls {
    int draws = 0;
    int beforeDrawValidate = 0;
    intptr_t programsAnswer = 1;
    uint64_t options = 0;
    std::vector<uint32_t> primitives;  // drawPrimitive at each hardware draw
    uint8_t primitiveBitsSeen = 0;     // what the state translation last received
    bool translated = false;
} g_calls;

intptr_t recordDraw(GLContext* c) {
    ++g_calls.draws;
    g_calls.primitives.push_back(c->drawPrimitive);
    return 0;
}
intptr_t recordBeforeDrawValidate(GLContext*) { return ++g_calls.beforeDrawValidate, 0; }
void recordTranslation(GLContext* c, uint32_t) {
    g_calls.translated = true;
    g_calls.primitiveBitsSeen = (c->hwDirty.groups & DIRTY_PRIMITIVE) ? c->hwDirty.primitiveBits : 0;
}
intptr_t answerPrograms(GLContext*) { return g_calls.programsAnswer; }
void answerOptions(GLContext*, uint64_t* flags) { *flags = g_calls.options; }

class DrawSubmitTest : public dritest::BoundWindow {
protected:
    void SetUp() override {
        BoundWindow::SetUp();
        g_calls = Calls{};
    }
    void TearDown() override {
        if (gl_ && gl_->modules.programs) gl_->modules.programs->current = nullptr;
        if (gl_ && gl_->modules.transformFeedback) gl_->modules.transformFeedback->bound->head.state = 0;
        BoundWindow::TearDown();
    }
    GLContext* make(int32_t api) {
        static const unsigned versions[4][2] = {{4, 5}, {3, 0}, {1, 1}, {3, 2}};
        gl_ = bind(dritest::driApiOf(api), versions[api][0], versions[api][1]);
        if (gl_) {
            gl_->hooks.Draw = recordDraw;
            gl_->hooks.BeforeDrawValidate = recordBeforeDrawValidate;
            gl_->hooks.ValidateDrawPrograms = answerPrograms;
            gl_->hooks.GetDriverFlags = answerOptions;
        }
        return gl_;
    }
    // A program with the stages given, current in the context.
    ProgramObject* use(std::initializer_list<uint32_t> shaders) {
        program_ = ProgramObject{};
        for (uint32_t s : shaders) {
            program_.hasVertex |= s == kGlVertexShader;
            program_.hasFragment |= s == kGlFragmentShader;
            program_.hasGeometry |= s == kGlGeometryShader;
            program_.hasTessControl |= s == kGlTessControlShader;
            program_.hasTessEval |= s == kGlTessEvaluationShader;
        }
        gl_->modules.programs->current = &program_;
        return &program_;
    }
    void takeError() { gl_->pendingError = 0; }

    GLContext* gl_ = nullptr;
    ProgramObject program_{};
};

// A draw with the same primitive and instance count as the one before marks
// nothing; a change of either marks its bit.
TEST_F(DrawSubmitTest, PrimitiveAndInstanceChangesAreMarked) {
    ASSERT_NE(make(kApiCore), nullptr);
    use({kGlVertexShader, kGlFragmentShader});
    gl_->hooks.ValidateResourceBindings = recordTranslation;
    struct Row {
        uint32_t primitive;
        int32_t instances;
        uint8_t bits;  // primitiveBits the state translation receives
    } rows[] = {
        {GL_TRIANGLES, 1, PRIMITIVE_MODE | PRIMITIVE_INSTANCE_COUNT},  // from GL_POINTS, 0 instances
        {GL_TRIANGLES, 1, 0},
        {GL_LINES, 1, PRIMITIVE_MODE},
        {GL_LINES, 4, PRIMITIVE_INSTANCE_COUNT},
        {GL_POINTS, 2, PRIMITIVE_MODE | PRIMITIVE_INSTANCE_COUNT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.primitive * 100 + r.instances);
        gl_->hwDirty.primitiveBits = 0;
        gl_->hwDirty.groups &= ~DIRTY_PRIMITIVE;
        g_calls.translated = false;
        g_calls.primitiveBitsSeen = 0;
        drawValidateAndSubmit(gl_, r.primitive, r.instances);
        // The validation hands the marks on and clears them afterwards.
        EXPECT_EQ(g_calls.primitiveBitsSeen, r.bits);
        EXPECT_TRUE(g_calls.translated || r.bits == 0);
        EXPECT_EQ(gl_->hwDirty.primitiveBits, 0);
        EXPECT_EQ(gl_->drawPrimitive, r.primitive);
        EXPECT_EQ(gl_->drawInstanceCount, r.instances);
    }
    EXPECT_EQ(g_calls.draws, 5);
    EXPECT_EQ(gl_->pendingError, 0u);
}

// The mask a draw validates with follows the API and what serves the vertex
// and fragment stages.
TEST_F(DrawSubmitTest, ValidationMaskByApiAndStageKinds) {
    enum Program { kNone, kFull, kVertexOnly };
    struct Row {
        const char* what;
        int32_t api;
        Program program;
        bool assembly;  // both assembly-program enables on
        uint32_t mask;
    } rows[] = {
        {"compatibility, fixed function", kApiCompat, kNone, false, 13},
        {"compatibility, GLSL program", kApiCompat, kFull, false, 14},
        {"compatibility, GLSL vertex stage only", kApiCompat, kVertexOnly, false, 15},
        {"compatibility, assembly programs", kApiCompat, kNone, true, 14},
        {"GL ES 1.x", kApiGles1, kNone, false, 13},
        {"core, program", kApiCore, kFull, false, 14},
        {"core, no program", kApiCore, kNone, false, 12},
        {"core, assembly programs", kApiCore, kNone, true, 14},
        {"GL ES 3.2, program", kApiGles2, kFull, false, 14},
        {"GL ES 3.2, no program", kApiGles2, kNone, false, 12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_NE(make(r.api), nullptr);
        if (r.program == kFull) use({kGlVertexShader, kGlFragmentShader});
        if (r.program == kVertexOnly) use({kGlVertexShader});
        gl_->state.enables.vertexProgram = gl_->state.enables.fragmentProgram = r.assembly;
        EXPECT_EQ(drawValidationMask(gl_), r.mask);
        gl_->modules.programs->current = nullptr;
    }
}

// A window whose drawable has no buffers is an incomplete framebuffer: the
// error is recorded even with checks off, and the draw is skipped but counted.
TEST_F(DrawSubmitTest, AWindowWithoutBuffersBlocksTheDraw) {
    for (uint8_t checks : {1, 0}) {
        SCOPED_TRACE(int(checks));
        ASSERT_NE(make(kApiCore), nullptr);
        use({kGlVertexShader, kGlFragmentShader});
        gl_->validateArguments = checks;
        void* held = gl_->drawBuffers;
        gl_->drawBuffers = nullptr;
        const uint32_t before = gl_->drawCount;
        drawValidateAndSubmit(gl_, GL_TRIANGLES, 1);
        gl_->drawBuffers = held;
        EXPECT_EQ(gl_->pendingError, GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
        EXPECT_TRUE(gl_->status & kCtxStatusIncompleteDefaultFramebuffer);
        EXPECT_EQ(g_calls.draws, 0);
        EXPECT_EQ(gl_->drawCount, before + 1);
        g_calls.draws = 0;
    }
}

// Each blocking status bit skips the draw; GL_INVALID_OPERATION is recorded
// while checks are on, unless option bit 42 quiets suppressed draws; the
// skip-once and no-arrays bits are cleared by the skipped draw.
TEST_F(DrawSubmitTest, BlockedDraws) {
    constexpr uint64_t kQuiet = 1ull << 42;
    struct Row {
        const char* what;
        uint32_t status;
        uint64_t options;
        uint8_t checks;
        bool drawn;
        GLenum error;
        uint32_t statusAfter;
    } rows[] = {
        {"nothing blocks", 0, 0, 1, true, GL_NO_ERROR, 0},
        {"front rendering does not block", kCtxStatusFrontBufferRendering, 0, 1, true, GL_NO_ERROR,
         kCtxStatusFrontBufferRendering},
        {"texture kind conflict", kCtxStatusTexturesInvalid, 0, 1, false, GL_INVALID_OPERATION,
         kCtxStatusTexturesInvalid},
        {"unusable framebuffer", kCtxStatusFramebufferUnusable, 0, 1, false, GL_INVALID_OPERATION,
         kCtxStatusFramebufferUnusable},
        {"uniform storage", kCtxStatusUniformStorageFailed, 0, 1, false, GL_INVALID_OPERATION,
         kCtxStatusUniformStorageFailed},
        {"skip once and no arrays are cleared", kCtxStatusSkipNextDraw | kCtxStatusNoVertexArrays, 0, 1, false,
         GL_INVALID_OPERATION, 0},
        {"checks off", kCtxStatusDeviceBlocked, 0, 0, false, GL_NO_ERROR, kCtxStatusDeviceBlocked},
        {"suppressed draws without the option", kCtxStatusDrawsSuppressed, 0, 1, false, GL_INVALID_OPERATION,
         kCtxStatusDrawsSuppressed},
        {"suppressed draws with the option", kCtxStatusDrawsSuppressed, kQuiet, 1, false, GL_NO_ERROR,
         kCtxStatusDrawsSuppressed},
        {"the option quiets only suppressed draws", kCtxStatusResourcesLost, kQuiet, 1, false, GL_INVALID_OPERATION,
         kCtxStatusResourcesLost},
    };
    ASSERT_NE(make(kApiCore), nullptr);
    use({kGlVertexShader, kGlFragmentShader});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        g_calls.draws = 0;
        g_calls.options = r.options;
        gl_->status = (gl_->status & ~0xFFFFF0u) | r.status;
        // The front-rendering status follows the draw buffers the window's
        // state is built from.
        gl_->state.colorBuffer.drawBuffers[0] = (r.status & kCtxStatusFrontBufferRendering) ? GL_FRONT : GL_BACK;
        gl_->validateArguments = r.checks;
        const uint32_t before = gl_->drawCount;
        drawValidateAndSubmit(gl_, GL_TRIANGLES, 1);
        EXPECT_EQ(g_calls.draws, r.drawn ? 1 : 0);
        EXPECT_EQ(gl_->pendingError, r.error);
        EXPECT_EQ(gl_->status & 0xFFFFF0u, r.statusAfter);
        EXPECT_EQ(gl_->drawCount, before + 1);
        takeError();
    }
}

// The hardware layer's program hook ends a draw it refuses, before anything
// is counted; a draw it accepts reaches the layout step's hook.
TEST_F(DrawSubmitTest, TheProgramHookMayRefuseADraw) {
    ASSERT_NE(make(kApiCore), nullptr);
    use({kGlVertexShader, kGlFragmentShader});
    g_calls.programsAnswer = 0;
    drawValidateAndSubmit(gl_, GL_TRIANGLES, 1);
    EXPECT_EQ(gl_->pendingError, GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(g_calls.beforeDrawValidate, 0);
    EXPECT_EQ(gl_->drawCount, 0u);
    takeError();
    g_calls.programsAnswer = 1;
    drawValidateAndSubmit(gl_, GL_TRIANGLES, 1);
    EXPECT_EQ(g_calls.beforeDrawValidate, 1);
    EXPECT_EQ(g_calls.draws, 1);
}

// The three draw-time checks on fixture programs: tessellation stages and
// patches, a geometry stage's input kind, transform feedback's primitive.
TEST_F(DrawSubmitTest, DrawTimeProgramChecks) {
    constexpr uint32_t V = kGlVertexShader, F = kGlFragmentShader, G = kGlGeometryShader, TC = kGlTessControlShader,
                       TE = kGlTessEvaluationShader;
    struct Row {
        const char* what;
        std::initializer_list<uint32_t> stages;
        uint32_t geometryInput;
        uint32_t geometryOutput;
        uint32_t evalMode;
        uint8_t evalPoints;
        uint32_t feedback;  // the glBeginTransformFeedback mode, 0xFFFF: not active
        uint32_t primitive;
        bool drawn;
    } rows[] = {
        {"triangles, vertex and fragment", {V, F}, 0, 0, 0, 0, 0xFFFF, GL_TRIANGLES, true},
        {"patches without an evaluation stage", {V, F}, 0, 0, 0, 0, 0xFFFF, GL_PATCHES, false},
        {"patches with tessellation", {V, TC, TE, F}, 0, 0, GL_TRIANGLES, 0, 0xFFFF, GL_PATCHES, true},
        {"patches with an evaluation stage only", {V, TE, F}, 0, 0, GL_TRIANGLES, 0, 0xFFFF, GL_PATCHES, true},
        {"tessellation stages need patches", {V, TC, TE, F}, 0, 0, GL_TRIANGLES, 0, 0xFFFF, GL_TRIANGLES, false},
        {"geometry triangles refuse quads", {V, G, F}, GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, 0, 0xFFFF, 7, false},
        {"geometry triangles take patches",
         {V, TE, G, F},
         GL_TRIANGLES,
         GL_TRIANGLE_STRIP,
         GL_TRIANGLES,
         0,
         0xFFFF,
         GL_PATCHES,
         true},
        {"geometry triangles refuse lines", {V, G, F}, GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, 0, 0xFFFF, GL_LINES, false},
        // Behind an evaluation stage, the tessellator's primitives.
        {"geometry lines take isolines", {V, TE, G, F}, GL_LINES, GL_POINTS, GL_ISOLINES, 0, 0xFFFF, GL_PATCHES, true},
        {"geometry points take point mode", {V, TE, G, F}, GL_POINTS, GL_POINTS, GL_QUADS, 1, 0xFFFF, GL_PATCHES, true},
        {"geometry triangles refuse isolines",
         {V, TE, G, F},
         GL_TRIANGLES,
         GL_TRIANGLE_STRIP,
         GL_ISOLINES,
         0,
         0xFFFF,
         GL_PATCHES,
         false},
        {"geometry points refuse triangles",
         {V, TE, G, F},
         GL_POINTS,
         GL_POINTS,
         GL_TRIANGLES,
         0,
         0xFFFF,
         GL_PATCHES,
         false},
        {"geometry points refuse patches without tessellation",
         {V, G, F},
         GL_POINTS,
         GL_POINTS,
         0,
         0,
         0xFFFF,
         GL_PATCHES,
         false},
        {"geometry points take points", {V, G, F}, GL_POINTS, GL_POINTS, 0, 0, 0xFFFF, GL_POINTS, true},
        {"geometry lines with adjacency",
         {V, G, F},
         GL_LINES_ADJACENCY,
         GL_LINE_STRIP,
         0,
         0,
         0xFFFF,
         GL_LINE_STRIP_ADJACENCY,
         true},
        {"geometry without a vertex stage", {G, F}, GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, 0, 0xFFFF, GL_TRIANGLES, false},
        {"feedback triangles, line strip drawn", {V, F}, 0, 0, 0, 0, GL_TRIANGLES, GL_LINE_STRIP, false},
        {"feedback lines, line loop drawn", {V, F}, 0, 0, 0, 0, GL_LINES, GL_LINE_LOOP, true},
        {"feedback triangles, polygon drawn", {V, F}, 0, 0, 0, 0, GL_TRIANGLES, 9, true},
        {"feedback from the geometry output",
         {V, G, F},
         GL_TRIANGLES,
         GL_LINE_STRIP,
         0,
         0,
         GL_LINES,
         GL_TRIANGLES,
         true},
        {"feedback from isolines", {V, TE, F}, 0, 0, GL_ISOLINES, 0, GL_LINES, GL_PATCHES, true},
        {"feedback points from point mode", {V, TE, F}, 0, 0, GL_TRIANGLES, 1, GL_POINTS, GL_PATCHES, true},
        {"feedback quads are triangles", {V, TE, F}, 0, 0, GL_QUADS, 0, GL_TRIANGLES, GL_PATCHES, true},
        {"feedback of an unknown mode", {V, F}, 0, 0, 0, 0, GL_LINE_STRIP, GL_LINE_STRIP, false},
    };
    ASSERT_NE(make(kApiCore), nullptr);
    TransformFeedbackObject* feedback = gl_->modules.transformFeedback->bound;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        g_calls.draws = 0;
        ProgramObject* p = use(r.stages);
        p->geometryInputType = r.geometryInput;
        p->geometryOutputType = r.geometryOutput;
        p->tessEvalPrimitiveMode = r.evalMode;
        p->tessEvalPointMode = r.evalPoints;
        feedback->head.state = r.feedback == 0xFFFF ? 0 : 1;
        feedback->primitiveMode = r.feedback;
        const uint32_t before = gl_->drawCount;
        drawValidateAndSubmit(gl_, r.primitive, 1);
        EXPECT_EQ(g_calls.draws, r.drawn ? 1 : 0);
        EXPECT_EQ(gl_->pendingError, r.drawn ? GLenum(GL_NO_ERROR) : GLenum(GL_INVALID_OPERATION));
        EXPECT_EQ(gl_->drawCount, before + (r.drawn ? 1 : 0));
        takeError();
    }
    // Paused feedback captures nothing and checks nothing.
    use({V, F});
    feedback->head.state = 3;
    feedback->primitiveMode = GL_TRIANGLES;
    drawValidateAndSubmit(gl_, GL_LINE_STRIP, 1);
    EXPECT_EQ(gl_->pendingError, GLenum(GL_NO_ERROR));
}

// Generated indices of a batch draw the translated primitive: strips, fans,
// loops and polygons become lists, quads stay quads.
TEST_F(DrawSubmitTest, ImmediateBatchesDrawTheTranslatedPrimitive) {
    ASSERT_NE(make(kApiCompat), nullptr);
    static const float vertices[4][8] = {};
    static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    struct Row {
        uint32_t mode;
        int32_t indexCount;
        uint32_t drawn;
    } rows[] = {
        {8, 6, GL_TRIANGLES},         // GL_QUAD_STRIP
        {7, 6, 7},                    // GL_QUADS
        {GL_LINE_LOOP, 6, GL_LINES},  //
        {GL_TRIANGLE_FAN, 6, GL_TRIANGLES},
        {9, 6, GL_TRIANGLES},  // GL_POLYGON
        {GL_PATCHES, 6, GL_POINTS},
        {8, 0, 8},  // unindexed: the glBegin mode itself
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        ImmediateBuffer& b = gl_->modules.vertexArrays->immediate;
        b = ImmediateBuffer{};
        b.vertexCount = 4;
        b.vertexSize = 8;
        b.vertices = vertices;
        b.mode = r.mode;
        b.indexCount = r.indexCount;
        b.indices = indices;
        g_calls.primitives.clear();
        drawImmediateBuffer(gl_);
        ASSERT_EQ(g_calls.primitives.size(), 1u);
        EXPECT_EQ(g_calls.primitives[0], r.drawn);
        EXPECT_EQ(gl_->draw.indexCountPtr != nullptr, r.indexCount != 0);
    }
}

// The one binding of an immediate batch: elements in the order of their word
// offsets, a colour packed into one word as four normalized bytes, the edge
// flags aside, the index description of the generated indices.
TEST_F(DrawSubmitTest, ImmediateBatchDescription) {
    ASSERT_NE(make(kApiCompat), nullptr);
    static const uint32_t vertices[3][8] = {};
    static const uint16_t indices[3] = {0, 1, 2};
    static const uint8_t edges[3] = {1, 0, 1};
    ImmediateBuffer& b = gl_->modules.vertexArrays->immediate;
    b = ImmediateBuffer{};
    b.vertexCount = 3;
    b.vertexSize = 8;  // position 4, colour 1, texture coordinate 3
    b.vertices = vertices;
    b.attribMask = (1u << 0) | (1u << 3) | (1u << 6) | (1u << 8);
    b.edgeFlags = edges;
    b.attribOffset[0] = 0;
    b.attribSize[0] = 4;
    b.attribOffset[8] = 4;  // the texture coordinate comes before the colour
    b.attribSize[8] = 3;
    b.attribOffset[3] = 7;
    b.attribSize[3] = 1;
    b.attribCount = 3;
    b.mode = GL_TRIANGLES;
    b.indexCount = 3;
    b.indices = indices;
    b.memoryId = vertices;
    drawImmediateBuffer(gl_);
    ASSERT_EQ(g_calls.draws, 1);
    const DrawDescription& d = gl_->draw;
    EXPECT_EQ(d.layoutKind, kDrawLayoutImmediate);
    EXPECT_EQ(d.bindingCount, 1u);
    EXPECT_EQ(d.layoutAttribMask, b.attribMask);
    EXPECT_EQ(d.edgeFlags, edges);
    EXPECT_EQ(d.vertexDataId, vertices);
    const VertexBinding& binding = d.bindings[0];
    EXPECT_EQ(binding.elementCount, 3u);
    EXPECT_EQ(binding.stride, 32u);
    EXPECT_EQ(binding.base, uint64_t(reinterpret_cast<uintptr_t>(vertices)));
    struct Element {
        uint8_t attrib;
        uint64_t offset;
        int32_t components, size;
        uint32_t type;
        uint8_t normalized;
    } expected[] = {
        {0, 0, 4, 16, GL_FLOAT, 0},          // position, words 0-3
        {8, 16, 3, 12, GL_FLOAT, 0},         // texture coordinate 0, words 4-6
        {3, 28, 4, 4, GL_UNSIGNED_BYTE, 1},  // colour packed in word 7
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const DrawStream& s = binding.elements[i];
        EXPECT_EQ(s.attribIndex, expected[i].attrib);
        EXPECT_EQ(s.offset, expected[i].offset);
        EXPECT_EQ(s.components, expected[i].components);
        EXPECT_EQ(s.size, expected[i].size);
        EXPECT_EQ(s.type, expected[i].type);
        EXPECT_EQ(s.normalized, expected[i].normalized);
    }
    EXPECT_EQ(d.indexType, uint32_t(GL_UNSIGNED_SHORT));
    EXPECT_EQ(d.indices, indices);
    ASSERT_NE(d.indexCountPtr, nullptr);
    EXPECT_EQ(*d.indexCountPtr, 3);
    ASSERT_NE(d.indexOffsets, nullptr);
    EXPECT_EQ(d.indexOffsets[0], 0u);
    EXPECT_EQ(d.subDrawCount, 1);
    EXPECT_EQ(d.first, 0);
    EXPECT_EQ(d.last, 3);
}

// An immediate draw reuses the stream set-up only while the board-18 block
// draw left it reusable and nothing it depends on changed.
TEST_F(DrawSubmitTest, ImmediateStreamReuse) {
    ASSERT_NE(make(kApiCompat), nullptr);
    static const uint32_t memory[2][4] = {};
    struct Row {
        const char* what;
        int32_t reusable;
        bool memoryChanged;
        uint32_t attribs;
        int32_t reusableAfter;
    } rows[] = {
        {"not reusable", 0, false, 1, 0},
        {"reusable, same memory", 1, false, 1, 1},
        {"other memory", 1, true, 1, 0},
        {"more than ten attributes", 1, false, 11, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ImmediateBuffer& b = gl_->modules.vertexArrays->immediate;
        b = ImmediateBuffer{};
        b.vertexCount = 1;
        b.vertexSize = 4;
        b.vertices = memory[0];
        b.attribMask = 1;
        b.attribSize[0] = 4;
        b.attribCount = r.attribs;
        b.mode = GL_POINTS;
        b.memoryId = memory[0];
        gl_->draw.vertexDataId = r.memoryChanged ? memory[1] : memory[0];
        gl_->drawSetupReusable = r.reusable;
        // Nothing to validate: a validation that hands state on drops the set-up.
        gl_->hwDirty.groups = 0;
        drawImmediateBuffer(gl_);
        EXPECT_EQ(gl_->drawSetupReusable, r.reusableAfter);
        EXPECT_EQ(gl_->draw.vertexDataId, memory[0]);  // set up afresh or kept: this batch's memory
        EXPECT_EQ(gl_->cachedStreamRecord, nullptr);   // no vertex-cache record to reuse
    }
}

// Block draws on board 18 go to the hardware without the draw-time checks or
// counting, set up from the block's GPU buffers; the next block draw with the
// same memory keeps those streams and refreshes only buffer and indices.
TEST_F(DrawSubmitTest, Board18BlockDrawsReuseTheirStreams) {
    ASSERT_NE(make(kApiCompat), nullptr);
    gl_->workaroundCode = 18;
    static const float vertices[3][4] = {};
    static const uint16_t indices[3] = {0, 1, 2};
    uint32_t streams[1] = {0};  // the hardware has not set the streams up yet
    int vertexBuffer = 0, indexBuffer = 0, otherBuffer = 0;
    DlistVertexBlock block{};
    block.primitive = GL_TRIANGLE_STRIP;
    block.indexCount = 3;
    block.indices = indices;
    block.gpuVertexBuffer = &vertexBuffer;
    block.gpuIndexBuffer = &indexBuffer;
    block.streamSetup = streams;
    block.subDrawCount = 1;
    block.vertices = vertices;
    block.vertexCount = 3;
    block.attribMask = 1;
    block.attribSize[0] = 4;
    block.attribCount = 1;
    block.vertexSize = 4;
    block.instanceCount = 1;
    block.memoryId = vertices;
    gl_->state.polygon.bothFill = 1;
    drawPendingVertices(gl_, &block);
    EXPECT_EQ(g_calls.primitives, std::vector<uint32_t>{GL_TRIANGLES});
    EXPECT_EQ(gl_->drawCount, 0u);
    EXPECT_EQ(gl_->drawSetupReusable, 1);
    EXPECT_EQ(gl_->cachedStreamRecord, streams);
    EXPECT_EQ(gl_->draw.layoutKind, kDrawLayoutBlock);
    // Once the hardware made the streams, the next draw keeps the elements
    // (poisoned here) and takes the new buffer.
    streams[0] = 1;
    gl_->draw.bindings[0].elements[0].components = 99;
    block.gpuVertexBuffer = &otherBuffer;
    drawPendingVertices(gl_, &block);
    EXPECT_EQ(g_calls.draws, 2);
    EXPECT_EQ(gl_->draw.bindings[0].elements[0].components, 99);
    EXPECT_EQ(gl_->draw.bindings[0].buffer, &otherBuffer);
    EXPECT_EQ(gl_->draw.indexBuffer, &indexBuffer);
    EXPECT_EQ(gl_->drawCount, 0u);
}

// A block of several unindexed pieces draws piece by piece, each counted.
TEST_F(DrawSubmitTest, BlockPiecesDrawOneByOne) {
    ASSERT_NE(make(kApiCompat), nullptr);
    static const float a[2][4] = {}, b[3][4] = {};
    const DlistSubDraw pieces[2] = {{1, a, 2}, {1, b, 3}};
    DlistVertexBlock block{};
    block.primitive = GL_LINES;
    block.subDrawCount = 2;
    block.subDraws = pieces;
    block.attribMask = 1;
    block.attribSize[0] = 4;
    block.attribCount = 1;
    block.vertexSize = 4;
    block.instanceCount = 1;
    block.firstVertex = 0;
    drawPendingVertices(gl_, &block);
    EXPECT_EQ(g_calls.draws, 2);
    EXPECT_EQ(gl_->drawCount, 2u);
    EXPECT_EQ(gl_->draw.bindings[0].base, uint64_t(reinterpret_cast<uintptr_t>(b)));
    EXPECT_EQ(gl_->draw.last, 3);
    EXPECT_EQ(gl_->draw.indexCountPtr, nullptr);
}

}  // namespace
