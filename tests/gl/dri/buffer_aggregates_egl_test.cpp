// Structs read whole from uniform and storage blocks and written whole into
// a storage block, on the simulated GPU: a struct of a float, a double, a
// boolean, a dvec3 and an int. Booleans are stored as 0 and 1, and any other
// stored value reads as true; doubles take two words a component wherever
// they sit in the struct.
#include <GL/glcorearb.h>

#include <cstring>
#include <vector>

#include "platform/kinterface/sim_compute.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLGETSHADERIVPROC, glGetShaderiv);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBINDBUFFERBASEPROC, glBindBufferBase);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLDISPATCHCOMPUTEPROC, glDispatchCompute);
    GL_PROC(PFNGLMEMORYBARRIERPROC, glMemoryBarrier);
    GL_PROC(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange);
    GL_PROC(PFNGLUNMAPBUFFERPROC, glUnmapBuffer);
};

// The struct's words, std140 and std430 alike: f at 0, d at 8, b at 16,
// v at 32 and i at 56, 64 bytes in all.
struct Record {
    float f;
    float pad0;
    double d;
    uint32_t b;
    uint32_t pad1[3];
    double v[3];
    int32_t i;
    uint32_t pad2;
};
static_assert(sizeof(Record) == 64, "the struct's std140/std430 size");

const char* const kCopies =
    "#version 430 core\n"
    "layout(local_size_x = 1) in;\n"
    "struct S { float f; double d; bool b; dvec3 v; int i; };\n"
    "layout(std140, binding = 0) uniform U { S u; };\n"
    "layout(std430, binding = 1) buffer In { S s; };\n"
    "layout(std430, binding = 2) buffer Out { S fromUniform; S fromStorage; uint truth[2]; };\n"
    "void main() {\n"
    "    S a = u;\n"
    "    S b = s;\n"
    "    a.i += 1;\n"
    "    b.i += 2;\n"
    "    fromUniform = a;\n"
    "    fromStorage = b;\n"
    "    truth[0] = a.b == true ? 7u : 9u;\n"
    "    truth[1] = b.b == true ? 7u : 9u;\n"
    "}\n";

class BufferAggregatesEgl : public dritest::EglSessionTest {};

TEST_F(BufferAggregatesEgl, StructsWithBooleansAndDoublesCopyWhole) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const Gl g;
    const GLuint shader = g.glCreateShader(GL_COMPUTE_SHADER);
    g.glShaderSource(shader, 1, &kCopies, nullptr);
    g.glCompileShader(shader);
    GLint ok = 0;
    g.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    ASSERT_TRUE(ok);
    const GLuint program = g.glCreateProgram();
    g.glAttachShader(program, shader);
    g.glLinkProgram(program);
    g.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    ASSERT_TRUE(ok);

    // A stored 2 is a true boolean; the doubles have both words set.
    Record in{};
    in.f = 1.5f;
    in.d = 2.000000476837158;
    in.b = 2;
    in.v[0] = 3.0;
    in.v[1] = -4.5;
    in.v[2] = 1.0e300;
    in.i = 40;
    Record out[2];
    std::memset(out, 0xA5, sizeof out);
    GLuint buffers[3];
    g.glGenBuffers(3, buffers);
    g.glBindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
    g.glBufferData(GL_UNIFORM_BUFFER, sizeof in, &in, GL_STATIC_DRAW);
    g.glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[0]);
    g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[1]);
    g.glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof in, &in, GL_STATIC_DRAW);
    g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[1]);
    std::vector<uint8_t> initial(sizeof out + 8, 0xA5);
    g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[2]);
    g.glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(initial.size()), initial.data(), GL_DYNAMIC_DRAW);
    g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, buffers[2]);
    g.glUseProgram(program);
    g.glDispatchCompute(1, 1, 1);
    g.glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));

    const auto* p = static_cast<const uint8_t*>(
        g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(initial.size()), GL_MAP_READ_BIT));
    ASSERT_NE(p, nullptr);
    std::memcpy(out, p, sizeof out);
    uint32_t truth[2];
    std::memcpy(truth, p + sizeof out, sizeof truth);
    g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "from the uniform block" : "from the storage block");
        EXPECT_EQ(out[k].f, in.f);
        EXPECT_EQ(out[k].d, in.d);
        EXPECT_EQ(out[k].b, 1u);
        EXPECT_EQ(out[k].v[0], in.v[0]);
        EXPECT_EQ(out[k].v[1], in.v[1]);
        EXPECT_EQ(out[k].v[2], in.v[2]);
        EXPECT_EQ(out[k].i, in.i + 1 + k);
        EXPECT_EQ(truth[k], 7u);
    }
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

}  // namespace
