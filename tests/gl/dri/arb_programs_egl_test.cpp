// The entries an application calls on its way to a first draw with ARB
// assembly programs, through libgbm and EGL on the simulated machine in a
// GL 4.5 core context: a vertex buffer, an ARB vertex and fragment program
// with a local parameter, both targets enabled, the viewport and a clear.
// The hardware layer's translation hook is replaced by one that records the
// text it is given and accepts it.
#include "gl/dispatch/gl_types.h"

#include <string>
#include <vector>

#include "gl/shader/arb_program.h"
#include "gl/shader/program_lookup.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

std::vector<std::pair<uint32_t, std::string>> g_strings;  // (target index, text) per translation

intptr_t recordProgramString(GLContext*, ArbProgram* program) {
    g_strings.emplace_back(program->target, std::string(program->text, size_t(program->textLength)));
    return 1;
}

constexpr char kVertexProgram[] =
    "!!ARBvp1.0\n"
    "PARAM scale = program.local[0];\n"
    "MUL result.position, vertex.position, scale;\n"
    "MOV result.color, vertex.color;\n"
    "END\n";
constexpr char kFragmentProgram[] =
    "!!ARBfp1.0\n"
    "MOV result.color, fragment.color;\n"
    "END\n";

class ArbProgramsEgl : public dritest::EglSessionTest {};

TEST_F(ArbProgramsEgl, FirstDrawEntriesSelectBothPrograms) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    g_strings.clear();
    gl->hooks.ProgramStringARB = recordProgramString;

    auto getError = glProcOf<PFNGLGETERRORPROC>("glGetError");
    // The vertex data.
    const GLfloat triangle[] = {-1, -1, 0, 1, 1, -1, 0, 1, 0, 1, 0, 1};
    GLuint buffer = 0;
    glProcOf<PFNGLGENBUFFERSPROC>("glGenBuffers")(1, &buffer);
    glProcOf<PFNGLBINDBUFFERPROC>("glBindBuffer")(GL_ARRAY_BUFFER, buffer);
    glProcOf<PFNGLBUFFERDATAPROC>("glBufferData")(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));

    // The two programs.
    GLuint programs[2] = {};
    glProcOf<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB")(2, programs);
    auto bindProgram = glProcOf<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
    auto programString = glProcOf<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
    bindProgram(GL_VERTEX_PROGRAM_ARB, programs[0]);
    programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(sizeof kVertexProgram - 1),
                  kVertexProgram);
    glProcOf<PFNGLPROGRAMLOCALPARAMETER4FARBPROC>("glProgramLocalParameter4fARB")(GL_VERTEX_PROGRAM_ARB, 0, 0.5f, 0.5f,
                                                                                  1, 1);
    bindProgram(GL_FRAGMENT_PROGRAM_ARB, programs[1]);
    programString(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(sizeof kFragmentProgram - 1),
                  kFragmentProgram);
    glProcOf<PFNGLENABLEPROC>("glEnable")(GL_VERTEX_PROGRAM_ARB);
    glProcOf<PFNGLENABLEPROC>("glEnable")(GL_FRAGMENT_PROGRAM_ARB);
    glProcOf<PFNGLVIEWPORTPROC>("glViewport")(0, 0, 64, 32);
    glProcOf<PFNGLCLEARCOLORPROC>("glClearColor")(0, 0, 0.25f, 1);
    glProcOf<PFNGLCLEARPROC>("glClear")(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));

    EXPECT_EQ(g_strings, (std::vector<std::pair<uint32_t, std::string>>{{kArbVertexTarget, kVertexProgram},
                                                                        {kArbFragmentTarget, kFragmentProgram}}));
    // The selection answers each target's hidden program.
    for (uint32_t stage : {kStageVertex, kStageFragment}) {
        ProgramObject* selected = nullptr;
        getActiveStageProgram(gl, &selected, stage);
        ASSERT_NE(selected, nullptr) << stage;
        EXPECT_EQ(selected, arbHiddenProgram(gl, arbBoundProgram(gl, stage))) << stage;
    }
    EXPECT_EQ(gl->modules.arbPrograms->localParameterCopy[kArbVertexTarget][0][0], 0.5f);
    EXPECT_EQ(arbBoundProgram(gl, kArbVertexTarget)->name, programs[0]);
}

}  // namespace
