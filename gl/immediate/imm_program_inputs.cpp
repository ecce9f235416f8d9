// Until the programs report their inputs, every attribute counts as read.
#include "gl/immediate/imm_program_inputs.h"

#include "gl/dri/gl_context.h"

void immUpdateProgramInputMask(GLContext* context) { context->programInputMask = ~0u; }
