// ARB assembly programs through the core entries of a GL 4.5 core context,
// their text translated by the real ARB program compiler: a stand-in of the
// hardware layer's translation hook runs the compiler the driver loaded and
// leaves its report in the program, as the hardware layer does.
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

#include "arbcompiler/arb_program_record.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "tests/gl/api/core_context_fixture.h"

namespace {

using apitest::CoreContextTest;

std::vector<std::string> g_translated;  // every text the hook received

// The translation: the compiler the driver bound, the compile record's
// buffers sized as the hardware layer's. The compiler reports no offset into
// the text, so its error code stands in for the position.
intptr_t translateWithArbCompiler(GLContext*, ArbProgram* program) {
    g_translated.emplace_back(program->text, size_t(program->textLength));
    std::vector<ArbParamBinding> bindings(256);
    std::vector<uint32_t> inputs(32), samplers(kArbSamplerWords), masks(kArbTexCoordOutMasks);
    ArbProgramRecord record{};
    record.programText = program->text;
    record.programLength = uint32_t(program->textLength);
    record.errorText = program->errorText;
    record.errorTextSize = sizeof program->errorText;
    record.paramBindings = bindings.data();
    record.inputDecls = inputs.data();
    record.samplerTable = samplers.data();
    record.texCoordOutMasks = masks.data();
    const GlslCompilerEntryPoints& e = g_compilerEntryPoints;
    const uint32_t result = program->target == kArbVertexTarget ? e.__glCompilerCreateVertexProgramARB(&record)
                                                                : e.__glCompilerCreateFragmentProgramARB(&record);
    if (record.code) e.__glCompilerDeleteProgramARB(&record);
    program->errorPosition = result ? record.errorCode : -1;
    program->underNativeLimits = record.errorCode == 14 || record.errorCode == 15 || record.errorCode == 19 ? 0 : 1;
    return result == 0;
}

constexpr char kVertexProgram[] =
    "!!ARBvp1.0\nPARAM c = program.local[3];\nMOV result.position, vertex.position;\n"
    "MOV result.color, c;\nEND";
constexpr char kFragmentProgram[] = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND";
constexpr char kBadVertexProgram[] = "!!ARBvp1.0\nMOV result.position.yx, vertex.position;\nEND";

class ArbProgramTest : public CoreContextTest {
protected:
    void SetUp() override {
        CoreContextTest::SetUp();
        ASSERT_NE(gl, nullptr);
        g_translated.clear();
        gl->hooks.ProgramStringARB = translateWithArbCompiler;
    }

    template <typename Fn>
    Fn fn(const char* name) {
        return proc<Fn>(name);
    }
    void bind(GLenum target, GLuint name) { fn<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB")(target, name); }
    void string(GLenum target, const char* text, GLsizei length = -1) {
        fn<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB")(target, GL_PROGRAM_FORMAT_ASCII_ARB,
                                                            length < 0 ? GLsizei(strlen(text)) : length, text);
    }
    GLint programiv(GLenum target, GLenum pname) {
        GLint value = -7;
        fn<PFNGLGETPROGRAMIVARBPROC>("glGetProgramivARB")(target, pname, &value);
        return value;
    }
    GLint integer(GLenum pname) {
        GLint value = -7;
        fn<PFNGLGETINTEGERVPROC>("glGetIntegerv")(pname, &value);
        return value;
    }
    std::string errorString() {
        auto text = fn<PFNGLGETSTRINGPROC>("glGetString")(GL_PROGRAM_ERROR_STRING_ARB);
        return text ? reinterpret_cast<const char*>(text) : "(null)";
    }
    std::string programString(GLenum target) {
        std::string text(size_t(programiv(target, GL_PROGRAM_LENGTH_ARB)) + 1, '#');
        fn<PFNGLGETPROGRAMSTRINGARBPROC>("glGetProgramStringARB")(target, GL_PROGRAM_STRING_ARB, &text[0]);
        return text;
    }
    ArbProgramState* arb() { return gl->modules.arbPrograms; }
};

TEST_F(ArbProgramTest, StringsGoThroughTheArbCompilerAndReportItsErrors) {
    GLuint names[2] = {};
    fn<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB")(2, names);
    bind(GL_VERTEX_PROGRAM_ARB, names[0]);
    string(GL_VERTEX_PROGRAM_ARB, kVertexProgram);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(integer(GL_PROGRAM_ERROR_POSITION_ARB), -1);
    EXPECT_EQ(errorString(), "");
    EXPECT_TRUE(arbBoundProgram(gl, kArbVertexTarget)->state & kArbStateValid);

    // A failing string: kept, bound, invalid; the compiler's words verbatim.
    string(GL_VERTEX_PROGRAM_ARB, kBadVertexProgram);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(integer(GL_PROGRAM_ERROR_POSITION_ARB), 11);
    EXPECT_EQ(errorString(), "Error[1,22]:\nWrite mask for destination register not valid!\n");
    EXPECT_EQ(programiv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB), GLint(names[0]));
    EXPECT_EQ(programString(GL_VERTEX_PROGRAM_ARB), std::string(kBadVertexProgram) + "#") << "no terminator written";
    EXPECT_FALSE(arbBoundProgram(gl, kArbVertexTarget)->state & kArbStateValid);
    EXPECT_EQ(arbBoundProgram(gl, kArbVertexTarget)->state & kArbStateHasString, kArbStateHasString);

    // The next good string clears the report.
    string(GL_VERTEX_PROGRAM_ARB, kVertexProgram);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(integer(GL_PROGRAM_ERROR_POSITION_ARB), -1);
    EXPECT_EQ(errorString(), "");
    EXPECT_EQ(g_translated, (std::vector<std::string>{kVertexProgram, kBadVertexProgram, kVertexProgram}));

    // Under driver option bit 42 a failed compile records nothing.
    gl->hooks.GetDriverFlags = [](GLContext*, uint64_t* flags) { *flags = 1ull << 42; };
    string(GL_VERTEX_PROGRAM_ARB, kBadVertexProgram);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(integer(GL_PROGRAM_ERROR_POSITION_ARB), 11);
}

TEST_F(ArbProgramTest, EntryChecks) {
    const GLfloat v[4] = {1, 2, 3, 4};
    GLfloat out[4] = {};
    GLuint name = 0;
    auto env = fn<PFNGLPROGRAMENVPARAMETER4FVARBPROC>("glProgramEnvParameter4fvARB");
    auto local = fn<PFNGLPROGRAMLOCALPARAMETER4FVARBPROC>("glProgramLocalParameter4fvARB");
    auto getEnv = fn<PFNGLGETPROGRAMENVPARAMETERFVARBPROC>("glGetProgramEnvParameterfvARB");
    auto getLocal = fn<PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC>("glGetProgramLocalParameterfvARB");
    auto programString = fn<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    const Case cases[] = {
        {"vertex env 95", [&] { env(GL_VERTEX_PROGRAM_ARB, 95, v); }, GL_NO_ERROR},
        {"vertex env 96", [&] { env(GL_VERTEX_PROGRAM_ARB, 96, v); }, GL_INVALID_VALUE},
        {"fragment env 23", [&] { env(GL_FRAGMENT_PROGRAM_ARB, 23, v); }, GL_NO_ERROR},
        {"fragment env 24", [&] { env(GL_FRAGMENT_PROGRAM_ARB, 24, v); }, GL_INVALID_VALUE},
        {"vertex local 96", [&] { local(GL_VERTEX_PROGRAM_ARB, 96, v); }, GL_INVALID_VALUE},
        {"fragment local 24", [&] { local(GL_FRAGMENT_PROGRAM_ARB, 24, v); }, GL_INVALID_VALUE},
        {"env of another target", [&] { env(GL_TEXTURE_2D, 0, v); }, GL_INVALID_ENUM},
        {"read fragment env 24", [&] { getEnv(GL_FRAGMENT_PROGRAM_ARB, 24, out); }, GL_INVALID_VALUE},
        {"read fragment env 23", [&] { getEnv(GL_FRAGMENT_PROGRAM_ARB, 23, out); }, GL_NO_ERROR},
        {"read vertex local 96", [&] { getLocal(GL_VERTEX_PROGRAM_ARB, 96, out); }, GL_INVALID_VALUE},
        {"read local of another target", [&] { getLocal(GL_TEXTURE_2D, 0, out); }, GL_INVALID_ENUM},
        {"gen 0", [&] { fn<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB")(0, &name); }, GL_INVALID_VALUE},
        {"gen into null", [&] { fn<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB")(1, nullptr); }, GL_INVALID_VALUE},
        {"delete 0", [&] { fn<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB")(0, &name); }, GL_INVALID_VALUE},
        {"bind another target", [&] { bind(GL_TEXTURE_2D, 1); }, GL_INVALID_ENUM},
        {"string of another target", [&] { string(GL_TEXTURE_2D, kVertexProgram); }, GL_INVALID_ENUM},
        {"string of another format", [&] { programString(GL_VERTEX_PROGRAM_ARB, GL_TEXTURE_2D, 4, "!!AR"); },
         GL_INVALID_ENUM},
        {"string of length 0", [&] { programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, 0, "!"); },
         GL_INVALID_VALUE},
        {"null string", [&] { programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, 4, nullptr); },
         GL_INVALID_VALUE},
        {"unknown programiv", [&] { programiv(GL_VERTEX_PROGRAM_ARB, GL_TEXTURE_2D); }, GL_INVALID_ENUM},
        {"programiv of another target", [&] { programiv(GL_TEXTURE_2D, GL_PROGRAM_LENGTH_ARB); }, GL_INVALID_ENUM},
        {"string query of another pname",
         [&] {
             char text[4];
             fn<PFNGLGETPROGRAMSTRINGARBPROC>("glGetProgramStringARB")(GL_VERTEX_PROGRAM_ARB, GL_TEXTURE_2D, text);
         },
         GL_INVALID_ENUM},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(takeError(), c.error) << c.what;
    }
    EXPECT_TRUE(g_translated.empty()) << "no refused string reaches the compiler";
}

TEST_F(ArbProgramTest, QueriesAnswerTheBoundProgramAndTheLimits) {
    char text[4] = {'x', 'x', 'x', 'x'};
    fn<PFNGLGETPROGRAMSTRINGARBPROC>("glGetProgramStringARB")(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_STRING_ARB, text);
    EXPECT_EQ(std::string(text, 4), std::string("\0xxx", 4)) << "no text: one zero byte";
    bind(GL_FRAGMENT_PROGRAM_ARB, 7);
    string(GL_FRAGMENT_PROGRAM_ARB, kFragmentProgram);
    struct Row {
        GLenum target, pname;
        GLint value;
    };
    const Row rows[] = {
        {GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_LENGTH_ARB, GLint(strlen(kFragmentProgram))},
        {GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ARB, GL_PROGRAM_FORMAT_ASCII_ARB},
        {GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, 7},
        {GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, 1},
        {GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_NATIVE_INSTRUCTIONS_ARB, 0},
        {GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_INSTRUCTIONS_ARB, 4096},
        {GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, 24},
        {GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB, 24},
        {GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_TEMPORARIES_ARB, 16},
        {GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_TEX_INDIRECTIONS_ARB, 4},
        {GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, 0},
        {GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_LENGTH_ARB, 0},
        {GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, 96},
        {GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB, 12},
        {GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ATTRIBS_ARB, 16},
        {GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB, 72},
        {GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_INSTRUCTIONS_ARB, 0},  // no translation's code: no count
    };
    for (const Row& r : rows) EXPECT_EQ(programiv(r.target, r.pname), r.value) << std::hex << r.pname;
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(programString(GL_FRAGMENT_PROGRAM_ARB), std::string(kFragmentProgram) + "#");
}

TEST_F(ArbProgramTest, BindingKeepsEachProgramToItsTarget) {
    bind(GL_FRAGMENT_PROGRAM_ARB, 5);
    bind(GL_VERTEX_PROGRAM_ARB, 6);
    EXPECT_TRUE(fn<PFNGLISPROGRAMARBPROC>("glIsProgramARB")(5));
    EXPECT_FALSE(fn<PFNGLISPROGRAMARBPROC>("glIsProgramARB")(8));
    bind(GL_VERTEX_PROGRAM_ARB, 5);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(programiv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB), 6);
    EXPECT_EQ(programiv(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB), 5);

    // Deleting a bound program binds the default of its target.
    const GLuint doomed = 6;
    fn<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB")(1, &doomed);
    EXPECT_EQ(programiv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB), 0);
    EXPECT_FALSE(fn<PFNGLISPROGRAMARBPROC>("glIsProgramARB")(6));
    EXPECT_EQ(arbBoundProgram(gl, kArbVertexTarget), &arb()->defaults[kArbVertexTarget]);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));

    // The hidden program object of a program points back at it.
    ArbProgram* fragment = arbBoundProgram(gl, kArbFragmentTarget);
    ProgramObject* hidden = arbHiddenProgram(gl, fragment);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->arbProgram, fragment);
}

TEST_F(ArbProgramTest, LocalsReachTheContextCopyOnBindAndAfterAChange) {
    auto local = fn<PFNGLPROGRAMLOCALPARAMETER4FARBPROC>("glProgramLocalParameter4fARB");
    bind(GL_VERTEX_PROGRAM_ARB, 1);
    local(GL_VERTEX_PROGRAM_ARB, 3, 1, 2, 3, 4);
    bind(GL_VERTEX_PROGRAM_ARB, 2);
    EXPECT_EQ(arb()->localParameterCopy[0][3][0], 0.0f) << "program 2 has its own locals";
    local(GL_VERTEX_PROGRAM_ARB, 95, 9, 9, 9, 9);
    bind(GL_VERTEX_PROGRAM_ARB, 1);
    EXPECT_EQ(arb()->localParameterCopy[0][3][1], 2.0f);
    EXPECT_EQ(arb()->localParameterCopy[0][95][0], 0.0f);

    // A rebind refreshes the copy only when the program's locals changed.
    arb()->localParameterCopy[0][3][0] = 42;
    bind(GL_VERTEX_PROGRAM_ARB, 1);
    EXPECT_EQ(arb()->localParameterCopy[0][3][0], 42.0f) << "unchanged program: copy kept";
    arbBoundProgram(gl, kArbVertexTarget)->localSerial += 1;
    bind(GL_VERTEX_PROGRAM_ARB, 1);
    EXPECT_EQ(arb()->localParameterCopy[0][3][0], 1.0f);

    // The same value again changes no state.
    gl->hwDirty.programParamBits = 0;
    gl->hwDirty.groups = 0;
    local(GL_VERTEX_PROGRAM_ARB, 3, 1, 2, 3, 4);
    fn<PFNGLPROGRAMENVPARAMETER4FARBPROC>("glProgramEnvParameter4fARB")(GL_VERTEX_PROGRAM_ARB, 0, 0, 0, 0, 0);
    EXPECT_EQ(gl->hwDirty.programParamBits, 0u);
    EXPECT_EQ(gl->hwDirty.groups, 0u);
    fn<PFNGLPROGRAMENVPARAMETER4FARBPROC>("glProgramEnvParameter4fARB")(GL_FRAGMENT_PROGRAM_ARB, 2, 0, 1, 0, 0);
    EXPECT_EQ(gl->hwDirty.programParamBits, uint16_t(1u << 7)) << "the fragment environment bit";
    EXPECT_EQ(arb()->envChanged[1][0], 1ull << 2);

    // Option bit 42 drops a local past the limit silently.
    gl->hooks.GetDriverFlags = [](GLContext*, uint64_t* flags) { *flags = 1ull << 42; };
    local(GL_VERTEX_PROGRAM_ARB, 96, 1, 1, 1, 1);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(arb()->localParameterCopy[0][96][0], 0.0f);
}

TEST_F(ArbProgramTest, UncheckedCallsChangeNothingOutsideTheArrays) {
    bind(GL_VERTEX_PROGRAM_ARB, 3);
    string(GL_VERTEX_PROGRAM_ARB, kVertexProgram);
    gl->validateArguments = 0;
    const GLfloat v[4] = {5, 6, 7, 8};
    fn<PFNGLPROGRAMENVPARAMETER4FVARBPROC>("glProgramEnvParameter4fvARB")(GL_VERTEX_PROGRAM_ARB, 256, v);
    fn<PFNGLPROGRAMLOCALPARAMETER4FVARBPROC>("glProgramLocalParameter4fvARB")(GL_VERTEX_PROGRAM_ARB, 0xFFFFFFFF, v);
    std::vector<GLfloat> many(4 * 8, 1.0f);
    // index + count past the arrays, and an index whose sum with the count
    // wraps in 32 bits.
    implProgramEnvParameters4fv(gl, GL_VERTEX_PROGRAM_ARB, 252, 8, many.data());
    implProgramLocalParameters4fv(gl, GL_VERTEX_PROGRAM_ARB, 0xFFFFFFFC, 8, many.data());
    EXPECT_EQ(arb()->envParameters[0][255][0], 1.0f) << "slots below 256 are written";
    EXPECT_EQ(arb()->localParameterCopy[0][0][0], 0.0f) << "a wrapped index writes nothing";
    GLfloat out[4] = {-1, -1, -1, -1};
    fn<PFNGLGETPROGRAMENVPARAMETERFVARBPROC>("glGetProgramEnvParameterfvARB")(GL_VERTEX_PROGRAM_ARB, 4096, out);
    EXPECT_EQ(out[0], -1.0f);

    // A string without length or text leaves the program as it was.
    auto give = fn<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
    give(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, 0, "!!ARBvp1.0");
    give(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, -5, "!!ARBvp1.0");
    give(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, 16, nullptr);
    EXPECT_EQ(programString(GL_VERTEX_PROGRAM_ARB), std::string(kVertexProgram) + "#");
    EXPECT_EQ(g_translated.size(), 1u);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

TEST_F(ArbProgramTest, AnUnterminatedErrorTextIsCutToTheString) {
    gl->hooks.ProgramStringARB = [](GLContext*, ArbProgram* program) -> intptr_t {
        memset(program->errorText, 'e', sizeof program->errorText);
        program->errorPosition = 3;
        return 0;
    };
    bind(GL_FRAGMENT_PROGRAM_ARB, 4);
    string(GL_FRAGMENT_PROGRAM_ARB, kFragmentProgram);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(errorString(), std::string(kArbErrorTextBytes - 1, 'e'));
    EXPECT_EQ(integer(GL_PROGRAM_ERROR_POSITION_ARB), 3);
}

TEST_F(ArbProgramTest, DrawCheckWithAssemblyTargets) {
    bind(GL_VERTEX_PROGRAM_ARB, 1);
    string(GL_VERTEX_PROGRAM_ARB, kVertexProgram);
    bind(GL_FRAGMENT_PROGRAM_ARB, 2);
    string(GL_FRAGMENT_PROGRAM_ARB, kFragmentProgram);
    ProgramObject* vertexHidden = arbHiddenProgram(gl, arbBoundProgram(gl, kArbVertexTarget));
    ASSERT_NE(vertexHidden, nullptr);
    static int hardwareCode;
    struct Row {
        const char* what;
        uint8_t vertexOn, fragmentOn, vertexValid, fragmentValid, vertexCode;
        uint8_t skip;
        GLenum error;
    };
    const Row rows[] = {
        {"neither target: core skips quietly", 0, 0, 1, 1, 1, 1, GL_NO_ERROR},
        {"vertex with code", 1, 0, 1, 1, 1, 0, GL_NO_ERROR},
        {"vertex without code", 1, 0, 1, 1, 0, 1, GL_INVALID_OPERATION},
        {"vertex invalid", 1, 0, 0, 1, 1, 1, GL_INVALID_OPERATION},
        {"fragment alone", 0, 1, 1, 1, 0, 0, GL_NO_ERROR},
        {"fragment invalid", 0, 1, 1, 0, 1, 1, GL_INVALID_OPERATION},
        {"both with vertex code", 1, 1, 1, 1, 1, 0, GL_NO_ERROR},
        {"both without vertex code", 1, 1, 1, 1, 0, 1, GL_INVALID_OPERATION},
    };
    for (const Row& r : rows) {
        gl->state.enables.vertexProgram = r.vertexOn;
        gl->state.enables.fragmentProgram = r.fragmentOn;
        auto setValid = [](ArbProgram* p, bool valid) { p->state = valid ? uint32_t(kArbStateValid) : 0u; };
        setValid(arbBoundProgram(gl, kArbVertexTarget), r.vertexValid);
        setValid(arbBoundProgram(gl, kArbFragmentTarget), r.fragmentValid);
        vertexHidden->hwProgram = r.vertexCode ? &hardwareCode : nullptr;
        gl->validateArguments = 0;  // these errors are recorded whatever the gate
        EXPECT_EQ(validateProgramForDraw(gl, kWorkGraphics), r.skip) << r.what;
        gl->validateArguments = 1;
        EXPECT_EQ(takeError(), r.error) << r.what;
        ProgramObject* selected = nullptr;
        getArbStageProgram(gl, &selected, kStageFragment);
        EXPECT_EQ(selected != nullptr, r.fragmentOn && r.fragmentValid) << r.what;
    }
    vertexHidden->hwProgram = nullptr;
    EXPECT_EQ(validateProgramForDraw(gl, kWorkCompute), 1);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION)) << "compute without a program";
}

}  // namespace
