// The draw and compute-dispatch entries of the core set, called through the
// system's GL dispatch library in a GL 4.5 core context of the harness: what
// each refuses (with checking on and off) and which draw-path operation it
// reaches with which arguments. The draw path is seen through recording
// functions placed in front of its operations at link time (extra.cmake).
#include <GL/glcorearb.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gl/context/gl_extensions.h"
#include "gl/draw/draw_commands.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "tests/gl/api/core_context_fixture.h"

namespace {

std::vector<std::string> g_reached;
GLContext* g_context = nullptr;

std::string list(const GLint* values, GLsizei count) {
    if (!values) return "null";
    std::string text = "[";
    for (GLsizei i = 0; i < count && i < 4; ++i) text += (i ? " " : "") + std::to_string(values[i]);
    return text + "]";
}

template <typename... Args>
void reached(const char* format, Args... args) {
    char text[256];
    snprintf(text, sizeof text, format, args...);
    g_reached.push_back(text);
}

// The draw-in-progress pair during an element draw.
std::string drawRange() {
    const DrawCallRecord* draw = g_context ? &g_context->drawCall : nullptr;
    if (!draw || !draw->firsts) return "no range";
    return "range " + std::to_string(draw->firsts[0]) + "+" + std::to_string(draw->vertexCounts[0]);
}

}  // namespace

// Recording functions in front of the draw path's operations: each records
// the call and passes it on.
extern "C" {
bool __real__Z15drawPrepareModeP9GLContextj(GLContext*, GLenum);
void __real__Z16drawArraysCommonP9GLContextjPKiS2_iij(GLContext*, GLenum, const GLint*, const GLsizei*, GLsizei,
                                                      GLsizei, GLuint);
void __real__Z18drawElementsCommonP9GLContextjPKijPKPKviiS2_j(GLContext*, GLenum, const GLsizei*, GLenum,
                                                              const void* const*, GLsizei, GLsizei, const GLint*,
                                                              GLuint);

void __real__Z18drawArraysIndirectP9GLContextjPKviib(GLContext*, GLenum, const void*, GLsizei, GLsizei, bool);
void __real__Z20drawElementsIndirectP9GLContextjjPKviib(GLContext*, GLenum, GLenum, const void*, GLsizei, GLsizei,
                                                        bool);
void __real__Z23multiDrawArraysIndirectP9GLContextjPKvii(GLContext*, GLenum, const void*, GLsizei, GLsizei);
void __real__Z25multiDrawElementsIndirectP9GLContextjjPKvii(GLContext*, GLenum, GLenum, const void*, GLsizei, GLsizei);
void __real__Z28multiDrawArraysIndirectCountP9GLContextjPKvlii(GLContext*, GLenum, const void*, GLintptr, GLsizei,
                                                               GLsizei);
void __real__Z30multiDrawElementsIndirectCountP9GLContextjjPKvlii(GLContext*, GLenum, GLenum, const void*, GLintptr,
                                                                  GLsizei, GLsizei);
void __real__Z21primitiveRestartIndexP9GLContextj(GLContext*, GLuint);
void __real__Z19implProvokingVertexP9GLContextj(GLContext*, GLenum);

bool __wrap__Z15drawPrepareModeP9GLContextj(GLContext* context, GLenum mode) {
    reached("drawPrepareMode(%u)", mode);
    return __real__Z15drawPrepareModeP9GLContextj(context, mode);
}
void __wrap__Z16drawArraysCommonP9GLContextjPKiS2_iij(GLContext* context, GLenum mode, const GLint* firsts,
                                                      const GLsizei* counts, GLsizei drawcount, GLsizei instances,
                                                      GLuint baseInstance) {
    reached("drawArraysCommon(%u, firsts %s, counts %s, draws %d, instances %d, base instance %u)", mode,
            list(firsts, drawcount).c_str(), list(counts, drawcount).c_str(), drawcount, instances, baseInstance);
    __real__Z16drawArraysCommonP9GLContextjPKiS2_iij(context, mode, firsts, counts, drawcount, instances, baseInstance);
}
void __wrap__Z18drawElementsCommonP9GLContextjPKijPKPKviiS2_j(GLContext* context, GLenum mode, const GLsizei* counts,
                                                              GLenum type, const void* const* indices,
                                                              GLsizei drawcount, GLsizei instances,
                                                              const GLint* baseVertices, GLuint baseInstance) {
    reached(
        "drawElementsCommon(%u, counts %s, type %#x, first index %p, draws %d, instances %d, base vertices %s, "
        "base instance %u, %s)",
        mode, list(counts, drawcount).c_str(), type, indices ? indices[0] : nullptr, drawcount, instances,
        list(baseVertices, drawcount).c_str(), baseInstance, drawRange().c_str());
    __real__Z18drawElementsCommonP9GLContextjPKijPKPKviiS2_j(context, mode, counts, type, indices, drawcount, instances,
                                                             baseVertices, baseInstance);
}
void __wrap__Z18drawArraysIndirectP9GLContextjPKviib(GLContext* context, GLenum mode, const void* indirect,
                                                     GLsizei drawcount, GLsizei stride, bool fromBuffer) {
    reached("drawArraysIndirect(%u, %p, %d, stride %d, from buffer %d)", mode, indirect, drawcount, stride, fromBuffer);
    __real__Z18drawArraysIndirectP9GLContextjPKviib(context, mode, indirect, drawcount, stride, fromBuffer);
}
void __wrap__Z20drawElementsIndirectP9GLContextjjPKviib(GLContext* context, GLenum mode, GLenum type,
                                                        const void* indirect, GLsizei drawcount, GLsizei stride,
                                                        bool fromBuffer) {
    reached("drawElementsIndirect(%u, %#x, %p, %d, stride %d, from buffer %d)", mode, type, indirect, drawcount, stride,
            fromBuffer);
    __real__Z20drawElementsIndirectP9GLContextjjPKviib(context, mode, type, indirect, drawcount, stride, fromBuffer);
}
void __wrap__Z23multiDrawArraysIndirectP9GLContextjPKvii(GLContext* context, GLenum mode, const void* indirect,
                                                         GLsizei drawcount, GLsizei stride) {
    reached("multiDrawArraysIndirect(%u, %p, %d, stride %d)", mode, indirect, drawcount, stride);
    __real__Z23multiDrawArraysIndirectP9GLContextjPKvii(context, mode, indirect, drawcount, stride);
}
void __wrap__Z25multiDrawElementsIndirectP9GLContextjjPKvii(GLContext* context, GLenum mode, GLenum type,
                                                            const void* indirect, GLsizei drawcount, GLsizei stride) {
    reached("multiDrawElementsIndirect(%u, %#x, %p, %d, stride %d)", mode, type, indirect, drawcount, stride);
    __real__Z25multiDrawElementsIndirectP9GLContextjjPKvii(context, mode, type, indirect, drawcount, stride);
}
void __wrap__Z28multiDrawArraysIndirectCountP9GLContextjPKvlii(GLContext* context, GLenum mode, const void* indirect,
                                                               GLintptr countAt, GLsizei maxdrawcount, GLsizei stride) {
    reached("multiDrawArraysIndirectCount(%u, %p, count at %ld, max %d, stride %d)", mode, indirect, long(countAt),
            maxdrawcount, stride);
    __real__Z28multiDrawArraysIndirectCountP9GLContextjPKvlii(context, mode, indirect, countAt, maxdrawcount, stride);
}
void __wrap__Z30multiDrawElementsIndirectCountP9GLContextjjPKvlii(GLContext* context, GLenum mode, GLenum type,
                                                                  const void* indirect, GLintptr countAt,
                                                                  GLsizei maxdrawcount, GLsizei stride) {
    reached("multiDrawElementsIndirectCount(%u, %#x, %p, count at %ld, max %d, stride %d)", mode, type, indirect,
            long(countAt), maxdrawcount, stride);
    __real__Z30multiDrawElementsIndirectCountP9GLContextjjPKvlii(context, mode, type, indirect, countAt, maxdrawcount,
                                                                 stride);
}
// The dispatches stop here: the context runs no compute program, so the
// dispatch itself would refuse every one of them.
void __wrap__Z15dispatchComputeP9GLContextjjj(GLContext*, GLuint x, GLuint y, GLuint z) {
    reached("dispatchCompute(%u, %u, %u)", x, y, z);
}
void __wrap__Z23dispatchComputeIndirectP9GLContextlP12BufferObjectl(GLContext*, GLintptr offset, BufferObject* buffer,
                                                                    GLintptr bufferOffset) {
    reached("dispatchComputeIndirect(%ld, buffer of %ld bytes, %ld)", long(offset), long(buffer ? buffer->size : -1),
            long(bufferOffset));
}
void __wrap__Z21primitiveRestartIndexP9GLContextj(GLContext* context, GLuint index) {
    reached("primitiveRestartIndex(%u)", index);
    __real__Z21primitiveRestartIndexP9GLContextj(context, index);
}
void __wrap__Z19implProvokingVertexP9GLContextj(GLContext* context, GLenum mode) {
    reached("implProvokingVertex(%#x)", mode);
    __real__Z19implProvokingVertexP9GLContextj(context, mode);
}
}

namespace {

using apitest::CoreContextTest;

class DrawEntriesTest : public CoreContextTest {
protected:
    void SetUp() override {
        CoreContextTest::SetUp();
        g_context = gl;
        // A core-profile context draws only with a vertex array object bound.
        proc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays")(1, &vertexArray);
        proc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray")(vertexArray);
        ASSERT_EQ(takeError(), GLenum(GL_NO_ERROR));
        g_reached.clear();
    }
    GLuint vertexArray = 0;
    void TearDown() override {
        // The test's buffers are not the context's to free.
        if (gl && gl->modules.buffers)
            for (BufferBinding& binding : gl->modules.buffers->bindings) binding = BufferBinding{};
        g_context = nullptr;
        CoreContextTest::TearDown();
    }
    // Binds a buffer of the size at a generic binding point, as glBindBuffer
    // would once buffers of that size exist.
    void bindBuffer(uint32_t kind, BufferObject* buffer) {
        gl->modules.buffers->bindings[kind] = BufferBinding{buffer ? 7u : 0u, buffer};
    }
};

const void* const kIndices = reinterpret_cast<const void*>(0x40);

struct DrawCase {
    const char* what;
    bool checking;
    void (*call)();
    GLenum error;
    std::vector<std::string> reached;  // operations reached, in order
};

template <typename Fn>
Fn entry(const char* name) {
    return CoreContextTest::proc<Fn>(name);
}

TEST_F(DrawEntriesTest, LegacyModesRangesAndCountsReachTheDrawPathAsEachCommandSays) {
    const DrawCase cases[] = {
        // glDrawArrays passes quads while the compatibility flag is set, as every context creation sets it.
        {"glDrawArrays(GL_TRIANGLES, 0, 3)",
         true,
         [] { entry<PFNGLDRAWARRAYSPROC>("glDrawArrays")(GL_TRIANGLES, 0, 3); },
         GL_NO_ERROR,
         {"drawArraysCommon(4, firsts [0], counts [3], draws 1, instances 1, base instance 0)"}},
        {"glDrawArrays(GL_QUADS, 0, 4)",
         true,
         [] { entry<PFNGLDRAWARRAYSPROC>("glDrawArrays")(GL_QUADS, 0, 4); },
         GL_NO_ERROR,
         {"drawArraysCommon(7, firsts [0], counts [4], draws 1, instances 1, base instance 0)"}},
        {"glDrawElements(GL_QUADS) refused with checking on",
         true,
         [] { entry<PFNGLDRAWELEMENTSPROC>("glDrawElements")(GL_QUADS, 4, GL_UNSIGNED_SHORT, kIndices); },
         GL_INVALID_OPERATION,
         {}},
        {"glDrawElements(GL_POLYGON) with checking off",
         false,
         [] { entry<PFNGLDRAWELEMENTSPROC>("glDrawElements")(GL_POLYGON, 5, GL_UNSIGNED_SHORT, kIndices); },
         GL_NO_ERROR,
         {"drawElementsCommon(9, counts [5], type 0x1403, first index 0x40, draws 1, instances 1, base vertices null, "
          "base instance 0, no range)"}},
        {"glDrawArraysInstanced(GL_QUADS) is the draw path's to judge",
         true,
         [] { entry<PFNGLDRAWARRAYSINSTANCEDPROC>("glDrawArraysInstanced")(GL_QUADS, 2, 4, 3); },
         GL_NO_ERROR,
         {"drawArraysCommon(7, firsts [2], counts [4], draws 1, instances 3, base instance 0)"}},
        {"glDrawElementsBaseVertex(GL_POLYGON) refused with checking off",
         false,
         [] {
             entry<PFNGLDRAWELEMENTSBASEVERTEXPROC>("glDrawElementsBaseVertex")(GL_POLYGON, 3, GL_UNSIGNED_INT,
                                                                                kIndices, 2);
         },
         GL_INVALID_OPERATION,
         {}},
        {"glDrawElementsBaseVertex",
         true,
         [] {
             entry<PFNGLDRAWELEMENTSBASEVERTEXPROC>("glDrawElementsBaseVertex")(GL_TRIANGLES, 3, GL_UNSIGNED_INT,
                                                                                kIndices, -2);
         },
         GL_NO_ERROR,
         {"drawElementsCommon(4, counts [3], type 0x1405, first index 0x40, draws 1, instances 1, base vertices [-2], "
          "base instance 0, no range)"}},
        {"glDrawRangeElements with start > end",
         true,
         [] {
             entry<PFNGLDRAWRANGEELEMENTSPROC>("glDrawRangeElements")(GL_TRIANGLES, 5, 4, 3, GL_UNSIGNED_BYTE,
                                                                      kIndices);
         },
         GL_INVALID_VALUE,
         {}},
        {"glDrawRangeElements with start = end: the range is one vertex during the call",
         true,
         [] {
             entry<PFNGLDRAWRANGEELEMENTSPROC>("glDrawRangeElements")(GL_POINTS, 5, 5, 1, GL_UNSIGNED_BYTE, kIndices);
         },
         GL_NO_ERROR,
         {"drawElementsCommon(0, counts [1], type 0x1401, first index 0x40, draws 1, instances 1, base vertices null, "
          "base instance 0, range 5+1)"}},
        {"glDrawRangeElementsBaseVertex(GL_QUADS) refused with checking off",
         false,
         [] {
             entry<PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC>("glDrawRangeElementsBaseVertex")(
                 GL_QUADS, 0, 3, 4, GL_UNSIGNED_SHORT, kIndices, 0);
         },
         GL_INVALID_OPERATION,
         {}},
        {"glDrawRangeElementsBaseVertex",
         true,
         [] {
             entry<PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC>("glDrawRangeElementsBaseVertex")(
                 GL_LINES, 10, 19, 6, GL_UNSIGNED_SHORT, kIndices, 4);
         },
         GL_NO_ERROR,
         {"drawElementsCommon(1, counts [6], type 0x1403, first index 0x40, draws 1, instances 1, base vertices [4], "
          "base instance 0, range 10+10)"}},
        {"glDrawElementsInstancedBaseVertexBaseInstance prepares the mode",
         true,
         [] {
             entry<PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXBASEINSTANCEPROC>(
                 "glDrawElementsInstancedBaseVertexBaseInstance")(GL_TRIANGLES, 3, GL_UNSIGNED_INT, kIndices, 2, 1, 5);
         },
         GL_NO_ERROR,
         {"drawPrepareMode(4)",
          "drawElementsCommon(4, counts [3], type 0x1405, first index 0x40, draws 1, instances 2, base vertices [1], "
          "base instance 5, no range)"}},
        {"glMultiDrawArrays with mode 15, checking on",
         true,
         [] {
             const GLint first[2] = {0, 3};
             const GLsizei count[2] = {3, 3};
             entry<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays")(15, first, count, 2);
         },
         GL_INVALID_ENUM,
         {"drawPrepareMode(15)"}},
        {"glMultiDrawArrays with mode 15, checking off: nothing drawn, no error",
         false,
         [] {
             const GLint first[2] = {0, 3};
             const GLsizei count[2] = {3, 3};
             entry<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays")(15, first, count, 2);
         },
         GL_NO_ERROR,
         {"drawPrepareMode(15)"}},
        {"glMultiDrawArrays",
         true,
         [] {
             const GLint first[2] = {0, 3};
             const GLsizei count[2] = {3, 6};
             entry<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays")(GL_TRIANGLES, first, count, 2);
         },
         GL_NO_ERROR,
         {"drawPrepareMode(4)",
          "drawArraysCommon(4, firsts [0 3], counts [3 6], draws 2, instances 1, base instance 0)"}},
        {"glDrawArraysIndirect(GL_QUAD_STRIP) refused with checking off",
         false,
         [] { entry<PFNGLDRAWARRAYSINDIRECTPROC>("glDrawArraysIndirect")(GL_QUAD_STRIP, nullptr); },
         GL_INVALID_OPERATION,
         {}},
        {"glDrawElementsIndirect",
         true,
         [] {
             entry<PFNGLDRAWELEMENTSINDIRECTPROC>("glDrawElementsIndirect")(GL_TRIANGLES, GL_UNSIGNED_INT,
                                                                            reinterpret_cast<const void*>(20));
         },
         GL_INVALID_OPERATION,  // the draw path's: no element buffer
         {"drawPrepareMode(4)", "drawElementsIndirect(4, 0x1405, 0x14, 1, stride 0, from buffer 0)"}},
        {"glMultiDrawArraysIndirect with stride 2",
         true,
         [] { entry<PFNGLMULTIDRAWARRAYSINDIRECTPROC>("glMultiDrawArraysIndirect")(GL_TRIANGLES, nullptr, 1, 2); },
         GL_INVALID_VALUE,
         {}},
        {"glMultiDrawArraysIndirect with a negative count",
         true,
         [] { entry<PFNGLMULTIDRAWARRAYSINDIRECTPROC>("glMultiDrawArraysIndirect")(GL_TRIANGLES, nullptr, -1, 0); },
         GL_INVALID_VALUE,
         {}},
        {"glMultiDrawElementsIndirect with stride 0 (packed) and quads",
         true,
         [] {
             entry<PFNGLMULTIDRAWELEMENTSINDIRECTPROC>("glMultiDrawElementsIndirect")(GL_QUADS, GL_UNSIGNED_SHORT,
                                                                                      nullptr, 3, 0);
         },
         GL_INVALID_OPERATION,  // the draw path's: no element buffer
         {"multiDrawElementsIndirect(7, 0x1403, (nil), 3, stride 0)"}},
        {"glMultiDrawArraysIndirect with stride 2, checking off",
         false,
         [] { entry<PFNGLMULTIDRAWARRAYSINDIRECTPROC>("glMultiDrawArraysIndirect")(GL_TRIANGLES, nullptr, 1, 2); },
         GL_NO_ERROR,
         {"multiDrawArraysIndirect(4, (nil), 1, stride 2)"}},
        {"glPrimitiveRestartIndex",
         true,
         [] { entry<PFNGLPRIMITIVERESTARTINDEXPROC>("glPrimitiveRestartIndex")(0xFFFF); },
         GL_NO_ERROR,
         {"primitiveRestartIndex(65535)"}},
        {"glProvokingVertex(GL_FIRST_VERTEX_CONVENTION)",
         true,
         [] { entry<PFNGLPROVOKINGVERTEXPROC>("glProvokingVertex")(GL_FIRST_VERTEX_CONVENTION); },
         GL_NO_ERROR,
         {"implProvokingVertex(0x8e4d)"}},
        {"glProvokingVertex(GL_ZERO)",
         true,
         [] { entry<PFNGLPROVOKINGVERTEXPROC>("glProvokingVertex")(GL_ZERO); },
         GL_INVALID_ENUM,
         {}},
        {"glProvokingVertex(GL_ZERO) with checking off reaches the implementation unchanged",
         false,
         [] { entry<PFNGLPROVOKINGVERTEXPROC>("glProvokingVertex")(GL_ZERO); },
         GL_NO_ERROR,
         {"implProvokingVertex(0)"}},
        {"glDispatchCompute above the x limit",
         true,
         [] { entry<PFNGLDISPATCHCOMPUTEPROC>("glDispatchCompute")(65536, 1, 1); },
         GL_INVALID_VALUE,
         {}},
        {"glDispatchCompute above the z limit",
         true,
         [] { entry<PFNGLDISPATCHCOMPUTEPROC>("glDispatchCompute")(1, 1, 65536); },
         GL_INVALID_VALUE,
         {}},
        {"glDispatchCompute with x = 0 passes the entry",
         true,
         [] { entry<PFNGLDISPATCHCOMPUTEPROC>("glDispatchCompute")(0, 65535, 1); },
         GL_NO_ERROR,
         {"dispatchCompute(0, 65535, 1)"}},
        {"glDispatchComputeIndirect without a buffer",
         true,
         [] { entry<PFNGLDISPATCHCOMPUTEINDIRECTPROC>("glDispatchComputeIndirect")(0); },
         GL_INVALID_OPERATION,
         {}},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.what);
        gl->validateArguments = c.checking ? 1 : 0;
        g_reached.clear();
        c.call();
        EXPECT_EQ(takeError(), c.error);
        EXPECT_EQ(g_reached, c.reached);
        // The pair never outlives the call that set it.
        EXPECT_EQ(gl->drawCall.firsts, nullptr);
        EXPECT_EQ(gl->drawCall.vertexCounts, nullptr);
    }
}

TEST_F(DrawEntriesTest, GlDrawArraysRefusesLegacyModesWhateverTheGateWhileTheCompatibilityFlagIsClear) {
    uint8_t& flag = gl->extensions.enabled[kExtArbCompatibility];
    ASSERT_EQ(flag, 1) << "on in a desktop context's set";
    flag = 0;
    for (bool checking : {true, false}) {
        gl->validateArguments = checking;
        for (GLenum mode : {GL_QUADS, GL_QUAD_STRIP, GL_POLYGON}) {
            g_reached.clear();
            entry<PFNGLDRAWARRAYSPROC>("glDrawArrays")(mode, 0, 4);
            EXPECT_EQ(takeError(), GLenum(GL_INVALID_ENUM)) << mode;
            EXPECT_TRUE(g_reached.empty());
        }
        entry<PFNGLDRAWARRAYSPROC>("glDrawArrays")(GL_TRIANGLE_FAN, 0, 4);
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    }
    flag = 1;
}

TEST_F(DrawEntriesTest, WithoutAVertexArrayObjectEveryDrawIsRefused) {
    entry<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray")(0);
    ASSERT_EQ(takeError(), GLenum(GL_NO_ERROR));
    void (*draws[])() = {
        [] { entry<PFNGLDRAWARRAYSPROC>("glDrawArrays")(GL_TRIANGLES, 0, 3); },
        [] { entry<PFNGLDRAWARRAYSINSTANCEDPROC>("glDrawArraysInstanced")(GL_TRIANGLES, 0, 3, 2); },
        [] {
            const GLint firsts[2] = {0, 3};
            const GLsizei counts[2] = {3, 3};
            entry<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays")(GL_TRIANGLES, firsts, counts, 2);
        },
        [] { entry<PFNGLDRAWELEMENTSPROC>("glDrawElements")(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, kIndices); },
        [] {
            entry<PFNGLDRAWRANGEELEMENTSPROC>("glDrawRangeElements")(GL_TRIANGLES, 0, 2, 3, GL_UNSIGNED_INT, kIndices);
        },
        [] {
            entry<PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC>("glDrawElementsInstancedBaseVertex")(
                GL_POINTS, 3, GL_UNSIGNED_BYTE, kIndices, 2, 1);
        },
    };
    const uint32_t submitted = gl->drawCount;
    for (auto draw : draws) {
        draw();
        EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    }
    EXPECT_EQ(gl->drawCount, submitted) << "no refused draw reaches submission";
    // A bad argument is still named first.
    entry<PFNGLDRAWARRAYSPROC>("glDrawArrays")(GL_TRIANGLES, 0, -1);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));
}

TEST_F(DrawEntriesTest, IndirectBuffersMustHoldTheCommandOrTheCount) {
    BufferObject twelve{};
    twelve.size = 12;
    BufferObject four{};
    four.size = 4;
    struct Case {
        const char* what;
        bool checking;
        uint32_t kind;
        BufferObject* buffer;
        void (*call)();
        GLenum error;
        std::vector<std::string> reached;
    } cases[] = {
        {"dispatch at 0 of 12 bytes",
         true,
         kBufferDispatchIndirect,
         &twelve,
         [] { entry<PFNGLDISPATCHCOMPUTEINDIRECTPROC>("glDispatchComputeIndirect")(0); },
         GL_NO_ERROR,
         {"dispatchComputeIndirect(0, buffer of 12 bytes, 0)"}},
        {"dispatch at 4 of 12 bytes",
         true,
         kBufferDispatchIndirect,
         &twelve,
         [] { entry<PFNGLDISPATCHCOMPUTEINDIRECTPROC>("glDispatchComputeIndirect")(4); },
         GL_INVALID_OPERATION,
         {}},
        {"dispatch at 2",
         true,
         kBufferDispatchIndirect,
         &twelve,
         [] { entry<PFNGLDISPATCHCOMPUTEINDIRECTPROC>("glDispatchComputeIndirect")(2); },
         GL_INVALID_VALUE,
         {}},
        {"dispatch at -4",
         true,
         kBufferDispatchIndirect,
         &twelve,
         [] { entry<PFNGLDISPATCHCOMPUTEINDIRECTPROC>("glDispatchComputeIndirect")(-4); },
         GL_INVALID_VALUE,
         {}},
        {"dispatch at the top of the offset range: no overflow",
         true,
         kBufferDispatchIndirect,
         &twelve,
         [] { entry<PFNGLDISPATCHCOMPUTEINDIRECTPROC>("glDispatchComputeIndirect")(INT64_MAX - 3); },
         GL_INVALID_OPERATION,
         {}},
        {"dispatch with checking off: passed on unchecked",
         false,
         kBufferDispatchIndirect,
         nullptr,
         [] { entry<PFNGLDISPATCHCOMPUTEINDIRECTPROC>("glDispatchComputeIndirect")(4); },
         GL_NO_ERROR,
         {"dispatchComputeIndirect(4, buffer of -1 bytes, 4)"}},
        {"count at 0 of 4 bytes",
         true,
         kBufferParameter,
         &four,
         [] {
             entry<PFNGLMULTIDRAWARRAYSINDIRECTCOUNTPROC>("glMultiDrawArraysIndirectCount")(GL_TRIANGLES, nullptr, 0, 8,
                                                                                            0);
         },
         GL_INVALID_OPERATION,  // the draw path's: no vertex array object in a core context
         {"multiDrawArraysIndirectCount(4, (nil), count at 0, max 8, stride 0)"}},
        {"count at 4 of 4 bytes",
         true,
         kBufferParameter,
         &four,
         [] {
             entry<PFNGLMULTIDRAWARRAYSINDIRECTCOUNTPROC>("glMultiDrawArraysIndirectCount")(GL_TRIANGLES, nullptr, 4, 8,
                                                                                            0);
         },
         GL_INVALID_OPERATION,
         {}},
        {"count at 2",
         true,
         kBufferParameter,
         &four,
         [] {
             entry<PFNGLMULTIDRAWARRAYSINDIRECTCOUNTPROC>("glMultiDrawArraysIndirectCount")(GL_TRIANGLES, nullptr, 2, 8,
                                                                                            0);
         },
         GL_INVALID_VALUE,
         {}},
        {"count at -4: before the buffer",
         true,
         kBufferParameter,
         &four,
         [] {
             entry<PFNGLMULTIDRAWELEMENTSINDIRECTCOUNTPROC>("glMultiDrawElementsIndirectCount")(
                 GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, -4, 8, 0);
         },
         GL_INVALID_VALUE,
         {}},
        {"count at the top of the offset range: no overflow",
         true,
         kBufferParameter,
         &four,
         [] {
             entry<PFNGLMULTIDRAWELEMENTSINDIRECTCOUNTPROC>("glMultiDrawElementsIndirectCount")(
                 GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, INT64_MAX - 3, 8, 0);
         },
         GL_INVALID_OPERATION,
         {}},
        {"count without a parameter buffer",
         true,
         kBufferParameter,
         nullptr,
         [] {
             entry<PFNGLMULTIDRAWARRAYSINDIRECTCOUNTPROC>("glMultiDrawArraysIndirectCount")(GL_TRIANGLES, nullptr, 0, 8,
                                                                                            0);
         },
         GL_INVALID_OPERATION,
         {}},
        {"count with stride 6",
         true,
         kBufferParameter,
         &four,
         [] {
             entry<PFNGLMULTIDRAWARRAYSINDIRECTCOUNTPROC>("glMultiDrawArraysIndirectCount")(GL_TRIANGLES, nullptr, 0, 8,
                                                                                            6);
         },
         GL_INVALID_VALUE,
         {}},
        {"count with a negative maximum",
         true,
         kBufferParameter,
         &four,
         [] {
             entry<PFNGLMULTIDRAWELEMENTSINDIRECTCOUNTPROC>("glMultiDrawElementsIndirectCount")(
                 GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, 0, -1, 0);
         },
         GL_INVALID_VALUE,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gl->validateArguments = c.checking ? 1 : 0;
        bindBuffer(c.kind, c.buffer);
        g_reached.clear();
        c.call();
        EXPECT_EQ(takeError(), c.error);
        EXPECT_EQ(g_reached, c.reached);
        bindBuffer(c.kind, nullptr);
    }
}

}  // namespace

namespace {

// The compatibility set's draw entries in a compatibility context: refused
// between glBegin and glEnd whatever the gate, their own checks, and the
// vertices a display list holds back drawn first by every draw that goes on.
class CompatDrawEntriesTest : public DrawEntriesTest {
protected:
    void SetUp() override {
        DrawEntriesTest::SetUp();
        release();
        gl = bind(__DRI_API_OPENGL, 4, 5);
        ASSERT_NE(gl, nullptr);
        g_context = gl;
        // A compatibility context draws without a program: the draws end
        // before the hardware, which would read the made-up index pointers.
        gl->hooks.Draw = [](GLContext*) -> intptr_t { return 0; };
    }
};

TEST_F(CompatDrawEntriesTest, TheCompatibilityEntriesCheckFlushAndReachTheDrawPath) {
    BufferObject twelve{};
    twelve.size = 12;
    struct Case {
        const char* what;
        bool checking;
        uint32_t beginEnd;
        void (*call)();
        GLenum error;
        std::vector<std::string> reached;
        uint32_t beginEndAfter;
    } cases[] = {
        // A new compatibility context's first call of each draw entry goes
        // through its lazy validation, which works the draw paths out first.
        {"glDrawArrays",
         true,
         kBeginEndOutside,
         [] { entry<PFNGLDRAWARRAYSPROC>("glDrawArrays")(GL_TRIANGLES, 0, 3); },
         GL_NO_ERROR,
         {"drawPrepareMode(4)", "drawArraysCommon(4, firsts [0], counts [3], draws 1, instances 1, base instance 0)"},
         kBeginEndOutside},
        {"glDrawArrays between glBegin and glEnd, checks off",
         false,
         kBeginEndInside,
         [] { entry<PFNGLDRAWARRAYSPROC>("glDrawArrays")(GL_TRIANGLES, 0, 3); },
         GL_INVALID_OPERATION,
         {},
         kBeginEndInside},
        {"glDrawElements draws the held-back list vertices first",
         true,
         kBeginEndListVerticesPending,
         [] { entry<PFNGLDRAWELEMENTSPROC>("glDrawElements")(GL_LINES, 2, GL_UNSIGNED_SHORT, kIndices); },
         GL_NO_ERROR,
         {"drawPrepareMode(1)",
          "drawElementsCommon(1, counts [2], type 0x1403, first index 0x40, draws 1, instances 1, base vertices null, "
          "base instance 0, no range)"},
         kBeginEndOutside},
        {"glDrawRangeElements(10, 5) refused: nothing flushed",
         true,
         kBeginEndListVerticesPending,
         [] {
             entry<PFNGLDRAWRANGEELEMENTSPROC>("glDrawRangeElements")(GL_TRIANGLES, 10, 5, 3, GL_UNSIGNED_SHORT,
                                                                      kIndices);
         },
         GL_INVALID_VALUE,
         {"drawPrepareMode(4)"},
         kBeginEndListVerticesPending},
        {"glDrawRangeElements(10, 5), checks off: drawn",
         false,
         kBeginEndOutside,
         [] {
             entry<PFNGLDRAWRANGEELEMENTSPROC>("glDrawRangeElements")(GL_TRIANGLES, 10, 5, 3, GL_UNSIGNED_SHORT,
                                                                      kIndices);
         },
         GL_NO_ERROR,
         {"drawElementsCommon(4, counts [3], type 0x1403, first index 0x40, draws 1, instances 1, base vertices null, "
          "base instance 0, range 10+-4)"},
         kBeginEndOutside},
        {"glDrawRangeElementsBaseVertex keeps its range for the call",
         true,
         kBeginEndOutside,
         [] {
             entry<PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC>("glDrawRangeElementsBaseVertex")(
                 GL_TRIANGLES, 2, 5, 3, GL_UNSIGNED_SHORT, kIndices, 7);
         },
         GL_NO_ERROR,
         {"drawPrepareMode(4)",
          "drawElementsCommon(4, counts [3], type 0x1403, first index 0x40, draws 1, instances 1, base vertices [7], "
          "base instance 0, range 2+4)"},
         kBeginEndOutside},
        {"glMultiDrawArrays(0x20) refused by the mode prologue",
         true,
         kBeginEndOutside,
         [] {
             const GLint first = 0;
             const GLsizei count = 3;
             entry<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays")(0x20, &first, &count, 1);
         },
         GL_INVALID_ENUM,
         {"drawPrepareMode(32)"},
         kBeginEndOutside},
        {"glMultiDrawArrays(0x20), checks off: silently nothing",
         false,
         kBeginEndOutside,
         [] {
             const GLint first = 0;
             const GLsizei count = 3;
             entry<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays")(0x20, &first, &count, 1);
         },
         GL_NO_ERROR,
         {"drawPrepareMode(32)"},
         kBeginEndOutside},
        {"glMultiDrawArraysIndirect with a stride of 6",
         true,
         kBeginEndOutside,
         [] { entry<PFNGLMULTIDRAWARRAYSINDIRECTPROC>("glMultiDrawArraysIndirect")(GL_POINTS, nullptr, 1, 6); },
         GL_INVALID_VALUE,
         {},
         kBeginEndOutside},
        {"glDispatchComputeIndirect(6)",
         true,
         kBeginEndInside,  // no Begin/End check for dispatches
         [] { entry<PFNGLDISPATCHCOMPUTEINDIRECTPROC>("glDispatchComputeIndirect")(6); },
         GL_INVALID_VALUE,
         {},
         kBeginEndInside},
        {"glDispatchComputeIndirect(4) of 12 bytes",
         true,
         kBeginEndOutside,
         [] { entry<PFNGLDISPATCHCOMPUTEINDIRECTPROC>("glDispatchComputeIndirect")(4); },
         GL_INVALID_OPERATION,
         {},
         kBeginEndOutside},
        {"glDispatchComputeIndirect(0) of 12 bytes",
         true,
         kBeginEndOutside,
         [] { entry<PFNGLDISPATCHCOMPUTEINDIRECTPROC>("glDispatchComputeIndirect")(0); },
         GL_NO_ERROR,
         {"dispatchComputeIndirect(0, buffer of 12 bytes, 0)"},
         kBeginEndOutside},
        {"glPrimitiveRestartIndex between glBegin and glEnd",
         true,
         kBeginEndInside,
         [] { entry<PFNGLPRIMITIVERESTARTINDEXPROC>("glPrimitiveRestartIndex")(9); },
         GL_INVALID_OPERATION,
         {},
         kBeginEndInside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gl->validateArguments = c.checking;
        gl->beginEnd = c.beginEnd;
        bindBuffer(kBufferDispatchIndirect, &twelve);
        g_reached.clear();
        c.call();
        EXPECT_EQ(g_reached, c.reached);
        EXPECT_EQ(gl->beginEnd, c.beginEndAfter);
        gl->beginEnd = kBeginEndOutside;
        EXPECT_EQ(takeError(), c.error);
    }
}

}  // namespace
