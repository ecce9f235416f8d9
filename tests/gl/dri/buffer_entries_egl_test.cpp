// The buffer-object commands as an application calls them: by name through
// libgbm and EGL, in a GL 4.5 core context of the simulated machine, with the
// context's argument checks on and (for the faults the entries must survive)
// off.
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gl/hw/hw_context.h"
#include "core/chip/rm_resource.h"
#include "core/gl/clear_words.h"
#include "core/services/mm.h"
#include "gl/hw/hw_buffer.h"
#include "gl/objects/buffer_object.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLCREATEBUFFERSPROC, glCreateBuffers);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    GL_PROC(PFNGLISBUFFERPROC, glIsBuffer);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLBUFFERSTORAGEPROC, glBufferStorage);
    GL_PROC(PFNGLBUFFERSUBDATAPROC, glBufferSubData);
    GL_PROC(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData);
    GL_PROC(PFNGLCOPYBUFFERSUBDATAPROC, glCopyBufferSubData);
    GL_PROC(PFNGLINVALIDATEBUFFERDATAPROC, glInvalidateBufferData);
    GL_PROC(PFNGLINVALIDATEBUFFERSUBDATAPROC, glInvalidateBufferSubData);
    GL_PROC(PFNGLMAPBUFFERPROC, glMapBuffer);
    GL_PROC(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange);
    GL_PROC(PFNGLFLUSHMAPPEDBUFFERRANGEPROC, glFlushMappedBufferRange);
    GL_PROC(PFNGLUNMAPBUFFERPROC, glUnmapBuffer);
    GL_PROC(PFNGLGETBUFFERPARAMETERIVPROC, glGetBufferParameteriv);
    GL_PROC(PFNGLGETBUFFERPARAMETERI64VPROC, glGetBufferParameteri64v);
    GL_PROC(PFNGLGETBUFFERPOINTERVPROC, glGetBufferPointerv);
    GL_PROC(PFNGLBINDBUFFERBASEPROC, glBindBufferBase);
    GL_PROC(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange);
    GL_PROC(PFNGLBINDBUFFERSBASEPROC, glBindBuffersBase);
    GL_PROC(PFNGLBINDBUFFERSRANGEPROC, glBindBuffersRange);
    GL_PROC(PFNGLNAMEDBUFFERDATAPROC, glNamedBufferData);
    GL_PROC(PFNGLNAMEDBUFFERSTORAGEPROC, glNamedBufferStorage);
    GL_PROC(PFNGLNAMEDBUFFERSUBDATAPROC, glNamedBufferSubData);
    GL_PROC(PFNGLCOPYNAMEDBUFFERSUBDATAPROC, glCopyNamedBufferSubData);
    GL_PROC(PFNGLMAPNAMEDBUFFERPROC, glMapNamedBuffer);
    GL_PROC(PFNGLMAPNAMEDBUFFERRANGEPROC, glMapNamedBufferRange);
    GL_PROC(PFNGLFLUSHMAPPEDNAMEDBUFFERRANGEPROC, glFlushMappedNamedBufferRange);
    GL_PROC(PFNGLUNMAPNAMEDBUFFERPROC, glUnmapNamedBuffer);
    GL_PROC(PFNGLGETNAMEDBUFFERPARAMETERIVPROC, glGetNamedBufferParameteriv);
    GL_PROC(PFNGLGETNAMEDBUFFERPOINTERVPROC, glGetNamedBufferPointerv);
    GL_PROC(PFNGLGETNAMEDBUFFERSUBDATAPROC, glGetNamedBufferSubData);
    GL_PROC(PFNGLCLEARBUFFERSUBDATAPROC, glClearBufferSubData);
    GL_PROC(PFNGLCLEARBUFFERDATAPROC, glClearBufferData);
    GL_PROC(PFNGLFINISHPROC, glFinish);
};

constexpr GLuint kNeverGenerated = 4000;
constexpr GLenum kBadTarget = 0x1234;
constexpr GLintptr kHugeOffset = std::numeric_limits<GLintptr>::max();

class BufferEntries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        gl = std::make_unique<Gl>();
        // a: 64 bytes 0, 1, .. 63 at GL_ARRAY_BUFFER; b: 64 bytes of
        // immutable storage at GL_COPY_WRITE_BUFFER, readable and writable
        // but not updatable; u1, u2: uniform-sized buffers for the points.
        gl->glGenBuffers(4, names);
        gl->glBindBuffer(GL_ARRAY_BUFFER, a());
        gl->glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        auto* bytes = static_cast<uint8_t*>(gl->glMapBufferRange(GL_ARRAY_BUFFER, 0, 64, GL_MAP_WRITE_BIT));
        ASSERT_NE(bytes, nullptr);
        for (int i = 0; i < 64; ++i) bytes[i] = uint8_t(i);
        ASSERT_EQ(gl->glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
        gl->glBindBuffer(GL_COPY_WRITE_BUFFER, b());
        gl->glBufferStorage(GL_COPY_WRITE_BUFFER, 64, nullptr, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT);
        for (GLuint name : {names[2], names[3]}) {
            gl->glBindBuffer(GL_UNIFORM_BUFFER, name);
            gl->glBufferData(GL_UNIFORM_BUFFER, 1024, nullptr, GL_DYNAMIC_DRAW);
        }
        gl->glBindBuffer(GL_UNIFORM_BUFFER, 0);
        ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    }
    void TearDown() override {
        gl.reset();
        dritest::EglSessionTest::TearDown();
    }

public:
    GLuint a() const { return names[0]; }
    GLuint b() const { return names[1]; }
    GLuint u1() const { return names[2]; }
    GLuint u2() const { return names[3]; }
    void checksOff() { context->validateArguments = 0; }
    // The buffer name at an indexed uniform point, as the draw reads it.
    GLuint uniformPoint(uint32_t index) const { return context->modules.buffers->indexed[kBufferUniform][index].name; }
    uint32_t uniformPoints() const { return context->modules.buffers->indexedCounts[kBufferUniform]; }

    GLContext* context = nullptr;
    std::unique_ptr<Gl> gl;
    GLuint names[4] = {};
};

struct ErrorRow {
    const char* what;
    std::function<void(Gl&, BufferEntries&)> call;
    GLenum error;
};

// Checks in the order the commands test them: the first failing one names
// the error, and nothing else is recorded.
TEST_F(BufferEntries, ChecksRefuseWithTheFirstFailingTest) {
    const GLuint u = uniformPoints();
    const std::vector<ErrorRow> rows = {
        // names and generic bindings
        {"gen n < 0", [](Gl& g, BufferEntries&) { g.glGenBuffers(-1, nullptr); }, GL_INVALID_VALUE},
        {"create n < 0", [](Gl& g, BufferEntries&) { g.glCreateBuffers(-1, nullptr); }, GL_INVALID_VALUE},
        {"delete n < 0", [](Gl& g, BufferEntries&) { g.glDeleteBuffers(-1, nullptr); }, GL_INVALID_VALUE},
        {"bind a name never generated", [](Gl& g, BufferEntries&) { g.glBindBuffer(GL_ARRAY_BUFFER, kNeverGenerated); },
         GL_INVALID_OPERATION},
        {"bind: the name is tested before the target",
         [](Gl& g, BufferEntries&) { g.glBindBuffer(kBadTarget, kNeverGenerated); }, GL_INVALID_OPERATION},
        {"bind a generated name to no target", [](Gl& g, BufferEntries& t) { g.glBindBuffer(kBadTarget, t.a()); },
         GL_INVALID_ENUM},
        // storage
        {"data: target first", [](Gl& g, BufferEntries&) { g.glBufferData(kBadTarget, -1, nullptr, GL_STATIC_DRAW); },
         GL_INVALID_ENUM},
        {"data size < 0", [](Gl& g, BufferEntries&) { g.glBufferData(GL_ARRAY_BUFFER, -1, nullptr, GL_STATIC_DRAW); },
         GL_INVALID_VALUE},
        {"data with nothing bound",
         [](Gl& g, BufferEntries&) { g.glBufferData(GL_PIXEL_PACK_BUFFER, 4, nullptr, GL_STATIC_DRAW); },
         GL_INVALID_OPERATION},
        {"data usage between the ranges (0x88E7)",
         [](Gl& g, BufferEntries&) { g.glBufferData(GL_ARRAY_BUFFER, 4, nullptr, GL_STATIC_DRAW + 3); },
         GL_INVALID_ENUM},
        {"data on immutable storage",
         [](Gl& g, BufferEntries&) { g.glBufferData(GL_COPY_WRITE_BUFFER, 4, nullptr, GL_STATIC_DRAW); },
         GL_INVALID_OPERATION},
        {"storage again on immutable storage",
         [](Gl& g, BufferEntries&) { g.glBufferStorage(GL_COPY_WRITE_BUFFER, 4, nullptr, 0); }, GL_INVALID_OPERATION},
        {"storage coherent without persistent",
         [](Gl& g, BufferEntries&) {
             g.glBufferStorage(GL_ARRAY_BUFFER, 4, nullptr, GL_MAP_WRITE_BIT | GL_MAP_COHERENT_BIT);
         },
         GL_INVALID_VALUE},
        // updates and reads
        {"sub-data past the end", [](Gl& g, BufferEntries&) { g.glBufferSubData(GL_ARRAY_BUFFER, 60, 8, "12345678"); },
         GL_INVALID_VALUE},
        {"sub-data whose end wraps a signed sum",
         [](Gl& g, BufferEntries&) { g.glBufferSubData(GL_ARRAY_BUFFER, kHugeOffset, 2, "12"); }, GL_INVALID_VALUE},
        {"sub-data of immutable storage without dynamic storage",
         [](Gl& g, BufferEntries&) { g.glBufferSubData(GL_COPY_WRITE_BUFFER, 0, 4, "1234"); }, GL_INVALID_OPERATION},
        {"read-back size < 0",
         [](Gl& g, BufferEntries&) {
             char out[4];
             g.glGetBufferSubData(GL_ARRAY_BUFFER, 0, -1, out);
         },
         GL_INVALID_VALUE},
        {"copy inside one buffer, overlapping",
         [](Gl& g, BufferEntries&) { g.glCopyBufferSubData(GL_ARRAY_BUFFER, GL_ARRAY_BUFFER, 0, 4, 8); },
         GL_INVALID_VALUE},
        {"copy: the write binding is tested first",
         [](Gl& g, BufferEntries&) { g.glCopyBufferSubData(GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER, 0, 0, 4); },
         GL_INVALID_OPERATION},
        {"copy whose read end wraps",
         [](Gl& g, BufferEntries&) { g.glCopyBufferSubData(GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, kHugeOffset, 0, 2); },
         GL_INVALID_VALUE},
        {"invalidate a name without an object",
         [](Gl& g, BufferEntries&) { g.glInvalidateBufferData(kNeverGenerated); }, GL_INVALID_VALUE},
        {"invalidate a range of a name without an object",
         [](Gl& g, BufferEntries&) { g.glInvalidateBufferSubData(kNeverGenerated, 0, 0); }, GL_INVALID_VALUE},
        {"invalidate a range that meets the mapped range",
         [](Gl& g, BufferEntries& t) {
             EXPECT_NE(g.glMapBufferRange(GL_ARRAY_BUFFER, 16, 16, GL_MAP_WRITE_BIT), nullptr);
             g.glInvalidateBufferSubData(t.a(), 8, 9);
             EXPECT_EQ(g.glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
         },
         GL_INVALID_OPERATION},
        {"clear a range beside the mapped range",
         [](Gl& g, BufferEntries&) {
             EXPECT_NE(g.glMapBufferRange(GL_ARRAY_BUFFER, 16, 16, GL_MAP_WRITE_BIT), nullptr);
             const uint8_t element[4] = {1, 2, 3, 4};
             g.glClearBufferSubData(GL_ARRAY_BUFFER, GL_RGBA8, 0, 16, GL_RGBA, GL_UNSIGNED_BYTE, element);
             EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
             g.glClearBufferSubData(GL_ARRAY_BUFFER, GL_RGBA8, 12, 8, GL_RGBA, GL_UNSIGNED_BYTE, element);
             EXPECT_EQ(g.glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
         },
         GL_INVALID_OPERATION},
        {"invalidate a range past the end", [](Gl& g, BufferEntries& t) { g.glInvalidateBufferSubData(t.a(), 32, 33); },
         GL_INVALID_VALUE},
        // mapping
        {"map range of length 0",
         [](Gl& g, BufferEntries&) { EXPECT_EQ(g.glMapBufferRange(GL_ARRAY_BUFFER, 0, 0, GL_MAP_WRITE_BIT), nullptr); },
         GL_INVALID_OPERATION},
        {"map range read with invalidate",
         [](Gl& g, BufferEntries&) {
             EXPECT_EQ(g.glMapBufferRange(GL_ARRAY_BUFFER, 0, 16, GL_MAP_READ_BIT | GL_MAP_INVALIDATE_RANGE_BIT),
                       nullptr);
         },
         GL_INVALID_OPERATION},
        {"map range with bits no mapping defines, read with invalidate among them",
         [](Gl& g, BufferEntries&) { EXPECT_EQ(g.glMapBufferRange(GL_ARRAY_BUFFER, 0, 16, 0xFFFFFFFFu), nullptr); },
         GL_INVALID_VALUE},
        {"named map range with a bit no mapping defines",
         [](Gl& g, BufferEntries& t) {
             EXPECT_EQ(g.glMapNamedBufferRange(t.a(), 0, 16, GL_MAP_WRITE_BIT | 0x100), nullptr);
         },
         GL_INVALID_VALUE},
        {"map range flush-explicit without write",
         [](Gl& g, BufferEntries&) {
             g.glMapBufferRange(GL_ARRAY_BUFFER, 0, 16, GL_MAP_READ_BIT | GL_MAP_FLUSH_EXPLICIT_BIT);
         },
         GL_INVALID_OPERATION},
        {"map range whose end wraps",
         [](Gl& g, BufferEntries&) { g.glMapBufferRange(GL_ARRAY_BUFFER, kHugeOffset, 2, GL_MAP_WRITE_BIT); },
         GL_INVALID_VALUE},
        {"map range persistent, storage not",
         [](Gl& g, BufferEntries&) {
             g.glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, 4, GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT);
         },
         GL_INVALID_OPERATION},
        {"map with an unknown access",
         [](Gl& g, BufferEntries&) { EXPECT_EQ(g.glMapBuffer(GL_ARRAY_BUFFER, GL_STATIC_DRAW), nullptr); },
         GL_INVALID_ENUM},
        {"unmap of an unmapped buffer",
         [](Gl& g, BufferEntries&) { EXPECT_EQ(g.glUnmapBuffer(GL_ARRAY_BUFFER), GL_FALSE); }, GL_INVALID_OPERATION},
        {"flush of an unmapped buffer",
         [](Gl& g, BufferEntries&) { g.glFlushMappedBufferRange(GL_ARRAY_BUFFER, 0, 4); }, GL_INVALID_OPERATION},
        {"pointer query of another pname",
         [](Gl& g, BufferEntries&) {
             void* p = nullptr;
             g.glGetBufferPointerv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &p);
         },
         GL_INVALID_ENUM},
        // indexed points
        {"range: offset tested before the target",
         [](Gl& g, BufferEntries& t) { g.glBindBufferRange(kBadTarget, 0, t.u1(), -4, 16); }, GL_INVALID_VALUE},
        {"range: buffer with size 0",
         [](Gl& g, BufferEntries& t) { g.glBindBufferRange(GL_UNIFORM_BUFFER, 0, t.u1(), 0, 0); }, GL_INVALID_VALUE},
        // The texture-buffer target has no indexed points: not an indexed
        // target, with a buffer or without.
        {"range of a texture buffer", [](Gl& g, BufferEntries&) { g.glBindBufferRange(GL_TEXTURE_BUFFER, 0, 0, 0, 0); },
         GL_INVALID_ENUM},
        {"range of a texture buffer with a buffer",
         [](Gl& g, BufferEntries& t) { g.glBindBufferRange(GL_TEXTURE_BUFFER, 0, t.u1(), 0, 16); }, GL_INVALID_ENUM},
        {"range: unknown target", [](Gl& g, BufferEntries& t) { g.glBindBufferRange(kBadTarget, 0, t.u1(), 0, 16); },
         GL_INVALID_ENUM},
        {"range: atomic counters at an odd offset",
         [](Gl& g, BufferEntries& t) { g.glBindBufferRange(GL_ATOMIC_COUNTER_BUFFER, 0, t.u1(), 2, 16); },
         GL_INVALID_VALUE},
        {"range: transform feedback size not a multiple of 4",
         [](Gl& g, BufferEntries& t) { g.glBindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, t.u1(), 0, 6); },
         GL_INVALID_VALUE},
        {"base: a point past the last",
         [u](Gl& g, BufferEntries& t) { g.glBindBufferBase(GL_UNIFORM_BUFFER, u, t.u1()); }, GL_INVALID_VALUE},
        {"base: not an indexed target", [](Gl& g, BufferEntries& t) { g.glBindBufferBase(GL_ARRAY_BUFFER, 0, t.u1()); },
         GL_INVALID_ENUM},
        // Core contexts bind only generated names, at the indexed points too.
        {"base: a name never generated", [](Gl& g, BufferEntries&) { g.glBindBufferBase(GL_UNIFORM_BUFFER, 0, 4242); },
         GL_INVALID_OPERATION},
        {"range: a name never generated",
         [](Gl& g, BufferEntries&) { g.glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 4243, 0, 16); },
         GL_INVALID_OPERATION},
        {"multi-bind of no points",
         [](Gl& g, BufferEntries& t) {
             GLuint list[] = {t.u1()};
             g.glBindBuffersBase(GL_UNIFORM_BUFFER, 0, 0, list);
         },
         GL_INVALID_OPERATION},
        {"multi-bind whose last point wraps past 2^32",
         [](Gl& g, BufferEntries& t) {
             GLuint list[] = {t.u1(), t.u2()};
             g.glBindBuffersBase(GL_UNIFORM_BUFFER, 0xFFFFFFFFu, 2, list);
         },
         GL_INVALID_OPERATION},
        {"multi-bind range whose last point wraps past 2^32",
         [](Gl& g, BufferEntries& t) {
             GLuint list[] = {t.u1(), t.u2()};
             GLintptr offsets[] = {0, 0};
             GLsizeiptr sizes[] = {16, 16};
             g.glBindBuffersRange(GL_UNIFORM_BUFFER, 0xFFFFFFFFu, 2, list, offsets, sizes);
         },
         GL_INVALID_OPERATION},
        // named forms
        {"named data of a name without an object",
         [](Gl& g, BufferEntries&) { g.glNamedBufferData(kNeverGenerated, 4, nullptr, GL_STATIC_DRAW); },
         GL_INVALID_OPERATION},
        {"named sub-data whose end wraps",
         [](Gl& g, BufferEntries& t) { g.glNamedBufferSubData(t.a(), kHugeOffset, 2, "12"); }, GL_INVALID_VALUE},
        {"named copy overlapping", [](Gl& g, BufferEntries& t) { g.glCopyNamedBufferSubData(t.a(), t.a(), 8, 4, 8); },
         GL_INVALID_VALUE},
        {"named map range: access before the object",
         [](Gl& g, BufferEntries&) { g.glMapNamedBufferRange(kNeverGenerated, 0, 0, GL_MAP_WRITE_BIT); },
         GL_INVALID_OPERATION},
        {"named unmap of an unmapped buffer",
         [](Gl& g, BufferEntries& t) { EXPECT_EQ(g.glUnmapNamedBuffer(t.a()), GL_FALSE); }, GL_INVALID_OPERATION},
        {"named pointer query: pname before the object",
         [](Gl& g, BufferEntries&) {
             void* p = nullptr;
             g.glGetNamedBufferPointerv(kNeverGenerated, GL_BUFFER_SIZE, &p);
         },
         GL_INVALID_ENUM},
        {"named read-back without an object",
         [](Gl& g, BufferEntries&) {
             char out[4];
             g.glGetNamedBufferSubData(kNeverGenerated, 0, 4, out);
         },
         GL_INVALID_OPERATION},
    };
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.what);
        row.call(*gl, *this);
        EXPECT_EQ(gl->glGetError(), row.error);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Calls at the edges the checks must let through.
TEST_F(BufferEntries, EdgesThatAreAccepted) {
    const std::vector<ErrorRow> rows = {
        {"copy inside one buffer, side by side",
         [](Gl& g, BufferEntries&) { g.glCopyBufferSubData(GL_ARRAY_BUFFER, GL_ARRAY_BUFFER, 0, 8, 8); }, GL_NO_ERROR},
        {"invalidate an unmapped buffer", [](Gl& g, BufferEntries& t) { g.glInvalidateBufferData(t.a()); },
         GL_NO_ERROR},
        {"invalidate the ranges beside the mapped range",
         [](Gl& g, BufferEntries& t) {
             EXPECT_NE(g.glMapBufferRange(GL_ARRAY_BUFFER, 16, 16, GL_MAP_WRITE_BIT), nullptr);
             g.glInvalidateBufferSubData(t.a(), 0, 16);
             g.glInvalidateBufferSubData(t.a(), 32, 32);
             EXPECT_EQ(g.glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
         },
         GL_NO_ERROR},
        {"map range at an odd offset, flushed to the mapping's end",
         [](Gl& g, BufferEntries&) {
             EXPECT_NE(g.glMapBufferRange(GL_ARRAY_BUFFER, 3, 5, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT),
                       nullptr);
             g.glFlushMappedBufferRange(GL_ARRAY_BUFFER, 1, 4);
             EXPECT_EQ(g.glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
         },
         GL_NO_ERROR},
        {"sub-data ending at the buffer's end",
         [](Gl& g, BufferEntries&) { g.glBufferSubData(GL_ARRAY_BUFFER, 60, 4, "wxyz"); }, GL_NO_ERROR},
        {"range of a buffer at point 0",
         [](Gl& g, BufferEntries& t) { g.glBindBufferRange(GL_UNIFORM_BUFFER, 0, t.u1(), 0, 16); }, GL_NO_ERROR},
        {"unbinding a range point needs no size",
         [](Gl& g, BufferEntries&) { g.glBindBufferRange(GL_UNIFORM_BUFFER, 0, 0, 0, 0); }, GL_NO_ERROR},
    };
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.what);
        row.call(*gl, *this);
        EXPECT_EQ(gl->glGetError(), row.error);
    }
}

// Offsets not a multiple of the uniform alignment are refused; the
// alignment itself is accepted.
TEST_F(BufferEntries, UniformRangesFollowTheAlignment) {
    const GLint64 alignment = context->limits.uniformBufferOffsetAlignment;
    ASSERT_GE(alignment, 1);
    if (alignment > 1) {
        gl->glBindBufferRange(GL_UNIFORM_BUFFER, 0, u1(), alignment / 2, 16);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_VALUE));
    }
    gl->glBindBufferRange(GL_UNIFORM_BUFFER, 1, u1(), alignment, 16);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(uniformPoint(1), u1());
    EXPECT_EQ(context->modules.buffers->indexed[kBufferUniform][1].offset, alignment);
}

// An update beside a mapped range does nothing and records nothing (also
// with checks off); one meeting it needs a persistent mapping.
TEST_F(BufferEntries, UpdatesOfAMappedBuffer) {
    // The simulated GPU runs no copies: updates are written through a lock
    // so that their bytes can be read back.
    HwContext* hw = hwctxOf(context);
    ASSERT_NE(hw, nullptr);
    hw->part.server.options.OGLBufferSubDataByLock = 1;
    ASSERT_NE(gl->glMapBufferRange(GL_ARRAY_BUFFER, 0, 16, GL_MAP_READ_BIT), nullptr);
    const char update[16] = "ABCDEFGHIJKLMNO";
    gl->glBufferSubData(GL_ARRAY_BUFFER, 32, 16, update);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glBufferSubData(GL_ARRAY_BUFFER, 8, 16, update);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
    // reads of a mapped buffer need a persistent mapping too
    uint8_t out[16] = {};
    gl->glGetBufferSubData(GL_ARRAY_BUFFER, 32, 16, out);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
    checksOff();
    gl->glBufferSubData(GL_ARRAY_BUFFER, 32, 16, update);
    context->validateArguments = 1;
    EXPECT_EQ(gl->glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
    gl->glGetBufferSubData(GL_ARRAY_BUFFER, 32, 16, out);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 32 + i) << "byte " << i << " changed beside the mapping";
    // unmapped, the same update lands
    gl->glBufferSubData(GL_ARRAY_BUFFER, 32, 16, update);
    gl->glGetBufferSubData(GL_ARRAY_BUFFER, 32, 16, out);
    EXPECT_EQ(std::memcmp(out, update, 16), 0);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// A persistent mapping stays while the GL copies into and out of the
// buffer: the copy is accepted and its bytes are there to read through the
// mapping once the GL has finished; an ordinary mapping still refuses it.
TEST_F(BufferEntries, CopiesGoOnWhileAPersistentMappingStays) {
    GLuint kept = 0;
    gl->glGenBuffers(1, &kept);
    gl->glBindBuffer(GL_COPY_READ_BUFFER, kept);
    gl->glBufferStorage(GL_COPY_READ_BUFFER, 64, nullptr, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT);
    const auto* mapped = static_cast<const uint8_t*>(
        gl->glMapBufferRange(GL_COPY_READ_BUFFER, 0, 64, GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT));
    ASSERT_NE(mapped, nullptr);
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    // into the mapped buffer, and out of it (to b)
    gl->glCopyBufferSubData(GL_ARRAY_BUFFER, GL_COPY_READ_BUFFER, 16, 0, 32);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, 32);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glCopyNamedBufferSubData(a(), kept, 0, 32, 8);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glFinish();
    for (int i = 0; i < 32; ++i) EXPECT_EQ(mapped[i], 16 + i) << "byte " << i;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mapped[32 + i], i) << "byte " << 32 + i;
    uint8_t out[32] = {};
    gl->glGetNamedBufferSubData(b(), 0, 32, out);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], 16 + i) << "byte " << i << " of the copy out";
    EXPECT_EQ(gl->glUnmapBuffer(GL_COPY_READ_BUFFER), GL_TRUE);
    // A mapping that is not persistent keeps the GL's hands off.
    ASSERT_NE(gl->glMapBufferRange(GL_COPY_READ_BUFFER, 0, 64, GL_MAP_READ_BIT), nullptr);
    gl->glCopyBufferSubData(GL_ARRAY_BUFFER, GL_COPY_READ_BUFFER, 0, 0, 8);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
    gl->glCopyNamedBufferSubData(a(), kept, 0, 0, 8);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gl->glUnmapBuffer(GL_COPY_READ_BUFFER), GL_TRUE);
    gl->glDeleteBuffers(1, &kept);
}

// A failing point records its error and is left as it was; the points
// after it are still bound.
TEST_F(BufferEntries, MultiBindSkipsOnlyTheFailingPoint) {
    ASSERT_GE(uniformPoints(), 4u);
    const GLuint pair[] = {u1(), u2()};
    gl->glBindBuffersBase(GL_UNIFORM_BUFFER, 2, 2, pair);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(uniformPoint(2), u1());
    EXPECT_EQ(uniformPoint(3), u2());

    const GLuint withMissing[] = {kNeverGenerated, u1()};
    gl->glBindBuffersBase(GL_UNIFORM_BUFFER, 2, 2, withMissing);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(uniformPoint(2), u1());  // unchanged
    EXPECT_EQ(uniformPoint(3), u1());

    const GLintptr offsets[] = {0, 0};
    const GLsizeiptr sizes[] = {16, 0};
    gl->glBindBuffersRange(GL_UNIFORM_BUFFER, 0, 2, pair, offsets, sizes);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(uniformPoint(0), u1());
    EXPECT_EQ(uniformPoint(1), 0u);

    gl->glBindBuffersBase(GL_UNIFORM_BUFFER, 2, 2, nullptr);  // null list: unbind
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(uniformPoint(2), 0u);
    EXPECT_EQ(uniformPoint(3), 0u);
}

// With the context's checks off, calls that name points, ranges or objects
// that are not there change nothing and crash nothing.
TEST_F(BufferEntries, UncheckedCallsStayInBounds) {
    checksOff();
    const GLuint pair[] = {u1(), u2()};
    const GLintptr offsets[] = {0, 0};
    const GLsizeiptr sizes[] = {16, 16};
    gl->glBindBufferBase(GL_UNIFORM_BUFFER, 0xFFFFFFFFu, u1());
    gl->glBindBufferRange(GL_UNIFORM_BUFFER, uniformPoints(), u1(), 0, 16);
    gl->glBindBufferBase(kBadTarget, 0, u1());
    gl->glBindBuffersBase(GL_UNIFORM_BUFFER, 0xFFFFFFFFu, 2, pair);
    gl->glBindBuffersRange(GL_UNIFORM_BUFFER, uniformPoints() - 1, 2, pair, offsets, sizes);
    gl->glBufferData(GL_PIXEL_PACK_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    gl->glBufferSubData(GL_ARRAY_BUFFER, kHugeOffset, 2, "12");
    gl->glNamedBufferSubData(kNeverGenerated, 0, 2, "12");
    gl->glCopyBufferSubData(GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, 60, 0, 8);
    EXPECT_EQ(gl->glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY), nullptr);
    EXPECT_EQ(gl->glMapBufferRange(GL_ARRAY_BUFFER, kHugeOffset, 2, GL_MAP_WRITE_BIT), nullptr);
    EXPECT_EQ(gl->glUnmapNamedBuffer(kNeverGenerated), GL_FALSE);
    gl->glFlushMappedNamedBufferRange(a(), 0, 4);
    context->validateArguments = 1;
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(uniformPoint(uniformPoints() - 1), 0u);  // the multi-bind past the end bound nothing
    EXPECT_EQ(context->modules.buffers->bindings[kBufferArray].name, a());
    EXPECT_EQ(context->modules.buffers->bindings[kBufferUniform].name, 0u);
    EXPECT_EQ(context->modules.buffers->bindings[kBufferPixelPack].name, 0u);
}

// The queries: the iv form writes 0 after a failed query; the sizes and the
// map pointer follow what the buffer went through.
TEST_F(BufferEntries, ParameterAndPointerQueries) {
    GLint value = 77;
    gl->glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_MAP_POINTER, &value);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(value, 0);
    gl->glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &value);
    EXPECT_EQ(value, 64);
    GLint64 flags = 0;
    gl->glGetBufferParameteri64v(GL_COPY_WRITE_BUFFER, GL_BUFFER_STORAGE_FLAGS, &flags);
    EXPECT_EQ(flags, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT);
    gl->glGetNamedBufferParameteriv(a(), GL_BUFFER_USAGE, &value);
    EXPECT_EQ(value, GL_STATIC_DRAW);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));

    void* mapped = gl->glMapNamedBuffer(a(), GL_READ_ONLY);
    ASSERT_NE(mapped, nullptr);
    void* pointer = nullptr;
    gl->glGetBufferPointerv(GL_ARRAY_BUFFER, GL_BUFFER_MAP_POINTER, &pointer);
    EXPECT_EQ(pointer, mapped);
    gl->glGetNamedBufferPointerv(a(), GL_BUFFER_MAP_POINTER, &pointer);
    EXPECT_EQ(pointer, mapped);
    EXPECT_EQ(gl->glMapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY), nullptr);  // already mapped
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(gl->glUnmapNamedBuffer(a()), GL_TRUE);
    gl->glGetNamedBufferPointerv(a(), GL_BUFFER_MAP_POINTER, &pointer);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

// A client's first vertices: a buffer named, bound, given storage on the GPU
// for three vertices, and its bytes round-tripped through a write mapping,
// a read mapping and a read-back.
TEST_F(BufferEntries, VerticesRoundTripThroughTheGpuBuffer) {
    const float triangle[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    GLuint vbo = 0;
    gl->glGenBuffers(1, &vbo);
    ASSERT_NE(vbo, 0u);
    EXPECT_EQ(gl->glIsBuffer(vbo), GL_FALSE);  // a name only, until bound
    gl->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    EXPECT_EQ(gl->glIsBuffer(vbo), GL_TRUE);
    gl->glBufferData(GL_ARRAY_BUFFER, sizeof triangle, nullptr, GL_STATIC_DRAW);
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    const BufferObject* object = context->modules.buffers->bindings[kBufferArray].buffer;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->size, int64_t(sizeof triangle));
    EXPECT_NE(object->hardware, nullptr);
    EXPECT_EQ(object->storageValid, 1);
    auto* fill = static_cast<float*>(
        gl->glMapBufferRange(GL_ARRAY_BUFFER, 0, sizeof triangle, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    ASSERT_NE(fill, nullptr);
    std::memcpy(fill, triangle, sizeof triangle);
    EXPECT_EQ(gl->glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);

    auto* read = static_cast<const float*>(gl->glMapBufferRange(GL_ARRAY_BUFFER, 0, sizeof triangle, GL_MAP_READ_BIT));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::memcmp(read, triangle, sizeof triangle), 0);
    EXPECT_EQ(gl->glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);

    const float moved[3] = {0.5f, 0.5f, 0.25f};
    auto* write = static_cast<float*>(gl->glMapBufferRange(GL_ARRAY_BUFFER, 12, 12, GL_MAP_WRITE_BIT));
    ASSERT_NE(write, nullptr);
    std::memcpy(write, moved, sizeof moved);
    EXPECT_EQ(gl->glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
    float back[9] = {};
    gl->glGetNamedBufferSubData(vbo, 0, sizeof back, back);
    EXPECT_EQ(std::memcmp(back, triangle, 12), 0);
    EXPECT_EQ(std::memcmp(back + 3, moved, 12), 0);
    EXPECT_EQ(std::memcmp(back + 6, triangle + 6, 12), 0);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glDeleteBuffers(1, &vbo);
    EXPECT_EQ(gl->glIsBuffer(vbo), GL_FALSE);
}

// The bytes of a buffer's storage where the simulated GPU holds them: its
// allocation's memory at the first subresource. Null without storage.
const uint8_t* gpuBytes(const BufferObject* object, uint64_t size) {
    const auto* record = static_cast<const HwBuffer*>(object ? object->hardware : nullptr);
    if (!record || !record->resource || !record->resource->resource) return nullptr;
    const RM_RESOURCE_V7Q* r = record->resource->resource;
    if (!r->pAllocation || !r->pSubResourceInfo) return nullptr;
    uint64_t available = 0;
    const auto* memory =
        static_cast<const uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(r->pAllocation[0].hAllocation), &available));
    const uint64_t offset = r->pSubResourceInfo[0].pSliceInfo[0].SliceOffset;
    return memory && offset + size <= available ? memory + offset : nullptr;
}

// 64 KiB through the GPU's memory: glBufferData lands every byte in the
// buffer's allocation, a sub-range written across pages lands there too,
// and the whole buffer reads back through glGetBufferSubData and a map.
TEST_F(BufferEntries, SixtyFourKiBRoundTripThroughTheGpusMemory) {
    constexpr size_t kSize = 64 * 1024;
    std::vector<uint8_t> expect(kSize);
    for (size_t i = 0; i < kSize; ++i) expect[i] = uint8_t(i * 131 + (i >> 8));
    GLuint name = 0;
    gl->glGenBuffers(1, &name);
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    gl->glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(kSize), expect.data(), GL_STATIC_DRAW);
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    const BufferObject* object = context->modules.buffers->bindings[kBufferCopyWrite].buffer;
    ASSERT_NE(object, nullptr);
    context->hooks.Finish(context);
    const uint8_t* gpu = gpuBytes(object, kSize);
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(memcmp(gpu, expect.data(), kSize), 0) << "every byte in the allocation";

    // 9000 bytes from 30,001: across two page boundaries.
    std::vector<uint8_t> patch(9000);
    for (size_t i = 0; i < patch.size(); ++i) patch[i] = uint8_t(0xA5 ^ (i * 17));
    gl->glBufferSubData(GL_COPY_WRITE_BUFFER, 30001, GLsizeiptr(patch.size()), patch.data());
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    std::copy(patch.begin(), patch.end(), expect.begin() + 30001);
    context->hooks.Finish(context);
    gpu = gpuBytes(object, kSize);
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(memcmp(gpu, expect.data(), kSize), 0) << "the range in place, the rest kept";

    std::vector<uint8_t> back(kSize, 0xEE);
    gl->glGetBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(kSize), back.data());
    EXPECT_TRUE(back == expect);
    const auto* mapped =
        static_cast<const uint8_t*>(gl->glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(kSize), GL_MAP_READ_BIT));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(memcmp(mapped, expect.data(), kSize), 0);
    EXPECT_EQ(gl->glUnmapBuffer(GL_COPY_WRITE_BUFFER), GL_TRUE);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glDeleteBuffers(1, &name);
}

}  // namespace

// The element counts of the colour clear rectangles (one row from 0) sent
// since a submission count, in order, each with the clear value before it.
struct BufferFill {
    uint32_t count;
    uint32_t value;
};
std::vector<BufferFill> bufferFillsSince(uint32_t first) {
    std::vector<BufferFill> fills;
    const dritest::Words w = dritest::sentSince(first).words();
    uint32_t value = 0;
    for (size_t i = 0; i + 2 < w.size(); ++i) {
        if (w[i] == clrw::kClearValueBlock) value = w[i + 1];
        const uint32_t command = w[i] & ~(1u << clrw::kRectVariantShift);
        if (command != clrw::kRectColorLinear && command != clrw::kRectColorTiled) continue;
        if ((w[i + 1] & 0xFFFF) != 0 || w[i + 2] != 0) continue;  // left 0; top 0, bottom 1
        fills.push_back({(w[i + 1] >> 16) + 1, value});
    }
    return fills;
}

// Both clear entries refuse an empty binding point with GL_INVALID_VALUE
// (what GL_ARB_clear_buffer_object's users test for) and an unknown target
// with GL_INVALID_ENUM.
TEST_F(BufferEntries, ClearBufferRefusesAnEmptyBindingPoint) {
    const uint8_t element[4] = {1, 2, 3, 4};
    gl->glBindBuffer(GL_COPY_READ_BUFFER, 0);
    gl->glClearBufferData(GL_COPY_READ_BUFFER, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, element);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_VALUE));
    gl->glClearBufferSubData(GL_COPY_READ_BUFFER, GL_RGBA8, 0, 4, GL_RGBA, GL_UNSIGNED_BYTE, element);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_VALUE));
    gl->glClearBufferData(kBadTarget, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, element);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_ENUM));
}

// glClearBufferSubData fills the range on the chip: a colour clear of the
// range's elements with the element's bytes as value, the contents staying
// valid. The view's width field has 15 bits, so a longer range is filled in
// pieces (a single clear would reach only 40,000 mod 32,768 elements).
// The chip renders to no format of three 32-bit components: such elements
// still fill the range whole, the bytes around it kept.
TEST_F(BufferEntries, ClearBufferSubDataWritesThreeComponentElementsWhole) {
    struct Case {
        GLenum internalFormat, format, type;
    } cases[] = {{GL_RGB32F, GL_RGB, GL_FLOAT},
                 {GL_RGB32I, GL_RGB_INTEGER, GL_INT},
                 {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT}};
    constexpr GLsizeiptr kBytes = 12 * 40;
    constexpr GLintptr kOffset = 24;
    constexpr GLsizeiptr kSize = 12 * 30;
    const uint32_t element[3] = {0x3F800000u, 0x80000001u, 0x12345678u};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.internalFormat);
        GLuint name = 0;
        gl->glGenBuffers(1, &name);
        gl->glBindBuffer(GL_COPY_WRITE_BUFFER, name);
        const std::vector<uint8_t> before(kBytes, 0xEE);
        gl->glBufferData(GL_COPY_WRITE_BUFFER, kBytes, before.data(), GL_STATIC_DRAW);
        gl->glClearBufferSubData(GL_COPY_WRITE_BUFFER, c.internalFormat, kOffset, kSize, c.format, c.type, element);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> after(kBytes, 0);
        gl->glGetBufferSubData(GL_COPY_WRITE_BUFFER, 0, kBytes, after.data());
        for (GLsizeiptr at = 0; at < kBytes; at += 12) {
            const bool inside = at >= kOffset && at < kOffset + kSize;
            const uint8_t* expected = inside ? reinterpret_cast<const uint8_t*>(element) : before.data();
            EXPECT_EQ(memcmp(after.data() + at, expected, 12), 0) << "element at byte " << at;
        }
        gl->glDeleteBuffers(1, &name);
    }
}

TEST_F(BufferEntries, ClearBufferSubDataFillsTheRangeOnTheChip) {
    struct Case {
        const char* what;
        GLsizeiptr bytes;
        GLintptr offset;
        GLsizeiptr size;
        std::vector<uint32_t> pieces;
    } cases[] = {
        {"a range", 64, 16, 32, {8}},
        {"32,767 elements", 4 * 32767, 0, 4 * 32767, {32767}},
        {"40,000 elements", 4 * 40000, 0, 4 * 40000, {32767, 7233}},
    };
    const uint8_t element[4] = {1, 2, 3, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint name = 0;
        gl->glGenBuffers(1, &name);
        gl->glBindBuffer(GL_COPY_WRITE_BUFFER, name);
        gl->glBufferData(GL_COPY_WRITE_BUFFER, c.bytes, nullptr, GL_STATIC_DRAW);
        const uint32_t before = simGpuSubmissionCount();
        gl->glClearBufferSubData(GL_COPY_WRITE_BUFFER, GL_RGBA8, c.offset, c.size, GL_RGBA, GL_UNSIGNED_BYTE, element);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
        context->hooks.Finish(context);
        const std::vector<BufferFill> fills = bufferFillsSince(before);
        ASSERT_EQ(fills.size(), c.pieces.size());
        for (size_t i = 0; i < fills.size(); ++i) {
            EXPECT_EQ(fills[i].count, c.pieces[i]) << i;
            EXPECT_EQ(fills[i].value, 0x04030201u) << i;
        }
        EXPECT_EQ(context->modules.buffers->bindings[kBufferCopyWrite].buffer->storageValid, 1);
        gl->glDeleteBuffers(1, &name);
    }
}

// A value given in another layout than the element's is converted as an
// upload of one pixel into a texture of the internal format converts it:
// normalized data to float and back, missing components from (0, 0, 0, 1),
// BGRA reordered, integers widened. Integer and non-integer sides do not
// mix, and depth or stencil data or a pair no pixel layout has is refused;
// a refused clear leaves the bytes as they were. The bytes and errors are
// those llvmpipe gives.
TEST_F(BufferEntries, ClearBufferDataConvertsTheClientsValue) {
    struct Case {
        const char* what;
        GLenum internalFormat, format, type;
        std::vector<uint8_t> data;
        GLenum error;
        std::vector<uint8_t> element;  // the bytes written when no error
    };
    auto bytesOf = [](std::initializer_list<float> values) {
        std::vector<uint8_t> out(values.size() * 4);
        memcpy(out.data(), values.begin(), out.size());
        return out;
    };
    const std::vector<Case> cases = {
        {"R32F from unsigned bytes", GL_R32F, GL_RED, GL_UNSIGNED_BYTE, {255}, GL_NO_ERROR, bytesOf({1.0f})},
        {"R32F from a zero byte", GL_R32F, GL_RED, GL_UNSIGNED_BYTE, {0}, GL_NO_ERROR, bytesOf({0.0f})},
        {"RGBA8 from floats",
         GL_RGBA8,
         GL_RGBA,
         GL_FLOAT,
         bytesOf({1.0f, 0.0f, 2.0f, -1.0f}),
         GL_NO_ERROR,
         {255, 0, 255, 0}},
        {"RGBA8 from floats between, rounded",
         GL_RGBA8,
         GL_RGBA,
         GL_FLOAT,
         bytesOf({0.5f, 0.25f, 0.75f, 0.1f}),
         GL_NO_ERROR,
         {0x80, 0x40, 0xBF, 0x1A}},
        {"RGBA8 from red alone", GL_RGBA8, GL_RED, GL_UNSIGNED_BYTE, {255}, GL_NO_ERROR, {255, 0, 0, 255}},
        {"RGBA8 from BGRA", GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {1, 2, 3, 4}, GL_NO_ERROR, {3, 2, 1, 4}},
        {"R8 from an unsigned short", GL_R8, GL_RED, GL_UNSIGNED_SHORT, {0xFF, 0xFF}, GL_NO_ERROR, {255}},
        {"RG16 from floats", GL_RG16, GL_RG, GL_FLOAT, bytesOf({1.0f, 0.0f}), GL_NO_ERROR, {0xFF, 0xFF, 0, 0}},
        {"R16F from a float", GL_R16F, GL_RED, GL_FLOAT, bytesOf({1.0f}), GL_NO_ERROR, {0x00, 0x3C}},
        {"RGBA32F from RGB", GL_RGBA32F, GL_RGB, GL_FLOAT, bytesOf({1.0f, 2.0f, 3.0f}), GL_NO_ERROR,
         bytesOf({1.0f, 2.0f, 3.0f, 1.0f})},
        {"R32I from a signed byte", GL_R32I, GL_RED_INTEGER, GL_BYTE, {0xFE}, GL_NO_ERROR, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"RGBA8UI from unsigned shorts",
         GL_RGBA8UI,
         GL_RGBA_INTEGER,
         GL_UNSIGNED_SHORT,
         {1, 0, 2, 0, 3, 0, 4, 0},
         GL_NO_ERROR,
         {1, 2, 3, 4}},
        {"R32F from integer data", GL_R32F, GL_RED_INTEGER, GL_INT, {1, 0, 0, 0}, GL_INVALID_OPERATION, {}},
        {"R32UI from non-integer data", GL_R32UI, GL_RED, GL_UNSIGNED_INT, {1, 0, 0, 0}, GL_INVALID_OPERATION, {}},
        {"R8 from depth data", GL_R8, GL_DEPTH_COMPONENT, GL_FLOAT, bytesOf({1.0f}), GL_INVALID_VALUE, {}},
        {"RGBA8 from a packed type of four for three",
         GL_RGBA8,
         GL_RGB,
         GL_UNSIGNED_SHORT_4_4_4_4,
         {0xFF, 0xFF},
         GL_INVALID_VALUE,
         {}},
        {"RGBA8 from a packed type of three for four",
         GL_RGBA8,
         GL_RGBA,
         GL_UNSIGNED_SHORT_5_6_5,
         {0xFF, 0xFF},
         GL_INVALID_VALUE,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint name = 0;
        gl->glGenBuffers(1, &name);
        gl->glBindBuffer(GL_COPY_WRITE_BUFFER, name);
        constexpr GLsizeiptr kBytes = 48;  // three elements of every format here
        const std::vector<uint8_t> before(kBytes, 0xEE);
        gl->glBufferData(GL_COPY_WRITE_BUFFER, kBytes, before.data(), GL_STATIC_DRAW);
        const GLsizeiptr size = c.error == GL_NO_ERROR ? GLsizeiptr(c.element.size()) : 16;
        gl->glClearBufferSubData(GL_COPY_WRITE_BUFFER, c.internalFormat, size, size, c.format, c.type, c.data.data());
        EXPECT_EQ(gl->glGetError(), c.error);
        std::vector<uint8_t> after(kBytes, 0);
        gl->glGetBufferSubData(GL_COPY_WRITE_BUFFER, 0, kBytes, after.data());
        std::vector<uint8_t> expected = before;
        std::copy(c.element.begin(), c.element.end(), expected.begin() + size);
        EXPECT_EQ(after, expected);
        gl->glDeleteBuffers(1, &name);
    }
}

// Every buffer-texture format takes a value given in its own layout: the
// range holds the element's bytes and the bytes around it are kept, with
// no error. The first rows are formats the device stores as another one
// (its own two-component or luminance forms), which the clear still writes
// in the layout glTexBuffer reads.
TEST_F(BufferEntries, EveryBufferFormatClearsTheRangeToTheElement) {
    struct Case {
        GLenum internalFormat, format, type;
        std::vector<uint8_t> element;
    };
    auto floats = [](std::initializer_list<float> values) {
        std::vector<uint8_t> out(values.size() * 4);
        memcpy(out.data(), values.begin(), out.size());
        return out;
    };
    const std::vector<Case> cases = {
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {0x81}},
        {GL_R8I, GL_RED_INTEGER, GL_BYTE, {0x82}},
        {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, {0x83}},
        {GL_R16, GL_RED, GL_UNSIGNED_SHORT, {0x01, 0x82}},
        {GL_R16F, GL_RED, GL_HALF_FLOAT, {0x00, 0xBC}},  // -1.0
        {GL_R16I, GL_RED_INTEGER, GL_SHORT, {0x03, 0x84}},
        {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, {0x05, 0x86}},
        {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {0x11, 0xF2}},
        {GL_RG8I, GL_RG_INTEGER, GL_BYTE, {0x13, 0xF4}},
        {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, {0x15, 0xF6}},
        {GL_R32F, GL_RED, GL_FLOAT, floats({-0.375f})},
        {GL_R32I, GL_RED_INTEGER, GL_INT, {1, 2, 3, 0x84}},
        {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, {5, 6, 7, 0x88}},
        {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {1, 2, 3, 0x84}},
        {GL_RG16F, GL_RG, GL_HALF_FLOAT, {0x00, 0x3C, 0x00, 0xC0}},  // 1.0, -2.0
        {GL_RG16I, GL_RG_INTEGER, GL_SHORT, {9, 10, 11, 0x8C}},
        {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, {13, 14, 15, 0x90}},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {1, 0x82, 3, 0xF4}},
        {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, {5, 0x86, 7, 0xF8}},
        {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, {9, 0x8A, 11, 0xFC}},
        {GL_RG32F, GL_RG, GL_FLOAT, floats({0.5f, -3.0f})},
        {GL_RG32I, GL_RG_INTEGER, GL_INT, {1, 2, 3, 4, 5, 6, 7, 0x88}},
        {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, {9, 10, 11, 12, 13, 14, 15, 0x90}},
        {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {1, 2, 3, 4, 5, 6, 7, 0x88}},
        {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x38, 0x00, 0x00}},
        {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, {17, 18, 19, 20, 21, 22, 23, 0x98}},
        {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, {25, 26, 27, 28, 29, 30, 31, 0xA0}},
        {GL_RGBA32F, GL_RGBA, GL_FLOAT, floats({1.0f, -0.25f, 8.0f, 0.0f})},
        {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x90}},
        {GL_RGBA32UI,
         GL_RGBA_INTEGER,
         GL_UNSIGNED_INT,
         {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 0xA0}},
    };
    constexpr GLsizeiptr kBytes = 16 * 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.internalFormat);
        const GLsizeiptr bytes = GLsizeiptr(c.element.size());
        GLuint name = 0;
        gl->glGenBuffers(1, &name);
        gl->glBindBuffer(GL_COPY_WRITE_BUFFER, name);
        const std::vector<uint8_t> before(kBytes, 0xEE);
        gl->glBufferData(GL_COPY_WRITE_BUFFER, kBytes, before.data(), GL_STATIC_DRAW);
        // Elements 2 to 7.
        gl->glClearBufferSubData(GL_COPY_WRITE_BUFFER, c.internalFormat, 2 * bytes, 6 * bytes, c.format, c.type,
                                 c.element.data());
        EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> after(kBytes, 0);
        gl->glGetBufferSubData(GL_COPY_WRITE_BUFFER, 0, kBytes, after.data());
        std::vector<uint8_t> expected = before;
        for (GLsizeiptr k = 2; k < 8; ++k) std::copy(c.element.begin(), c.element.end(), expected.begin() + k * bytes);
        EXPECT_EQ(after, expected);
        gl->glDeleteBuffers(1, &name);
    }
}
