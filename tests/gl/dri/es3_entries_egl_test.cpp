// The GL ES 3.x entries of the GL ES 2.0-3.2 set as an application calls
// them through libgbm and EGL: a table of calls per area with the error
// GL ES gives, in the order the checks run, and what the accepted calls
// leave behind.
#include <GLES3/gl32.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "gl/dri/gl_context.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

// GL_EXT_draw_elements_base_vertex's multi-draw, which GLES3/gl32.h lacks.
using MultiDrawElementsBaseVertexProc = void (*)(GLenum, const GLsizei*, GLenum, const void* const*, GLsizei,
                                                 const GLint*);

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange);
    GL_PROC(PFNGLUNMAPBUFFERPROC, glUnmapBuffer);
    GL_PROC(PFNGLFLUSHMAPPEDBUFFERRANGEPROC, glFlushMappedBufferRange);
    GL_PROC(PFNGLGETBUFFERPOINTERVPROC, glGetBufferPointerv);
    GL_PROC(PFNGLCOPYBUFFERSUBDATAPROC, glCopyBufferSubData);
    GL_PROC(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GL_PROC(PFNGLISVERTEXARRAYPROC, glIsVertexArray);
    GL_PROC(PFNGLBINDVERTEXBUFFERPROC, glBindVertexBuffer);
    GL_PROC(PFNGLVERTEXBINDINGDIVISORPROC, glVertexBindingDivisor);
    GL_PROC(PFNGLGETINTEGERVPROC, glGetIntegerv);
    GL_PROC(PFNGLGETINTEGERI_VPROC, glGetIntegeri_v);
    GL_PROC(PFNGLGENSAMPLERSPROC, glGenSamplers);
    GL_PROC(PFNGLBINDSAMPLERPROC, glBindSampler);
    GL_PROC(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri);
    GL_PROC(PFNGLGETSAMPLERPARAMETERIVPROC, glGetSamplerParameteriv);
    GL_PROC(PFNGLFENCESYNCPROC, glFenceSync);
    GL_PROC(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync);
    GL_PROC(PFNGLDELETESYNCPROC, glDeleteSync);
    GL_PROC(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements);
    GL_PROC(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex);
    GL_PROC(PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC, glDrawRangeElementsBaseVertex);
    GL_PROC(MultiDrawElementsBaseVertexProc, glMultiDrawElementsBaseVertex);
    GL_PROC(PFNGLDRAWARRAYSINDIRECTPROC, glDrawArraysIndirect);
    GL_PROC(PFNGLDISPATCHCOMPUTEINDIRECTPROC, glDispatchComputeIndirect);
    GL_PROC(PFNGLPRIMITIVEBOUNDINGBOXPROC, glPrimitiveBoundingBox);
    GL_PROC(PFNGLMEMORYBARRIERPROC, glMemoryBarrier);
    GL_PROC(PFNGLGENPROGRAMPIPELINESPROC, glGenProgramPipelines);
    GL_PROC(PFNGLBINDPROGRAMPIPELINEPROC, glBindProgramPipeline);
    GL_PROC(PFNGLISPROGRAMPIPELINEPROC, glIsProgramPipeline);
    GL_PROC(PFNGLUSEPROGRAMSTAGESPROC, glUseProgramStages);
};

// GLES3/gl32.h has no GL_QUERY_BUFFER: a desktop target GL ES does not know.
constexpr GLenum kQueryBuffer = 0x9192;

class Es3Entries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglEs32));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
    }
    GLContext* context = nullptr;
};

struct Call {
    const char* what;
    std::function<void(const Gl&)> call;
    GLenum error;
};

void runTable(const Gl& g, const Call* calls, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        calls[i].call(g);
        EXPECT_EQ(g.glGetError(), calls[i].error) << calls[i].what;
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR)) << calls[i].what << ": one error only";
    }
}

// Mapping, flushing and copying with GL ES's targets and map bits, in the
// order the checks run; each row leaves the state the next expects.
TEST_F(Es3Entries, BufferMapsAndCopiesAnswerWithTheGlesErrors) {
    const Gl g;
    GLuint buffers[2] = {};
    g.glGenBuffers(2, buffers);
    uint8_t bytes[32];
    for (int i = 0; i < 32; ++i) bytes[i] = uint8_t(i);
    g.glBindBuffer(GL_COPY_READ_BUFFER, buffers[0]);
    g.glBufferData(GL_COPY_READ_BUFFER, 32, bytes, GL_STATIC_DRAW);
    g.glBindBuffer(GL_COPY_WRITE_BUFFER, buffers[1]);
    g.glBufferData(GL_COPY_WRITE_BUFFER, 32, nullptr, GL_STATIC_DRAW);
    void* pointer = nullptr;
    const Call calls[] = {
        {"length 0",
         [](const Gl& g) { EXPECT_EQ(g.glMapBufferRange(GL_COPY_READ_BUFFER, 0, 0, GL_MAP_WRITE_BIT), nullptr); },
         GL_INVALID_OPERATION},
        {"persistent bit",
         [](const Gl& g) { EXPECT_EQ(g.glMapBufferRange(GL_COPY_READ_BUFFER, 0, 4, GL_MAP_READ_BIT | 0x40), nullptr); },
         GL_INVALID_VALUE},
        {"desktop target comes first",
         [](const Gl& g) { EXPECT_EQ(g.glMapBufferRange(kQueryBuffer, 0, 0, GL_MAP_READ_BIT | 0x40), nullptr); },
         GL_INVALID_ENUM},
        {"read and invalidate",
         [](const Gl& g) {
             g.glMapBufferRange(GL_COPY_READ_BUFFER, 0, 4, GL_MAP_READ_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
         },
         GL_INVALID_OPERATION},
        {"explicit flush of a read",
         [](const Gl& g) {
             g.glMapBufferRange(GL_COPY_READ_BUFFER, 0, 4, GL_MAP_READ_BIT | GL_MAP_FLUSH_EXPLICIT_BIT);
         },
         GL_INVALID_OPERATION},
        {"past the end", [](const Gl& g) { g.glMapBufferRange(GL_COPY_READ_BUFFER, 30, 4, GL_MAP_READ_BIT); },
         GL_INVALID_VALUE},
        {"unmap of an unmapped buffer", [](const Gl& g) { EXPECT_EQ(g.glUnmapBuffer(GL_COPY_READ_BUFFER), GL_FALSE); },
         GL_INVALID_OPERATION},
        {"pointer of the desktop target",
         [&](const Gl& g) { g.glGetBufferPointerv(kQueryBuffer, GL_BUFFER_MAP_POINTER, &pointer); }, GL_INVALID_ENUM},
        {"map to write with explicit flushes",
         [](const Gl& g) {
             auto* p = static_cast<uint8_t*>(
                 g.glMapBufferRange(GL_COPY_WRITE_BUFFER, 8, 16, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT));
             ASSERT_NE(p, nullptr);
             std::memset(p, 0xAB, 16);
         },
         GL_NO_ERROR},
        {"the map pointer",
         [&](const Gl& g) { g.glGetBufferPointerv(GL_COPY_WRITE_BUFFER, GL_BUFFER_MAP_POINTER, &pointer); },
         GL_NO_ERROR},
        {"mapped twice", [](const Gl& g) { g.glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, 4, GL_MAP_WRITE_BIT); },
         GL_INVALID_OPERATION},
        {"flush past the mapping", [](const Gl& g) { g.glFlushMappedBufferRange(GL_COPY_WRITE_BUFFER, 8, 16); },
         GL_INVALID_VALUE},
        {"flush", [](const Gl& g) { g.glFlushMappedBufferRange(GL_COPY_WRITE_BUFFER, 0, 16); }, GL_NO_ERROR},
        // The mapped buffer is refused before the bad read target is seen.
        {"copy from a bad target into a mapped buffer",
         [](const Gl& g) { g.glCopyBufferSubData(0x1234, GL_COPY_WRITE_BUFFER, 0, 0, 4); }, GL_INVALID_OPERATION},
        {"unmap", [](const Gl& g) { EXPECT_EQ(g.glUnmapBuffer(GL_COPY_WRITE_BUFFER), GL_TRUE); }, GL_NO_ERROR},
        {"copy from a desktop target",
         [](const Gl& g) { g.glCopyBufferSubData(kQueryBuffer, GL_COPY_WRITE_BUFFER, 0, 0, 4); }, GL_INVALID_ENUM},
        {"copy into a desktop target with nothing bound",
         [](const Gl& g) { g.glCopyBufferSubData(GL_COPY_READ_BUFFER, kQueryBuffer, 0, 0, 4); }, GL_INVALID_OPERATION},
        {"overlapping copy within one buffer",
         [](const Gl& g) { g.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_READ_BUFFER, 0, 8, 16); },
         GL_INVALID_VALUE},
        {"copy within one buffer, apart",
         [](const Gl& g) { g.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_READ_BUFFER, 0, 16, 16); }, GL_NO_ERROR},
        {"empty copy at one place",
         [](const Gl& g) { g.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_READ_BUFFER, 4, 4, 0); }, GL_NO_ERROR},
        {"copy between buffers",
         [](const Gl& g) { g.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 2, 0, 4); }, GL_NO_ERROR},
    };
    runTable(g, calls, sizeof calls / sizeof calls[0]);
    EXPECT_NE(pointer, nullptr);
    uint8_t out[32] = {};
    g.glGetBufferSubData(GL_COPY_WRITE_BUFFER, 0, 32, out);
    const uint8_t head[] = {2, 3, 4, 5, 0, 0, 0, 0, 0xAB};
    EXPECT_EQ(std::memcmp(out, head, sizeof head), 0);
    g.glGetBufferSubData(GL_COPY_READ_BUFFER, 16, 4, out);
    const uint8_t copied[] = {0, 1, 2, 3};
    EXPECT_EQ(std::memcmp(out, copied, sizeof copied), 0);
}

// Vertex array objects and binding points: name 0 binds the default array,
// binding points exist only inside an object, with checks on or off.
TEST_F(Es3Entries, VertexBindingsOnlyInsideAVertexArrayObject) {
    const Gl g;
    GLuint array = 0, buffer = 0;
    g.glGenVertexArrays(1, &array);
    g.glGenBuffers(1, &buffer);
    GLint bindings = 0;
    g.glGetIntegerv(GL_MAX_VERTEX_ATTRIB_BINDINGS, &bindings);
    ASSERT_GT(bindings, 0);
    const Call calls[] = {
        {"bind the default array", [](const Gl& g) { g.glBindVertexArray(0); }, GL_NO_ERROR},
        {"a name never made", [](const Gl& g) { g.glBindVertexArray(4321); }, GL_INVALID_OPERATION},
        {"binding point of the default array", [&](const Gl& g) { g.glBindVertexBuffer(0, buffer, 0, 16); },
         GL_INVALID_OPERATION},
        {"divisor of the default array", [](const Gl& g) { g.glVertexBindingDivisor(0, 1); }, GL_INVALID_OPERATION},
        {"bind the object", [&](const Gl& g) { g.glBindVertexArray(array); }, GL_NO_ERROR},
        {"a buffer never made", [](const Gl& g) { g.glBindVertexBuffer(0, 777, 0, 16); }, GL_INVALID_OPERATION},
        {"point past the last", [&](const Gl& g) { g.glBindVertexBuffer(GLuint(bindings), buffer, 0, 16); },
         GL_INVALID_VALUE},
        {"negative stride", [&](const Gl& g) { g.glBindVertexBuffer(0, buffer, 0, -4); }, GL_INVALID_VALUE},
        {"the last point", [&](const Gl& g) { g.glBindVertexBuffer(GLuint(bindings - 1), buffer, 8, 16); },
         GL_NO_ERROR},
        {"divisor past the last point", [&](const Gl& g) { g.glVertexBindingDivisor(GLuint(bindings), 1); },
         GL_INVALID_VALUE},
        {"divisor of the last point", [&](const Gl& g) { g.glVertexBindingDivisor(GLuint(bindings - 1), 3); },
         GL_NO_ERROR},
    };
    runTable(g, calls, sizeof calls / sizeof calls[0]);
    EXPECT_EQ(g.glIsVertexArray(array), GL_TRUE);
    GLint value = -1;
    g.glGetIntegeri_v(GL_VERTEX_BINDING_BUFFER, GLuint(bindings - 1), &value);
    EXPECT_EQ(value, GLint(buffer));
    g.glGetIntegeri_v(GL_VERTEX_BINDING_OFFSET, GLuint(bindings - 1), &value);
    EXPECT_EQ(value, 8);
    g.glGetIntegeri_v(GL_VERTEX_BINDING_DIVISOR, GLuint(bindings - 1), &value);
    EXPECT_EQ(value, 3);
    // Unchecked, the default array still has no binding points.
    g.glBindVertexArray(0);
    context->validateArguments = 0;
    g.glBindVertexBuffer(0, buffer, 0, 16);
    context->validateArguments = 1;
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
}

// Samplers and sync objects are the core set's entries; sampler 0 is no
// sampler object to set parameters of.
TEST_F(Es3Entries, SamplersAndSyncObjects) {
    const Gl g;
    GLuint sampler = 0;
    g.glGenSamplers(1, &sampler);
    GLint units = 0;
    g.glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    const Call calls[] = {
        {"parameter of sampler 0", [](const Gl& g) { g.glSamplerParameteri(0, GL_TEXTURE_MIN_FILTER, GL_NEAREST); },
         GL_INVALID_OPERATION},
        {"parameter", [&](const Gl& g) { g.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST); },
         GL_NO_ERROR},
        {"unit past the units", [&](const Gl& g) { g.glBindSampler(GLuint(units), sampler); }, GL_INVALID_VALUE},
        {"sampler never made", [](const Gl& g) { g.glBindSampler(0, 999); }, GL_INVALID_OPERATION},
        {"bind", [&](const Gl& g) { g.glBindSampler(0, sampler); }, GL_NO_ERROR},
        {"fence with flags", [](const Gl& g) { g.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 1); }, GL_INVALID_VALUE},
        {"fence and wait",
         [](const Gl& g) {
             GLsync sync = g.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
             ASSERT_NE(sync, nullptr);
             const GLenum waited = g.glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
             EXPECT_TRUE(waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED) << waited;
             g.glDeleteSync(sync);
         },
         GL_NO_ERROR},
    };
    runTable(g, calls, sizeof calls / sizeof calls[0]);
    GLint filter = 0;
    g.glGetSamplerParameteriv(sampler, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
}

// Range, base-vertex, indirect and compute-dispatch entries: the checks of
// the entries themselves (the draw path's own refusals aside).
TEST_F(Es3Entries, DrawAndDispatchEntriesCheckWhatTheyOwn) {
    const Gl g;
    GLuint buffers[2] = {};
    g.glGenBuffers(2, buffers);
    g.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffers[0]);
    g.glBufferData(GL_DRAW_INDIRECT_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    g.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, buffers[1]);
    g.glBufferData(GL_DISPATCH_INDIRECT_BUFFER, 24, nullptr, GL_STATIC_DRAW);
    static const GLushort indices[3] = {0, 1, 2};
    const GLsizei counts[1] = {3};
    const void* lists[1] = {indices};
    const GLint bases[1] = {0};
    const Call calls[] = {
        {"range end below start",
         [](const Gl& g) { g.glDrawRangeElements(GL_TRIANGLES, 5, 4, 3, GL_UNSIGNED_SHORT, indices); },
         GL_INVALID_VALUE},
        {"base-vertex range end below start",
         [](const Gl& g) { g.glDrawRangeElementsBaseVertex(GL_TRIANGLES, 5, 4, 3, GL_UNSIGNED_SHORT, indices, 0); },
         GL_INVALID_VALUE},
        {"multi-draw mode past patches",
         [&](const Gl& g) { g.glMultiDrawElementsBaseVertex(15, counts, GL_UNSIGNED_SHORT, lists, 1, bases); },
         GL_INVALID_ENUM},
        {"indirect draw from a mapped buffer",
         [](const Gl& g) {
             ASSERT_NE(g.glMapBufferRange(GL_DRAW_INDIRECT_BUFFER, 0, 16, GL_MAP_WRITE_BIT), nullptr);
             g.glDrawArraysIndirect(GL_TRIANGLES, nullptr);
         },
         GL_INVALID_OPERATION},
        {"unmap", [](const Gl& g) { EXPECT_EQ(g.glUnmapBuffer(GL_DRAW_INDIRECT_BUFFER), GL_TRUE); }, GL_NO_ERROR},
        {"dispatch offset not a multiple of 4", [](const Gl& g) { g.glDispatchComputeIndirect(2); }, GL_INVALID_VALUE},
        {"dispatch counts past the buffer", [](const Gl& g) { g.glDispatchComputeIndirect(16); }, GL_INVALID_OPERATION},
        {"dispatch from a mapped buffer",
         [](const Gl& g) {
             ASSERT_NE(g.glMapBufferRange(GL_DISPATCH_INDIRECT_BUFFER, 0, 4, GL_MAP_READ_BIT), nullptr);
             g.glDispatchComputeIndirect(0);
         },
         GL_INVALID_OPERATION},
        {"unmap the dispatch buffer", [](const Gl& g) { g.glUnmapBuffer(GL_DISPATCH_INDIRECT_BUFFER); }, GL_NO_ERROR},
        {"dispatch with nothing bound",
         [](const Gl& g) {
             g.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
             g.glDispatchComputeIndirect(0);
         },
         GL_INVALID_OPERATION},
        {"bounding box", [](const Gl& g) { g.glPrimitiveBoundingBox(-1, -1, -1, 1, 1, 1, 1, 1); }, GL_NO_ERROR},
        {"barrier", [](const Gl& g) { g.glMemoryBarrier(GL_ALL_BARRIER_BITS); }, GL_NO_ERROR},
    };
    runTable(g, calls, sizeof calls / sizeof calls[0]);
    // The quad mode is the draw path's to judge, and the widest range the
    // entry's to accept: neither is refused as an operation here.
    g.glDrawElementsBaseVertex(7, 3, GL_UNSIGNED_SHORT, indices, 0);
    EXPECT_NE(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glDrawRangeElements(GL_TRIANGLES, 0, 0xFFFFFFFFu, 3, GL_UNSIGNED_SHORT, indices);
    EXPECT_NE(g.glGetError(), GLenum(GL_INVALID_VALUE));
}

// Pipelines: 0 unbinds, a name never given out is refused; GL ES has no
// pipeline 0 to set stages of.
TEST_F(Es3Entries, ProgramPipelines) {
    const Gl g;
    GLuint pipeline = 0;
    g.glGenProgramPipelines(1, &pipeline);
    const Call calls[] = {
        {"bind a pipeline", [&](const Gl& g) { g.glBindProgramPipeline(pipeline); }, GL_NO_ERROR},
        {"unbind", [](const Gl& g) { g.glBindProgramPipeline(0); }, GL_NO_ERROR},
        {"a name never made", [](const Gl& g) { g.glBindProgramPipeline(31337); }, GL_INVALID_OPERATION},
        {"stages of pipeline 0", [](const Gl& g) { g.glUseProgramStages(0, GL_VERTEX_SHADER_BIT, 0); },
         GL_INVALID_OPERATION},
    };
    runTable(g, calls, sizeof calls / sizeof calls[0]);
    EXPECT_EQ(g.glIsProgramPipeline(pipeline), GL_TRUE);
}

}  // namespace
