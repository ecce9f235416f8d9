// Swap hints; see swap_hints.h for why they change nothing here.
#include "gl/api/swap_hints.h"

void implAddSwapHintRectWIN(GLContext*, int32_t, int32_t, int32_t, int32_t) {}
