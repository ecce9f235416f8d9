// The program-side steps of the state validation. Programs get no uniform
// storage or texture tables yet: nothing is compared here, and the marks
// reach the hardware layer as the setters left them.
#include "gl/state/stage_resources.h"

void syncFixedFunctionState(GLContext*) {}
void validateStageTextures(GLContext*, GLStateBlock*, GLStateBlock*, uint32_t, int32_t) {}
void syncProgramUniformStorage(GLContext*) {}
void validateStageUniforms(GLContext*, uint32_t) {}
