// The blit between two framebuffers. Its mask, filter, completeness and
// format rules and the hand-over to the hardware layer's blit are not
// written yet: until then a blit copies nothing and records nothing.
#include "gl/objects/framebuffer_blit.h"

void implBlitFramebuffer(GLContext*, FramebufferObject*, FramebufferObject*, int32_t, int32_t, int32_t, int32_t,
                         int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t) {}
