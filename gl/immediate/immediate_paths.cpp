// The immediate-mode draw paths as the draw submission reaches them: the
// attributes the programs read, with what the fixed-function stages and the
// render state add, and the attribute entries that depend on them.
#include <GL/gl.h>

#include "gl/context/gl_context.h"
#include "gl/context/immediate_buffer.h"
#include "gl/objects/vertex_array.h"
#include "gl/fixedfunc/ff_fragment_state.h"
#include "gl/fixedfunc/ff_vertex_state.h"
#include "gl/immediate/imm_program_inputs.h"
#include "gl/immediate/vcache_fast_entries.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/immediate/immediate_buffer.h"

namespace {

constexpr uint32_t kEdgeFlagBit = 1u << 6;
constexpr uint32_t kUnit0Bit = 1u << 8;

// Filled polygons are the only primitives that ignore edge flags; any other
// polygon mode draws or drops edges by them.
bool bothFill(const GLContext* context) {
    const PolygonState& p = context->state.polygon;
    return p.frontMode == GL_FILL && p.backMode == GL_FILL;
}

bool feedbackWithTexture(const GLContext* context) {
    const uint32_t type = context->feedbackBuffer.type;
    return context->renderMode == GL_FEEDBACK && (type == GL_3D_COLOR_TEXTURE || type == GL_4D_COLOR_TEXTURE);
}

bool fixedFunction(const GLContext* context, const ProgramObject* program) {
    return program && program == context->modules.fixedFunctionProgram;
}

// A GLSL vertex stage in front of the fixed-function fragment stage: the
// coordinates of the units that stage samples are kept as well.
uint32_t unitsBehindGlslVertex(GLContext* context) {
    ProgramObject* vertex = nullptr;
    ProgramObject* fragment = nullptr;
    getActiveStageProgram(context, &vertex, kStageVertex);
    getActiveStageProgram(context, &fragment, kStageFragment);
    const bool glslVertex = vertex && !fixedFunction(context, vertex) && !vertex->arbProgram;
    if (!glslVertex || !fixedFunction(context, fragment) || !context->modules.ffFragment) return 0;
    return context->modules.ffFragment->unitEnableMask & 0xFF00u;
}

}  // namespace

void immValidateDrawPaths(GLContext* context) {
    if (context->api != kApiGles2) {
        ffUpdateProgramInputs(context, context->imm.batchMode);
        ffUpdateTexUnitEnableMask(context);
    }
    uint32_t mask = immProgramInputs(context);
    if (!bothFill(context)) mask |= kEdgeFlagBit;
    if (feedbackWithTexture(context)) mask |= kUnit0Bit;
    mask |= unitsBehindGlslVertex(context);
    immStoreProgramInputMask(context, mask);
    // Without the normal among the inputs the specialised glVertex3fv has
    // nothing to carry.
    if (!(context->programInputMask >> 2 & 1)) vcacheUndoNormalSpecialisation(context);
}
