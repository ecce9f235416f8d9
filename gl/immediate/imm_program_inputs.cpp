// Which vertex attributes the programs in use read: the mask the attribute
// entries consult before they store a value per vertex, and that the draw
// prologue intersects with the enabled arrays.
#include "gl/immediate/imm_program_inputs.h"

#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_fragment_state.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"

namespace {

bool fixedFunction(const GLContext* context, const ProgramObject* program) {
    return program && program == context->modules.fixedFunctionProgram;
}

// The texture units the fixed-function fragment stage samples, as bits 8 + u.
uint32_t fixedFunctionUnits(const GLContext* context) {
    const FFFragmentState* s = context->modules.ffFragment;
    return s ? s->unitEnableMask & 0xFF00u : 0;
}

// The attributes the vertex stage reads: the fixed-function program keeps
// the mask of its immediate-mode inputs apart from its compiled stage's.
uint32_t vertexReads(const GLContext* context, const ProgramObject* vertex) {
    if (!vertex) return 0;
    return fixedFunction(context, vertex) ? vertex->immediateInputMask : vertex->activeAttribMask;
}

// The vertex attributes the fragment stage takes through the fixed-function
// vertex stage (texture coordinates, colours, the fog coordinate).
uint32_t fragmentReads(const GLContext* context, const ProgramObject* fragment) {
    if (!fragment) return 0;
    return fixedFunction(context, fragment) ? fixedFunctionUnits(context) : fragment->activeInputMask;
}

void storeMask(GLContext* context, uint32_t mask) {
    if (context->forcedInputMaskMode == 0)
        context->programInputMask = mask;
    else if (context->forcedInputMaskMode == 1)
        context->programInputMask = context->forcedInputMask;
}

}  // namespace

uint32_t immProgramInputs(GLContext* context) {
    ProgramObject* vertex = nullptr;
    ProgramObject* fragment = nullptr;
    getActiveStageProgram(context, &vertex, kStageVertex);
    getActiveStageProgram(context, &fragment, kStageFragment);
    uint32_t mask = vertexReads(context, vertex);
    // A programmed vertex stage reads only what it names. Behind the
    // fixed-function vertex stage the fragment side decides which
    // attributes pass through, also when the current GLSL program has only
    // a fragment stage.
    if (!vertex || fixedFunction(context, vertex)) mask |= fragmentReads(context, fragment);
    return mask;
}

void immUpdateProgramInputMask(GLContext* context) { storeMask(context, immProgramInputs(context)); }

void immStoreProgramInputMask(GLContext* context, uint32_t mask) { storeMask(context, mask); }
