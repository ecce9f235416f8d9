// The vertex binding layout of array draws. Array bindings reach no draw
// yet; until they do, an array draw keeps the description as it is.
#include "gl/dri/gl_context.h"
#include "gl/state/state_validation.h"

void validateDrawProgramsCore(GLContext*) {}
void validateDrawProgramsEs(GLContext*) {}
void validateDrawProgramsCompat(GLContext*) {}
