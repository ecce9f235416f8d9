// Program pipelines, program binaries and parameters, and shader objects by
// handle, through the core entries against the recording compiler library:
// pipeline names and binding, stage assignment with its use counts, the
// stage checks, the builds of the program that serves a pipeline (the
// vertex-stage program itself, or a merged program linked from copies of
// the stage binaries) and the draw check that builds it; then the checks and
// answers of the binary, parameter and GL_ARB_shader_objects entries.
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <functional>
#include <string>
#include <vector>

#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/program_pipeline.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "tests/gl/api/core_context_fixture.h"
#include "tests/gl/api/recording_compiler.h"

namespace {

using apitest::callsFrom;
using apitest::CoreContextTest;
using apitest::g_compilerScript;
using Calls = std::vector<std::string>;

class ProgramEntriesTest : public CoreContextTest {
protected:
    void SetUp() override {
        CoreContextTest::SetUp();
        ASSERT_NE(gl, nullptr);
        saved_ = g_compilerEntryPoints;
        apitest::bindRecordingCompiler();
        // The hardware layer's answer: every program has its code.
        gl->hooks.ProgramHasHardwareCode = [](GLContext*, ProgramObject*) -> intptr_t { return 1; };
    }
    void TearDown() override {
        release();
        g_compilerEntryPoints = saved_;
        CoreContextTest::TearDown();
    }

    // A linked program of the given shader types, separable unless told.
    GLuint linkedProgram(std::vector<GLenum> types, bool separable = true) {
        const GLuint p = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
        proc<PFNGLPROGRAMPARAMETERIPROC>("glProgramParameteri")(p, GL_PROGRAM_SEPARABLE, separable ? 1 : 0);
        for (GLenum type : types) {
            const GLuint s = proc<PFNGLCREATESHADERPROC>("glCreateShader")(type);
            const char* text = "void main() {}";
            proc<PFNGLSHADERSOURCEPROC>("glShaderSource")(s, 1, &text, nullptr);
            proc<PFNGLCOMPILESHADERPROC>("glCompileShader")(s);
            proc<PFNGLATTACHSHADERPROC>("glAttachShader")(p, s);
            proc<PFNGLDELETESHADERPROC>("glDeleteShader")(s);  // lives while attached
        }
        link(p);
        return p;
    }
    void link(GLuint p) { proc<PFNGLLINKPROGRAMPROC>("glLinkProgram")(p); }
    GLuint createPipeline() {
        GLuint name = 0;
        proc<PFNGLCREATEPROGRAMPIPELINESPROC>("glCreateProgramPipelines")(1, &name);
        return name;
    }
    void useStages(GLuint pipeline, GLbitfield stages, GLuint program) {
        proc<PFNGLUSEPROGRAMSTAGESPROC>("glUseProgramStages")(pipeline, stages, program);
    }
    void bindPipeline(GLuint name) { proc<PFNGLBINDPROGRAMPIPELINEPROC>("glBindProgramPipeline")(name); }
    void validatePipeline(GLuint name) { proc<PFNGLVALIDATEPROGRAMPIPELINEPROC>("glValidateProgramPipeline")(name); }
    GLint pipelineiv(GLuint pipeline, GLenum pname) {
        GLint value = -7;
        proc<PFNGLGETPROGRAMPIPELINEIVPROC>("glGetProgramPipelineiv")(pipeline, pname, &value);
        return value;
    }
    GLboolean isPipeline(GLuint name) { return proc<PFNGLISPROGRAMPIPELINEPROC>("glIsProgramPipeline")(name); }
    GLboolean isProgram(GLuint name) { return proc<PFNGLISPROGRAMPROC>("glIsProgram")(name); }
    ProgramObject* program(GLuint name) { return programLookup(gl, name); }
    ProgramPipelineObject* pipeline(GLuint name) { return pipelineLookup(gl, name); }

private:
    GlslCompilerEntryPoints saved_{};
};

TEST_F(ProgramEntriesTest, NamesBindingAndQueries) {
    GLuint names[2] = {};
    proc<PFNGLGENPROGRAMPIPELINESPROC>("glGenProgramPipelines")(2, names);
    ASSERT_NE(names[0], 0u);
    EXPECT_FALSE(isPipeline(names[0]));  // a generated name has no object yet
    bindPipeline(names[0]);              // binding makes it
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(isPipeline(names[0]));
    EXPECT_EQ(boundPipeline(gl), pipeline(names[0]));
    // A fresh pipeline: no stages, invalid until validated, an empty log.
    EXPECT_EQ(pipeline(names[0])->invalidFlags, 0x38u);
    for (GLenum pname :
         {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER, GL_GEOMETRY_SHADER, GL_TESS_CONTROL_SHADER,
          GL_TESS_EVALUATION_SHADER, GL_ACTIVE_PROGRAM, GL_VALIDATE_STATUS, GL_INFO_LOG_LENGTH})
        EXPECT_EQ(pipelineiv(names[0], pname), 0) << pname;
    char log[8] = "xxxxxxx";
    GLsizei length = -1;
    proc<PFNGLGETPROGRAMPIPELINEINFOLOGPROC>("glGetProgramPipelineInfoLog")(names[0], sizeof log, &length, log);
    EXPECT_EQ(std::string(log), "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));

    // glCreateProgramPipelines makes the object at once; a query of a name
    // never generated is refused, as is a pname no pipeline has.
    const GLuint created = createPipeline();
    EXPECT_TRUE(isPipeline(created));
    const struct {
        const char* what;
        std::function<void()> call;
        GLenum error;
    } refused[] = {
        {"query of a name never generated", [&] { pipelineiv(700, GL_VALIDATE_STATUS); }, GL_INVALID_OPERATION},
        {"query of an unknown pname", [&] { pipelineiv(created, GL_LINK_STATUS); }, GL_INVALID_ENUM},
        {"log of a name without object",
         [&] { proc<PFNGLGETPROGRAMPIPELINEINFOLOGPROC>("glGetProgramPipelineInfoLog")(names[1], 8, &length, log); },
         GL_INVALID_VALUE},
        {"negative count", [&] { proc<PFNGLGENPROGRAMPIPELINESPROC>("glGenProgramPipelines")(-1, names); },
         GL_INVALID_VALUE},
        {"validating a name never generated", [&] { validatePipeline(701); }, GL_INVALID_OPERATION},
        {"stage bits outside the stages", [&] { useStages(created, 0x1000, 0); }, GL_INVALID_VALUE},
        {"stages of a name never generated", [&] { useStages(702, GL_VERTEX_SHADER_BIT, 0); }, GL_INVALID_OPERATION},
        {"active program of a name never generated",
         [&] { proc<PFNGLACTIVESHADERPROGRAMPROC>("glActiveShaderProgram")(703, 0); }, GL_INVALID_OPERATION},
    };
    for (const auto& r : refused) {
        r.call();
        EXPECT_EQ(takeError(), r.error) << r.what;
    }
    useStages(created, 0x8000, 0);  // bit 15 lies outside the refused bits
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));

    // Binding a name never generated is refused even without argument checks.
    gl->validateArguments = 0;
    bindPipeline(704);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(boundPipeline(gl), pipeline(names[0]));
    gl->validateArguments = 1;

    // Deleting the bound pipeline unbinds and frees it at once.
    proc<PFNGLDELETEPROGRAMPIPELINESPROC>("glDeleteProgramPipelines")(2, names);
    EXPECT_EQ(boundPipeline(gl), nullptr);
    EXPECT_FALSE(isPipeline(names[0]));
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

TEST_F(ProgramEntriesTest, StagesTakeSeparableProgramsAndHoldThem) {
    const GLuint both = linkedProgram({GL_VERTEX_SHADER, GL_FRAGMENT_SHADER});
    const GLuint fragment = linkedProgram({GL_FRAGMENT_SHADER});
    const GLuint plain = linkedProgram({GL_VERTEX_SHADER}, false);
    const GLuint p = createPipeline();
    ASSERT_EQ(takeError(), GLenum(GL_NO_ERROR));

    // All stage bits with a vertex+fragment program: those two hold it, the
    // others stay empty.
    useStages(p, GL_ALL_SHADER_BITS, both);
    EXPECT_EQ(pipelineiv(p, GL_VERTEX_SHADER), GLint(both));
    EXPECT_EQ(pipelineiv(p, GL_FRAGMENT_SHADER), GLint(both));
    EXPECT_EQ(pipelineiv(p, GL_GEOMETRY_SHADER), 0);
    EXPECT_EQ(pipelineiv(p, GL_COMPUTE_SHADER), 0);
    EXPECT_EQ(program(both)->refCount, 2u);  // one use per stage
    // Another fragment program replaces the fragment stage only.
    useStages(p, GL_FRAGMENT_SHADER_BIT, fragment);
    EXPECT_EQ(pipelineiv(p, GL_VERTEX_SHADER), GLint(both));
    EXPECT_EQ(pipelineiv(p, GL_FRAGMENT_SHADER), GLint(fragment));
    EXPECT_EQ(program(both)->refCount, 1u);
    EXPECT_EQ(pipeline(p)->invalidFlags, 0x38u);
    // The same program again changes nothing, the flags included.
    pipeline(p)->invalidFlags = 0;
    useStages(p, GL_FRAGMENT_SHADER_BIT, fragment);
    EXPECT_EQ(pipeline(p)->invalidFlags, 0u);
    EXPECT_EQ(program(fragment)->refCount, 1u);
    // A program without code for a stage empties that stage, as program 0
    // would: the vertex program does not stay behind.
    useStages(p, GL_VERTEX_SHADER_BIT | GL_FRAGMENT_SHADER_BIT, fragment);
    EXPECT_EQ(pipelineiv(p, GL_VERTEX_SHADER), 0);
    EXPECT_EQ(pipelineiv(p, GL_FRAGMENT_SHADER), GLint(fragment));
    EXPECT_EQ(program(both)->refCount, 0u);
    EXPECT_EQ(program(fragment)->refCount, 1u);
    EXPECT_EQ(pipeline(p)->invalidFlags, 0x38u);
    useStages(p, GL_VERTEX_SHADER_BIT, both);
    EXPECT_EQ(pipelineiv(p, GL_VERTEX_SHADER), GLint(both));

    // Programs the stages refuse.
    const GLuint shader = proc<PFNGLCREATESHADERPROC>("glCreateShader")(GL_VERTEX_SHADER);
    const GLuint unlinked = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
    const struct {
        const char* what;
        GLuint program;
        GLenum error;
    } refused[] = {
        {"not separable", plain, GL_INVALID_OPERATION},
        {"a shader", shader, GL_INVALID_OPERATION},
        {"never linked", unlinked, GL_INVALID_OPERATION},
        {"no object", 999, GL_INVALID_VALUE},
    };
    for (const auto& r : refused) {
        useStages(p, GL_VERTEX_SHADER_BIT, r.program);
        EXPECT_EQ(takeError(), r.error) << r.what;
        EXPECT_EQ(pipelineiv(p, GL_VERTEX_SHADER), GLint(both)) << r.what;
    }

    // The active program is the uniform target while no program is current.
    bindPipeline(p);
    proc<PFNGLACTIVESHADERPROGRAMPROC>("glActiveShaderProgram")(p, fragment);
    EXPECT_EQ(pipelineiv(p, GL_ACTIVE_PROGRAM), GLint(fragment));
    ProgramObject* target = nullptr;
    getUniformTargetProgram(gl, &target);
    EXPECT_EQ(target, program(fragment));
    EXPECT_EQ(program(fragment)->refCount, 2u);  // stage and active program
    ProgramObject* stage = nullptr;
    getStageProgram(gl, &stage, kStageFragment);
    EXPECT_EQ(stage, program(fragment));

    // A program deleted while a stage holds it lives until the stage lets go.
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(both);
    EXPECT_TRUE(isProgram(both));
    useStages(p, GL_VERTEX_SHADER_BIT, 0);
    EXPECT_FALSE(isProgram(both));
    // Deleting the pipeline lets go of the fragment program's two uses.
    const GLuint one[1] = {p};
    proc<PFNGLDELETEPROGRAMPIPELINESPROC>("glDeleteProgramPipelines")(1, one);
    EXPECT_EQ(program(fragment)->refCount, 0u);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

// A program serves every graphics stage it was linked with or none, and no
// other program serves a stage between two of its own. A pipeline that
// breaks either rule fails validation with no error (its status says so);
// a draw through it records GL_INVALID_OPERATION.
TEST_F(ProgramEntriesTest, PipelinesKeepEachProgramsStagesTogether) {
    const GLuint vertexGeometry = linkedProgram({GL_VERTEX_SHADER, GL_GEOMETRY_SHADER});
    const GLuint vertexFragment = linkedProgram({GL_VERTEX_SHADER, GL_FRAGMENT_SHADER});
    const GLuint vertex = linkedProgram({GL_VERTEX_SHADER});
    const GLuint geometry = linkedProgram({GL_GEOMETRY_SHADER});
    const GLuint fragment = linkedProgram({GL_FRAGMENT_SHADER});
    const GLuint control = linkedProgram({GL_TESS_CONTROL_SHADER});
    ASSERT_EQ(takeError(), GLenum(GL_NO_ERROR));
    const struct {
        const char* what;
        GLuint vertex, control, geometry, fragment;
        bool valid;
    } rows[] = {
        {"a program a stage", vertex, 0, geometry, fragment, true},
        {"both stages of a vertex and geometry program", vertexGeometry, 0, vertexGeometry, fragment, true},
        {"the vertex stage alone of a vertex and geometry program", vertexGeometry, 0, geometry, fragment, false},
        {"the geometry stage alone of a vertex and geometry program", vertex, 0, vertexGeometry, fragment, false},
        {"the vertex stage alone of a vertex and fragment program", vertexFragment, 0, 0, fragment, false},
        {"a geometry program between a program's vertex and fragment stages", vertexFragment, 0, geometry,
         vertexFragment, false},
        {"a control program between them", vertexFragment, control, 0, vertexFragment, false},
        {"nothing between them", vertexFragment, 0, 0, vertexFragment, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const GLuint p = createPipeline();
        useStages(p, GL_VERTEX_SHADER_BIT, r.vertex);
        useStages(p, GL_TESS_CONTROL_SHADER_BIT, r.control);
        useStages(p, GL_GEOMETRY_SHADER_BIT, r.geometry);
        useStages(p, GL_FRAGMENT_SHADER_BIT, r.fragment);
        ASSERT_EQ(takeError(), GLenum(GL_NO_ERROR));
        validatePipeline(p);
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(pipelineiv(p, GL_VALIDATE_STATUS), r.valid ? 1 : 0);
        if (r.valid) continue;
        bindPipeline(p);
        EXPECT_EQ(validateProgramForDraw(gl, kWorkGraphics), 1);
        EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
        bindPipeline(0);
    }
}

// Capture under way pins the stages of the pipeline in use only: another
// pipeline's stages change; once capture pauses, the bound one's do too.
TEST_F(ProgramEntriesTest, CaptureHoldsTheStagesOfTheBoundPipelineOnly) {
    const GLuint vertex = linkedProgram({GL_VERTEX_SHADER});
    const GLuint bound = createPipeline();
    const GLuint other = createPipeline();
    bindPipeline(bound);
    TransformFeedbackState* state = gl->modules.transformFeedback;
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->bound, nullptr);
    ASSERT_EQ(takeError(), GLenum(GL_NO_ERROR));
    state->bound->head.state = kXfbActive;
    useStages(other, GL_VERTEX_SHADER_BIT, vertex);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(pipelineiv(other, GL_VERTEX_SHADER), GLint(vertex));
    useStages(bound, GL_VERTEX_SHADER_BIT, vertex);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(pipelineiv(bound, GL_VERTEX_SHADER), 0);
    state->bound->head.state = kXfbActive | kXfbPaused;
    useStages(bound, GL_VERTEX_SHADER_BIT, vertex);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(pipelineiv(bound, GL_VERTEX_SHADER), GLint(vertex));
    state->bound->head.state = 0;
}

// The stage check of draws and glValidateProgramPipeline, one row per stage
// set: the error it records and its answer.
TEST_F(ProgramEntriesTest, StageCheckTable) {
    const GLuint vf = linkedProgram({GL_VERTEX_SHADER, GL_FRAGMENT_SHADER});
    const GLuint v = linkedProgram({GL_VERTEX_SHADER});
    const GLuint f = linkedProgram({GL_FRAGMENT_SHADER});
    const GLuint g = linkedProgram({GL_GEOMETRY_SHADER});
    const GLuint c = linkedProgram({GL_COMPUTE_SHADER});
    const GLuint plain = linkedProgram({GL_VERTEX_SHADER}, false);
    const GLuint plainFragment = linkedProgram({GL_FRAGMENT_SHADER}, false);
    struct Row {
        const char* what;
        GLuint vertex, fragment, geometry, compute;
        int32_t api;
        uint32_t work;
        GLenum error;
        bool answer;
    };
    const Row rows[] = {
        {"one program for both stages", vf, vf, 0, 0, kApiCore, kWorkGraphics, GL_NO_ERROR, true},
        {"a vertex and a fragment program", v, f, 0, 0, kApiCore, kWorkGraphics, GL_NO_ERROR, true},
        {"vertex program not separable", plain, f, 0, 0, kApiCore, kWorkGraphics, GL_INVALID_OPERATION, false},
        {"fragment program not separable", v, plainFragment, 0, 0, kApiCore, kWorkGraphics, GL_INVALID_OPERATION,
         false},
        {"a vertex+fragment program beside another fragment program", vf, f, 0, 0, kApiCore, kWorkGraphics,
         GL_INVALID_OPERATION, false},
        {"a stage program lacking its stage", f, f, 0, 0, kApiCore, kWorkGraphics, GL_NO_ERROR, false},
        {"a fragment program alone", 0, f, 0, 0, kApiCore, kWorkGraphics, GL_NO_ERROR, false},
        {"a geometry program alone", 0, 0, g, 0, kApiCore, kWorkGraphics, GL_NO_ERROR, true},
        {"GL ES, no vertex program, a geometry program", 0, f, g, 0, kApiGles2, kWorkGraphics, GL_INVALID_OPERATION,
         false},
        {"GL ES, no vertex program", 0, f, 0, 0, kApiGles2, kWorkGraphics, GL_NO_ERROR, false},
        {"compute work without a compute program", v, f, 0, 0, kApiCore, kWorkCompute, GL_INVALID_OPERATION, false},
        {"compute work", 0, 0, 0, c, kApiCore, kWorkCompute, GL_NO_ERROR, true},
        {"compute work from a program without the stage", 0, 0, 0, v, kApiCore, kWorkCompute, GL_NO_ERROR, false},
        {"compute program not separable", 0, 0, 0, plain, kApiCore, kWorkCompute, GL_INVALID_OPERATION, false},
    };
    ASSERT_EQ(takeError(), GLenum(GL_NO_ERROR));
    const int32_t api = gl->api;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ProgramPipelineObject record{};
        record.kind = kObjectKindPipeline;
        record.vertexProgram = r.vertex;
        record.fragmentProgram = r.fragment;
        record.geometryProgram = r.geometry;
        record.computeProgram = r.compute;
        gl->api = r.api;
        EXPECT_EQ(validatePipelineStages(gl, &record, r.work), r.answer);
        gl->api = api;
        EXPECT_EQ(takeError(), r.error);
    }
}

TEST_F(ProgramEntriesTest, OneProgramServesWithoutAMergedProgram) {
    const GLuint vf = linkedProgram({GL_VERTEX_SHADER, GL_FRAGMENT_SHADER});
    const GLuint p = createPipeline();
    useStages(p, GL_VERTEX_SHADER_BIT | GL_FRAGMENT_SHADER_BIT, vf);
    g_compilerScript.calls.clear();
    validatePipeline(p);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(pipelineiv(p, GL_VALIDATE_STATUS), 1);
    EXPECT_TRUE(pipeline(p)->usesSingleProgram);
    EXPECT_EQ(pipeline(p)->singleProgram, program(vf));
    EXPECT_EQ(pipeline(p)->mergedProgram, nullptr);
    // No program is made or linked: the hardware layer only reads the
    // linked program's executables to build its code.
    for (const std::string& call : g_compilerScript.calls) EXPECT_EQ(call.rfind("OGL_Compiler_GetBin", 0), 0u) << call;
    // The program serves graphics work while no program is current.
    bindPipeline(p);
    ProgramObject* serving = nullptr;
    getActiveProgramForWork(gl, &serving, kWorkGraphics);
    EXPECT_EQ(serving, program(vf));
    EXPECT_EQ(gl->stageHasProgram[0], 1);  // vertex
    EXPECT_EQ(gl->stageHasProgram[2], 1);  // fragment
}

TEST_F(ProgramEntriesTest, StagesOfSeveralProgramsAreLinkedIntoAMergedProgram) {
    const GLuint v = linkedProgram({GL_VERTEX_SHADER});    // library program 101, shader 102
    const GLuint f = linkedProgram({GL_FRAGMENT_SHADER});  // 103, 104
    const GLuint p = createPipeline();
    useStages(p, GL_VERTEX_SHADER_BIT, v);
    useStages(p, GL_FRAGMENT_SHADER_BIT, f);
    g_compilerScript.calls.clear();
    validatePipeline(p);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(pipelineiv(p, GL_VALIDATE_STATUS), 1);
    const ProgramPipelineObject* record = pipeline(p);
    ASSERT_NE(record->mergedProgram, nullptr);
    EXPECT_FALSE(record->usesSingleProgram);
    const Calls expected = {
        "OGL_Compiler_CreateProgram()",               // the merged program -> 105
        "OGL_Compiler_CreateShader(0)",               // a vertex shader for the copy -> 106
        "OGL_Compiler_SetShaderBinary(106, 8, ptr)",  // the vertex program's stage binary
        "OGL_Compiler_SetShaderContexMode(106, 0)",
        "OGL_Compiler_ProgramAttachShader(105, 106)",
        "OGL_Compiler_CreateShader(2)",  // fragment -> 107
        "OGL_Compiler_SetShaderBinary(107, 8, ptr)",
        "OGL_Compiler_SetShaderContexMode(107, 0)",
        "OGL_Compiler_ProgramAttachShader(105, 107)",
        "OGL_Compiler_SetProgramSeparable(105, 1)",  // each stage program's flag
        "OGL_Compiler_SetProgramSeparable(105, 1)",
        "OGL_Compiler_SetXfbVaryings(105, 0, null, 0)",  // the vertex program's
        "OGL_Compiler_SetProgramInterfaceMatch(105, 1)",
        "OGL_Compiler_LinkProgram(105, 0, 0, ptr)",
        "OGL_Compiler_GetShaderBinaryLength(106)",
        "OGL_Compiler_GetShaderBinary(106, 8, ptr)",
        "OGL_Compiler_GetShaderBinaryLength(107)",
        "OGL_Compiler_GetShaderBinary(107, 8, ptr)",
        "OGL_Compiler_GetBindingInfo(105, ptr)",
        "OGL_Compiler_GetBinVertexExecutable(105)",    // the hardware code of the merged program
        "OGL_Compiler_ProgramDetachShader(105, 106)",  // the copies go again
        "OGL_Compiler_DeleteShader(106)",
        "OGL_Compiler_ProgramDetachShader(105, 107)",
        "OGL_Compiler_DeleteShader(107)",
    };
    EXPECT_EQ(g_compilerScript.calls, expected);
    const GLuint merged = record->mergedProgramName;
    EXPECT_TRUE(isProgram(merged));
    EXPECT_EQ(record->mergedProgram->linkStatus, 1);
    EXPECT_EQ(record->mergedProgram->attachedCount, 0u);
    bindPipeline(p);
    ProgramObject* serving = nullptr;
    getActiveProgramForWork(gl, &serving, kWorkGraphics);
    EXPECT_EQ(serving, record->mergedProgram);

    // Nothing changed: the next draw check does not link again.
    g_compilerScript.calls.clear();
    EXPECT_EQ(validateProgramForDraw(gl, kWorkGraphics), 0);
    EXPECT_TRUE(callsFrom("OGL_Compiler_LinkProgram").empty());
    // A relinked stage program: validation fails the stage-set check, the
    // next draw rebuilds the merged program.
    link(v);
    validatePipeline(p);
    EXPECT_EQ(pipelineiv(p, GL_VALIDATE_STATUS), 0);
    EXPECT_EQ(record->invalidFlags & 0x10u, 0x10u);
    g_compilerScript.calls.clear();
    validateProgramForDraw(gl, kWorkGraphics);
    EXPECT_EQ(callsFrom("OGL_Compiler_LinkProgram").size() > 0, true);
    // Assigning the program anew clears its relinked mark.
    useStages(p, GL_VERTEX_SHADER_BIT, 0);
    useStages(p, GL_VERTEX_SHADER_BIT, v);
    validatePipeline(p);
    EXPECT_EQ(pipelineiv(p, GL_VALIDATE_STATUS), 1);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));

    // The application cannot free the merged program under the pipeline;
    // deleting the pipeline frees it.
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(merged);
    EXPECT_TRUE(isProgram(merged));
    const GLuint one[1] = {p};
    proc<PFNGLDELETEPROGRAMPIPELINESPROC>("glDeleteProgramPipelines")(1, one);
    EXPECT_FALSE(isProgram(merged));
    EXPECT_EQ(program(v)->refCount, 0u);
    EXPECT_EQ(program(f)->refCount, 0u);
}

TEST_F(ProgramEntriesTest, AMergedLinkThatFailsSkipsDrawsWithAnError) {
    const GLuint v = linkedProgram({GL_VERTEX_SHADER});
    const GLuint f = linkedProgram({GL_FRAGMENT_SHADER});
    const GLuint p = createPipeline();
    useStages(p, GL_VERTEX_SHADER_BIT, v);
    useStages(p, GL_FRAGMENT_SHADER_BIT, f);
    bindPipeline(p);
    g_compilerScript.answers["OGL_Compiler_LinkProgram"] = 0;
    validatePipeline(p);
    EXPECT_EQ(pipelineiv(p, GL_VALIDATE_STATUS), 0);
    EXPECT_EQ(pipeline(p)->invalidFlags & 0x20u, 0x20u);  // the build failed
    EXPECT_EQ(pipeline(p)->mergedProgram->linkStatus, 0);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(validateProgramForDraw(gl, kWorkGraphics), 1);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    // The stage programs are untouched; once the link succeeds, draws go.
    EXPECT_EQ(program(v)->linkStatus, 1);
    g_compilerScript.answers.erase("OGL_Compiler_LinkProgram");
    useStages(p, GL_FRAGMENT_SHADER_BIT, 0);
    useStages(p, GL_FRAGMENT_SHADER_BIT, f);
    EXPECT_EQ(validateProgramForDraw(gl, kWorkGraphics), 0);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

TEST_F(ProgramEntriesTest, ParametersAndBinaries) {
    const GLuint p = linkedProgram({GL_VERTEX_SHADER, GL_FRAGMENT_SHADER}, false);
    const GLuint shader = proc<PFNGLCREATESHADERPROC>("glCreateShader")(GL_VERTEX_SHADER);
    const GLuint unlinked = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
    auto parameter = proc<PFNGLPROGRAMPARAMETERIPROC>("glProgramParameteri");
    auto getBinary = proc<PFNGLGETPROGRAMBINARYPROC>("glGetProgramBinary");
    auto putBinary = proc<PFNGLPROGRAMBINARYPROC>("glProgramBinary");
    GLsizei length = -1;
    GLenum format = 0;
    uint8_t blob[256] = {};
    const struct {
        const char* what;
        std::function<void()> call;
        GLenum error;
    } rows[] = {
        {"separable 1", [&] { parameter(p, GL_PROGRAM_SEPARABLE, 1); }, GL_NO_ERROR},
        {"retrievable hint 1", [&] { parameter(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1); }, GL_NO_ERROR},
        {"separable 2", [&] { parameter(p, GL_PROGRAM_SEPARABLE, 2); }, GL_INVALID_VALUE},
        {"another pname", [&] { parameter(p, GL_LINK_STATUS, 0); }, GL_INVALID_ENUM},
        {"parameter of a shader", [&] { parameter(shader, GL_PROGRAM_SEPARABLE, 0); }, GL_INVALID_OPERATION},
        {"parameter of no object", [&] { parameter(999, GL_PROGRAM_SEPARABLE, 0); }, GL_INVALID_VALUE},
        {"binary of an unlinked program", [&] { getBinary(unlinked, 16, &length, &format, blob); },
         GL_INVALID_OPERATION},
        {"binary with a negative size", [&] { getBinary(p, -1, &length, &format, blob); }, GL_INVALID_VALUE},
        {"binary into too small a buffer", [&] { getBinary(p, 16, &length, &format, blob); }, GL_INVALID_OPERATION},
        {"binary of a linked program", [&] { getBinary(p, 256, &length, &format, blob); }, GL_NO_ERROR},
        {"a binary of another format", [&] { putBinary(p, 0x1234, blob, 16); }, GL_INVALID_ENUM},
        {"a binary of negative length", [&] { putBinary(p, 0x13FF, blob, -1); }, GL_INVALID_VALUE},
        {"a binary for a shader", [&] { putBinary(shader, 0x13FF, blob, 16); }, GL_INVALID_OPERATION},
    };
    for (const auto& r : rows) {
        r.call();
        EXPECT_EQ(takeError(), r.error) << r.what;
    }
    EXPECT_EQ(program(p)->separable, 1);
    EXPECT_EQ(program(p)->binaryRetrievableHint, 1);
    // The hint a query reports is the one of the last link: a new one waits
    // for the next link, as does a hint changed back.
    auto getProgram = [&](GLuint name, GLenum pname) {
        GLint value = -7;
        proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")(name, pname, &value);
        return value;
    };
    EXPECT_EQ(getProgram(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT), 0);
    link(p);
    EXPECT_EQ(getProgram(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT), 1);
    parameter(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 0);
    EXPECT_EQ(getProgram(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT), 1);
    getBinary(p, 256, &length, &format, blob);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    // The header, the stage part, the device word and the library's part.
    EXPECT_GT(length, 64);
    uint32_t total = 0;
    memcpy(&total, blob + 20, 4);
    EXPECT_EQ(total, uint32_t(length));
    EXPECT_EQ(format, 0x13FFu);
    GLsizei unlinkedLength = -1;
    getBinary(unlinked, 16, &unlinkedLength, &format, blob);
    EXPECT_EQ(unlinkedLength, 0);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_OPERATION));
    // A blob cut short leaves the program unlinked, without an error.
    putBinary(p, 0x13FF, blob, 16);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(program(p)->linkStatus, 0);
    // A binary load takes the waiting hint as a link does.
    EXPECT_EQ(getProgram(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT), 0);

    // Without argument checks an unknown name does nothing.
    gl->validateArguments = 0;
    parameter(999, GL_PROGRAM_SEPARABLE, 1);
    getBinary(999, 16, &length, &format, blob);
    putBinary(999, 0x13FF, blob, 16);
    parameter(unlinked, GL_LINK_STATUS, 1);  // another pname: nothing
    gl->validateArguments = 1;
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(program(unlinked)->separable, 0);
}

TEST_F(ProgramEntriesTest, ShaderObjectsByHandle) {
    const GLuint p = linkedProgram({GL_VERTEX_SHADER, GL_FRAGMENT_SHADER});
    const GLuint s = proc<PFNGLCREATESHADERPROC>("glCreateShader")(GL_FRAGMENT_SHADER);
    const char* text = "void main() {}";
    proc<PFNGLSHADERSOURCEPROC>("glShaderSource")(s, 1, &text, nullptr);
    proc<PFNGLCOMPILESHADERPROC>("glCompileShader")(s);
    proc<PFNGLATTACHSHADERPROC>("glAttachShader")(p, s);
    ProgramLinkInfo* info = program(p)->linkInfo;
    info->uniformRecordCount = 2;
    info->samplerCount = 1;
    info->uniformCount = 5;
    info->hiddenUniformEnd = 3;
    info->samplerMaxNameLength = 7;
    info->uniformMaxNameLength = 9;
    info->attributeCount = 4;
    info->attributeMaxNameLength = 11;
    auto objectiv = [&](GLuint obj, GLenum pname) {
        GLint value = -7;
        proc<PFNGLGETOBJECTPARAMETERIVARBPROC>("glGetObjectParameterivARB")(obj, pname, &value);
        return value;
    };
    auto objectfv = [&](GLuint obj, GLenum pname) {
        GLfloat value = -7;
        proc<PFNGLGETOBJECTPARAMETERFVARBPROC>("glGetObjectParameterfvARB")(obj, pname, &value);
        return value;
    };
    const GLint logLength = GLint(g_compilerScript.programLog.size() + 1);
    const GLint shaderLogLength = GLint(g_compilerScript.shaderLog.size() + 1);
    const struct {
        GLenum pname;
        GLint shader, program;  // -7: nothing written
        GLenum shaderError, programError;
    } rows[] = {
        {GL_OBJECT_TYPE_ARB, GL_SHADER_OBJECT_ARB, GL_PROGRAM_OBJECT_ARB, GL_NO_ERROR, GL_NO_ERROR},
        {GL_OBJECT_SUBTYPE_ARB, GL_FRAGMENT_SHADER, -7, GL_NO_ERROR, GL_INVALID_OPERATION},
        {GL_OBJECT_DELETE_STATUS_ARB, 0, 0, GL_NO_ERROR, GL_NO_ERROR},
        {GL_OBJECT_COMPILE_STATUS_ARB, 1, -7, GL_NO_ERROR, GL_INVALID_OPERATION},
        {GL_OBJECT_LINK_STATUS_ARB, -7, 1, GL_INVALID_OPERATION, GL_NO_ERROR},
        {GL_OBJECT_VALIDATE_STATUS_ARB, -7, 1, GL_INVALID_OPERATION, GL_NO_ERROR},
        {GL_OBJECT_INFO_LOG_LENGTH_ARB, shaderLogLength, logLength, GL_NO_ERROR, GL_NO_ERROR},
        {GL_OBJECT_ATTACHED_OBJECTS_ARB, -7, 3, GL_INVALID_OPERATION, GL_NO_ERROR},
        {GL_OBJECT_ACTIVE_UNIFORMS_ARB, -7, 2 + 1 + 5 - 3, GL_INVALID_OPERATION, GL_NO_ERROR},
        {GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB, -7, 9, GL_INVALID_OPERATION, GL_NO_ERROR},
        {GL_OBJECT_SHADER_SOURCE_LENGTH_ARB, 14, -7, GL_NO_ERROR, GL_INVALID_OPERATION},  // no terminator
        {GL_OBJECT_ACTIVE_ATTRIBUTES_ARB, -7, 4, GL_NO_ERROR, GL_NO_ERROR},               // nothing for a shader
        {GL_OBJECT_ACTIVE_ATTRIBUTE_MAX_LENGTH_ARB, -7, 11, GL_NO_ERROR, GL_NO_ERROR},
        {GL_TEXTURE_2D, -7, -7, GL_INVALID_ENUM, GL_INVALID_ENUM},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pname);
        EXPECT_EQ(objectiv(s, r.pname), r.shader);
        EXPECT_EQ(takeError(), r.shaderError);
        EXPECT_EQ(objectiv(p, r.pname), r.program);
        EXPECT_EQ(takeError(), r.programError);
        EXPECT_EQ(objectfv(p, r.pname), GLfloat(r.program));  // every value as a float
        takeError();
    }
    EXPECT_EQ(objectiv(0, GL_OBJECT_TYPE_ARB), -7);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));

    // The info log by handle, cut to maxLength with its terminator.
    char log[6] = "#####";
    GLsizei length = -1;
    proc<PFNGLGETINFOLOGARBPROC>("glGetInfoLogARB")(p, sizeof log, &length, log);
    EXPECT_EQ(std::string(log), g_compilerScript.programLog.substr(0, 5));
    EXPECT_EQ(length, 5);
    proc<PFNGLGETINFOLOGARBPROC>("glGetInfoLogARB")(s, 1, &length, log);
    EXPECT_EQ(std::string(log), "");
    EXPECT_EQ(length, 0);
    proc<PFNGLGETINFOLOGARBPROC>("glGetInfoLogARB")(4321, 8, &length, log);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));
    // No program is current.
    EXPECT_EQ(proc<PFNGLGETHANDLEARBPROC>("glGetHandleARB")(GL_PROGRAM_OBJECT_ARB), 0u);
    EXPECT_EQ(proc<PFNGLGETHANDLEARBPROC>("glGetHandleARB")(GL_OBJECT_TYPE_ARB), 0u);

    // Deleting an attached shader by handle marks it; it goes with its
    // program.
    auto deleteObject = proc<PFNGLDELETEOBJECTARBPROC>("glDeleteObjectARB");
    deleteObject(s);
    EXPECT_EQ(objectiv(s, GL_OBJECT_DELETE_STATUS_ARB), 1);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    deleteObject(p);
    EXPECT_FALSE(isProgram(p));
    EXPECT_EQ(proc<PFNGLISSHADERPROC>("glIsShader")(s), GL_FALSE);
    deleteObject(0);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_VALUE));
    gl->validateArguments = 0;
    deleteObject(4321);
    GLint untouched = -7;
    proc<PFNGLGETOBJECTPARAMETERIVARBPROC>("glGetObjectParameterivARB")(4321, GL_OBJECT_TYPE_ARB, &untouched);
    proc<PFNGLGETINFOLOGARBPROC>("glGetInfoLogARB")(4321, 8, &length, log);
    gl->validateArguments = 1;
    EXPECT_EQ(untouched, -7);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
}

}  // namespace
