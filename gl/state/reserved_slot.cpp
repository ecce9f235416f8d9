#include "gl/state/state_setters.h"

void implReservedSlotNoop(GLContext*) {}
