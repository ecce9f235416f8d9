// The shader and program modules' part of a context: the GLSL program,
// program-pipeline and ARB-program name tables, the template pipeline, the
// pipeline binding words and the program object fixed-function contexts
// start with. Compiling, linking and binding programs are those modules' own.
#include <cstdlib>

#include "gl/dri/context_modules.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/objects/named_object.h"

struct ProgramObject {
    NamedObject head;
    int32_t kind;  // the argument it was created with
};

struct ProgramPipelineState {
    NamedObject templatePipeline;
    uint32_t bindingWords[6];  // bound pipeline and per-stage program names
};

struct ProgramState {
    ProgramObject* current;
};

struct ArbProgramState {
    NamedObject* defaultVertexProgram;
    NamedObject* defaultFragmentProgram;
};

void initPipelineBindingState(GLContext* context) {
    if (!context->modules.pipelines)
        context->modules.pipelines = static_cast<ProgramPipelineState*>(calloc(1, sizeof(ProgramPipelineState)));
    if (!context->modules.pipelines) glRecordErrorIn(context, kGLOutOfMemory);
}

void initProgramPipelineState(GLContext* context) {
    makeContextNameTable(context, &context->names.pipelines, nametable::kPipelines, deleteShaderOrProgram);
    initPipelineBindingState(context);
}

void freeProgramPipelineState(GLContext* context) {
    if (ProgramPipelineState* state = context->modules.pipelines) {
        free(state->templatePipeline.label.text);
        free(state);
    }
    context->modules.pipelines = nullptr;
    nameTableRelease(context, context->names.pipelines);
    context->names.pipelines = nullptr;
}

void initProgramState(GLContext* context) {
    makeContextNameTable(context, &context->names.shaderPrograms, nametable::kShaderPrograms, deleteShaderOrProgram);
    context->modules.programs = static_cast<ProgramState*>(calloc(1, sizeof(ProgramState)));
    if (!context->modules.programs) glRecordErrorIn(context, kGLOutOfMemory);
}

void freeProgramState(GLContext* context) {
    if (ProgramObject* program = context->modules.fixedFunctionProgram) namedObjectFree(&program->head);
    context->modules.fixedFunctionProgram = nullptr;
    free(context->modules.programs);
    context->modules.programs = nullptr;
    nameTableRelease(context, context->names.shaderPrograms);
    context->names.shaderPrograms = nullptr;
}

void initArbProgramState(GLContext* context) {
    if (!context->names.arbPrograms)
        makeContextNameTable(context, &context->names.arbPrograms, nametable::kArbPrograms, deleteArbProgram);
    if (context->modules.arbPrograms) return;
    auto* state = static_cast<ArbProgramState*>(calloc(1, sizeof(ArbProgramState)));
    if (state) {
        state->defaultVertexProgram = static_cast<NamedObject*>(calloc(1, sizeof(NamedObject)));
        state->defaultFragmentProgram = static_cast<NamedObject*>(calloc(1, sizeof(NamedObject)));
    }
    if (!state || !state->defaultVertexProgram || !state->defaultFragmentProgram)
        glRecordErrorIn(context, kGLOutOfMemory);
    context->modules.arbPrograms = state;
}

void freeArbProgramState(GLContext* context) {
    if (ArbProgramState* state = context->modules.arbPrograms) {
        namedObjectFree(state->defaultVertexProgram);
        namedObjectFree(state->defaultFragmentProgram);
        free(state);
    }
    context->modules.arbPrograms = nullptr;
    nameTableRelease(context, context->names.arbPrograms);
    context->names.arbPrograms = nullptr;
}

void createProgramObject(GLContext* context, int32_t argument) {
    auto* program = static_cast<ProgramObject*>(calloc(1, sizeof(ProgramObject)));
    if (!program) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }
    program->kind = argument;
    context->modules.fixedFunctionProgram = program;
}

void shareProgramNameTable(GLContext* context, GLContext* share) {
    adoptNameTable(context, &context->names.shaderPrograms, share->names.shaderPrograms);
}

void shareArbProgramNameTable(GLContext* context, GLContext* share) {
    adoptNameTable(context, &context->names.arbPrograms, share->names.arbPrograms);
}

bool deleteShaderOrProgram(GLContext*, void* object) {
    namedObjectFree(static_cast<NamedObject*>(object));
    return true;
}

bool deleteArbProgram(GLContext*, void* program) {
    namedObjectFree(static_cast<NamedObject*>(program));
    return true;
}
