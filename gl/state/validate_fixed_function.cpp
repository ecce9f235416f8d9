// The state validation of GL ES 1.x and compatibility contexts.
#include "gl/dri/gl_context.h"
#include "gl/state/state_validation.h"

void validateStateES1(GLContext*, uint32_t) {}
void validateStateCompat(GLContext*, uint32_t) {}
