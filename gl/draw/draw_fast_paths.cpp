// No fast draw paths are built: every draw takes the common path, so
// there is nothing to choose and nothing to reset.
#include "gl/draw/draw_fast_paths.h"

void selectDrawFastPaths(GLContext*) {}

void resetDrawDispatchToInstallers(GLContext*) {}
