// Sample positions: the hardware layer knows the chip's patterns.
#include "gl/objects/sample_positions.h"

#include "gl/context/gl_context.h"

void implGetMultisamplefv(GLContext* context, uint32_t, uint32_t index, float* val, int32_t count) {
    if (!val || count <= 0 || index >= uint32_t(count)) return;
    if (context->hooks.GetSamplePosition) context->hooks.GetSamplePosition(context, index, val, count);
}
