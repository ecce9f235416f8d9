// Sample positions. The chip's sample patterns are not asked yet: every
// sample answers the pixel centre.
#include "gl/objects/sample_positions.h"

void implGetMultisamplefv(GLContext*, uint32_t, uint32_t index, float* val, int32_t count) {
    if (!val || count <= 0 || index >= uint32_t(count)) return;
    val[0] = 0.5f;
    val[1] = 0.5f;
}
