// The built-in state uniforms of a GLSL program in a compatibility context,
// through libgbm and EGL with the GLSL front end and the shader back end:
// matrices, material, light and fog given by their GL commands reach the
// program's constant registers before the draw packet, and a changed
// matrix reaches them at the next draw.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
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
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glGetFloatv);
    GL_PROC1(glLoadMatrixf);
    GL_PROC1(glFrustum);
    GL_PROC1(glOrtho);
    GL_PROC1(glRotatef);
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

    GLuint program(const char* vertex = kVertex) const {
        const GLuint p = glCreateProgram();
        for (const auto& [type, text] : {std::make_pair(GLenum(GL_VERTEX_SHADER), vertex),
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

// The projection's inverse and its transpose reach a program as GL defines
// them, whatever command made the projection: each column the program reads
// equals the column of the inverse computed here (and of its transpose).
TEST_F(BuiltinUniformsEgl, ProjectionInverseFormsFollowTheProjection) {
    static const char* const kInverseVertex =
        "#version 120\n"
        "void main() {\n"
        "    gl_Position = gl_Vertex;\n"
        "    gl_FrontColor = gl_ProjectionMatrixInverse * gl_Vertex +\n"
        "                    gl_ProjectionMatrixInverseTranspose * gl_Color;\n"
        "}\n";
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    const GLuint program = g.program(kInverseVertex);
    ASSERT_NE(program, 0u);
    g.glUseProgram(program);
    static const GLfloat corners[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    g.glVertexPointer(3, GL_FLOAT, 0, corners);
    g.glEnableClientState(GL_VERTEX_ARRAY);
    g.glViewport(0, 0, 64, 32);
    struct Case {
        const char* what;
        void (*make)(const Gl&);
    };
    const Case cases[] = {
        {"glFrustum", [](const Gl& gg) { gg.glFrustum(-1, 2, -0.5, 1.5, 1, 10); }},
        {"glOrtho", [](const Gl& gg) { gg.glOrtho(-2, 6, -1, 3, -1, 7); }},
        {"glOrtho then glRotatef", [](const Gl& gg) { gg.glOrtho(-2, 6, -1, 3, -1, 7), gg.glRotatef(30, 1, 2, 3); }},
        {"glLoadMatrixf",
         [](const Gl& gg) {
             static const GLfloat m[16] = {0.5f, 0.25f, 0, 0.125f, -0.25f, 1, 0.5f, 0, 0, 0.75f, 2, -1, 1, 0, 0.5f, 3};
             gg.glLoadMatrixf(m);
         }},
        {"a badly conditioned glLoadMatrixf (its inverse reaches 240)",
         [](const Gl& gg) {
             static const GLfloat m[16] = {0.418477f, 0.469387f, 0.261912f,  0.0599727f, 0.281797f, 0.826028f,
                                           0.388176f, 0.495091f, 0.757925f,  0.440488f,  0.264865f, 0.484801f,
                                           0.271097f, 0.122718f, 0.0293847f, 0.911484f};
             gg.glLoadMatrixf(m);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        g.glMatrixMode(GL_PROJECTION);
        g.glLoadIdentity();
        k.make(g);
        g.glMatrixMode(GL_MODELVIEW);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        GLfloat m[16];
        g.glGetFloatv(GL_PROJECTION_MATRIX, m);
        // The inverse by Gauss-Jordan elimination in double precision.
        double a[4][8] = {};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) a[r][c] = m[4 * c + r];
            a[r][4 + r] = 1;
        }
        for (int c = 0; c < 4; ++c) {
            int pivot = c;
            for (int r = c + 1; r < 4; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
            std::swap(a[c], a[pivot]);
            const double d = a[c][c];
            for (double& v : a[c]) v /= d;
            for (int r = 0; r < 4; ++r) {
                if (r == c) continue;
                const double f = a[r][c];
                for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
            }
        }
        const uint32_t start = simGpuSubmissionCount();
        g.glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glFlush();
        const dritest::Sent sent = dritest::sentSince(start);
        const SimGpuSubmission* draw = dritest::holding(sent, kDrawPacket);
        ASSERT_NE(draw, nullptr);
        const int64_t packet = dritest::findWords(*draw, kDrawPacket);
        for (const bool transposed : {false, true}) {
            const char* name = transposed ? "gl_ProjectionMatrixInverseTranspose" : "gl_ProjectionMatrixInverse";
            const uint32_t at = uniformRegister(gl, program, name, 0);
            ASSERT_NE(at, ~0u) << name;
            for (uint32_t column = 0; column < 4; ++column) {
                const Words w = dritest::constantAt(*draw, kVertexConstantBlock, at + column, packet);
                ASSERT_EQ(w.size(), 4u) << name << " column " << column;
                for (uint32_t row = 0; row < 4; ++row) {
                    float v;
                    memcpy(&v, &w[row], 4);
                    const double want = transposed ? a[column][4 + row] : a[row][4 + column];
                    EXPECT_NEAR(v, want, 1e-6 * (1 + std::fabs(want)))
                        << name << " column " << column << " row " << row;
                }
            }
        }
    }
}

}  // namespace
