// The GL ES 3.x entries of the GL ES 2.0-3.2 set as an application calls
// them through libgbm and EGL: a table of calls per area with the error
// GL ES gives, in the order the checks run, and what the accepted calls
// leave behind.
#include <GLES3/gl32.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "gl/context/gl_context.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

// GL_EXT_draw_elements_base_vertex's multi-draw, which GLES3/gl32.h lacks.
using MultiDrawElementsBaseVertexProc = void (*)(GLenum, const GLsizei*, GLenum, const void* const*, GLsizei,
                                                 const GLint*);
// GL_EXT_discard_framebuffer and GL_EXT_multisampled_render_to_texture.
using DiscardFramebufferProc = void (*)(GLenum, GLsizei, const GLenum*);
using FramebufferTexture2DMultisampleProc = void (*)(GLenum, GLenum, GLenum, GLuint, GLint, GLsizei);
// GL_EXT_buffer_storage.
using BufferStorageProc = void (*)(GLenum, GLsizeiptr, const void*, GLbitfield);
constexpr GLbitfield kMapPersistent = 0x40;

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
    GL_PROC(BufferStorageProc, glBufferStorageEXT);
    GL_PROC(PFNGLFINISHPROC, glFinish);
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
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLREADBUFFERPROC, glReadBuffer);
    GL_PROC(PFNGLGENTEXTURESPROC, glGenTextures);
    GL_PROC(PFNGLBINDTEXTUREPROC, glBindTexture);
    GL_PROC(PFNGLTEXSTORAGE2DPROC, glTexStorage2D);
    GL_PROC(PFNGLTEXSTORAGE3DPROC, glTexStorage3D);
    GL_PROC(PFNGLTEXSTORAGE3DMULTISAMPLEPROC, glTexStorage3DMultisample);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURELAYERPROC, glFramebufferTextureLayer);
    GL_PROC(PFNGLFRAMEBUFFERPARAMETERIPROC, glFramebufferParameteri);
    GL_PROC(PFNGLGETINTERNALFORMATIVPROC, glGetInternalformativ);
    GL_PROC(DiscardFramebufferProc, glDiscardFramebufferEXT);
    GL_PROC(FramebufferTexture2DMultisampleProc, glFramebufferTexture2DMultisampleEXT);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample);
    GL_PROC(PFNGLTEXPARAMETERIIVPROC, glTexParameterIiv);
    GL_PROC(PFNGLBINDIMAGETEXTUREPROC, glBindImageTexture);
    GL_PROC(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D);
    GL_PROC(PFNGLCOMPRESSEDTEXIMAGE3DPROC, glCompressedTexImage3D);
    GL_PROC(PFNGLGETTEXLEVELPARAMETERIVPROC, glGetTexLevelParameteriv);
    GL_PROC(PFNGLPIXELSTOREIPROC, glPixelStorei);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLCOPYTEXIMAGE2DPROC, glCopyTexImage2D);
};

// GLES3/gl32.h has no GL_QUERY_BUFFER: a desktop target GL ES does not know.
constexpr GLenum kQueryBuffer = 0x9192;
// Desktop enums GL ES does not know.
constexpr GLenum kFront = 0x0404;
constexpr GLenum kTextureRectangle = 0x84F5;
constexpr GLenum kProxyTexture2D = 0x8064;
constexpr GLenum kTextureSwizzleRgba = 0x8E46;
constexpr GLenum kTextureBorderColor = 0x1004;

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
        // GL_EXT_buffer_storage makes the persistent bit an access bit: a
        // buffer whose storage was not made persistent refuses it.
        {"persistent bit on storage made without it",
         [](const Gl& g) { EXPECT_EQ(g.glMapBufferRange(GL_COPY_READ_BUFFER, 0, 4, GL_MAP_READ_BIT | 0x40), nullptr); },
         GL_INVALID_OPERATION},
        {"a bit that is no access bit",
         [](const Gl& g) {
             EXPECT_EQ(g.glMapBufferRange(GL_COPY_READ_BUFFER, 0, 4, GL_MAP_READ_BIT | 0x100), nullptr);
         },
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

    // A persistent mapping (GL_EXT_buffer_storage) stays while the GL
    // copies into the buffer, and the copy's bytes are read through it.
    GLuint kept = 0;
    g.glGenBuffers(1, &kept);
    g.glBindBuffer(GL_COPY_WRITE_BUFFER, kept);
    g.glBufferStorageEXT(GL_COPY_WRITE_BUFFER, 32, nullptr, GL_MAP_READ_BIT | kMapPersistent);
    const auto* mapped =
        static_cast<const uint8_t*>(g.glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, 32, GL_MAP_READ_BIT | kMapPersistent));
    ASSERT_NE(mapped, nullptr);
    g.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 4, 0, 8);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glFinish();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mapped[i], 4 + i) << "byte " << i;
    EXPECT_EQ(g.glUnmapBuffer(GL_COPY_WRITE_BUFFER), GL_TRUE);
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
    // A GL ES 3.1 compute program, for the dispatch that passes every check:
    // its three counts end exactly at the buffer's end.
    const char* compute = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    const GLuint shader = g.glCreateShader(GL_COMPUTE_SHADER);
    g.glShaderSource(shader, 1, &compute, nullptr);
    g.glCompileShader(shader);
    const GLuint program = g.glCreateProgram();
    g.glAttachShader(program, shader);
    g.glLinkProgram(program);
    GLint linked = 0;
    g.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, 1);
    const Call calls[] = {
        {"dispatch of the buffer's last counts",
         [program](const Gl& g) {
             g.glUseProgram(program);
             g.glDispatchComputeIndirect(12);
         },
         GL_NO_ERROR},
        {"dispatch one word past them",
         [](const Gl& g) {
             g.glDispatchComputeIndirect(16);
             g.glUseProgram(0);
         },
         GL_INVALID_OPERATION},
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

// Framebuffer entries: the read-buffer rules that hang on the bound
// framebuffer hold whatever the gate; layers are bounded by the kind of
// texture; default parameters need a framebuffer object.
TEST_F(Es3Entries, FramebufferEntriesTakeTheGlesRules) {
    const Gl g;
    GLuint framebuffer = 0, textures[4] = {}, renderbuffer = 0;
    g.glGenFramebuffers(1, &framebuffer);
    g.glGenTextures(4, textures);
    g.glGenRenderbuffers(1, &renderbuffer);
    g.glBindTexture(GL_TEXTURE_3D, textures[0]);
    g.glTexStorage3D(GL_TEXTURE_3D, 1, GL_RGBA8, 4, 4, 4);
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    g.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    g.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, textures[2]);
    g.glTexStorage3DMultisample(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, 4, GL_RGBA8, 4, 4, 2, GL_TRUE);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    GLint max3D = 0, maxWidth = 0;
    g.glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
    g.glGetIntegerv(GL_MAX_FRAMEBUFFER_WIDTH, &maxWidth);
    ASSERT_GT(max3D, 0);
    GLint formatAnswer[4] = {-7, -7, -7, -7};
    GLint maxSamples = -1;
    g.glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 1, &maxSamples);
    ASSERT_GE(maxSamples, 0);
    const Call calls[] = {
        // The context has no drawable: the window framebuffer has no back buffer.
        {"back buffer without a drawable", [](const Gl& g) { g.glReadBuffer(GL_BACK); }, GL_INVALID_OPERATION},
        {"attachment of the window", [](const Gl& g) { g.glReadBuffer(GL_COLOR_ATTACHMENT0); }, GL_INVALID_OPERATION},
        {"desktop front buffer", [](const Gl& g) { g.glReadBuffer(kFront); }, GL_INVALID_ENUM},
        {"none", [](const Gl& g) { g.glReadBuffer(GL_NONE); }, GL_NO_ERROR},
        {"default parameter of the window",
         [](const Gl& g) { g.glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 16); },
         GL_INVALID_OPERATION},
        {"layer of the window",
         [&](const Gl& g) { g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textures[0], 0, 0); },
         GL_INVALID_OPERATION},
        {"bind an object", [&](const Gl& g) { g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer); }, GL_NO_ERROR},
        {"back buffer of an object", [](const Gl& g) { g.glReadBuffer(GL_BACK); }, GL_INVALID_OPERATION},
        {"ninth attachment", [](const Gl& g) { g.glReadBuffer(GL_COLOR_ATTACHMENT0 + 8); }, GL_INVALID_OPERATION},
        {"second attachment", [](const Gl& g) { g.glReadBuffer(GL_COLOR_ATTACHMENT1); }, GL_NO_ERROR},
        {"last layer of a 3D texture",
         [&](const Gl& g) {
             g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textures[0], 0, max3D - 1);
         },
         GL_NO_ERROR},
        {"one layer past it",
         [&](const Gl& g) { g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textures[0], 0, max3D); },
         GL_INVALID_VALUE},
        {"negative layer",
         [&](const Gl& g) { g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textures[0], 0, -1); },
         GL_INVALID_VALUE},
        {"a 2D texture has no layers",
         [&](const Gl& g) { g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textures[1], 0, 0); },
         GL_INVALID_OPERATION},
        {"level 1 of a multisample array",
         [&](const Gl& g) { g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, textures[2], 1, 0); },
         GL_INVALID_VALUE},
        {"a name without a texture",
         [](const Gl& g) { g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 999, 0, 0); },
         GL_INVALID_OPERATION},
        {"detach", [](const Gl& g) { g.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0, 0); },
         GL_NO_ERROR},
        {"widest default width",
         [&](const Gl& g) { g.glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, maxWidth); },
         GL_NO_ERROR},
        {"one wider",
         [&](const Gl& g) { g.glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, maxWidth + 1); },
         GL_INVALID_VALUE},
        {"texture target",
         [](const Gl& g) { g.glFramebufferParameteri(GL_TEXTURE_2D, GL_FRAMEBUFFER_DEFAULT_WIDTH, 16); },
         GL_INVALID_ENUM},
        {"internal format of a 2D texture",
         [&](const Gl& g) { g.glGetInternalformativ(GL_TEXTURE_2D, GL_RGBA8, GL_SAMPLES, 4, formatAnswer); },
         GL_INVALID_ENUM},
        {"negative size",
         [&](const Gl& g) { g.glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, -1, formatAnswer); },
         GL_INVALID_VALUE},
        {"size 0",
         [&](const Gl& g) { g.glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 0, formatAnswer); },
         GL_NO_ERROR},
        {"discard another target", [](const Gl& g) { g.glDiscardFramebufferEXT(0x1234, 0, nullptr); }, GL_INVALID_ENUM},
        {"discard a negative count", [](const Gl& g) { g.glDiscardFramebufferEXT(GL_FRAMEBUFFER, -5, nullptr); },
         GL_INVALID_VALUE},
        {"discard the window's colour from an object",
         [](const Gl& g) {
             const GLenum colour = GL_COLOR;
             g.glDiscardFramebufferEXT(GL_FRAMEBUFFER, 1, &colour);
         },
         GL_INVALID_ENUM},
        {"discard an object's points",
         [](const Gl& g) {
             const GLenum points[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT3, GL_DEPTH_STENCIL_ATTACHMENT};
             g.glDiscardFramebufferEXT(GL_FRAMEBUFFER, 3, points);
         },
         GL_NO_ERROR},
        {"multisample texture 0 detaches",
         [](const Gl& g) {
             g.glFramebufferTexture2DMultisampleEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0, 4);
         },
         GL_NO_ERROR},
        {"bind a renderbuffer", [&](const Gl& g) { g.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer); }, GL_NO_ERROR},
        {"multisample storage of no format",
         [](const Gl& g) { g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, 0x1234, 4, 4); }, GL_INVALID_ENUM},
        {"more samples than the format has",
         [&](const Gl& g) { g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, maxSamples + 1, GL_RGBA8, 4, 4); },
         GL_INVALID_OPERATION},
        {"multisample storage",
         [&](const Gl& g) { g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, maxSamples, GL_RGBA8, 4, 4); },
         GL_NO_ERROR},
    };
    runTable(g, calls, sizeof calls / sizeof calls[0]);
    for (GLint value : formatAnswer) EXPECT_EQ(value, -7) << "nothing is written for a refused or empty query";

    // Unchecked, the rules that hang on the binding and the target still hold.
    context->validateArguments = 0;
    g.glReadBuffer(GL_BACK);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    g.glFramebufferParameteri(GL_TEXTURE_2D, GL_FRAMEBUFFER_DEFAULT_WIDTH, 16);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
    g.glGetInternalformativ(GL_TEXTURE_2D, GL_RGBA8, GL_SAMPLES, 4, formatAnswer);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_ENUM));
    context->validateArguments = 1;
}

// Texture storage, integer parameters and image units with GL ES's targets,
// parameter names and image rules.
TEST_F(Es3Entries, TextureStorageParametersAndImageUnits) {
    const Gl g;
    GLuint textures[4] = {};
    g.glGenTextures(4, textures);
    const GLint border[4] = {1, 2, 3, 4};
    const Call calls[] = {
        {"storage of the default texture", [](const Gl& g) { g.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4); },
         GL_INVALID_OPERATION},
        {"bind", [&](const Gl& g) { g.glBindTexture(GL_TEXTURE_2D, textures[0]); }, GL_NO_ERROR},
        {"six levels of 16 x 16", [](const Gl& g) { g.glTexStorage2D(GL_TEXTURE_2D, 6, GL_RGBA8, 16, 16); },
         GL_INVALID_OPERATION},
        {"unsized format", [](const Gl& g) { g.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA, 4, 4); }, GL_INVALID_ENUM},
        {"rectangle target", [](const Gl& g) { g.glTexStorage2D(kTextureRectangle, 1, GL_RGBA8, 4, 4); },
         GL_INVALID_ENUM},
        {"proxy allocates nothing", [](const Gl& g) { g.glTexStorage2D(kProxyTexture2D, 1, GL_RGBA8, 4, 4); },
         GL_NO_ERROR},
        {"five levels of 16 x 16", [](const Gl& g) { g.glTexStorage2D(GL_TEXTURE_2D, 5, GL_RGBA8, 16, 16); },
         GL_NO_ERROR},
        {"storage twice", [](const Gl& g) { g.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4); },
         GL_INVALID_OPERATION},
        {"one level of 1 x 1",
         [&](const Gl& g) {
             g.glBindTexture(GL_TEXTURE_2D, textures[1]);
             g.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1);
         },
         GL_NO_ERROR},
        {"swizzle as one value", [&](const Gl& g) { g.glTexParameterIiv(GL_TEXTURE_2D, kTextureSwizzleRgba, border); },
         GL_INVALID_ENUM},
        {"border colour", [&](const Gl& g) { g.glTexParameterIiv(GL_TEXTURE_2D, kTextureBorderColor, border); },
         GL_NO_ERROR},
        {"image unit 16",
         [&](const Gl& g) { g.glBindImageTexture(16, textures[0], 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8); },
         GL_INVALID_VALUE},
        {"no image format",
         [&](const Gl& g) { g.glBindImageTexture(0, textures[0], 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGB8); },
         GL_INVALID_VALUE},
        {"texture 0 unbinds", [](const Gl& g) { g.glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8); },
         GL_NO_ERROR},
        {"an immutable texture",
         [&](const Gl& g) { g.glBindImageTexture(1, textures[0], 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8); },
         GL_NO_ERROR},
    };
    runTable(g, calls, sizeof calls / sizeof calls[0]);
    GLint width = -1;
    g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);
}

// Compressed images: GL ES refuses a border and an uncompressed format
// outright, answers a proxy's wrong size by emptying the level, and before
// GL ES 3.2 has no ETC2 3D textures.
TEST_F(Es3Entries, CompressedImagesTakeTheGlesRules) {
    const Gl g;
    constexpr GLenum kEtc2Rgb = GL_COMPRESSED_RGB8_ETC2;  // 4 x 4 blocks of 8 bytes
    GLuint textures[2] = {}, unpack = 0;
    g.glGenTextures(2, textures);
    g.glGenBuffers(1, &unpack);
    uint8_t block[32] = {};
    constexpr GLenum kAstc3x3x3 = 0x93C0;  // GL_COMPRESSED_RGBA_ASTC_3x3x3_OES, one block of 16 bytes
    g.glBindTexture(GL_TEXTURE_2D, textures[0]);
    g.glBindTexture(GL_TEXTURE_3D, textures[1]);
    const Call calls[] = {
        {"border 1", [&](const Gl& g) { g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, kEtc2Rgb, 4, 4, 1, 8, block); },
         GL_INVALID_VALUE},
        {"uncompressed format",
         [&](const Gl& g) { g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, 8, block); },
         GL_INVALID_ENUM},
        {"uncompressed format of a proxy",
         [&](const Gl& g) { g.glCompressedTexImage2D(kProxyTexture2D, 0, GL_RGBA8, 4, 4, 0, 8, block); },
         GL_INVALID_ENUM},
        {"wrong size of a proxy",
         [&](const Gl& g) { g.glCompressedTexImage2D(kProxyTexture2D, 0, kEtc2Rgb, 4, 4, 0, 9, block); }, GL_NO_ERROR},
        {"wrong size", [&](const Gl& g) { g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, kEtc2Rgb, 4, 4, 0, 9, block); },
         GL_INVALID_VALUE},
        {"one block", [&](const Gl& g) { g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, kEtc2Rgb, 4, 4, 0, 8, block); },
         GL_NO_ERROR},
        {"ETC2 3D texture in GL ES 3.2",
         [&](const Gl& g) { g.glCompressedTexImage3D(GL_TEXTURE_3D, 0, kEtc2Rgb, 4, 4, 1, 0, 8, block); }, GL_NO_ERROR},
        // ASTC: two-dimensional blocks as slices, volume blocks in 3D
        // textures only.
        {"ASTC slices",
         [&](const Gl& g) {
             g.glCompressedTexImage3D(GL_TEXTURE_3D, 0, GL_COMPRESSED_RGBA_ASTC_4x4, 4, 4, 2, 0, 32, block);
         },
         GL_NO_ERROR},
        {"ASTC volume",
         [&](const Gl& g) { g.glCompressedTexImage3D(GL_TEXTURE_3D, 0, kAstc3x3x3, 3, 3, 3, 0, 16, block); },
         GL_NO_ERROR},
        {"ASTC volume in a 2D texture",
         [&](const Gl& g) { g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, kAstc3x3x3, 3, 3, 0, 16, block); },
         GL_INVALID_OPERATION},
        {"ASTC volume in an array",
         [&](const Gl& g) { g.glCompressedTexImage3D(GL_TEXTURE_2D_ARRAY, 0, kAstc3x3x3, 3, 3, 3, 0, 16, block); },
         GL_INVALID_OPERATION},
        {"unpack buffer too small",
         [&](const Gl& g) {
             g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
             g.glBufferData(GL_PIXEL_UNPACK_BUFFER, 4, nullptr, GL_STATIC_DRAW);
             g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, kEtc2Rgb, 4, 4, 0, 8, nullptr);
         },
         GL_INVALID_OPERATION},
        {"mapped unpack buffer",
         [&](const Gl& g) {
             g.glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, 4, GL_MAP_WRITE_BIT);
             g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, kEtc2Rgb, 4, 4, 0, 8, nullptr);
         },
         GL_INVALID_OPERATION},
        {"mapped unpack buffer, 3D",
         [&](const Gl& g) {
             g.glCompressedTexImage3D(GL_TEXTURE_3D, 0, kEtc2Rgb, 4, 4, 1, 0, 8, nullptr);
             g.glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
             g.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
         },
         GL_INVALID_OPERATION},
    };
    runTable(g, calls, sizeof calls / sizeof calls[0]);
    GLint width = -1;
    g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 4);

    // A GL ES 3.0 context: no ETC2 3D textures. A negative size is refused
    // whatever the gate.
    context->minor = 0;
    g.glCompressedTexImage3D(GL_TEXTURE_3D, 0, kEtc2Rgb, 4, 4, 1, 0, 8, block);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
    context->validateArguments = 0;
    g.glCompressedTexImage3D(GL_TEXTURE_3D, 0, GL_COMPRESSED_RGBA_ASTC_4x4, 4, 4, 1, 0, -1, block);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    context->validateArguments = 1;
    context->minor = 2;
}

// The contexts of the application that asks for GL ES's table of copies
// (its workaround code) check every glCopyTexImage2D against it: no more
// channels than the read buffer has, channels of the same kind, base
// formats that pair, equal channel sizes for a sized level. Other contexts
// make the same copies.
TEST_F(Es3Entries, CopiesTakeTheGlesTableUnderItsWorkaroundCode) {
    const Gl g;
    GLuint framebuffer = 0, renderbuffer = 0, texture = 0;
    g.glGenFramebuffers(1, &framebuffer);
    g.glGenRenderbuffers(1, &renderbuffer);
    g.glGenTextures(1, &texture);
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    g.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    struct Row {
        const char* what;
        GLenum read, level, error;
    };
    const Row rows[] = {
        {"the buffer's own format", GL_RGBA8, GL_RGBA8, GL_NO_ERROR},
        {"fewer channels of the same size", GL_RGBA8, GL_RGB8, GL_NO_ERROR},
        {"more channels than the buffer", GL_R8, GL_RG8, GL_INVALID_OPERATION},
        {"luminance from red", GL_R8, GL_LUMINANCE, GL_NO_ERROR},
        {"alpha from a buffer without alpha", GL_RGB565, GL_ALPHA, GL_INVALID_OPERATION},
        {"smaller channels", GL_RGBA8, GL_RGB565, GL_INVALID_OPERATION},
        {"larger channels", GL_RGB565, GL_R8, GL_INVALID_OPERATION},
        {"unsized level from the buffer's format", GL_RGB565, GL_RGB, GL_NO_ERROR},
        {"unsized level from RGB10_A2", GL_RGB10_A2, GL_RGBA, GL_INVALID_OPERATION},
        {"sized level from RGB10_A2", GL_RGB10_A2, GL_RGB10_A2, GL_NO_ERROR},
        {"float level from a fixed-point buffer", GL_RGBA8, GL_RGBA16F, GL_INVALID_OPERATION},
        {"integer level from an integer buffer", GL_RGBA8UI, GL_RGBA8UI, GL_NO_ERROR},
        {"signed integers from unsigned ones", GL_RGBA8UI, GL_RGBA8I, GL_INVALID_OPERATION},
    };
    const int32_t own = context->workaroundCode;
    for (int32_t code : {8, 0}) {
        context->workaroundCode = code;
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + (code ? " (ES table)" : " (no table)"));
            g.glRenderbufferStorage(GL_RENDERBUFFER, r.read, 4, 4);
            ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
            g.glCopyTexImage2D(GL_TEXTURE_2D, 0, r.level, 0, 0, 4, 4, 0);
            EXPECT_EQ(g.glGetError(), code ? r.error : GLenum(GL_NO_ERROR));
        }
    }
    context->workaroundCode = own;
}

}  // namespace
