// The draw calls behind the draw entries and the vertex arrays they read,
// in contexts of the linked driver made through the loader harness: GL
// draws called through the system's GL dispatch library reach the
// context's Draw hook, which a recorder replaces here to copy the
// DrawCallRecord the draw was handed on with. A core context draws only
// with a program or an enabled assembly program; the fixture enables the
// assembly vertex program so that a draw gets past that check.
#include <GL/glcorearb.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gl/context/name_table.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_limits.h"
#include "gl/draw/draw_commands.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/framebuffer_object.h"
#include "tests/gl/dri/assembly_program_draws.h"
#include "tests/gl/api/core_context_fixture.h"
#include "gl/draw/context_modules.h"
#include "gl/draw/vertex_array.h"

namespace {

constexpr GLenum kUnsignedInt1010102Oes = 0x8DF6;

// One draw as the Draw hook saw it.
struct SeenDraw {
    uint32_t mode;
    int32_t instances;
    int32_t drawCount;
    std::vector<int32_t> firsts, vertexCounts, counts, baseVertices;
    std::vector<const void*> indices;
    uint32_t indexType;
    int32_t baseInstance;
    uint8_t isIndirect, fromBuffer;
    const void* indirect;
    int32_t stride;
    uint8_t restart, restartFixed;  // the enables while the draw ran
    uint32_t restartIndex;
};

std::vector<SeenDraw> g_draws;

std::vector<int32_t> copyOf(const int32_t* values, int32_t n) {
    return values ? std::vector<int32_t>(values, values + n) : std::vector<int32_t>{};
}

intptr_t recordDraw(GLContext* context) {
    const DrawCallRecord& r = context->drawCall;
    SeenDraw d{};
    d.mode = context->drawPrimitive;
    d.instances = context->drawInstanceCount;
    d.drawCount = r.drawCount;
    d.firsts = copyOf(r.firsts, r.drawCount);
    d.vertexCounts = copyOf(r.vertexCounts, r.drawCount);
    d.counts = copyOf(r.counts, r.drawCount);
    d.baseVertices = copyOf(r.baseVertices, r.drawCount);
    if (r.counts && r.indices) d.indices.assign(r.indices, r.indices + r.drawCount);
    d.indexType = r.indexType;
    d.baseInstance = r.baseInstance;
    d.isIndirect = r.isIndirect;
    d.fromBuffer = r.drawCountFromBuffer;
    d.indirect = r.indirect;
    d.stride = r.indirectStride;
    d.restart = context->state.enables.primitiveRestart;
    d.restartFixed = context->state.enables.primitiveRestartFixedIndex;
    d.restartIndex = context->modules.vertexArrays->drawRestartIndex;
    g_draws.push_back(d);
    return 0;
}

// The raster-misc dirty bits as the draw left them for the state
// validation, which consumes them before the hardware draw.
uint8_t g_rasterMiscBeforeValidation = 0;
void recordDirtyBeforeValidation(GLContext* context) { g_rasterMiscBeforeValidation = context->hwDirty.rasterMiscBits; }

// What a buffer hook was told, in order.
std::vector<std::string> g_hooks;
void boundHook(GLContext*, BufferObject* b, uint32_t kind) {
    g_hooks.push_back("bound " + std::to_string(b ? b->head.name : 0) + "/" + std::to_string(kind));
}
void unboundHook(GLContext*, BufferObject* b, uint32_t kind) {
    g_hooks.push_back("unbound " + std::to_string(b ? b->head.name : 0) + "/" + std::to_string(kind));
}
HookBuffer g_realDelete = nullptr;
void deleteHook(GLContext* context, BufferObject* b) {
    g_hooks.push_back("delete " + std::to_string(b->head.name));
    if (g_realDelete) g_realDelete(context, b);
}

class DrawCallTest : public apitest::CoreContextTest {
public:
    GLContext* ctx() { return gl; }

protected:
    void SetUp() override {
        CoreContextTest::SetUp();
        prepare();
    }

    // The recorder in the Draw hook, an assembly program enabled, checks on.
    void prepare() {
        ASSERT_NE(gl, nullptr);
        gl->hooks.Draw = recordDraw;
        dritest::useAssemblyVertexProgram(gl);
        gl->validateArguments = 1;
        // A core-profile context draws only with a vertex array object bound.
        if (gl->api == kApiCore) bindVertexArray(gl, 1);
        g_draws.clear();
        g_hooks.clear();
    }

    GLContext* rebind(int api, unsigned major, unsigned minor) {
        release();
        gl = bind(api, major, minor);
        if (gl) prepare();
        return gl;
    }

public:
    VertexArrayContext* arrays() { return gl->modules.vertexArrays; }
    VertexArrayState* current() { return arrays()->currentVertexArray; }

    uint32_t newBuffer(int64_t size, uint32_t kind) {
        uint32_t name = 0;
        implGenBuffers(gl, 1, &name);
        implBindBuffer(gl, 0, name, kind);
        implBufferData(gl, 0, size, nullptr, GL_STATIC_DRAW, kind, boundBuffer(gl, kind));
        return name;
    }

    // A vertex array object bound, with an element buffer and a draw-indirect
    // buffer of the given size.
    void arraysWithIndirect(int64_t indirectBytes) {
        bindVertexArray(gl, 1);
        newBuffer(64, kBufferElementArray);
        newBuffer(indirectBytes, kBufferDrawIndirect);
    }
};

template <typename Fn>
Fn glFn(const char* name) {
    return apitest::CoreContextTest::proc<Fn>(name);
}

void drawArrays(GLenum mode, GLint first, GLsizei count) {
    glFn<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays")(mode, first, count);
}
void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    glFn<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements")(mode, count, type, indices);
}
void drawArraysIndirect(GLenum mode, const void* indirect) {
    glFn<void (*)(GLenum, const void*)>("glDrawArraysIndirect")(mode, indirect);
}
void drawElementsIndirect(GLenum mode, GLenum type, const void* indirect) {
    glFn<void (*)(GLenum, GLenum, const void*)>("glDrawElementsIndirect")(mode, type, indirect);
}
void multiDrawArraysIndirect(GLenum mode, const void* indirect, GLsizei drawcount, GLsizei stride) {
    glFn<void (*)(GLenum, const void*, GLsizei, GLsizei)>("glMultiDrawArraysIndirect")(mode, indirect, drawcount,
                                                                                       stride);
}
const void* at(uintptr_t offset) { return reinterpret_cast<const void*>(offset); }

// ---- Errors and silent ends of the draw calls --------------------------------------

struct DrawCase {
    const char* what;
    std::function<void(DrawCallTest&)> setup;  // may be empty
    std::function<void()> call;
    GLenum error;
    size_t draws;
};

TEST_F(DrawCallTest, DrawCallsRefuseOrEndSilentlyAsTheGlSays) {
    const GLint firsts[2] = {0, 0};
    const GLsizei firstEmpty[2] = {0, 3};
    const DrawCase cases[] = {
        {"mode above GL_PATCHES", {}, [] { drawArrays(15, 0, 3); }, GL_INVALID_ENUM, 0},
        {"negative count", {}, [] { drawArrays(GL_TRIANGLES, 0, -1); }, GL_INVALID_VALUE, 0},
        {"negative first", {}, [] { drawArrays(GL_TRIANGLES, -1, 3); }, GL_INVALID_VALUE, 0},
        {"negative instances",
         {},
         [] { glFn<void (*)(GLenum, GLint, GLsizei, GLsizei)>("glDrawArraysInstancedARB")(GL_TRIANGLES, 0, 3, -1); },
         GL_INVALID_VALUE,
         0},
        {"element mode above GL_PATCHES",
         {},
         [] { drawElements(16, 3, GL_UNSIGNED_SHORT, nullptr); },
         GL_INVALID_ENUM,
         0},
        {"float indices", {}, [] { drawElements(GL_TRIANGLES, 3, GL_FLOAT, nullptr); }, GL_INVALID_ENUM, 0},
        {"negative index count",
         {},
         [] { drawElements(GL_TRIANGLES, -3, GL_UNSIGNED_INT, nullptr); },
         GL_INVALID_VALUE,
         0},
        {"zero vertices", {}, [] { drawArrays(GL_TRIANGLES, 0, 0); }, GL_NO_ERROR, 0},
        {"zero indices, even of a bad type",
         {},
         [] { drawElements(GL_TRIANGLES, 0, GL_FLOAT, nullptr); },
         GL_NO_ERROR,
         0},
        {"zero instances",
         {},
         [] { glFn<void (*)(GLenum, GLint, GLsizei, GLsizei)>("glDrawArraysInstancedARB")(GL_TRIANGLES, 0, 3, 0); },
         GL_NO_ERROR,
         0},
        {"a first empty draw of two goes on",
         {},
         [&] {
             glFn<void (*)(GLenum, const GLint*, const GLsizei*, GLsizei)>("glMultiDrawArrays")(GL_TRIANGLES, firsts,
                                                                                                firstEmpty, 2);
         },
         GL_NO_ERROR,
         1},
        {"incomplete framebuffer object",
         [](DrawCallTest& t) {
             static FramebufferObject incomplete{};
             incomplete.head.name = 3;
             t.ctx()->drawFramebuffer = &incomplete;
         },
         [] { drawArrays(GL_TRIANGLES, 0, 3); }, GL_INVALID_FRAMEBUFFER_OPERATION, 0},
        {"incomplete framebuffer object, element draw",
         [](DrawCallTest& t) {
             static FramebufferObject incomplete{};
             incomplete.head.name = 3;
             t.ctx()->drawFramebuffer = &incomplete;
         },
         [] { drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr); }, GL_INVALID_FRAMEBUFFER_OPERATION, 0},
        {"no program and no assembly program", [](DrawCallTest& t) { t.ctx()->state.enables.vertexProgram = 0; },
         [] { drawArrays(GL_TRIANGLES, 0, 3); }, GL_NO_ERROR, 0},
        {"mapped buffer of an enabled array",
         [](DrawCallTest& t) {
             bindVertexArray(t.ctx(), 1);
             const uint32_t name = t.newBuffer(64, kBufferArray);
             vertexAttribPointerCommon(t.ctx(), 0, 4, GL_FLOAT, 0, 0, 0, nullptr, 0);
             t.current()->enabledMask |= 1u << kAttribGeneric0;
             bufferLookup(t.ctx(), name)->mapped = 1;
         },
         [] { drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr); }, GL_INVALID_OPERATION, 0},
        {"persistently mapped buffer of an enabled array",
         [](DrawCallTest& t) {
             bindVertexArray(t.ctx(), 1);
             const uint32_t name = t.newBuffer(64, kBufferArray);
             vertexAttribPointerCommon(t.ctx(), 0, 4, GL_FLOAT, 0, 0, 0, nullptr, 0);
             t.current()->enabledMask |= 1u << kAttribGeneric0;
             bufferLookup(t.ctx(), name)->mapped = 1;
             bufferLookup(t.ctx(), name)->storageFlags |= GL_MAP_PERSISTENT_BIT;
         },
         [] { drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr); }, GL_NO_ERROR, 1},
        {"indirect with the default vertex array",
         {},
         [] { drawArraysIndirect(GL_TRIANGLES, nullptr); },
         GL_INVALID_OPERATION,
         0},
        {"indirect without an indirect buffer", [](DrawCallTest& t) { bindVertexArray(t.ctx(), 1); },
         [] { drawArraysIndirect(GL_TRIANGLES, nullptr); }, GL_INVALID_OPERATION, 0},
        {"indexed indirect without an element buffer",
         [](DrawCallTest& t) {
             bindVertexArray(t.ctx(), 1);
             t.newBuffer(64, kBufferDrawIndirect);
         },
         [] { drawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, nullptr); }, GL_INVALID_OPERATION, 0},
        {"indirect with a client array enabled",
         [](DrawCallTest& t) {
             t.arraysWithIndirect(64);
             t.current()->enabledMask |= 1u << kAttribGeneric0;
         },
         [] { drawArraysIndirect(GL_TRIANGLES, nullptr); }, GL_INVALID_OPERATION, 0},
        {"misaligned indirect offset", [](DrawCallTest& t) { t.arraysWithIndirect(64); },
         [] { drawArraysIndirect(GL_TRIANGLES, at(2)); }, GL_INVALID_VALUE, 0},
        {"array command ending at the buffer end", [](DrawCallTest& t) { t.arraysWithIndirect(64); },
         [] { drawArraysIndirect(GL_TRIANGLES, at(48)); }, GL_NO_ERROR, 1},
        {"array command one word past the end", [](DrawCallTest& t) { t.arraysWithIndirect(64); },
         [] { drawArraysIndirect(GL_TRIANGLES, at(52)); }, GL_INVALID_OPERATION, 0},
        {"element command ending at the buffer end", [](DrawCallTest& t) { t.arraysWithIndirect(60); },
         [] { drawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, at(40)); }, GL_NO_ERROR, 1},
        {"element command past the end", [](DrawCallTest& t) { t.arraysWithIndirect(59); },
         [] { drawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, at(40)); }, GL_INVALID_OPERATION, 0},
        {"four commands ending at the end", [](DrawCallTest& t) { t.arraysWithIndirect(4 * 32 - 16); },
         [] { multiDrawArraysIndirect(GL_TRIANGLES, nullptr, 4, 32); }, GL_NO_ERROR, 1},
        {"four commands one byte short", [](DrawCallTest& t) { t.arraysWithIndirect(4 * 32 - 17); },
         [] { multiDrawArraysIndirect(GL_TRIANGLES, nullptr, 4, 32); }, GL_INVALID_OPERATION, 0},
        // (count - 1) x stride is 2^32 here: in 32 bits the range would look
        // like one command.
        {"a draw count whose product wraps 32 bits", [](DrawCallTest& t) { t.arraysWithIndirect(64); },
         [] { multiDrawArraysIndirect(GL_TRIANGLES, nullptr, 0x01000001, 256); }, GL_INVALID_OPERATION, 0},
        {"no indirect draws", [](DrawCallTest& t) { t.arraysWithIndirect(64); },
         [] { multiDrawArraysIndirect(GL_TRIANGLES, nullptr, 0, 16); }, GL_NO_ERROR, 0},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(rebind(__DRI_API_OPENGL_CORE, 4, 5), nullptr);
        if (c.setup) c.setup(*this);
        takeError();
        g_draws.clear();
        c.call();
        EXPECT_EQ(takeError(), c.error);
        EXPECT_EQ(g_draws.size(), c.draws);
        gl->drawFramebuffer = nullptr;
    }
}

// ---- What a draw hands on ------------------------------------------------------------

TEST_F(DrawCallTest, EachDrawFillsTheRecordItIsSubmittedWith) {
    const GLsizei counts[2] = {3, 6};
    const void* offsets[2] = {at(0), at(12)};
    const GLint baseVertices[2] = {5, 7};
    drawArrays(GL_TRIANGLE_STRIP, 4, 9);
    glFn<void (*)(GLenum, GLint, GLsizei, GLsizei, GLuint)>("glDrawArraysInstancedBaseInstance")(GL_POINTS, 1, 2, 3, 4);
    glFn<void (*)(GLenum, const GLsizei*, GLenum, const void* const*, GLsizei, const GLint*)>(
        "glMultiDrawElementsBaseVertex")(GL_LINES, counts, GL_UNSIGNED_SHORT, offsets, 2, baseVertices);
    glFn<void (*)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*)>("glDrawRangeElements")(
        GL_TRIANGLES, 10, 19, 6, GL_UNSIGNED_BYTE, at(8));
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(g_draws.size(), 4u);

    const SeenDraw& strip = g_draws[0];
    EXPECT_EQ(strip.mode, uint32_t(GL_TRIANGLE_STRIP));
    EXPECT_EQ(strip.instances, 1);
    EXPECT_EQ(strip.drawCount, 1);
    EXPECT_EQ(strip.firsts, std::vector<int32_t>{4});
    EXPECT_EQ(strip.vertexCounts, std::vector<int32_t>{9});
    EXPECT_TRUE(strip.counts.empty());
    EXPECT_TRUE(strip.baseVertices.empty());
    EXPECT_EQ(strip.isIndirect, 0);

    const SeenDraw& points = g_draws[1];
    EXPECT_EQ(points.instances, 3);
    EXPECT_EQ(points.baseInstance, 4);

    const SeenDraw& lines = g_draws[2];
    EXPECT_EQ(lines.mode, uint32_t(GL_LINES));
    EXPECT_EQ(lines.drawCount, 2);
    EXPECT_EQ(lines.counts, (std::vector<int32_t>{3, 6}));
    EXPECT_EQ(lines.indices, (std::vector<const void*>{at(0), at(12)}));
    EXPECT_EQ(lines.baseVertices, (std::vector<int32_t>{5, 7}));
    EXPECT_EQ(lines.indexType, uint32_t(GL_UNSIGNED_SHORT));
    EXPECT_TRUE(lines.firsts.empty());  // no range

    const SeenDraw& range = g_draws[3];
    EXPECT_EQ(range.firsts, std::vector<int32_t>{10});
    EXPECT_EQ(range.vertexCounts, std::vector<int32_t>{10});
    EXPECT_EQ(range.counts, std::vector<int32_t>{6});
    // The range never outlives the call.
    EXPECT_EQ(gl->drawCall.firsts, nullptr);
}

TEST_F(DrawCallTest, IndirectDrawsCarryPlaceholderArraysAndTheirStride) {
    arraysWithIndirect(256);
    multiDrawArraysIndirect(GL_TRIANGLES, at(16), 3, 0);
    drawElementsIndirect(GL_POINTS, GL_UNSIGNED_INT, at(4));
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(g_draws.size(), 2u);
    const SeenDraw& arraysDraw = g_draws[0];
    EXPECT_EQ(arraysDraw.isIndirect, 1);
    EXPECT_EQ(arraysDraw.indirect, at(16));
    EXPECT_EQ(arraysDraw.stride, 16);  // 0 means tightly packed array commands
    EXPECT_EQ(arraysDraw.drawCount, 3);
    EXPECT_EQ(arraysDraw.firsts, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(arraysDraw.vertexCounts, (std::vector<int32_t>{1, 1, 1}));
    const SeenDraw& elements = g_draws[1];
    EXPECT_EQ(elements.stride, 20);
    EXPECT_EQ(elements.counts, std::vector<int32_t>{1});
    EXPECT_EQ(elements.baseVertices, std::vector<int32_t>{0});
    EXPECT_EQ(elements.indices, std::vector<const void*>{nullptr});
    EXPECT_TRUE(elements.firsts.empty());
}

TEST_F(DrawCallTest, ArrayDrawsSwitchPrimitiveRestartOffAndElementDrawsRestartAtTheFixedIndex) {
    gl->state.enables.primitiveRestart = 1;
    gl->state.enables.primitiveRestartFixedIndex = 1;
    drawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_EQ(g_draws[0].restart, 0);
    EXPECT_EQ(g_draws[0].restartFixed, 0);
    EXPECT_EQ(gl->state.enables.primitiveRestart, 1);
    EXPECT_EQ(gl->state.enables.primitiveRestartFixedIndex, 1);

    const struct {
        GLenum type;
        uint32_t index;
    } types[] = {{GL_UNSIGNED_BYTE, 0xFF}, {GL_UNSIGNED_SHORT, 0xFFFF}, {GL_UNSIGNED_INT, 0xFFFFFFFF}};
    const HookNotify beforeRender = gl->hooks.BeforeRender;
    gl->hooks.BeforeRender = recordDirtyBeforeValidation;
    for (const auto& t : types) {
        g_draws.clear();
        gl->hwDirty.rasterMiscBits = 0;
        drawElements(GL_TRIANGLES, 3, t.type, nullptr);
        ASSERT_EQ(g_draws.size(), 1u);
        EXPECT_EQ(g_draws[0].restartIndex, t.index) << t.type;
        EXPECT_EQ(g_draws[0].restart, 1);  // element draws keep restarting
        EXPECT_NE(g_rasterMiscBeforeValidation & RASTER_PRIMITIVE_RESTART_INDEX, 0) << t.type;
        // The client's glPrimitiveRestartIndex stays for when the fixed
        // index is switched off.
        EXPECT_EQ(gl->modules.vertexArrays->defaultVertexArray.primitiveRestartIndex, 0u) << t.type;
    }
    // The same type again changes nothing.
    gl->hwDirty.rasterMiscBits = 0;
    drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
    EXPECT_EQ(g_rasterMiscBeforeValidation & RASTER_PRIMITIVE_RESTART_INDEX, 0);
    gl->hooks.BeforeRender = beforeRender;
}

TEST_F(DrawCallTest, CompatibilityDrawsLeaveEdgeFlagsToFilledPolygons) {
    ASSERT_NE(rebind(__DRI_API_OPENGL, 3, 0), nullptr);
    gl->state.enables.vertexProgram = 0;  // a compatibility draw needs no program
    // The program reads every attribute (the context's forced input mask).
    gl->forcedInputMaskMode = 1;
    gl->forcedInputMask = ~0u;
    gl->drawPathsStale = 1;
    VertexArrayState* s = current();
    s->enabledMask = (1u << kAttribPosition) | (1u << kAttribEdgeFlag) | (1u << kAttribGeneric0);
    const struct {
        GLenum mode;
        uint32_t active;
    } modes[] = {
        {GL_TRIANGLES, s->enabledMask},
        {GL_QUADS, s->enabledMask},
        {GL_POLYGON, s->enabledMask},
        {GL_LINES, s->enabledMask & ~(1u << kAttribEdgeFlag)},
        {GL_TRIANGLE_STRIP, s->enabledMask & ~(1u << kAttribEdgeFlag)},
    };
    for (const auto& m : modes) {
        g_draws.clear();
        drawArrays(gl, m.mode, 0, 3);
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(g_draws.size(), 1u) << m.mode;
        EXPECT_TRUE(drawPrepareMode(gl, m.mode));
        EXPECT_EQ(s->activeMask, m.active) << m.mode;
    }
    // Generic attribute 0 stands for the position when the program reads it.
    gl->forcedInputMask = 1u << kAttribPosition;
    gl->drawPathsStale = 1;
    EXPECT_TRUE(drawPrepareMode(gl, GL_TRIANGLES));
    EXPECT_EQ(s->activeMask, (1u << kAttribPosition) | (1u << kAttribGeneric0));
    EXPECT_FALSE(drawPrepareMode(gl, 15));
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_ENUM));
}

// ---- Vertex array objects --------------------------------------------------------------

TEST_F(DrawCallTest, VertexArrayNamesAreObjectsFromTheirFirstBind) {
    uint32_t names[2] = {};
    genVertexArrays(gl, 2, names);
    EXPECT_FALSE(isVertexArray(gl, names[0]));
    bindVertexArray(gl, names[0]);
    EXPECT_TRUE(isVertexArray(gl, names[0]));
    EXPECT_EQ(current(), &arrays()->boundVertexArray->state);

    // Creation makes objects at once and leaves the binding alone.
    uint32_t created = 0;
    createVertexArrays(gl, 1, &created);
    EXPECT_TRUE(isVertexArray(gl, created));
    EXPECT_EQ(arrays()->boundVertexArrayName, names[0]);

    // Deleting the bound one binds 0.
    deleteVertexArrays(gl, 1, names);
    EXPECT_FALSE(isVertexArray(gl, names[0]));
    EXPECT_EQ(arrays()->boundVertexArrayName, 0u);
    EXPECT_EQ(current(), &arrays()->defaultVertexArray);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));

    // Names never generated: made in a desktop context, refused in GL ES 3.
    bindVertexArray(gl, 77);
    EXPECT_TRUE(isVertexArray(gl, 77));
    ASSERT_NE(rebind(__DRI_API_GLES3, 3, 2), nullptr);
    bindVertexArray(gl, 77);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(arrays()->boundVertexArrayName, 0u);
}

struct FormatCase {
    const char* what;
    bool integer;
    uint32_t index, size;
    GLenum type;
    uint8_t normalized;
    uint32_t relativeOffset;
    GLenum error;
    uint32_t storedSize, storedType, elementSize;  // when accepted
};

TEST_F(DrawCallTest, SeparateFormatsAreCheckedAndPackedTypesConverted) {
    const FormatCase cases[] = {
        {"float vec3", false, 2, 3, GL_FLOAT, 0, 0, GL_NO_ERROR, 3, GL_FLOAT, 12},
        {"half vec2", false, 2, 2, GL_HALF_FLOAT, 0, 8, GL_NO_ERROR, 2, GL_HALF_FLOAT, 4},
        {"BGRA bytes, normalized", false, 1, GL_BGRA, GL_UNSIGNED_BYTE, 1, 0, GL_NO_ERROR, 4, ATTRIB_TYPE_UBYTE_BGRA,
         4},
        {"BGRA bytes, not normalized", false, 1, GL_BGRA, GL_UNSIGNED_BYTE, 0, 0, GL_INVALID_OPERATION, 0, 0, 0},
        {"BGRA floats", false, 1, GL_BGRA, GL_FLOAT, 1, 0, GL_INVALID_OPERATION, 0, 0, 0},
        {"2_10_10_10 signed", false, 0, 4, GL_INT_2_10_10_10_REV, 0, 0, GL_NO_ERROR, 4, ATTRIB_TYPE_INT_2_10_10_10_REV,
         4},
        {"2_10_10_10 unsigned BGRA", false, 0, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 1, 0, GL_NO_ERROR, 4,
         ATTRIB_TYPE_UINT_2_10_10_10_REV_BGRA, 4},
        {"2_10_10_10 of three", false, 0, 3, GL_INT_2_10_10_10_REV, 0, 0, GL_INVALID_OPERATION, 0, 0, 0},
        {"10F_11F_11F of three", false, 0, 3, GL_UNSIGNED_INT_10F_11F_11F_REV, 0, 0, GL_NO_ERROR, 3,
         ATTRIB_TYPE_UINT_10F_11F_11F_REV, 4},
        {"10F_11F_11F of four", false, 0, 4, GL_UNSIGNED_INT_10F_11F_11F_REV, 0, 0, GL_INVALID_OPERATION, 0, 0, 0},
        {"10_10_10_2 of GL ES", false, 0, 4, kUnsignedInt1010102Oes, 0, 0, GL_INVALID_OPERATION, 0, 0, 0},
        {"unknown type", false, 0, 4, GL_RGBA, 0, 0, GL_INVALID_ENUM, 0, 0, 0},
        {"size 5", false, 0, 5, GL_FLOAT, 0, 0, GL_INVALID_VALUE, 0, 0, 0},
        {"index past the attributes", false, 16, 4, GL_FLOAT, 0, 0, GL_INVALID_VALUE, 0, 0, 0},
        {"relative offset past the limit", false, 0, 4, GL_FLOAT, 0, 2048, GL_INVALID_VALUE, 0, 0, 0},
        {"integer ivec2", true, 3, 2, GL_INT, 0, 4, GL_NO_ERROR, 2, GL_INT, 8},
        {"integer of floats", true, 3, 2, GL_FLOAT, 0, 0, GL_INVALID_ENUM, 0, 0, 0},
        {"integer of size 0", true, 3, 0, GL_INT, 0, 0, GL_INVALID_VALUE, 0, 0, 0},
    };
    bindVertexArray(gl, 1);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        VertexAttribArray& a = current()->genericAttribs()[c.index < 16 ? c.index : 0];
        const VertexAttribArray before = a;
        arrays()->vertexArrayDirty = 0;
        if (c.integer)
            vertexAttribIFormat(gl, c.index, c.size, c.type, c.relativeOffset);
        else
            vertexAttribFormat(gl, c.index, c.size, c.type, c.normalized, c.relativeOffset);
        EXPECT_EQ(takeError(), c.error);
        if (c.error != GL_NO_ERROR) {
            EXPECT_EQ(a.type, before.type);
            EXPECT_EQ(a.size, before.size);
            EXPECT_EQ(arrays()->vertexArrayDirty, 0u);
            continue;
        }
        EXPECT_EQ(a.size, c.storedSize);
        EXPECT_EQ(a.type, c.storedType);
        EXPECT_EQ(a.elementSize, c.elementSize);
        EXPECT_EQ(a.effectiveStride, c.elementSize);
        EXPECT_EQ(a.relativeOffset, c.relativeOffset);
        EXPECT_EQ(a.integer, c.integer ? 1 : 0);
    }
    // A core context takes formats only with a vertex array object bound.
    bindVertexArray(gl, 0);
    vertexAttribFormat(gl, 0, 4, GL_FLOAT, 0, 0);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
}

TEST_F(DrawCallTest, BindingChangesTellTheHardwareAndReachAttributesAtTheNextDraw) {
    gl->hooks.VertexBufferBound = boundHook;
    gl->hooks.VertexBufferUnbound = unboundHook;
    bindVertexArray(gl, 1);
    const uint32_t a = newBuffer(256, kBufferArray);
    const uint32_t b = newBuffer(256, kBufferArray);
    VertexArrayState* s = current();
    g_hooks.clear();

    bindVertexBufferCommon(gl, &s->bindings[2], a, 16, 32, 0, 1);
    bindVertexBufferCommon(gl, &s->bindings[2], a, 48, 32, 0, 1);  // same buffer: offset and stride only
    bindVertexBufferCommon(gl, &s->bindings[2], b, 0, 32, 0, 1);
    EXPECT_EQ(g_hooks, (std::vector<std::string>{
                           "bound " + std::to_string(a) + "/0",
                           "unbound " + std::to_string(a) + "/0",
                           "bound " + std::to_string(b) + "/0",
                       }));
    EXPECT_FALSE(bufferHasUser(bufferLookup(gl, a), arrays()->boundVertexArray));
    EXPECT_TRUE(bufferHasUser(bufferLookup(gl, b), arrays()->boundVertexArray));

    // Generic attribute 3 reads binding 2 from the next draw on.
    s->maxEnabledGeneric = 3;
    vertexAttribBinding(gl, 3, 2);
    vertexBindingDivisor(gl, 2, 0);
    struct Step {
        const char* what;
        std::function<void()> change;
        uint32_t dirty;
    };
    const Step steps[] = {
        {"a buffer to read", [] {}, VA_DIRTY_BUFFER | VA_DIRTY_FORMAT | VA_DIRTY_POINTER},
        {"nothing changed", [] {}, 0},
        {"divisor", [&] { vertexAttribDivisor(gl, 3, 2); },
         VA_DIRTY_DIVISOR | VA_DIRTY_POINTER | VA_DIRTY_BUFFER | VA_DIRTY_FORMAT},
        {"stride", [&] { s->bindings[3].stride = 8; }, VA_DIRTY_FORMAT},
        {"offset", [&] { s->bindings[3].offset = 4; }, VA_DIRTY_POINTER},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        arrays()->vertexArrayDirty = 0;
        vertexArraySyncBindings(gl);
        EXPECT_EQ(arrays()->vertexArrayDirty, step.dirty);
    }
    const VertexAttribArray& attr = s->genericAttribs()[3];
    EXPECT_EQ(attr.cachedDivisor, 2u);
    EXPECT_EQ(attr.effectiveStride, 8u);
    EXPECT_EQ(attr.pointer, at(4));
    EXPECT_EQ(attr.cachedBufferName, 0u);  // binding 3 holds no buffer

    // Rebinding vertex arrays: the old state's buffers let go, the new
    // one's (and its element buffer, even without one) are told.
    g_hooks.clear();
    bindVertexArray(gl, 0);
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"unbound " + std::to_string(b) + "/0", "bound 0/1"}));
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

TEST_F(DrawCallTest, ADeletedBufferLivesWhileAVertexArrayUsesIt) {
    g_realDelete = gl->hooks.DeleteBuffer;
    gl->hooks.DeleteBuffer = deleteHook;
    bindVertexArray(gl, 5);
    const uint32_t name = newBuffer(128, kBufferArray);
    vertexAttribPointerCommon(gl, 1, 4, GL_FLOAT, 0, 0, 16, nullptr, 0);
    VertexArrayObject* vao = arrays()->boundVertexArray;
    ASSERT_NE(vao, nullptr);
    EXPECT_EQ(vao->state.bindings[1].buffer, bufferLookup(gl, name));
    EXPECT_NE(vao->state.bufferBackedMask & (1u << (kAttribGeneric0 + 1)), 0u);
    bindVertexArray(gl, 0);
    implBindBuffer(gl, 0, 0, kBufferArray);
    g_hooks.clear();

    implDeleteBuffers(gl, 1, &name);
    EXPECT_TRUE(g_hooks.empty());  // the vertex array still reads it
    uint32_t vaoName = 5;
    deleteVertexArrays(gl, 1, &vaoName);
    EXPECT_EQ(g_hooks, std::vector<std::string>{"delete " + std::to_string(name)});
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

}  // namespace
