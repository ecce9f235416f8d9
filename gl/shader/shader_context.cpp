// The shader and program modules' part of a context: the GLSL program,
// program-pipeline and ARB-program name tables, the template pipeline, the
// pipeline binding words and the program object fixed-function contexts
// start with. Compiling, linking and binding programs are those modules' own.
#include <cstdlib>

#include "gl/dispatch/current_context.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/named_object.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/objects/context_modules.h"
#include "gl/shader/context_modules.h"

ProgramObject* currentProgram(const GLContext* context) {
    return context->modules.programs ? context->modules.programs->current : nullptr;
}

void initProgramState(GLContext* context) {
    if (!context->names.shaderPrograms)
        makeContextNameTable(context, &context->names.shaderPrograms, nametable::kShaderPrograms,
                             deleteShaderOrProgram);
    initGlslCompiler(context);
    if (!context->modules.programs) {
        context->modules.programs = static_cast<ProgramState*>(calloc(1, sizeof(ProgramState)));
        if (context->modules.programs) context->modules.programs->maxCompilerThreads = kAnyCompilerThreads;
    }
    if (!context->modules.programs) glRecordErrorIn(context, kGLOutOfMemory);
}

void freeProgramState(GLContext* context) {
    if (ProgramState* state = context->modules.programs) {
        ProgramObject* current = state->current;
        state->current = nullptr;
        if (current && current->refCount && --current->refCount == 0 && current->deletePending)
            shaderProgramDeleteName(context, current->head.name);
    }
    if (ProgramObject* program = context->modules.fixedFunctionProgram) deleteProgramObject(context, program);
    context->modules.fixedFunctionProgram = nullptr;
    free(context->modules.programs);
    context->modules.programs = nullptr;
    nameTableRelease(context, context->names.shaderPrograms);
    context->names.shaderPrograms = nullptr;
    // The library holds the limits of the current context: it ends only
    // when no other context is current on this thread.
    GLContext* other = glapiCurrentContext();
    if ((!other || other == context) && glslCompilerOpen()) g_compilerEntryPoints.OGL_Compiler_Finalize();
}

void shareProgramNameTable(GLContext* context, GLContext* share) {
    adoptNameTable(context, &context->names.shaderPrograms, share->names.shaderPrograms);
    renewDefaultArbHiddenPrograms(context);
}

bool deleteShaderOrProgram(GLContext* context, void* object) {
    auto* head = static_cast<ShaderProgramHead*>(object);
    switch (head->kind) {
    case kObjectKindShader: return deleteShaderObject(context, reinterpret_cast<ShaderObject*>(head));
    case kObjectKindProgram: return deleteProgramObject(context, reinterpret_cast<ProgramObject*>(head));
    case kObjectKindPipeline:
        return deleteProgramPipelineObject(context, reinterpret_cast<ProgramPipelineObject*>(head));
    default: return false;
    }
}
