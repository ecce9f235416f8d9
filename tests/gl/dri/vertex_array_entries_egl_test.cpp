// The vertex-array commands as an application calls them: by name through
// libgbm and EGL, in a GL 4.5 core context of the simulated machine, with
// the context's argument checks on and off; and the first draw of an
// application: a buffer of three vertices described by a vertex array
// object, drawn into a gbm window and submitted.
#include <GL/glcorearb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl/context/draw_description.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/assembly_program_draws.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLCREATEVERTEXARRAYSPROC, glCreateVertexArrays);
    GL_PROC(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays);
    GL_PROC(PFNGLISVERTEXARRAYPROC, glIsVertexArray);
    GL_PROC(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GL_PROC(PFNGLVERTEXATTRIBIPOINTERPROC, glVertexAttribIPointer);
    GL_PROC(PFNGLVERTEXATTRIBLPOINTERPROC, glVertexAttribLPointer);
    GL_PROC(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
    GL_PROC(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray);
    GL_PROC(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor);
    GL_PROC(PFNGLGETVERTEXATTRIBIVPROC, glGetVertexAttribiv);
    GL_PROC(PFNGLGETVERTEXATTRIBFVPROC, glGetVertexAttribfv);
    GL_PROC(PFNGLGETVERTEXATTRIBDVPROC, glGetVertexAttribdv);
    GL_PROC(PFNGLGETVERTEXATTRIBIIVPROC, glGetVertexAttribIiv);
    GL_PROC(PFNGLGETVERTEXATTRIBPOINTERVPROC, glGetVertexAttribPointerv);
    GL_PROC(PFNGLDRAWARRAYSPROC, glDrawArrays);
    GL_PROC(PFNGLDRAWARRAYSINDIRECTPROC, glDrawArraysIndirect);
    GL_PROC(PFNGLBUFFERSUBDATAPROC, glBufferSubData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    GL_PROC(PFNGLBINDVERTEXBUFFERPROC, glBindVertexBuffer);
    GL_PROC(PFNGLBINDVERTEXBUFFERSPROC, glBindVertexBuffers);
    GL_PROC(PFNGLVERTEXATTRIBFORMATPROC, glVertexAttribFormat);
    GL_PROC(PFNGLVERTEXATTRIBIFORMATPROC, glVertexAttribIFormat);
    GL_PROC(PFNGLVERTEXATTRIBLFORMATPROC, glVertexAttribLFormat);
    GL_PROC(PFNGLVERTEXATTRIBBINDINGPROC, glVertexAttribBinding);
    GL_PROC(PFNGLVERTEXBINDINGDIVISORPROC, glVertexBindingDivisor);
    GL_PROC(PFNGLENABLEVERTEXARRAYATTRIBPROC, glEnableVertexArrayAttrib);
    GL_PROC(PFNGLDISABLEVERTEXARRAYATTRIBPROC, glDisableVertexArrayAttrib);
    GL_PROC(PFNGLVERTEXARRAYELEMENTBUFFERPROC, glVertexArrayElementBuffer);
    GL_PROC(PFNGLVERTEXARRAYVERTEXBUFFERPROC, glVertexArrayVertexBuffer);
    GL_PROC(PFNGLVERTEXARRAYVERTEXBUFFERSPROC, glVertexArrayVertexBuffers);
    GL_PROC(PFNGLVERTEXARRAYATTRIBBINDINGPROC, glVertexArrayAttribBinding);
    GL_PROC(PFNGLVERTEXARRAYATTRIBFORMATPROC, glVertexArrayAttribFormat);
    GL_PROC(PFNGLVERTEXARRAYATTRIBIFORMATPROC, glVertexArrayAttribIFormat);
    GL_PROC(PFNGLVERTEXARRAYATTRIBLFORMATPROC, glVertexArrayAttribLFormat);
    GL_PROC(PFNGLVERTEXARRAYBINDINGDIVISORPROC, glVertexArrayBindingDivisor);
    GL_PROC(PFNGLGETVERTEXARRAYIVPROC, glGetVertexArrayiv);
    GL_PROC(PFNGLGETVERTEXARRAYINDEXEDIVPROC, glGetVertexArrayIndexediv);
    GL_PROC(PFNGLGETVERTEXARRAYINDEXED64IVPROC, glGetVertexArrayIndexed64iv);
    GL_PROC(PFNGLFLUSHPROC, glFlush);
    GL_PROC(PFNGLGETINTEGERI_VPROC, glGetIntegeri_v);
    GL_PROC(PFNGLGETINTEGER64I_VPROC, glGetInteger64i_v);
};

constexpr GLuint kNeverGenerated = 4000;

class VertexArrayEntries : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        gl = std::make_unique<Gl>();
    }
    GLint attrib(GLuint index, GLenum pname) {
        GLint value = -1;
        gl->glGetVertexAttribiv(index, pname, &value);
        return value;
    }
    GLContext* context = nullptr;
    std::unique_ptr<Gl> gl;
};

// An indirect draw refuses client memory by the buffer each enabled
// attribute reads through its binding point as it stands at the draw: an
// attribute set without a buffer and then pointed at a binding that holds
// one reads that buffer (one buffer holding the vertices and the command).
TEST_F(VertexArrayEntries, IndirectDrawsJudgeClientMemoryByTheAttributesBindingNow) {
    struct Case {
        const char* what;
        GLuint secondBinding;  // the binding point attribute 1 is moved to
        GLenum error;
    } cases[] = {
        {"attribute 1 moved to binding 0, which holds the buffer", 0, GL_NO_ERROR},
        {"attribute 1 left on its empty binding", 1, GL_INVALID_OPERATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint vao = 0, buffer = 0;
        gl->glGenVertexArrays(1, &vao);
        gl->glBindVertexArray(vao);
        gl->glGenBuffers(1, &buffer);
        const GLuint command[4] = {3, 1, 0, 0};  // count, instances, first, base instance
        gl->glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
        gl->glBufferData(GL_DRAW_INDIRECT_BUFFER, 256, nullptr, GL_STATIC_DRAW);
        gl->glBufferSubData(GL_DRAW_INDIRECT_BUFFER, 0, sizeof command, command);
        gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl->glVertexAttribBinding(1, c.secondBinding);
        gl->glEnableVertexAttribArray(0);
        gl->glEnableVertexAttribArray(1);
        ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
        gl->glDrawArraysIndirect(GL_TRIANGLES, nullptr);
        EXPECT_EQ(gl->glGetError(), c.error);
        gl->glBindVertexArray(0);
        gl->glDeleteVertexArrays(1, &vao);
        gl->glDeleteBuffers(1, &buffer);
    }
}

TEST_F(VertexArrayEntries, ErrorsInCheckOrderWithChecksOnAndOff) {
    GLuint buffer = 0, vao = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glGenVertexArrays(1, &vao);
    const GLuint maxAttribs = context->limits.maxVertexAttribs;
    const GLsizei maxStride = GLsizei(context->limits.maxVertexAttribStride);
    struct Row {
        const char* what;
        bool checks;
        bool arrayBuffer;  // a buffer bound to GL_ARRAY_BUFFER first
        bool vertexArray;  // a vertex array object bound first
        std::function<void(Gl&)> call;
        GLenum error;
    };
    const std::vector<Row> rows = {
        // glVertexAttribPointer: the array buffer before everything else.
        {"pointer without array buffer, client memory", true, false, true,
         [](Gl& g) { g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(16)); },
         GL_INVALID_OPERATION},
        {"pointer without array buffer, null pointer", true, false, true,
         [](Gl& g) { g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr); }, GL_NO_ERROR},
        {"pointer index past the attributes", true, true, true,
         [&](Gl& g) { g.glVertexAttribPointer(maxAttribs, 4, GL_FLOAT, GL_FALSE, 0, nullptr); }, GL_INVALID_VALUE},
        {"pointer size 5", true, true, true,
         [](Gl& g) { g.glVertexAttribPointer(0, 5, GL_FLOAT, GL_FALSE, 0, nullptr); }, GL_INVALID_VALUE},
        {"pointer stride at the limit", true, true, true,
         [&](Gl& g) { g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, maxStride, nullptr); }, GL_NO_ERROR},
        {"pointer stride past the limit", true, true, true,
         [&](Gl& g) { g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, maxStride + 1, nullptr); }, GL_INVALID_VALUE},
        {"pointer BGRA not normalized", true, true, true,
         [](Gl& g) { g.glVertexAttribPointer(0, GL_BGRA, GL_UNSIGNED_BYTE, GL_FALSE, 0, nullptr); },
         GL_INVALID_OPERATION},
        {"pointer BGRA of floats", true, true, true,
         [](Gl& g) { g.glVertexAttribPointer(0, GL_BGRA, GL_FLOAT, GL_TRUE, 0, nullptr); }, GL_INVALID_OPERATION},
        {"pointer 2_10_10_10 of three", true, true, true,
         [](Gl& g) { g.glVertexAttribPointer(0, 3, GL_INT_2_10_10_10_REV, GL_FALSE, 0, nullptr); },
         GL_INVALID_OPERATION},
        {"pointer 10F_11F_11F of four", true, true, true,
         [](Gl& g) { g.glVertexAttribPointer(0, 4, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_FALSE, 0, nullptr); },
         GL_INVALID_OPERATION},
        {"pointer unknown type", true, true, true,
         [](Gl& g) { g.glVertexAttribPointer(0, 4, GL_UNSIGNED_INT_24_8, GL_FALSE, 0, nullptr); }, GL_INVALID_ENUM},
        {"pointer unknown type, checks off", false, true, true,
         [](Gl& g) { g.glVertexAttribPointer(0, 4, GL_UNSIGNED_INT_24_8, GL_FALSE, 0, nullptr); }, GL_INVALID_ENUM},
        {"pointer without array buffer, checks off", false, false, true,
         [](Gl& g) { g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr); }, GL_NO_ERROR},
        {"pointer index far past, checks off", false, true, true,
         [](Gl& g) { g.glVertexAttribPointer(1000, 4, GL_FLOAT, GL_FALSE, 0, nullptr); }, GL_NO_ERROR},
        // The integer and 64-bit pointers.
        {"integer pointer of floats", true, true, true,
         [](Gl& g) { g.glVertexAttribIPointer(0, 4, GL_FLOAT, 0, nullptr); }, GL_INVALID_ENUM},
        {"integer pointer, client memory under a vertex array object", true, false, true,
         [](Gl& g) { g.glVertexAttribIPointer(0, 4, GL_INT, 0, reinterpret_cast<void*>(16)); }, GL_INVALID_OPERATION},
        {"long pointer of floats", true, true, true,
         [](Gl& g) { g.glVertexAttribLPointer(0, 4, GL_FLOAT, 0, nullptr); }, GL_INVALID_ENUM},
        {"long pointer negative stride", true, true, true,
         [](Gl& g) { g.glVertexAttribLPointer(0, 4, GL_DOUBLE, -1, nullptr); }, GL_INVALID_VALUE},
        // Enables and divisors.
        {"enable past the attributes", true, false, true, [&](Gl& g) { g.glEnableVertexAttribArray(maxAttribs); },
         GL_INVALID_VALUE},
        {"enable the last attribute", true, false, true, [&](Gl& g) { g.glEnableVertexAttribArray(maxAttribs - 1); },
         GL_NO_ERROR},
        {"enable far past, checks off", false, false, true, [](Gl& g) { g.glEnableVertexAttribArray(1000); },
         GL_NO_ERROR},
        {"divisor without vertex array object", true, false, false, [](Gl& g) { g.glVertexAttribDivisor(0, 1); },
         GL_INVALID_OPERATION},
        {"divisor past the attributes", true, false, true, [&](Gl& g) { g.glVertexAttribDivisor(maxAttribs, 1); },
         GL_INVALID_VALUE},
        // The index is judged before the missing vertex array object.
        {"divisor past the attributes without vertex array object", true, false, false,
         [&](Gl& g) { g.glVertexAttribDivisor(maxAttribs, 1); }, GL_INVALID_VALUE},
        // Names.
        {"gen negative", true, false, false, [](Gl& g) { g.glGenVertexArrays(-1, nullptr); }, GL_INVALID_VALUE},
        {"delete negative", true, false, false, [](Gl& g) { g.glDeleteVertexArrays(-1, nullptr); }, GL_INVALID_VALUE},
        {"bind a name never generated", true, false, false, [](Gl& g) { g.glBindVertexArray(kNeverGenerated); },
         GL_INVALID_OPERATION},
        {"bind a name never generated, checks off", false, false, false,
         [](Gl& g) { g.glBindVertexArray(kNeverGenerated); }, GL_INVALID_OPERATION},
        {"bind the default", true, false, true, [](Gl& g) { g.glBindVertexArray(0); }, GL_NO_ERROR},
        // Queries.
        {"current value of attribute 0 as doubles", true, false, true,
         [](Gl& g) {
             GLdouble v[4];
             g.glGetVertexAttribdv(0, GL_CURRENT_VERTEX_ATTRIB, v);
         },
         GL_INVALID_OPERATION},
        {"current value of attribute 0 as floats", true, false, true,
         [](Gl& g) {
             GLfloat v[4];
             g.glGetVertexAttribfv(0, GL_CURRENT_VERTEX_ATTRIB, v);
         },
         GL_NO_ERROR},
        {"query an unknown pname", true, false, true,
         [](Gl& g) {
             GLint v = 0;
             g.glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &v);
         },
         GL_INVALID_ENUM},
        {"query past the attributes", true, false, true,
         [&](Gl& g) {
             GLint v = 0;
             g.glGetVertexAttribIiv(maxAttribs, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &v);
         },
         GL_INVALID_VALUE},
        {"pointer query of another pname", true, false, true,
         [](Gl& g) {
             void* p = nullptr;
             g.glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &p);
         },
         GL_INVALID_VALUE},
    };
    for (const Row& row : rows) {
        gl->glBindVertexArray(row.vertexArray ? vao : 0);
        gl->glBindBuffer(GL_ARRAY_BUFFER, row.arrayBuffer ? buffer : 0);
        ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << row.what;
        context->validateArguments = row.checks ? 1 : 0;
        row.call(*gl);
        context->validateArguments = 1;
        EXPECT_EQ(gl->glGetError(), row.error) << row.what;
    }
}

TEST_F(VertexArrayEntries, PointersAreStoredAsTheQueriesReportThem) {
    GLuint buffer = 0, vao = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glGenVertexArrays(1, &vao);
    gl->glBindVertexArray(vao);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    struct Row {
        GLint size;
        GLenum type;
        GLint reportedSize;
        GLenum reportedType;
        uint32_t storedSize, storedCode;  // as the vertex array keeps them
    };
    const Row rows[] = {
        {GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0x1412},
        {4, GL_UNSIGNED_INT_2_10_10_10_REV, 4, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 0x140F},
        {4, GL_INT_2_10_10_10_REV, 4, GL_INT_2_10_10_10_REV, 4, 0x1410},
        {GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 0x1413},
        {GL_BGRA, GL_INT_2_10_10_10_REV, GL_BGRA, GL_INT_2_10_10_10_REV, 4, 0x1414},
        {3, GL_UNSIGNED_INT_10F_11F_11F_REV, 3, GL_UNSIGNED_INT_10F_11F_11F_REV, 3, 0x1411},
        {2, GL_SHORT, 2, GL_SHORT, 2, GL_SHORT},
    };
    for (const Row& row : rows) {
        gl->glVertexAttribPointer(3, row.size, row.type, GL_TRUE, 8, reinterpret_cast<void*>(24));
        ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << row.type;
        EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_SIZE), row.reportedSize) << row.type;
        EXPECT_EQ(GLenum(attrib(3, GL_VERTEX_ATTRIB_ARRAY_TYPE)), row.reportedType) << row.type;
        const VertexAttribArray& a = currentVertexArray(context)->genericAttribs()[3];
        EXPECT_EQ(a.size, row.storedSize) << row.type;
        EXPECT_EQ(a.type, row.storedCode) << row.type;
    }
    EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 8);
    EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), 1);
    EXPECT_EQ(GLuint(attrib(3, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING)), buffer);
    EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_BINDING), 3);
    void* pointer = nullptr;
    gl->glGetVertexAttribPointerv(3, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, reinterpret_cast<void*>(24));
    gl->glVertexAttribDivisor(3, 2);
    EXPECT_EQ(attrib(3, GL_VERTEX_ATTRIB_ARRAY_DIVISOR), 2);
    gl->glVertexAttribIPointer(5, 2, GL_UNSIGNED_SHORT, 0, nullptr);
    EXPECT_EQ(attrib(5, GL_VERTEX_ATTRIB_ARRAY_INTEGER), 1);
    gl->glVertexAttribLPointer(6, 3, GL_DOUBLE, 0, nullptr);
    EXPECT_EQ(attrib(6, GL_VERTEX_ATTRIB_ARRAY_LONG), 1);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));

    // Without a vertex array object the pointer query records
    // GL_INVALID_OPERATION and still answers from the default one.
    gl->glBindVertexArray(0);
    gl->glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<void*>(48));
    pointer = nullptr;
    gl->glGetVertexAttribPointerv(1, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(pointer, reinterpret_cast<void*>(48));

    // Names: generated, made at the first bind, gone after deletion.
    EXPECT_EQ(gl->glIsVertexArray(vao), GL_TRUE);
    GLuint created[2] = {};
    gl->glCreateVertexArrays(2, created);
    EXPECT_EQ(gl->glIsVertexArray(created[1]), GL_TRUE);
    gl->glDeleteVertexArrays(1, &vao);
    EXPECT_EQ(gl->glIsVertexArray(vao), GL_FALSE);
    gl->glBindVertexArray(vao);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
}

TEST_F(VertexArrayEntries, BindingPointsFormatsAndNamedArraysRefuseInCheckOrder) {
    GLuint buffer = 0, unboundBuffer = 0, vao = 0, named = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glGenBuffers(1, &unboundBuffer);  // generated, no object yet
    gl->glGenVertexArrays(1, &vao);
    gl->glCreateVertexArrays(1, &named);
    const GLuint maxAttribs = context->limits.maxVertexAttribs;
    const GLuint maxBindings = context->limits.maxVertexAttribBindings;
    const GLsizei maxStride = GLsizei(context->limits.maxVertexAttribStride);
    const GLuint maxOffset = context->limits.maxVertexAttribRelativeOffset;
    const GLuint two[2] = {buffer, buffer};
    const GLintptr offsets[2] = {0, 0};
    const GLsizei strides[2] = {16, 16};
    struct Row {
        const char* what;
        bool checks;
        bool vertexArray;  // vao bound first
        std::function<void(Gl&)> call;
        GLenum error;
    };
    const std::vector<Row> rows = {
        // One binding point: the name test holds whatever the gate.
        {"bind a buffer never generated, checks off", false, true,
         [](Gl& g) { g.glBindVertexBuffer(0, kNeverGenerated, 0, 16); }, GL_INVALID_OPERATION},
        {"bind without vertex array object", true, false, [&](Gl& g) { g.glBindVertexBuffer(0, buffer, 0, 16); },
         GL_INVALID_OPERATION},
        {"bind past the binding points", true, true, [&](Gl& g) { g.glBindVertexBuffer(maxBindings, buffer, 0, 16); },
         GL_INVALID_VALUE},
        {"bind a negative offset", true, true, [&](Gl& g) { g.glBindVertexBuffer(0, buffer, -4, 16); },
         GL_INVALID_VALUE},
        {"bind a stride at the limit", true, true, [&](Gl& g) { g.glBindVertexBuffer(0, buffer, 0, maxStride); },
         GL_NO_ERROR},
        {"bind a stride past the limit", true, true, [&](Gl& g) { g.glBindVertexBuffer(0, buffer, 0, maxStride + 1); },
         GL_INVALID_VALUE},
        {"bind far past, checks off", false, true, [&](Gl& g) { g.glBindVertexBuffer(1000, buffer, 0, 16); },
         GL_NO_ERROR},
        // Several binding points: first + count is summed without wrapping.
        {"multi-bind past the last point", true, true,
         [&](Gl& g) { g.glBindVertexBuffers(maxBindings - 2, 4, two, offsets, strides); }, GL_INVALID_OPERATION},
        {"multi-bind whose first wraps", true, true,
         [&](Gl& g) { g.glBindVertexBuffers(0xFFFFFFFFu, 1, two, offsets, strides); }, GL_INVALID_OPERATION},
        {"multi-bind of none", true, true, [&](Gl& g) { g.glBindVertexBuffers(0, 0, two, offsets, strides); },
         GL_NO_ERROR},
        {"multi-bind without vertex array object", true, false,
         [&](Gl& g) { g.glBindVertexBuffers(0, 2, two, offsets, strides); }, GL_INVALID_OPERATION},
        {"multi-bind far past, checks off", false, true,
         [&](Gl& g) { g.glBindVertexBuffers(0xFFFFFFFFu, 2, two, offsets, strides); }, GL_NO_ERROR},
        // Buffers without their offsets or strides: refused, nothing read.
        {"multi-bind of buffers without offsets", true, true,
         [&](Gl& g) { g.glBindVertexBuffers(0, 2, two, nullptr, strides); }, GL_INVALID_VALUE},
        {"multi-bind of buffers without strides", true, true,
         [&](Gl& g) { g.glBindVertexBuffers(0, 2, two, offsets, nullptr); }, GL_INVALID_VALUE},
        {"multi-bind of buffers without offsets, checks off", false, true,
         [&](Gl& g) { g.glBindVertexBuffers(0, 2, two, nullptr, nullptr); }, GL_NO_ERROR},
        {"named multi-bind of buffers without offsets", true, true,
         [&](Gl& g) { g.glVertexArrayVertexBuffers(named, 0, 2, two, nullptr, strides); }, GL_INVALID_VALUE},
        {"named multi-bind of buffers without strides, checks off", false, true,
         [&](Gl& g) { g.glVertexArrayVertexBuffers(named, 0, 2, two, offsets, nullptr); }, GL_NO_ERROR},
        // Separate formats.
        {"format without vertex array object", true, false,
         [](Gl& g) { g.glVertexAttribFormat(0, 4, GL_FLOAT, GL_FALSE, 0); }, GL_INVALID_OPERATION},
        {"format BGRA not normalized", true, true,
         [](Gl& g) { g.glVertexAttribFormat(0, GL_BGRA, GL_UNSIGNED_BYTE, GL_FALSE, 0); }, GL_INVALID_OPERATION},
        {"format relative offset past the limit", true, true,
         [&](Gl& g) { g.glVertexAttribFormat(0, 4, GL_FLOAT, GL_FALSE, maxOffset + 1); }, GL_INVALID_VALUE},
        {"integer format of floats", true, true, [](Gl& g) { g.glVertexAttribIFormat(0, 4, GL_FLOAT, 0); },
         GL_INVALID_ENUM},
        {"long format without vertex array object", true, false,
         [](Gl& g) { g.glVertexAttribLFormat(0, 4, GL_DOUBLE, 0); }, GL_INVALID_OPERATION},
        {"long format of five", true, true, [](Gl& g) { g.glVertexAttribLFormat(0, 5, GL_FLOAT, 0); },
         GL_INVALID_VALUE},
        {"long format of floats", true, true, [](Gl& g) { g.glVertexAttribLFormat(0, 4, GL_FLOAT, 0); },
         GL_INVALID_ENUM},
        {"attribute binding past the attributes", true, true, [&](Gl& g) { g.glVertexAttribBinding(maxAttribs, 0); },
         GL_INVALID_VALUE},
        {"attribute binding past the points", true, true, [&](Gl& g) { g.glVertexAttribBinding(0, maxBindings); },
         GL_INVALID_VALUE},
        {"binding divisor without vertex array object", true, false, [](Gl& g) { g.glVertexBindingDivisor(0, 1); },
         GL_INVALID_OPERATION},
        {"binding divisor past the points", true, true, [&](Gl& g) { g.glVertexBindingDivisor(maxBindings, 1); },
         GL_INVALID_VALUE},
        {"binding divisor far past, checks off", false, true, [](Gl& g) { g.glVertexBindingDivisor(1000, 1); },
         GL_NO_ERROR},
        // Direct state access: the object first.
        {"enable on name 0", true, true, [](Gl& g) { g.glEnableVertexArrayAttrib(0, 0); }, GL_INVALID_OPERATION},
        {"disable past the attributes", true, true, [&](Gl& g) { g.glDisableVertexArrayAttrib(named, maxAttribs); },
         GL_INVALID_VALUE},
        {"element buffer of an unknown array", true, true,
         [&](Gl& g) { g.glVertexArrayElementBuffer(kNeverGenerated, buffer); }, GL_INVALID_OPERATION},
        {"element buffer without an object", true, true,
         [&](Gl& g) { g.glVertexArrayElementBuffer(named, unboundBuffer); }, GL_INVALID_OPERATION},
        {"named bind of a buffer never generated", true, true,
         [&](Gl& g) { g.glVertexArrayVertexBuffer(named, 0, kNeverGenerated, 0, 16); }, GL_INVALID_OPERATION},
        {"named bind of a generated buffer", true, true,
         [&](Gl& g) { g.glVertexArrayVertexBuffer(named, 0, unboundBuffer, 0, 16); }, GL_NO_ERROR},
        {"named multi-bind whose first wraps", true, true,
         [&](Gl& g) { g.glVertexArrayVertexBuffers(named, 0xFFFFFFFFu, 1, two, offsets, strides); },
         GL_INVALID_OPERATION},
        {"named long format of floats", true, true,
         [&](Gl& g) { g.glVertexArrayAttribLFormat(named, 0, 4, GL_FLOAT, 0); }, GL_INVALID_ENUM},
        {"named format of an unknown array", true, true,
         [&](Gl& g) { g.glVertexArrayAttribFormat(kNeverGenerated, 0, 4, GL_FLOAT, GL_FALSE, 0); },
         GL_INVALID_OPERATION},
        {"named divisor past the points", true, true,
         [&](Gl& g) { g.glVertexArrayBindingDivisor(named, maxBindings, 1); }, GL_INVALID_VALUE},
        {"named attribute binding past the points", true, true,
         [&](Gl& g) { g.glVertexArrayAttribBinding(named, 0, maxBindings); }, GL_INVALID_VALUE},
        {"array query of another pname", true, true,
         [&](Gl& g) {
             GLint v = 0;
             g.glGetVertexArrayiv(named, GL_VERTEX_ATTRIB_ARRAY_SIZE, &v);
         },
         GL_INVALID_ENUM},
        {"array query of an unknown array", true, true,
         [](Gl& g) {
             GLint v = 0;
             g.glGetVertexArrayiv(kNeverGenerated, GL_ELEMENT_ARRAY_BUFFER_BINDING, &v);
         },
         GL_INVALID_OPERATION},
        {"indexed query of the buffer binding", true, true,
         [&](Gl& g) {
             GLint v = 0;
             g.glGetVertexArrayIndexediv(named, 0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &v);
         },
         GL_INVALID_ENUM},
        {"indexed query past the attributes", true, true,
         [&](Gl& g) {
             GLint v = 0;
             g.glGetVertexArrayIndexediv(named, maxAttribs, GL_VERTEX_ATTRIB_ARRAY_SIZE, &v);
         },
         GL_INVALID_VALUE},
        {"64-bit query of another pname", true, true,
         [&](Gl& g) {
             GLint64 v = 0;
             g.glGetVertexArrayIndexed64iv(named, 0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &v);
         },
         GL_INVALID_ENUM},
    };
    for (const Row& row : rows) {
        gl->glBindVertexArray(row.vertexArray ? vao : 0);
        ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR)) << row.what;
        context->validateArguments = row.checks ? 1 : 0;
        row.call(*gl);
        context->validateArguments = 1;
        EXPECT_EQ(gl->glGetError(), row.error) << row.what;
    }
}

TEST_F(VertexArrayEntries, BindingPointsAndNamedArraysHoldWhatWasSet) {
    GLuint buffer = 0, vao = 0, named = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);  // made at its first bind
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glCreateVertexArrays(1, &named);
    gl->glGenVertexArrays(1, &vao);
    gl->glBindVertexArray(vao);
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    VertexArrayState& bound = *currentVertexArray(context);

    // A failing point of a multi-bind is skipped; the others are bound.
    {
        const GLuint buffers[2] = {buffer, buffer};
        const GLintptr offsets[2] = {-4, 8};
        const GLsizei strides[2] = {16, 20};
        gl->glBindVertexBuffers(0, 2, buffers, offsets, strides);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_VALUE));
        EXPECT_EQ(bound.bindings[0].bufferName, 0u);
        EXPECT_EQ(bound.bindings[1].bufferName, buffer);
        EXPECT_EQ(bound.bindings[1].offset, 8);
        EXPECT_EQ(bound.bindings[1].stride, 20u);
    }
    // A separate format read through binding point 1.
    gl->glVertexAttribFormat(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    gl->glVertexAttribBinding(2, 1);
    gl->glVertexBindingDivisor(1, 3);
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    struct Query {
        GLenum pname;
        GLint value;
    };
    const Query separate[] = {
        {GL_VERTEX_ATTRIB_ARRAY_SIZE, GL_BGRA},
        {GL_VERTEX_ATTRIB_ARRAY_TYPE, GL_UNSIGNED_BYTE},
        {GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, 1},
        {GL_VERTEX_ATTRIB_RELATIVE_OFFSET, 4},
        {GL_VERTEX_ATTRIB_BINDING, 1},
        {GL_VERTEX_ATTRIB_ARRAY_DIVISOR, 3},
        {GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, GLint(buffer)},
    };
    for (const Query& q : separate) EXPECT_EQ(attrib(2, q.pname), q.value) << std::hex << q.pname;
    EXPECT_EQ(bound.genericAttribs()[2].type, 0x1412u);  // the stored BGRA code
    // Without buffers every point of the range returns to its default.
    gl->glBindVertexBuffers(0, 2, nullptr, nullptr, nullptr);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(attrib(2, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(bound.bindings[1].offset, 0);
    EXPECT_EQ(bound.bindings[1].stride, 16u);

    // The named forms change the named object, not the bound one.
    {
        const GLuint bad[2] = {buffer, kNeverGenerated};
        const GLuint good[2] = {buffer, buffer};
        const GLintptr offsets[2] = {4, 8};
        const GLsizei strides[2] = {12, 24};
        gl->glVertexArrayVertexBuffers(named, 0, 2, bad, offsets, strides);
        EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_OPERATION));
        GLint64 offset = -1;
        gl->glGetVertexArrayIndexed64iv(named, 0, GL_VERTEX_BINDING_OFFSET, &offset);
        EXPECT_EQ(offset, 0);  // nothing bound when one point fails
        gl->glVertexArrayVertexBuffers(named, 0, 2, good, offsets, strides);
        gl->glGetVertexArrayIndexed64iv(named, 1, GL_VERTEX_BINDING_OFFSET, &offset);
        EXPECT_EQ(offset, 8);
    }
    gl->glVertexArrayAttribIFormat(named, 1, 2, GL_SHORT, 8);
    gl->glVertexArrayAttribBinding(named, 1, 0);
    gl->glVertexArrayBindingDivisor(named, 0, 5);
    gl->glEnableVertexArrayAttrib(named, 1);
    gl->glVertexArrayAttribLFormat(named, 3, 2, GL_DOUBLE, 0);
    gl->glVertexArrayAttribFormat(named, 4, 4, GL_INT_2_10_10_10_REV, GL_TRUE, 0);
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    struct Indexed {
        GLuint index;
        GLenum pname;
        GLint value;
    };
    const Indexed indexed[] = {
        {1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, 1},
        {1, GL_VERTEX_ATTRIB_ARRAY_SIZE, 2},
        {1, GL_VERTEX_ATTRIB_ARRAY_TYPE, GL_SHORT},
        {1, GL_VERTEX_ATTRIB_ARRAY_INTEGER, 1},
        {1, GL_VERTEX_ATTRIB_RELATIVE_OFFSET, 8},
        {1, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, 5},
        {3, GL_VERTEX_ATTRIB_ARRAY_LONG, 1},
        {3, GL_VERTEX_ATTRIB_ARRAY_TYPE, GL_DOUBLE},
        {4, GL_VERTEX_ATTRIB_ARRAY_TYPE, GL_INT_2_10_10_10_REV},
        {4, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, 1},
    };
    for (const Indexed& q : indexed) {
        GLint value = -1;
        gl->glGetVertexArrayIndexediv(named, q.index, q.pname, &value);
        EXPECT_EQ(value, q.value) << q.index << " " << std::hex << q.pname;
    }
    EXPECT_EQ(attrib(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0);  // the bound object is untouched
    gl->glDisableVertexArrayAttrib(named, 1);
    GLint enabled = -1;
    gl->glGetVertexArrayIndexediv(named, 1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);

    // Element buffers: the named object's, and the default one's for name 0.
    gl->glVertexArrayElementBuffer(named, buffer);
    GLint element = -1;
    gl->glGetVertexArrayiv(named, GL_ELEMENT_ARRAY_BUFFER_BINDING, &element);
    EXPECT_EQ(GLuint(element), buffer);
    gl->glGetVertexArrayiv(vao, GL_ELEMENT_ARRAY_BUFFER_BINDING, &element);
    EXPECT_EQ(element, 0);
    gl->glVertexArrayElementBuffer(0, buffer);
    gl->glGetVertexArrayiv(0, GL_ELEMENT_ARRAY_BUFFER_BINDING, &element);
    EXPECT_EQ(GLuint(element), buffer);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

struct SeenDraw {
    int32_t first, count;
    uint32_t bindings;
    const void* buffer;  // hardware buffer of binding 0
    int32_t components;
    uint32_t stride;
};
std::vector<SeenDraw> g_seen;
DriverHook g_dispatch = nullptr;

intptr_t recordThenDispatch(GLContext* context) {
    const DrawCallRecord& r = context->drawCall;
    const DrawDescription& d = context->draw;
    SeenDraw s{r.firsts ? r.firsts[0] : -1,
               r.vertexCounts ? r.vertexCounts[0] : -1,
               d.bindingCount,
               d.bindingCount ? d.bindings[0].buffer : nullptr,
               d.bindingCount ? d.bindings[0].elements[0].components : 0,
               d.bindingCount ? d.bindings[0].stride : 0};
    g_seen.push_back(s);
    return g_dispatch ? g_dispatch(context) : 0;
}

TEST_F(VertexArrayEntries, FirstDrawOfThreeVerticesFromABuffer) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* c = EglSession::current();
    ASSERT_NE(c, nullptr);
    dritest::useAssemblyVertexProgram(c);  // something for a core draw to run
    g_dispatch = c->hooks.Draw;
    c->hooks.Draw = recordThenDispatch;
    g_seen.clear();

    const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    GLuint buffer = 0, vao = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl->glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    gl->glGenVertexArrays(1, &vao);
    gl->glBindVertexArray(vao);
    gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    gl->glEnableVertexAttribArray(0);
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(attrib(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1);
    EXPECT_EQ(attrib(0, GL_VERTEX_ATTRIB_ARRAY_SIZE), 3);
    EXPECT_EQ(GLenum(attrib(0, GL_VERTEX_ATTRIB_ARRAY_TYPE)), GLenum(GL_FLOAT));
    EXPECT_EQ(GLuint(attrib(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING)), buffer);
    const BufferObject* object = bufferLookup(c, buffer);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->hardware, nullptr);  // the buffer's allocation on the simulated GPU

    const uint32_t before = simGpuSubmissionCount();
    gl->glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glFlush();
    EXPECT_GT(simGpuSubmissionCount(), before);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].first, 0);
    EXPECT_EQ(g_seen[0].count, 3);
    // One binding: the buffer's hardware record, three components, stride 12.
    EXPECT_EQ(g_seen[0].bindings, 1u);
    EXPECT_EQ(g_seen[0].buffer, object->hardware);
    EXPECT_EQ(g_seen[0].components, 3);
    EXPECT_EQ(g_seen[0].stride, 12u);

    c->hooks.Draw = g_dispatch;
}

// The indexed queries of the vertex binding points read the bound vertex
// array; those of the texture units read the units' bound names.
TEST_F(VertexArrayEntries, IndexedBindingQueries) {
    GLuint buffer = 0, vao = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glGenVertexArrays(1, &vao);
    gl->glBindVertexArray(vao);
    gl->glBindVertexBuffer(2, buffer, 64, 12);
    gl->glVertexBindingDivisor(2, 3);
    ASSERT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    const struct {
        GLenum pname;
        GLint value;
    } rows[] = {
        {GL_VERTEX_BINDING_BUFFER, GLint(buffer)},
        {GL_VERTEX_BINDING_STRIDE, 12},
        {GL_VERTEX_BINDING_DIVISOR, 3},
    };
    for (const auto& r : rows) {
        GLint value = -1;
        gl->glGetIntegeri_v(r.pname, 2, &value);
        EXPECT_EQ(value, r.value) << std::hex << r.pname;
    }
    GLint64 offset = -1;
    gl->glGetInteger64i_v(GL_VERTEX_BINDING_OFFSET, 2, &offset);
    EXPECT_EQ(offset, 64);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    GLint untouched = -5;
    gl->glGetIntegeri_v(GL_VERTEX_BINDING_STRIDE, context->limits.maxVertexAttribBindings, &untouched);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_INVALID_VALUE));
    context->validateArguments = 0;
    gl->glGetIntegeri_v(GL_VERTEX_BINDING_STRIDE, 1000, &untouched);
    gl->glGetIntegeri_v(GL_TEXTURE_BINDING_2D, 100000, &untouched);
    context->validateArguments = 1;
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(untouched, -5) << "past the records: nothing read";

    TextureContextState* textures = context->modules.textures;
    ASSERT_NE(textures, nullptr);
    ASSERT_GT(textures->unitCount, 3u);
    textures->units[3].boundName[kTexture2D] = 42;
    GLint name = -1;
    gl->glGetIntegeri_v(GL_TEXTURE_BINDING_2D, 3, &name);
    EXPECT_EQ(name, 42);
    gl->glGetIntegeri_v(GL_TEXTURE_BINDING_3D, 3, &name);
    EXPECT_EQ(name, 0);
    gl->glGetIntegeri_v(GL_SAMPLER_BINDING, 3, &name);
    EXPECT_EQ(name, 0);
    textures->units[3].boundName[kTexture2D] = 0;
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
