// The draw path's array commands the entry functions reach.
#include "gl/draw/draw_commands.h"

// Locking the arrays is not built: there is no locked flag to clear yet.
void unlockArrays(GLContext*) {}
