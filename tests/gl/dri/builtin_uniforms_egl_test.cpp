// The built-in state uniforms of a GLSL program in a compatibility context,
// through libgbm and EGL with the GLSL front end and the shader back end:
// matrices, material, light and fog given by their GL commands reach the
// program's constant registers before the draw packet, and a changed
// matrix reaches them at the next draw.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <utility>

#include "gl/context/gl_context.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"

namespace {

using dritest::EglSession;
using dritest::floats;
using dritest::Words;

constexpr uint32_t kVertexConstantBlock = 3;
constexpr uint32_t kPixelConstantBlock = 9;
const Words kDrawPacket = {0x70000640,  // opcode 7, triangles, starts
                           1,           // one draw
                           3, 0};       // three vertices from vertex 0

const char* const kVertex =
    "#version 120\n"
    "void main() {\n"
    "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex + gl_ModelViewMatrix[3];\n"
    "    gl_FrontColor = gl_FrontMaterial.diffuse * gl_LightSource[0].position;\n"
    "}\n";
const char* const kFragment =
    "#version 120\n"
    "void main() { gl_FragColor = gl_Color * gl_Fog.color; }\n";

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glTranslatef);
    GL_PROC1(glScalef);
    GL_PROC1(glMaterialfv);
    GL_PROC1(glLightfv);
    GL_PROC1(glFogfv);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glEnableClientState);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glViewport);
    GL_PROC1(glFlush);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);

    GLuint program() const {
        const GLuint p = glCreateProgram();
        for (const auto& [type, text] : {std::make_pair(GLenum(GL_VERTEX_SHADER), kVertex),
                                         std::make_pair(GLenum(GL_FRAGMENT_SHADER), kFragment)}) {
            const GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &text, nullptr);
            glCompileShader(s);
            glAttachShader(p, s);
        }
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }
};

// The constant register of a uniform's first row in a stage; the built-in
// state uniforms follow the application's in the records.
uint32_t uniformRegister(GLContext* gl, GLuint name, const char* uniform, uint32_t stage) {
    const ProgramLinkInfo* info = programLookup(gl, name)->linkInfo;
    for (uint32_t i = 0; i < info->uniformRecordCount; ++i)
        if (strcmp(info->uniforms[i].name, uniform) == 0) return info->uniforms[i].stageStartComponent[stage] / 4;
    return ~0u;
}

using BuiltinUniformsEgl = dritest::EglSessionTest;

TEST_F(BuiltinUniformsEgl, TheStateAProgramReadsReachesItsRegisters) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    const GLuint program = g.program();
    ASSERT_NE(program, 0u);
    g.glUseProgram(program);
    static const GLfloat corners[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    g.glVertexPointer(3, GL_FLOAT, 0, corners);
    g.glEnableClientState(GL_VERTEX_ARRAY);
    // Projection scaled by 2 in y, modelview moved by (0.5, 0, -1).
    g.glMatrixMode(GL_PROJECTION);
    g.glScalef(1, 2, 1);
    g.glMatrixMode(GL_MODELVIEW);
    g.glTranslatef(0.5f, 0, -1);
    const GLfloat diffuse[] = {0.25f, 0.5f, 0.75f, 1};
    const GLfloat position[] = {1, 2, 3, 1};
    const GLfloat fog[] = {0.125f, 0.25f, 0.375f, 0.5f};
    g.glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    g.glLightfv(GL_LIGHT0, GL_POSITION, position);  // taken into eye space: (1.5, 2, 2, 1)
    g.glFogfv(GL_FOG_COLOR, fog);
    g.glViewport(0, 0, 64, 32);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const uint32_t start = simGpuSubmissionCount();
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(window.swap());

    const dritest::Sent sent = dritest::sentSince(start);
    const SimGpuSubmission* draw = dritest::holding(sent, kDrawPacket);
    ASSERT_NE(draw, nullptr);
    const int64_t packet = dritest::findWords(*draw, kDrawPacket);
    const auto vertexRegister = [&](const char* name, uint32_t row) {
        const uint32_t at = uniformRegister(gl, program, name, 0);
        return at == ~0u ? Words{} : dritest::constantAt(*draw, kVertexConstantBlock, at + row, packet);
    };
    // Matrices by columns.
    EXPECT_EQ(vertexRegister("gl_ModelViewMatrix", 0), floats({1, 0, 0, 0}));
    EXPECT_EQ(vertexRegister("gl_ModelViewMatrix", 3), floats({0.5f, 0, -1, 1}));
    EXPECT_EQ(vertexRegister("gl_ModelViewProjectionMatrix", 1), floats({0, 2, 0, 0}));
    EXPECT_EQ(vertexRegister("gl_ModelViewProjectionMatrix", 3), floats({0.5f, 0, -1, 1}));
    EXPECT_EQ(vertexRegister("gl_FrontMaterial.diffuse", 0), floats({0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(vertexRegister("gl_LightSource[0].position", 0), floats({1.5f, 2, 2, 1}));
    const uint32_t fogRegister = uniformRegister(gl, program, "gl_Fog.color", 1);
    ASSERT_NE(fogRegister, ~0u);
    EXPECT_EQ(dritest::constantAt(*draw, kPixelConstantBlock, fogRegister, packet),
              floats({0.125f, 0.25f, 0.375f, 0.5f}));

    // A moved modelview reaches both matrices at the next draw.
    g.glTranslatef(0.25f, 0, 0);
    const uint32_t mark = simGpuSubmissionCount();
    g.glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glFlush();
    const dritest::Sent again = dritest::sentSince(mark);
    draw = dritest::holding(again, kDrawPacket);
    ASSERT_NE(draw, nullptr);
    const int64_t second = dritest::findWords(*draw, kDrawPacket);
    EXPECT_EQ(dritest::constantAt(*draw, kVertexConstantBlock,
                                  uniformRegister(gl, program, "gl_ModelViewMatrix", 0) + 3, second),
              floats({0.75f, 0, -1, 1}));
    EXPECT_EQ(dritest::constantAt(*draw, kVertexConstantBlock,
                                  uniformRegister(gl, program, "gl_ModelViewProjectionMatrix", 0) + 3, second),
              floats({0.75f, 0, -1, 1}));
}

}  // namespace
