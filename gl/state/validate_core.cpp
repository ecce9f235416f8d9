// The state validation of core and GL ES 2.0-3.2 contexts. The compare
// steps come with the program and texture validation; until then nothing is
// compared and the marks stay for the next validation.
#include "gl/dri/gl_context.h"
#include "gl/state/state_validation.h"

void validateStateCore(GLContext*, uint32_t) {}
